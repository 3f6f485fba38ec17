// Stop requests: signals and the closed window turn into a flag that the
// input loop reads, so the run can end as its own EXIT would.
#include "platform.h"

#include <csignal>

namespace {

volatile sig_atomic_t requested = STOP_NONE;
int watched = 0;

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
    requested = STOP_NONE;
}

int stop_watched() { return watched; }

void stop_request(int reason) {
    if (requested == STOP_NONE) requested = reason;
}

int stop_requested() { return requested; }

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
