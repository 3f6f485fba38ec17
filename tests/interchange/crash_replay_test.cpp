// Every phase file that ever crashed REDPHA, kept in crashes/ and named for
// its fault: each is read again for station ABCD. A bad number in the
// matching line is a warning naming the line; an unhandled-failure report
// must find the file closed, since a harness or a caller's hook goes on
// after it.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "phasefile.h"
#include "platform.h"
#include "run.h"

namespace {

std::string phase_path;

// Ends the report's child with 3 when the phase file is still open.
void check_closed() {
    DIR *fds = opendir("/proc/self/fd");
    if (!fds) return;
    bool open = false;
    char target[PATH_MAX];
    for (dirent *e; (e = readdir(fds));) {
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == phase_path) open = true;
    }
    closedir(fds);
    if (open) _exit(3);
}

void read_back(const std::string &input) {
    station_pick pick{};
    memcpy(pick.station, "ABCD", 5);
    int32_t p_sample = 0;
    int16_t not_found = 0;
    REDPHA(pick, input.c_str(), 0.0, p_sample, 100.0f, not_found);
    exit(0);
}

TEST(PhaseFileCrashes, EveryKeptFileEndsAsAnAnswer) {
    struct row {
        const char *file;
        int status;           // 0 read, UNHANDLED_EXIT the report
        const char *message;  // on standard error
    };
    const std::vector<row> rows = {
        {"bad_number_in_matching_line.PHA", 0, "WARNING: Phase line 1 cannot be read, ignored"},
    };
    const std::string crashes = source_dir() + "/tests/interchange/crashes";
    std::string listed;
    for (const row &r : rows) listed += std::string(r.file) + " ";
    ASSERT_EQ(folder_names(crashes), listed) << "every kept file has its row, in name order";

    const std::string dir = std::filesystem::canonical(make_temp_dir("phase-crashes"));
    const std::string input = dir + "/EV.DMX";
    phase_path = dir + "/EV.PHA";
    set_unhandled_failure_hook(check_closed);
    for (const row &r : rows) {
        std::filesystem::copy_file(crashes + "/" + r.file, phase_path,
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EXIT(read_back(input), testing::ExitedWithCode(r.status), r.message) << r.file;
    }
    set_unhandled_failure_hook(nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
