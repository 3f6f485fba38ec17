// Writes the seed corpus of the batch fuzz target into the folder given as
// the argument: small events through the library's writing side, alone and
// with earlier phase files, sound and damaged.
#include <cstdio>
#include <string>
#include <vector>

#include "batch_input.h"
#include "event_fixture.h"
#include "timeconv.h"

namespace {

// The bytes are appended by count, so zero bytes in the binary waveform survive; a file that
// cannot be opened gives an empty string.
std::string read_all(const std::string &path) {
    std::string bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
        fclose(f);
    }
    return bytes;
}

// The trace lasts count / rate seconds, and onset has to fall within that: 1500 samples at 100 Hz
// last 15 s, so an onset of 5.0 fits.
fixture_trace trace(const char *station, double start, float rate, int32_t count, double onset) {
    fixture_trace t;
    t.station = station;
    t.start_time = start;
    t.rate = rate;
    t.average_noise = 40.0f;
    t.samples = event_samples(count, rate, onset, 4000, 40, static_cast<unsigned>(count));
    return t;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    const double start = date_to_seconds({2026, 3, 14, 2, 17, 5.0});
    struct seed {
        const char *name;
        std::vector<fixture_trace> traces;
        std::string phase;  // empty: no earlier phase file
    };
    const std::string closing = std::string(17, ' ') + "10\r\n";
    // The phase lines carry clock times that must suit start, 02:17:05: the P time 021710.12 is
    // 5.12 s into its trace, near the onset at 5.0. In "next-hour" the first trace starts 3300 s
    // later, at 03:12:05, past the hour. In "one-code-twice" the two station names differ only in
    // their fifth character, while both phase lines say ABCD.
    const seed seeds[] = {
        {"two-traces", {trace("ABC", start, 100.0f, 1500, 5.0), trace("DEFG", start, 50.0f, 800, 6.0)}, ""},
        {"earlier-phase-file",
         {trace("ABC", start, 100.0f, 1500, 5.0), trace("DEFG", start, 100.0f, 1200, 6.0)},
         "ABCZIPD2 260314021710.12       14.40ES 2                              00031\r\nDEFGEP 1 260314021711.50\r\n" +
             closing},
        {"unreadable-phase-line", {trace("ABC", start, 100.0f, 1000, 4.0)}, "ABCZIPDx 260314021710.12\r\n" + closing},
        {"next-hour", {trace("HOUR", start + 3300.0, 100.0f, 1000, 5.0), trace("ABC", start, 100.0f, 1000, 4.0)}, ""},
        {"odd-rate", {trace("SLOW", start, 0.5f, 200, 100.0), trace("FAST", start, 20000.0f, 3000, 0.05)}, ""},
        {"one-code-twice",
         {trace("ABCD1", start, 100.0f, 1000, 4.0), trace("ABCD2", start, 100.0f, 1000, 6.0)},
         "ABCDIPD2 260314021709.12       58.40ES 2\r\nABCDEPU1 260314021711.50" + std::string(46, ' ') + "00012\r\n" +
             closing},
    };
    for (const seed &s : seeds) {
        const std::string waveform = dir + "/" + s.name + ".dmx";
        if (!write_event_file(waveform, s.traces)) return 1;
        std::string bytes = read_all(waveform);
        // The waveform file only served to get its bytes; it is removed so that the folder keeps
        // just the joined seeds.
        remove(waveform.c_str());
        // The string stops at the terminating null of BATCH_SPLIT, giving the same 24 bytes that
        // batch_input_split looks for.
        if (!s.phase.empty()) bytes += std::string(BATCH_SPLIT) + s.phase;
        FILE *f = fopen((dir + "/" + s.name).c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
        fclose(f);
    }
    return 0;
}
