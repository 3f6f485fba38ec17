// Every ZEKO input that ever crashed the stream reader, kept in crashes/ and
// named for its fault: each is read again, from the file and through a pipe
// (where the tags' lengths cannot be checked against a size), and must end
// as the library's fatal report or a clean end, without a whole allocation
// of what a damaged tag claims.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run.h"
#include "stream.h"

namespace {

// Reads every structure; the process ends in a fatal report or returns.
void read_all(const std::string &name) {
    FILE *f = st_open(name.c_str(), "rb");
    char *block;
    int16_t type;
    int32_t len_struct;
    while (st_get(block, type, len_struct, f) >= 0) st_free(block);
    st_close(f);
    exit(0);
}

TEST(StreamCrashes, EveryKeptInputEndsAsAReport) {
    struct row {
        const char *file;
        int status;           // of the read: 1 the fatal report, 0 a clean end
        const char *message;  // on standard error
    };
    const std::vector<row> rows = {
        {"data_length_beyond_pipe.dmx", 1, "st_get: reading struct id=7 returns"},
    };
    const std::string crashes = source_dir() + "/tests/wavelib/crashes";
    std::string listed;
    for (const row &r : rows) listed += std::string(r.file) + " ";
    ASSERT_EQ(folder_names(crashes), listed) << "every kept input has its row, in name order";

    const std::string dir = make_temp_dir("stream-crashes");
    // Far below the lengths the damaged tags claim: a whole allocation would
    // take the out-of-memory path, which says so on standard output.
    st_set_block_limit(8 << 20);
    int n = 0;
    for (const row &r : rows) {
        const std::string path = crashes + "/" + r.file;
        const std::string bytes = read_file(path);
        testing::internal::CaptureStdout();
        EXPECT_EXIT(read_all(path), testing::ExitedWithCode(r.status), r.message) << r.file;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << r.file;

        const std::string fifo = dir + "/pipe" + std::to_string(n++);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        pid_t writer = fork();
        if (writer == 0) {
            FILE *w = fopen(fifo.c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), w);
            fclose(w);
            _exit(0);
        }
        testing::internal::CaptureStdout();
        EXPECT_EXIT(read_all(fifo), testing::ExitedWithCode(r.status), r.message) << r.file << " through a pipe";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << r.file << " through a pipe";
        waitpid(writer, nullptr, 0);
    }
    st_set_block_limit(-1);
    std::filesystem::remove_all(dir);
}

}  // namespace
