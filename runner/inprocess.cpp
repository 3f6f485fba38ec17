// The chain's programs by their main bodies: a fork of the runner, which has
// every library loaded and has run no step itself, costs a small part of
// what executing a program does (the loader, its libraries' relocations,
// the first touch of every page), while a step that ends its process
// still takes only itself down.
#include "inprocess.h"

#include <cstring>

#include "eventpng.h"
#include "mseed2zeko.h"
#include "pickexport.h"
#include "platform.h"
#include "startup.h"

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

int step_start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
               const std::string &output_file, long &pid) {
    size_t slash = program.rfind('/');
    const char *name = program.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    for (const step_program &p : step_programs)
        if (std::strcmp(p.name, name) == 0) return child_call(p.entry, program, args, cwd, output_file, pid);
    return child_start(program, args, cwd, output_file, pid);
}
