// The run driver: settings, file scan, the visits of the traces, the phase file.
#pragma once

#include "event.h"

// Runs TREMOLIX on the options of the command line. Fatal failures end the
// program with status 1 from inside; a complete run returns.
void run_driver(run_options &options);

// The program path and the display settings of the command line, kept for
// the driver and the display set-up.
extern const char *program_path;
extern run_options command_options;
