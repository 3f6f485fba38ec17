// TREMOLIX's start-up: banner, usage text and the command line.
#pragma once

#include "event.h"

constexpr const char *TREMOLIX_VERSION = "1.23.01";
constexpr const char *DEFAULT_INPUT = "TREMOLIX.DMX";

// Sets the defaults of the run options.
void default_options(run_options &options);

// Prints the banner, then either the usage text or reads the arguments into
// `options` (input name completed, expanded to a full path, upper case).
// Messages about bad switches go to standard error and never stop the run.
//   returns -1 when the run goes on, else the exit status to end with
//   (1 after the usage text and after "Invalid input filespec!", 0 after
//   the usage text asked for by -h or --help).
int start_up(int argc, const char *const *argv, run_options &options);

// The whole program: start-up, then the run. A fatal failure ends the
// process from inside, with status 1.
//   returns the exit status.
int tremolix_program(int argc, char **argv);
