// Writes the sample event: three vertical traces of a small local event and
// a time-code channel, 80 s at 100 samples per second.
#include <cstdio>

#include "event_fixture.h"
#include "wavelib.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample_event FILE.DMX\n");
        return 2;
    }
    const double start = date_to_seconds({2026, 3, 14, 2, 17, 5.0});
    const int32_t count = 8000;
    struct {
        const char *station;
        double onset;
        int amplitude;
        int level;
    } stations[] = {
        {"AVN", 10.37, 6000, 120},
        {"BRSK", 12.81, 4200, -40},
        {"CLMTE", 14.06, 2500, 15},
    };
    std::vector<fixture_trace> traces;
    unsigned seed = 1;
    for (const auto &s : stations) {
        fixture_trace t;
        t.station = s.station;
        t.start_time = start;
        t.average_noise = static_cast<float>(s.level);
        t.samples = event_samples(count, t.rate, s.onset, s.amplitude, s.level, seed++);
        traces.push_back(t);
    }
    fixture_trace irig;
    irig.station = "IRIGB";
    irig.component = 't';
    irig.start_time = start;
    irig.samples = noise_samples(count, 3000, 0, 99);
    traces.insert(traces.begin() + 1, irig);  // between the stations, as recorders put it
    return write_event_file(argv[1], traces) ? 0 : 1;
}
