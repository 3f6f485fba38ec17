// Arbitrary bytes imported as a miniSEED file: the whole import, from the
// scan of the headers through the decoding into the traces, the scaling
// and the writing (to /dev/null, a device, written directly). A damaged
// file is an answer (IMPORT_DAMAGED); a crash, a leak, a hang or a huge
// allocation is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "mseed_import.h"

static std::string input_path;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    input_path = fuzz_scratch_name("qk-mseed-fuzz-", ".mseed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_write_file(input_path, data, size);

    import_request request;
    request.inputs = {input_path};
    request.output = "/dev/null";
    request.settings.patterns = size % 2 ? std::vector<std::string>{"HH?", "XY.*.*"} : std::vector<std::string>{};
    request.settings.max_gap = 60.0;
    request.quiet = false;
    request.report = nullptr;
    import_outcome outcome;
    import_files(request, outcome);
    for (const imported_trace &t : outcome.traces) {
        source_name(t.id);
        format_time(t.start, 6);
        scale_comment(t.scale_exponent);
    }
    return 0;
}
