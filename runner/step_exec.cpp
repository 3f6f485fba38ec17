// The chain's programs executed, each step a program started afresh: the
// runner's earlier way, linked in its place for the folder benchmark's peer.
#include "inprocess.h"

#include "platform.h"

int step_start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
               const std::string &output_file, long &pid) {
    return child_start(program, args, cwd, output_file, pid);
}
