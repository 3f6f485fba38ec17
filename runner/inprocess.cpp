// The chain's programs by their main bodies, called in the worker itself:
// the worker was forked once from the runner, which has every library
// loaded, so a step costs neither a program's start nor a process's. Each
// body is made to meet the state a program just started meets: what the
// libraries keep between calls is reset before it runs, and the platform
// puts the process back after it (chain_call), the folder entered and the
// log opened once for a recording's steps. A body that ends its process
// ends only the worker, which the runner replaces.
#include "inprocess.h"

#include <cstring>

#include "eventpng.h"
#include "mseed2zeko.h"
#include "pickexport.h"
#include "platform.h"
#include "startup.h"
#include "stream.h"

namespace {

struct step_program {
    const char *name;
    int (*entry)(int, char **);
};

const step_program step_programs[] = {
    {"mseed2zeko", mseed2zeko_program},
    {"tremolix", tremolix_program},
    {"pickexport", pickexport_program},
    {"eventpng", eventpng_program},
};

}  // namespace

int step_run(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
             const std::string &output_file, int &status) {
    size_t slash = program.rfind('/');
    const char *name = program.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    for (const step_program &p : step_programs)
        if (std::strcmp(p.name, name) == 0) {
            // The streams an earlier body left in the table (its files are
            // closed with the call).
            st_reset_streams();
            return chain_call(p.entry, program, args, cwd, output_file, status);
        }
    long pid = 0;
    int err = child_start(program, args, cwd, output_file, pid);
    if (err == 0) child_wait_for(pid, status);
    return err;
}

void steps_done() { chain_end(); }
