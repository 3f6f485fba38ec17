// Arbitrary bytes imported as a miniSEED file: read every record, join the
// records into traces and make the 16-bit traces of the ZEKO file. A
// damaged file is an answer (IMPORT_DAMAGED); a crash, a leak, a hang or a
// huge allocation is a finding.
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

    std::vector<mseed_record> records;
    std::string problem;
    int err_code = 0;
    if (mseed_read_file(input_path.c_str(), records, problem, err_code) != IMPORT_OK) return 0;
    for (const mseed_record &r : records) {
        channel_selected({"HH?", "XY.*.*"}, r.id);
        source_name(r.id);
        format_time(r.start, 6);
    }
    std::vector<import_trace> traces;
    std::vector<std::string> notes;
    join_records(records, 60.0, traces, notes);
    for (const import_trace &t : traces) {
        zeko_trace out;
        make_zeko_trace(t, out);
        scale_comment(out.scale_exponent);
    }
    return 0;
}
