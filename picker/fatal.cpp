// TREMOLIX's fatal errors.
#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static void (*fatal_hook)() = nullptr;

void set_fatal_hook(void (*hook)()) { fatal_hook = hook; }

void fatal(const char *format, ...) {
    fflush(stdout);  // the message after what was shown before it
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fatal_reported();
}

void fatal_reported() {
    fflush(stdout);
    fflush(stderr);
    if (fatal_hook) fatal_hook();
    exit(FATAL_EXIT);
}
