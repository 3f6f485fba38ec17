// A step of a recording's chain run in a worker of the runner: the chain's
// programs called by their main bodies (inprocess.cpp) or, for the peer
// the folder benchmark holds the runner against, executed (step_exec.cpp).
#pragma once

#include <string>
#include <vector>

// Runs the program (a path whose last part names one of the chain's
// programs: mseed2zeko, tremolix, pickexport or eventpng) with the
// arguments, in the folder, its standard output and error appended to the
// output file, as the program started by child_start would run, and waits
// for its end; any other program is executed.
// The steps of one recording's chain share its folder and output file:
// called, they enter the folder and open the file once (chain_call).
//   status: its exit status, 128 + the signal number when a signal ended it.
//   returns 0, or an errno value when it could not be started.
int step_run(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
             const std::string &output_file, int &status);

// The chain's steps are done: the worker is put back as a program's end
// leaves it (its own folder, its output, every handler at its default).
void steps_done();
