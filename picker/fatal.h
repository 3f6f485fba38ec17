// TREMOLIX's one way to fail: the message on standard error, exit status 1.
#pragma once

// Writes the message (a printf format and its values; the texts begin with
// "\nERROR: " or stand alone, as each failure has it) on standard error
// after what standard output holds, and ends the program with status 1.
[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program as fatal does, after a failure that the library it
// happened in has reported already.
[[noreturn]] void fatal_reported();

// For fuzzing harnesses only: a hook that fatal calls after the message
// instead of ending the program. It must not return (when it does, the
// program ends as before). nullptr restores the default.
void set_fatal_hook(void (*hook)());

// The status of a fatal end.
constexpr int FATAL_EXIT = 1;
