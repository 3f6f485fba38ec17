// TREMOLIX's fatal errors.
#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void fatal(const char *format, ...) {
    fflush(stdout);   // the message after what was shown before it
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
    exit(FATAL_EXIT);
}
