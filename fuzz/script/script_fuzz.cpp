// The scripted input's reader on arbitrary bytes: the script is taken or
// its first line not understood is named by number, with the reason.
// Anything that stops the run is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    std::string error;
    pc_reset();
    const int bad = pc_script_load(text, "fuzz", error);
    if (bad < 0 || static_cast<size_t>(bad) > lines + 1) abort();
    if (bad != 0 && error.empty()) abort();
    pc_reset();
    return 0;
}
