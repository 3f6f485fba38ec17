// Files replaced whole or not at all, the lock of one writer at a time and
// the "or fail" helpers.
#include "in_scratch.h"
#include "mounts.h"
#include "platform.h"
#include "run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files = InScratch;

// The names in a folder, each followed by a blank. The tests run inside their scratch folder, so
// the default lists that one, and a temporary file left behind shows up as an extra name.
std::string listing(const std::string &folder = ".") { return folder_names(folder); }

TEST_F(Files, ReplacedOnlyWhenCommitted) {
    write_file("EV1.PHA", "old");
    chmod("EV1.PHA", 0640);
    replacement r;
    ASSERT_EQ(replace_open("ev1.pha", r), 0);  // the existing spelling is replaced
    fputs("new", r.file);
    EXPECT_EQ(read_file("EV1.PHA"), "old");  // nothing seen before the commit
    EXPECT_NE(r.temp_path.find(std::string("EV1.PHA") + REPLACE_TEMP_MARK), std::string::npos) << r.temp_path;
    ASSERT_EQ(replace_commit(r), 0);
    EXPECT_EQ(read_file("EV1.PHA"), "new");
    EXPECT_EQ(listing(), "EV1.PHA ");
    struct stat st;
    ASSERT_EQ(stat("EV1.PHA", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // permissions carried over

    ASSERT_EQ(replace_open("EV1.PHA", r), 0);
    fputs("abandoned", r.file);
    replace_abandon(r);
    EXPECT_EQ(read_file("EV1.PHA"), "new");
    EXPECT_EQ(listing(), "EV1.PHA ");
}

TEST_F(Files, ATemporaryFileIsNeverWiderThanTheFileItReplaces) {
    const mode_t before = umask(027);
    program_state_reset();  // the umask is asked again
    struct Case {
        const char *name;
        int old_mode;  // -1: a new file
        mode_t temp_mode, final_mode;
    } cases[] = {
        {"NEW.PHA", -1, 0640, 0640},        // a new file's mode: 0666 less the umask
        {"PRIVATE.PHA", 0600, 0600, 0600},  // never readable by others on the way
        {"SHARED.PHA", 0666, 0666, 0666},   // an old file's mode kept past the umask
        {"RUNNABLE.PHA", 0755, 0755, 0755},
    };
    for (const Case &c : cases) {
        if (c.old_mode >= 0) {
            write_file(c.name, "old");
            chmod(c.name, static_cast<mode_t>(c.old_mode));
        }
        replacement r;
        ASSERT_EQ(replace_open(c.name, r), 0) << c.name;
        struct stat st;
        ASSERT_EQ(stat(r.temp_path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.temp_mode) << c.name;
        fputs("new", r.file);
        ASSERT_EQ(replace_commit(r), 0) << c.name;
        ASSERT_EQ(stat(c.name, &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.final_mode) << c.name;
        EXPECT_EQ(read_file(c.name), "new") << c.name;
    }
    umask(before);
    program_state_reset();
}

// Opening the link for writing would overwrite TARGET. The replacement takes the place of the link
// itself instead, so the file it pointed to keeps its text.
TEST_F(Files, ALinkIsReplacedNotWrittenThrough) {
    std::string elsewhere = dir + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
    write_file(elsewhere + "/TARGET", "kept");
    ASSERT_EQ(symlink((elsewhere + "/TARGET").c_str(), "ERASEME.PUN"), 0);
    replacement r;
    ASSERT_EQ(replace_open("ERASEME.PUN", r), 0);
    fputs("copy", r.file);
    ASSERT_EQ(replace_commit(r), 0);
    EXPECT_EQ(read_file(elsewhere + "/TARGET"), "kept");
    struct stat st;
    // lstat looks at the name itself; stat would follow a surviving link and report a regular file
    // as well.
    ASSERT_EQ(lstat("ERASEME.PUN", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file("ERASEME.PUN"), "copy");
}

// An output named by the user that is a pipe, under its name or behind a
// link, is written into, not replaced by a file; a regular file behind a
// link is still replaced.
TEST_F(Files, AnOutputThatIsAPipeIsWrittenDirectly) {
    ASSERT_EQ(mkfifo("PIPE", 0600), 0);
    ASSERT_EQ(symlink("PIPE", "LINK"), 0);
    for (const char *name : {"PIPE", "LINK"}) {
        SCOPED_TRACE(name);
        int reader = open("PIPE", O_RDONLY | O_NONBLOCK);  // so that the writer's open does not wait
        ASSERT_GE(reader, 0);
        replacement r;
        ASSERT_EQ(output_open(name, r), 0);
        EXPECT_TRUE(r.temp_path.empty());
        fputs("through", r.file);
        ASSERT_EQ(replace_commit(r), 0);
        char got[16] = {};
        EXPECT_EQ(read(reader, got, sizeof got), 7);
        EXPECT_STREQ(got, "through");
        close(reader);
        struct stat st;
        ASSERT_EQ(lstat("PIPE", &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(listing(), "LINK PIPE ");
    }
    write_file("TARGET", "kept");
    ASSERT_EQ(symlink("TARGET", "OUT.CSV"), 0);
    replacement r;
    ASSERT_EQ(output_open("OUT.CSV", r), 0);
    fputs("new", r.file);
    ASSERT_EQ(replace_commit(r), 0);
    EXPECT_EQ(read_file("TARGET"), "kept");
    EXPECT_EQ(read_file("OUT.CSV"), "new");
}

TEST_F(Files, RefusalsCreateNothing) {
    mkdir("FOLDER.PHA", 0777);
    replacement r;
    EXPECT_EQ(replace_open("FOLDER.PHA", r), EISDIR);
    EXPECT_EQ(replace_open("NODIR\\EV1.PHA", r), ENOENT);
    EXPECT_EQ(replace_open("", r), FAIL_BAD_NAME);
    ASSERT_EQ(mkfifo("PIPE.PHA", 0600), 0);  // a node that is not a file is never replaced
    EXPECT_EQ(replace_open("PIPE.PHA", r), FAIL_NOT_FILE);
    EXPECT_STREQ(failure_name(FAIL_NOT_FILE, "PIPE.PHA"), "Not a regular file");
    EXPECT_EQ(r.file, nullptr);
    EXPECT_EQ(listing(), "FOLDER.PHA PIPE.PHA ");
}

TEST_F(Files, AFailureReportRemovesTheTemporaryFile) {
    write_file("M.DAT", "old");
    // The statement runs in a child process, because the failing open_or_fail ends it. The parent
    // then inspects the same scratch folder, where the half-written replacement must be gone
    // although the child neither committed nor abandoned it.
    EXPECT_EXIT(
        {
            replacement r;
            FILE *f = replace_open_or_fail("M.DAT", r);
            write_line_or_fail(f, "half", "M.DAT");
            open_or_fail("NONE.PUN", "rb");
        },
        testing::ExitedWithCode(UNHANDLED_EXIT), "File not found: NONE.PUN");
    EXPECT_EQ(read_file("M.DAT"), "old");
    EXPECT_EQ(listing(), "M.DAT ");
}

TEST_F(Files, CopyAndMoveOverKeepTheTargetWhole) {
    write_file("A.PUN", "A");
    write_file("B.PUN", "B");
    EXPECT_EQ(dos_copy_over("a.pun", "B.PUN"), 0);
    EXPECT_EQ(read_file("B.PUN"), "A");
    EXPECT_EQ(read_file("A.PUN"), "A");
    EXPECT_EQ(dos_copy_over("A.PUN", "a.pun"), EINVAL);  // onto itself
    EXPECT_EQ(dos_copy_over("NONE", "B.PUN"), ENOENT);
    EXPECT_EQ(read_file("B.PUN"), "A");
    write_file("C.PUN", "C");
    EXPECT_EQ(dos_move_over("C.PUN", "B.PUN"), 0);
    EXPECT_EQ(read_file("B.PUN"), "C");
    EXPECT_EQ(listing(), "A.PUN B.PUN ");
}

TEST_F(Files, MoveOverAnotherFileSystemCopiesWhole) {
    // /dev/shm is a file system of its own on most machines.
    struct stat here, shm;
    // The test needs a writable folder on another device; equal st_dev values would mean an
    // ordinary rename does the work and the copying path is not reached.
    if (stat(".", &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev || access("/dev/shm", W_OK))
        GTEST_SKIP() << "no second file system at /dev/shm";
    // mkdtemp writes the final name over the X characters, so this has to be an array and not a
    // string literal.
    char other[] = "/dev/shm/qk-files-XXXXXX";
    ASSERT_NE(mkdtemp(other), nullptr);
    std::string target = std::string(other) + "/P.PUN";
    write_file(target, "old");
    write_file("ERASEME.PUN", "new");
    // A rename cannot cross file systems, so the content has to be copied into the target's folder
    // before the source is removed.
    EXPECT_EQ(dos_move_over("ERASEME.PUN", target.c_str()), 0);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(file_exists("ERASEME.PUN"));
    EXPECT_EQ(listing(other), "P.PUN ");
    // This folder lies outside the scratch folder and is removed by hand; rmdir needs it empty, so
    // the file goes first.
    unlink(target.c_str());
    rmdir(other);
}

TEST_F(Files, OneWriterAtATime) {
    EXPECT_EQ(dos_lock("M.DAT.LCK", 0), 0);
    EXPECT_EQ(dos_lock("m.dat.lck", 0), 0);  // held already
    // A lock another program holds (here: taken by hand) is waited for, then given up.
    int other = open("E1.PHA.LCK", O_RDWR | O_CREAT, 0666);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_EQ(dos_lock("E1.PHA.LCK", 1), FAIL_IN_USE);
    close(other);
    EXPECT_EQ(dos_lock("E1.PHA.LCK", 0), 0);
    EXPECT_STREQ(failure_name(FAIL_IN_USE, "M.DAT"), "File in use by another run");
    EXPECT_EQ(dos_lock("NODIR\\M.LCK", 0), ENOENT);
}

// Output to a full device can seem to succeed while it sits in the stdio buffer, so the loss may
// show up when the buffer is flushed. finish_output turns an intended exit code of 0 into
// UNHANDLED_EXIT in that case.
TEST_F(Files, StandardOutputThatCannotBeWritten) {
    if (!have_full_device()) GTEST_SKIP() << "/dev/full is not the full device here";
    EXPECT_EXIT(
        {
            if (!freopen("/dev/full", "w", stdout)) exit(0);
            printf("a report that is lost\n");
            exit(finish_output(0));
        },
        testing::ExitedWithCode(UNHANDLED_EXIT), "Disk full: standard output");
    // With a working output the code passed in comes back unchanged.
    EXPECT_EXIT(exit(finish_output(3)), testing::ExitedWithCode(3), "");
}

// The deferred syncs are for the runner's own children only: a value a
// user may have left in the environment keeps every sync.
TEST(DeferredSyncs, OnlyTheParentsNumberDefers) {
    const struct {
        const char *value;
        long parent;
        bool deferred;
    } cases[] = {
        {nullptr, 4242, false}, {"", 4242, false},      {"1", 4242, false},     {"1", 1, false},
        {"yes", 4242, false},   {"4242", 4242, true},   {"4242", 4243, false},  {"04242", 4242, false},
        {"4242 ", 4242, false}, {"42420", 4242, false}, {"-4242", 4242, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sync_deferred_for(c.value, c.parent), c.deferred)
            << (c.value ? c.value : "(unset)") << " " << c.parent;

    // What the runner sets is what its children see as their parent.
    const char *before = getenv(DEFER_SYNC_VARIABLE);
    const std::string kept = before ? before : "";
    defer_child_syncs();
    std::string dir = make_temp_dir("defer");
    long pid = 0, ended = 0;
    int status = -1;
    ASSERT_EQ(
        child_start("/bin/sh", {"-c", std::string("echo \"$") + DEFER_SYNC_VARIABLE + " $PPID\""}, dir, "out", pid), 0);
    child_wait(ended, status);
    EXPECT_EQ(status, 0);
    const std::string seen = read_file(dir + "/out");
    const size_t blank = seen.find(' ');
    ASSERT_NE(blank, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(0, blank), std::to_string(getpid()));
    EXPECT_TRUE(sync_deferred_for(seen.substr(0, blank).c_str(), std::stol(seen.substr(blank + 1)))) << seen;

    // A worker forked from the runner defers too, whatever its parent
    // found before, and passes the deferral on to what it starts.
    worker_link w;
    ASSERT_EQ(worker_start(
                  [](int channel) {
                      const char *value = getenv(DEFER_SYNC_VARIABLE);
                      std::string said = std::string(sync_deferred() ? "deferred " : "synced ") + (value ? value : "");
                      return worker_send(channel, said) == 0 ? 0 : 1;
                  },
                  w),
              0);
    std::string said;
    EXPECT_EQ(worker_receive(w.channel, said), 0);
    EXPECT_EQ(said, "deferred " + std::to_string(w.pid));
    worker_end(w, status);
    EXPECT_EQ(status, 0);
    if (before) setenv(DEFER_SYNC_VARIABLE, kept.c_str(), 1);
    else unsetenv(DEFER_SYNC_VARIABLE);
    std::filesystem::remove_all(dir);
}

}  // namespace
