// Stop requests: signals and the closed window turn into a flag that the
// input loop reads, so the run can end as its own EXIT would.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t requested = STOP_NONE;
int watched = 0;
int muted = 0;

// SIGHUP says the terminal is gone: what is still written to it would fail
// and turn the wind-up into an unhandled failure, so the output that went
// to it goes nowhere from now on.
void mute_lost_terminal() {
    muted = 1;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        // A terminal that has hung up answers EIO rather than being one.
        if (!isatty(fd) && errno != EIO) continue;
        int null = open("/dev/null", O_WRONLY);
        if (null < 0) continue;
        dup2(null, fd);
        close(null);
    }
}

void on_signal(int number) {
    stop_request(number == SIGINT ? STOP_INTERRUPT : number == SIGHUP ? STOP_HANGUP : STOP_TERMINATE);
}

void handle(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

}  // namespace

void stop_watch() {
    watched = 1;
    handle(SIGINT, on_signal);
    handle(SIGTERM, on_signal);
    handle(SIGHUP, on_signal);
}

void stop_reset() {
    if (watched) {
        handle(SIGINT, SIG_DFL);
        handle(SIGTERM, SIG_DFL);
        handle(SIGHUP, SIG_DFL);
    }
    watched = 0;
    muted = 0;
    requested = STOP_NONE;
}

int stop_watched() { return watched; }

void stop_signals_held(bool held) {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &stops, nullptr);
}

void stop_request(int reason) {
    if (requested == STOP_NONE) requested = reason;
}

int stop_requested() {
    if (requested == STOP_HANGUP && !muted) mute_lost_terminal();
    return requested;
}

const char *stop_reason_text(int reason) {
    switch (reason) {
    case STOP_WINDOW: return "the screen window was closed";
    case STOP_INTERRUPT: return "Ctrl-C";
    case STOP_TERMINATE: return "SIGTERM";
    case STOP_HANGUP: return "SIGHUP";
    case STOP_DISPLAY_LOST: return "the screen window was lost";
    default: return "nothing";
    }
}
