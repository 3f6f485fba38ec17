// The chain's programs executed, each step a program started afresh from
// the worker: the runner's earlier way, linked in its place for the folder
// benchmark's peer.
#include "inprocess.h"

#include "platform.h"

int step_run(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
             const std::string &output_file, int &status) {
    long pid = 0;
    int err = child_start(program, args, cwd, output_file, pid);
    if (err == 0) child_wait_for(pid, status);
    return err;
}

void steps_done() {}
