#include "platform.h"
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

void on_signal(int) {}

int leaked_descriptor = -1;

// What a freshly started program would find, printed for the parent; the
// standard output first buffered, the error not, as at a program's start
// on a file.
int report_entry(int argc, char **argv) {
    struct sigaction handled, ignored, interrupt;
    sigaction(SIGUSR1, nullptr, &handled);
    sigaction(SIGUSR2, nullptr, &ignored);
    sigaction(SIGINT, nullptr, &interrupt);
    std::printf("argv:");
    for (int i = 0; i < argc; i++) std::printf(" [%s]", argv[i]);
    std::printf("\nhandler %s, ignored %s, Ctrl-C %s, stop %d, descriptor %s%s\n",
                handled.sa_handler == SIG_DFL ? "default" : "kept", ignored.sa_handler == SIG_IGN ? "yes" : "no",
                interrupt.sa_handler == SIG_DFL ? "default" : "kept", stop_requested(),
                fcntl(leaked_descriptor, F_GETFD) < 0 ? "closed" : "open",
                getenv("QK_CALL_LEFT") ? ", a variable left" : "");
    std::fputs("to-err\n", stderr);
    return 4;
}

// Ends its process from inside, as a fatal failure does.
int exit_entry(int, char **argv) {
    std::printf("ending in %s\n", argv[1]);
    std::exit(9);
}

// Leaves behind what a program's end would tidy: a handler, a stop asked
// for, a descriptor open, standard output another stream, a lock held.
std::string lock_path;

int messy_entry(int, char **) {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigaction(SIGUSR1, &action, nullptr);
    stop_watch();
    stop_request(STOP_TERMINATE);
    leaked_descriptor = open("/dev/null", O_RDONLY);
    stdout_by_lines();
    setenv("QK_CALL_LEFT", "1", 1);
    std::printf("messy\n");
    if (dos_lock(lock_path.c_str(), 0) != 0) return 1;
    return finish_output(300);  // its standard output closed; as an exit status: 44
}

// Leaves standard output on another file, by lines, and standard input on
// it too.
int astray_entry(int, char **) {
    int other = open("other.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(other, STDOUT_FILENO);
    dup2(other, STDIN_FILENO);
    close(other);
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::printf("astray\n");
    return 0;
}

std::string worker_dir;

int (*entry_named(const std::string &name))(int, char **) {
    return name == "messy" ? messy_entry : name == "exit" ? exit_entry : name == "astray" ? astray_entry : report_entry;
}

// A worker's loop: each message names the entry to call, the reply is its
// status; "chain A B ..." calls them one after another as one chain.
int serve_calls(int channel) {
    for (std::string name; worker_receive(channel, name) == 0;) {
        std::string reply;
        if (name.compare(0, 6, "chain ") == 0) {
            std::istringstream names(name.substr(6));
            for (std::string one; names >> one;) {
                int status = 0;
                int err = chain_call(entry_named(one), one, {one}, worker_dir, "chain.log", status);
                reply += (err ? "E" : std::to_string(status)) + " ";
            }
            chain_end();
        } else {
            int status = 0;
            int err = call_here(entry_named(name), name, {name}, worker_dir, "out.log", status);
            reply = err ? "E" : std::to_string(status);
        }
        if (worker_send(channel, reply) != 0) break;
    }
    return 0;
}

}  // namespace

TEST(ChildCall, AWorkerCallsEntriesOneAfterAnotherEachAsAFreshProgramAndDiesAlone) {
    worker_dir = make_temp_dir("worker");
    lock_path = worker_dir + "/x.LCK";
    signal(SIGUSR2, SIG_IGN);
    worker_link w;
    ASSERT_EQ(worker_start(serve_calls, w), 0);
    auto call = [&](const std::string &name, std::string &reply) {
        EXPECT_EQ(worker_send(w.channel, name), 0);
        size_t which = 9;
        EXPECT_EQ(worker_wait({w.channel}, which), 0);
        EXPECT_EQ(which, 0u);
        return worker_receive(w.channel, reply);
    };
    std::string reply;
    ASSERT_EQ(call("messy", reply), 0);
    EXPECT_EQ(reply, "44");
    ASSERT_EQ(call("report", reply), 0);
    EXPECT_EQ(reply, "4");
    EXPECT_EQ(read_file(worker_dir + "/out.log"), "messy\nto-err\nargv: [report] [report]\nhandler default, ignored "
                                                  "yes, Ctrl-C default, stop 0, descriptor closed\n");
    // The call's lock ended with it.
    EXPECT_EQ(dos_lock(lock_path.c_str(), 0), 0);
    program_state_reset();

    // One chain: each call after the first meets what a program started
    // afresh meets too, whatever the one before left of its standard
    // streams (closed, on another file, another buffering), but for a
    // handler set other than through the platform, which lasts until the
    // chain's end.
    ASSERT_EQ(call("chain messy report astray report", reply), 0);
    EXPECT_EQ(reply, "44 4 0 4 ");
    const std::string fresh = "to-err\nargv: [report] [report]\nhandler kept, ignored yes, Ctrl-C default, stop 0, "
                              "descriptor closed\n";
    EXPECT_EQ(read_file(worker_dir + "/chain.log"), "messy\n" + fresh + fresh);
    ASSERT_EQ(call("chain report", reply), 0);
    EXPECT_EQ(read_file(worker_dir + "/chain.log"),
              "messy\n" + fresh + fresh +
                  "to-err\nargv: [report] [report]\nhandler default, ignored yes, Ctrl-C default, stop 0, descriptor "
                  "closed\n");
    EXPECT_EQ(read_file(worker_dir + "/other.txt"), "astray\n");
    EXPECT_EQ(dos_lock(lock_path.c_str(), 0), 0);
    program_state_reset();

    // An entry that ends its process ends the worker, with its status.
    EXPECT_EQ(call("exit", reply), -1);
    int status = 0;
    worker_end(w, status);
    EXPECT_EQ(status, 9);
    EXPECT_EQ(w.pid, 0);
    EXPECT_NE(read_file(worker_dir + "/out.log").find("\nending in exit\n"), std::string::npos);
    signal(SIGUSR2, SIG_DFL);
    std::filesystem::remove_all(worker_dir);
}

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
    EXPECT_EQ(read_file(dir + "/out.log"), "to-err\nargv: [/bin/report] [a b] []\nhandler default, ignored yes, Ctrl-C "
                                           "default, stop 0, descriptor closed\n");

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
