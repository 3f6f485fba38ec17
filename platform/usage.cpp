// The one rule for -h and --help.
#include "usage.h"

#include "platform.h"

#include <cstdio>
#include <cstring>

// Compares whole arguments, case included; help_asked accepts a match anywhere after the program
// name, help_tail only as the sole argument, and print_help supplies the exit status.
bool is_help_argument(const char *arg) { return strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0; }

bool help_asked(int argc, const char *const *argv) {
    for (int i = 1; i < argc; i++)
        if (is_help_argument(argv[i])) return true;
    return false;
}

bool help_tail(int argc, const char *const *argv) { return argc == 2 && is_help_argument(argv[1]); }

int print_help(const char *text) {
    pc_fputs(text, stdout);
    return 0;
}
