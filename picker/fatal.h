// TREMOLIX's one way to fail: the message on standard error, exit status 1.
#pragma once

// Writes the message (a printf format and its values; the texts begin with
// "\nERROR: " or stand alone, as each failure has it) on standard error
// after what standard output holds, and ends the program with status 1.
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The status of a fatal end.
constexpr int FATAL_EXIT = 1;
