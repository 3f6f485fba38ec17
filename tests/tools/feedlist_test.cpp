// FEEDLIST runs: the response file of three lines.
#include "fixtures.h"
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// For "E1" this is "E1.INP", "E1.PRT" and "E1.PUN", 24 bytes with the line ends.
std::string response(const std::string &event) { return dos_text({event + ".INP", event + ".PRT", event + ".PUN"}); }

// The cases fix how the command tail is read: the event comes out in upper case, and a first word
// serves as the event even when it is itself a FILE= argument. A key parted from its "=" by a
// blank is no key, so "FILE" becomes the event and the default file name stands.
TEST(Feedlist, ResponseFiles) {
    struct {
        const char *name;
        std::vector<std::string> args;
        const char *file;  // as created in the scratch folder
        const char *event;
    } cases[] = {
        {"no arguments", {}, "FEEDLIST.TXT", ""},
        {"event as first word", {"EV0012"}, "FEEDLIST.TXT", "EV0012"},
        {"leading blanks", {"  ev0012"}, "FEEDLIST.TXT", "EV0012"},
        {"lower-case keys and a path", {"event=ev0012", "file=run\\resp.txt"}, "run/RESP.TXT", "EV0012"},
        {"FILE= alone", {"FILE=R.TXT"}, "R.TXT", "FILE=R.TXT"},
        {"EVENT= at the end", {"EV0012", "EVENT="}, "FEEDLIST.TXT", "EPIFINDR"},
        {"blank before =", {"FILE", "=R.TXT", "EV7"}, "FEEDLIST.TXT", "FILE"},
    };
    for (const auto &c : cases) {
        std::string dir = make_temp_dir("feedlist");
        // Made in lower case, so the case with a path shows that RUN is matched to an existing
        // folder whatever its spelling, while the new file gets an upper-case name.
        mkdir((dir + "/run").c_str(), 0777);
        run_result r = run_program("feedlist", c.args, dir);
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.out + r.err, "") << c.name;
        EXPECT_EQ(read_file(dir + "/" + c.file), response(c.event)) << c.name;
    }
}

TEST(Feedlist, ReplacesAnExistingResponseFile) {
    std::string dir = make_temp_dir("feedlist");
    // Longer than the 24 bytes that replace it, so a rewrite without truncation would leave a
    // visible rest.
    write_file(dir + "/resp.txt", "old content that is longer than the new one\r\n\r\n\r\n\r\n");
    run_result r = run_program("feedlist", {"FILE=RESP.TXT", "EVENT=E1"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir + "/resp.txt"), response("E1"));  // the existing spelling is found
}

// A response file named as a pipe is written into it; the pipe stays.
TEST(Feedlist, AResponseFileThatIsAPipeIsWrittenIntoIt) {
    std::string dir = make_temp_dir("feedlist");
    const std::string pipe = dir + "/RESP.TXT";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is opened first and without blocking: a plain open would wait for a writer,
    // and the program's own open for writing would wait for a reader. Held open, it also keeps the
    // bytes after the program has ended.
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    run_result r = run_program("feedlist", {"FILE=RESP.TXT", "EVENT=E1"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // Zeroed and read one byte short, so the text stays NUL-terminated for the string comparison.
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), static_cast<ssize_t>(response("E1").size()));
    EXPECT_EQ(std::string(got), response("E1"));
    close(reader);
    struct stat st;
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Feedlist, ResponseFileThatCannotBeCreated) {
    std::string dir = make_temp_dir("feedlist");
    mkdir((dir + "/IS.DIR").c_str(), 0777);
    struct {
        const char *arg, *message;
    } cases[] = {
        {"FILE=NODIR\\R.TXT", "Path not found: NODIR\\R.TXT"},
        {"FILE=IS.DIR", "IS.DIR"},
    };
    for (const auto &c : cases) {
        run_result r = run_program("feedlist", {c.arg}, dir);
        EXPECT_GT(r.status, 5) << c.arg;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The missing folder of the first case must not be created on the way to the failure.
    EXPECT_FALSE(file_exists(dir + "/NODIR"));
}

}  // namespace
