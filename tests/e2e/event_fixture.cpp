/*
 * Builds synthetic 16-bit traces and writes them to a waveform file through the library's st_
 * calls. The event generator lays a decaying sine over the noise generator's output, so both
 * repeat exactly for equal arguments. The writer turns each trace into one block, descriptor first
 * and samples directly behind, then appends the bare structures.
 */
#include "event_fixture.h"

#include <cmath>
#include <cstring>

#include "wavelib.h"

std::vector<int16_t> noise_samples(int32_t count, int amplitude, int level, unsigned seed) {
    std::vector<int16_t> x(static_cast<size_t>(count));
    uint32_t state = seed * 2654435761u + 1u;
    for (int16_t &v : x) {
        state = state * 1664525u + 1013904223u;
        // The shift drops the low bits, which repeat quickly in a generator modulo 2^32. Amplitude
        // 20 gives a remainder of 0 to 40, hence r from -20 to 20.
        int r = static_cast<int>((state >> 8) % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
        v = static_cast<int16_t>(level + r);
    }
    return x;
}

std::vector<int16_t> event_samples(int32_t count, float rate, double onset, int amplitude, int level, unsigned seed) {
    std::vector<int16_t> x = noise_samples(count, 20, level, seed);
    const double pi = 3.14159265358979323846;
    for (int32_t k = 0; k < count; k++) {
        double t = k / static_cast<double>(rate) - onset;
        if (t < 0.0) continue;
        double v = x[static_cast<size_t>(k)] + amplitude * std::exp(-t / 8.0) * std::sin(2.0 * pi * 5.0 * t);
        // Clamped before the cast, since a strong wave on a high level can exceed 16 bits.
        x[static_cast<size_t>(k)] = static_cast<int16_t>(std::lround(std::fmax(-32767.0, std::fmin(32767.0, v))));
    }
    return x;
}

bool write_event_file(const std::string &path, const std::vector<fixture_trace> &traces,
                      const std::vector<int16_t> &trailing_types) {
    FILE *stream = st_open(path.c_str(), "wb");
    if (!stream) return false;
    bool ok = true;
    for (const fixture_trace &t : traces) {
        int32_t data = static_cast<int32_t>(t.samples.size() * sizeof(int16_t));
        char *block = nullptr;
        st_create(ST_DESCRIPTRACE, block, data);
        if (!block) return false;
        descriptrace d;
        memcpy(&d, block, sizeof d);
        memset(d.sta.station, 0, sizeof d.sta.station);
        memcpy(d.sta.station, t.station.data(), std::min(t.station.size(), sizeof d.sta.station));
        d.sta.component = t.component;
        d.initial_sample_time = t.start_time;
        d.data_type = 's';
        // An announced 0 is kept; only negatives fall back to the real count. With 2000 samples
        // and 5000 announced, the descriptor says 5000 but 4000 bytes follow.
        d.number_of_samples = t.announced >= 0 ? t.announced : static_cast<int32_t>(t.samples.size());
        d.samples_per_second = t.rate;
        d.rate_correction = 0.0f;
        d.time_correction = 0.0;
        d.average_noise = t.average_noise;
        // Starting from 0 means the stored range includes 0, even when every sample is positive.
        int16_t lo = 0, hi = 0;
        for (int16_t v : t.samples) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        d.minimum_data_value = lo;
        d.maximum_data_value = hi;
        memcpy(block, &d, sizeof d);
        if (data > 0) memcpy(block + sizeof d, t.samples.data(), static_cast<size_t>(data));
        // After one failed write, ok skips the later writes while blocks are still freed.
        ok = ok && st_put(block, ST_DESCRIPTRACE, static_cast<int32_t>(sizeof d) + data, stream) != 1016;
        st_free(block);
    }
    for (int16_t type : trailing_types) {
        char *block = nullptr;
        st_create(type, block, 0);
        if (!block) return false;
        if (type == ST_MUXDATA) {  // 2-byte samples, none of them given
            muxdata m;
            memcpy(&m, block, sizeof m);
            m.data_type = 's';
            memcpy(block, &m, sizeof m);
        }
        ok = ok && st_put(block, type, struct_lengths[type], stream) != 1016;
        st_free(block);
    }
    // Closing comes first in the condition, so the stream is closed even when ok is already false.
    return st_close(stream) == 0 && ok;
}
