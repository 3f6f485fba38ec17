// The programs of a recording's chain started without executing them: each
// step runs its program's main body, linked into the runner, in a forked
// child of its own.
#pragma once

#include <string>
#include <vector>

// Starts the program (a path whose last part names one of the chain's
// programs: mseed2zeko, tremolix, pickexport or eventpng) as child_start
// would, with the same arguments, folder, output file and exit status, but
// by a call of its main body in a fresh child; any other program is
// executed.
//   pid: the child's process id, 0 when it could not be started.
//   returns 0, or an errno value.
int step_start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
               const std::string &output_file, long &pid);
