// Arbitrary bytes as the location listing VERDICT shows: the summary, the
// station table and the question, answered from a fixed keyboard (a line
// that is no answer, then Q). An unhandled-failure report is an expected
// end; anything else that stops the run, or an answer other than Q's, is a
// finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "platform.h"
#include "tools.h"

namespace {

std::string listing_path, keys_path;

struct failure_reported {};
[[noreturn]] void failure_hook() { throw failure_reported{}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    listing_path = fuzz_scratch_name("QKFZVERDICT", ".PRT");
    keys_path = fuzz_scratch_name("QKFZVERDICT", ".KEY");
    static const uint8_t keys[] = "maybe\nQ\n";
    fuzz_write_file(keys_path, keys, sizeof keys - 1);
    set_unhandled_failure_hook(failure_hook);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_write_file(listing_path, data, size);
    if (!freopen(keys_path.c_str(), "rb", stdin)) abort();
    int answer = 0;
    try {
        answer = verdict(listing_path);
    } catch (const failure_reported &) {
        return 0;
    }
    if (answer != VERDICT_QUIT) abort();  // Q, whatever the listing held
    return 0;
}
