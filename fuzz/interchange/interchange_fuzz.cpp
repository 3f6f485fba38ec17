// Arbitrary bytes read as a location listing (every line through every
// listing reader, and the location panel's search for a station), as the
// event's phase file (REDPHA for one station) and as its pick record.
// A bad number in the phase line is the unhandled-failure report by
// design; the harness's hook takes the run on to the next input. Anything
// else that stops the run is a finding.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "event.h"
#include "fuzz_files.h"
#include "listing.h"
#include "phasefile.h"
#include "pickrecord.h"
#include "platform.h"
#include "timeconv.h"

namespace {

std::string waveform_name;  // the phase file is the same name with .PHA
std::string phase_path;
std::string listing_path;
std::string record_path;

// Unwinds to the harness, so that the reader's own objects are destroyed;
// REDPHA has closed its file before it reads the line.
struct failure_reported {};
[[noreturn]] void failure_hook() { throw failure_reported{}; }

void read_listing(const uint8_t *data, size_t size) {
    if (size == 0) return;  // fmemopen refuses an empty buffer
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f) abort();
    static listing_line line;
    while (listing_read(f, line) == 0) {
        if (line.kept < 0 || line.kept > LISTING_LINE_MAX || line.kept > line.length) abort();
        listing_is_origin(line, LISTING_LINE_MAX);
        listing_is_origin(line, LISTING_PANEL_WIDTH);
        listing_is_table_header(line);
        listing_ends_table(line);
        long value;
        listing_summary_number(line, value);
        listing_station station;
        listing_station_read(line, station);
    }
    fclose(f);
}

void search_listing(const uint8_t *data, size_t size) {
    fuzz_write_file(listing_path, data, size);
    listing_station station;
    const char code[4] = {'A', 'B', 'C', 'Z'};
    if (listing_residuals(listing_path.c_str(), code, station) == LISTING_NO_FILE) abort();
    // The solution as numbers, for the exports.
    listing_solution solution;
    int status = listing_solution_read(listing_path.c_str(), solution);
    if (status == LISTING_NO_FILE) abort();
    if (status == LISTING_FOUND &&
        (!std::isfinite(solution.origin) || solution.quality < 'A' || solution.quality > 'D'))
        abort();
}

void read_phase(const uint8_t *data, size_t size) {
    fuzz_write_file(phase_path, data, size);

    uint8_t last = size ? data[size - 1] : 0;
    static const float rates[] = {1.0f, 100.0f, 20000.0f};
    calendar_time start{static_cast<int16_t>(1950 + last % 100), 6, 1, 0, 0, 0.0};
    station_pick pick{};
    fresh_pick(pick);
    pick.station[0] = 'A';
    pick.station[1] = 'B';
    pick.station[2] = 'C';
    pick.station[3] = static_cast<char>(last & 1 ? 'D' : '\0');
    int32_t p_sample = 0;
    int16_t not_found = 0;
    try {
        REDPHA(pick, waveform_name.c_str(), date_to_seconds(start), p_sample, rates[last % 3], not_found);
    } catch (const failure_reported &) {}
    // The file is there: not_found says only that its matching line could
    // not be read, and then the record must be fresh.
    if (not_found && (pick.p_time != 0.0 || pick.s_time != 0.0 || pick.p_weight != NO_PICK_WEIGHT)) abort();
}

// A record read is one that writes back as it was read.
void read_record(const uint8_t *data, size_t size) {
    fuzz_write_file(record_path, data, size);
    phase_stamp stamp;
    std::vector<pick_record_row> rows;
    std::string problem;
    int status = read_pick_record(waveform_name.c_str(), stamp, rows, problem);
    if (status == RECORD_DAMAGED && problem.empty()) abort();
    if (status != RECORD_OK) return;
    if (rows.size() > static_cast<size_t>(MAX_TRACES)) abort();
    const std::string text = pick_record_text(stamp, rows);
    phase_stamp again;
    std::vector<pick_record_row> back;
    if (parse_pick_record(text, again, back, problem) != RECORD_OK || pick_record_text(again, back) != text) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    waveform_name = fuzz_scratch_name("QKFZ", ".DMX");
    phase_path = phase_file_name(waveform_name.c_str());
    fuzz_remove_at_exit(phase_path);
    record_path = pick_record_name(waveform_name.c_str());
    fuzz_remove_at_exit(record_path);
    listing_path = fuzz_scratch_name("QKFZ", ".PRT");
    set_unhandled_failure_hook(failure_hook);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    read_listing(data, size);
    search_listing(data, size);
    read_phase(data, size);
    read_record(data, size);
    return 0;
}
