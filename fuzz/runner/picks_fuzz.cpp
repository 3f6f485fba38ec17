// Arbitrary bytes read as an analyst's picks.csv (every row's times, the
// search for an event's row), as an ISO 8601 time and as the comment block
// that carries a trace's miniSEED name in an event file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "event_read.h"
#include "export.h"
#include "fuzz_files.h"
#include "seed_id.h"

namespace {

std::string picks_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    picks_path = fuzz_scratch_name("QKFZ", ".csv");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    double t = 0.0;
    // A time read back is one iso_time can write again.
    if (parse_iso_time(text, t) && iso_time(t, 6).empty()) abort();

    // A name read back has every code within its field.
    channel_id id{};
    if (read_seed_comment(reinterpret_cast<const char *>(data), static_cast<int32_t>(size), id) &&
        (!memchr(id.network, 0, sizeof id.network) || !memchr(id.station, 0, sizeof id.station) ||
         !memchr(id.location, 0, sizeof id.location) || !memchr(id.channel, 0, sizeof id.channel)))
        abort();

    fuzz_write_file(picks_path, data, size);
    std::vector<analyst_pick> picks;
    if (read_analyst_picks(picks_path.c_str(), picks) != EVENT_OK) abort();
    event_file event;
    event.file = "/data/NC_PSM_2007120702123974.DMX";
    event_trace trace{};
    trace.id = channel_id{"NC", "PSM", "", "EHZ"};
    trace.start_time = 1197000000.0;
    trace.rate = 100.0f;
    event.traces.push_back(trace);
    int row = find_analyst_pick(picks, event);
    if (row < -1 || row >= static_cast<int>(picks.size())) abort();
    return 0;
}
