#include "platform.h"
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void on_signal(int) {}

int leaked_descriptor = -1;

// What a freshly started program would find, printed for the parent; the
// standard output first buffered, the error not, as at a program's start
// on a file.
int report_entry(int argc, char **argv) {
    struct sigaction handled, ignored;
    sigaction(SIGUSR1, nullptr, &handled);
    sigaction(SIGUSR2, nullptr, &ignored);
    std::printf("argv:");
    for (int i = 0; i < argc; i++) std::printf(" [%s]", argv[i]);
    std::printf("\nhandler %s, ignored %s, stop %d, descriptor %s\n",
                handled.sa_handler == SIG_DFL ? "default" : "kept", ignored.sa_handler == SIG_IGN ? "yes" : "no",
                stop_requested(), fcntl(leaked_descriptor, F_GETFD) < 0 ? "closed" : "open");
    std::fputs("to-err\n", stderr);
    return 4;
}

// Ends its process from inside, as a fatal failure does.
int exit_entry(int, char **argv) {
    std::printf("ending in %s\n", argv[1]);
    std::exit(9);
}

}  // namespace

TEST(ChildCall, TheEntryRunsAsAFreshProgramWouldAndItsEndIsTheChildsAlone) {
    std::string dir = make_temp_dir("call");
    // What the parent has that a program started afresh has not.
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigaction(SIGUSR1, &action, nullptr);
    signal(SIGUSR2, SIG_IGN);
    stop_request(STOP_INTERRUPT);
    leaked_descriptor = open("/dev/null", O_RDONLY);
    setvbuf(stdout, nullptr, _IOLBF, 0);

    long pid = 0, ended = 0;
    int status = 0;
    ASSERT_EQ(child_call(report_entry, "/bin/report", {"a b", ""}, dir, "out.log", pid), 0);
    ASSERT_GT(pid, 0);
    child_wait(ended, status);
    EXPECT_EQ(ended, pid);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(read_file(dir + "/out.log"),
              "to-err\nargv: [/bin/report] [a b] []\nhandler default, ignored yes, stop 0, descriptor closed\n");

    ASSERT_EQ(child_call(exit_entry, "ender", {"one"}, "", dir + "/out.log", pid), 0);
    child_wait(ended, status);
    EXPECT_EQ(status, 9);
    EXPECT_NE(read_file(dir + "/out.log").find("\nending in one\n"), std::string::npos);

    // The parent keeps its own.
    sigaction(SIGUSR1, nullptr, &action);
    EXPECT_EQ(action.sa_handler, on_signal);
    EXPECT_EQ(stop_requested(), STOP_INTERRUPT);
    EXPECT_GE(fcntl(leaked_descriptor, F_GETFD), 0);

    EXPECT_NE(child_call(report_entry, "report", {}, "", dir + "/no/such/folder/log", pid), 0);
    EXPECT_EQ(pid, 0);

    close(leaked_descriptor);
    stop_reset();
    signal(SIGUSR1, SIG_DFL);
    signal(SIGUSR2, SIG_DFL);
    std::filesystem::remove_all(dir);
}
