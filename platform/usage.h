// Recognising a request for a program's usage text, one rule for every
// program of the suite.
#pragma once

// Whether one argument asks for the usage text: exactly "-h" or "--help".
bool is_help_argument(const char *arg);

// Whether any argument of the command line asks for the usage text.
bool help_asked(int argc, const char *const *argv);

// For the tools whose whole command tail is their input: only a tail that
// is exactly "-h" or "--help" asks for the usage text; anything more (or
// another spelling) stays input.
bool help_tail(int argc, const char *const *argv);

// Writes the usage text on standard output. returns 0, the exit status
// after a usage text asked for.
int print_help(const char *text);
