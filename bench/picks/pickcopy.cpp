// Makes the copies of an event file that pickscore scores besides the
// recordings themselves:
//
//   pickcopy IN.DMX OUT.DMX --rate R
//       every trace resampled to R samples per second (windowed sinc,
//       band-limited below the lower of the two Nyquist frequencies)
//   pickcopy IN.DMX OUT.DMX --p-at SECONDS --p-time TIME
//       every trace lengthened at its start with its own noise so that the
//       P at TIME (seconds since 1970) comes SECONDS after the start: a
//       constant run at the start (10 samples or more) is dropped, and the
//       samples from there up to half a second before the P are played
//       backwards and forwards in turn in front of it, so that no step
//       appears where the trace begins
//
// Every other structure is copied as it is. The descriptor's sample count,
// rate, start, mean level and extremes follow the new samples.
// Exit status 0; 1 an input that cannot be read or an output not written;
// 2 wrong usage.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wavelib.h"

namespace {

constexpr int CONSTANT_RUN = 10;      // a constant run at the start of this length is padding
constexpr double ZEROS = 8.0;         // zero crossings of the sinc on each side: when
                                      // decimating, its ringing reaches 8 new sample
                                      // periods before a sharp onset
constexpr double BAND = 0.9;          // share of the lower Nyquist frequency kept
constexpr double NOISE_MARGIN = 0.5;  // seconds before the P not taken for noise

int16_t to_counts(double v) {
    if (v > 32767.0) return 32767;
    if (v < -32767.0) return -32767;
    return static_cast<int16_t>(std::lround(v));
}

std::vector<int16_t> resampled(const std::vector<int16_t> &x, double from_rate, double to_rate) {
    std::vector<int16_t> out;
    if (x.empty()) return out;
    const double step = from_rate / to_rate;                                      // input samples per output sample
    const double cut = BAND * (to_rate < from_rate ? to_rate / from_rate : 1.0);  // of the input Nyquist
    const double half = ZEROS / cut;                                              // kernel half-width, input samples
    const size_t count = static_cast<size_t>(std::floor((static_cast<double>(x.size()) - 1.0) / step)) + 1;
    out.reserve(count);
    for (size_t k = 0; k < count; k++) {
        const double t = static_cast<double>(k) * step;
        const long first = static_cast<long>(std::ceil(t - half)), last = static_cast<long>(std::floor(t + half));
        double sum = 0.0, weights = 0.0;
        for (long i = first; i <= last; i++) {
            if (i < 0 || i >= static_cast<long>(x.size())) continue;
            const double u = static_cast<double>(i) - t;
            const double arg = M_PI * cut * u;
            const double sinc = u == 0.0 ? 1.0 : std::sin(arg) / arg;
            const double window = 0.5 + 0.5 * std::cos(M_PI * u / half);
            const double w = sinc * window;
            sum += w * x[static_cast<size_t>(i)];
            weights += w;
        }
        out.push_back(to_counts(weights != 0.0 ? sum / weights : 0.0));
    }
    return out;
}

// The noise [from, until) mirrored back from the trace's start: the sample
// just before x[from] is x[from + 1], then x[from + 2] ... and back again.
// from: where the kept samples begin (after the constant run).
std::vector<int16_t> lengthened(const std::vector<int16_t> &x, size_t lead, size_t until, size_t &from) {
    from = 0;
    while (from < x.size() && x[from] == x[0]) from++;
    if (from < CONSTANT_RUN) from = 0;
    if (until > x.size()) until = x.size();
    std::vector<int16_t> out(lead);
    const size_t span = until > from + 1 ? until - from - 1 : 0;
    for (size_t j = 0; j < lead; j++) {
        size_t at = from;
        if (span > 0) {
            const size_t phase = j % (2 * span);
            at = from + 1 + (phase < span ? phase : 2 * span - 1 - phase);
        }
        out[lead - 1 - j] = at < x.size() ? x[at] : 0;
    }
    out.insert(out.end(), x.begin() + static_cast<long>(from), x.end());
    return out;
}

int usage() {
    fputs("Usage: pickcopy IN.DMX OUT.DMX --rate R\n"
          "       pickcopy IN.DMX OUT.DMX --p-at SECONDS --p-time TIME\n",
          stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5 && argc != 7) return usage();
    double rate = 0.0, p_at = -1.0, p_time = 0.0;
    for (int a = 3; a + 1 < argc; a += 2) {
        const double v = std::atof(argv[a + 1]);
        if (std::strcmp(argv[a], "--rate") == 0) rate = v;
        else if (std::strcmp(argv[a], "--p-at") == 0) p_at = v;
        else if (std::strcmp(argv[a], "--p-time") == 0) p_time = v;
        else return usage();
    }
    if (!(rate > 0.0) && !(p_at >= 0.0 && p_time > 0.0)) return usage();

    FILE *in = st_open(argv[1], "rb");
    FILE *out = st_open(argv[2], "wb");
    if (!in || !out) return 1;
    bool ok = true;
    for (;;) {
        char *block = nullptr;
        int16_t type = 0;
        int32_t len_struct = 0;
        const int32_t got = st_get(block, type, len_struct, in);
        if (got == -1 || !block) break;
        if (type != ST_DESCRIPTRACE || len_struct < static_cast<int32_t>(sizeof(descriptrace))) {
            ok = ok && st_put(block, type, got, out) != 1016;
            st_free(block);
            continue;
        }
        descriptrace d;
        std::memcpy(&d, block, sizeof d);
        const int32_t data_offset = len_struct & ~1;
        const int32_t room = (got - data_offset) / 2;
        const int32_t n = d.number_of_samples < 0 ? 0 : (d.number_of_samples < room ? d.number_of_samples : room);
        std::vector<int16_t> x(static_cast<size_t>(n));
        if (n > 0) std::memcpy(x.data(), block + data_offset, static_cast<size_t>(n) * 2);
        st_free(block);
        const double own_rate = static_cast<double>(d.samples_per_second) + d.rate_correction;
        if (rate > 0.0 && own_rate > 0.0) {
            x = resampled(x, own_rate, rate);
            d.samples_per_second = static_cast<float>(rate);
            d.rate_correction = 0.0f;
        } else if (p_at >= 0.0 && own_rate > 0.0) {
            const double start = d.initial_sample_time + d.time_correction;
            const double noise_end = (p_time - NOISE_MARGIN - start) * own_rate;
            size_t dropped = 0;
            while (dropped < x.size() && x[dropped] == x[0]) dropped++;
            if (dropped < CONSTANT_RUN) dropped = 0;
            const double lead = p_at - (p_time - start - static_cast<double>(dropped) / own_rate);
            const size_t samples_in = lead > 0.0 ? static_cast<size_t>(std::lround(lead * own_rate)) : 0;
            x = lengthened(x, samples_in, noise_end > 0.0 ? static_cast<size_t>(noise_end) : 0, dropped);
            d.initial_sample_time += (static_cast<double>(dropped) - static_cast<double>(samples_in)) / own_rate;
        }
        double sum = 0.0;
        int16_t lo = 0, hi = 0;
        for (size_t i = 0; i < x.size(); i++) {
            sum += x[i];
            lo = i == 0 || x[i] < lo ? x[i] : lo;
            hi = i == 0 || x[i] > hi ? x[i] : hi;
        }
        d.number_of_samples = static_cast<int32_t>(x.size());
        d.average_noise = x.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(x.size()));
        d.minimum_data_value = lo;
        d.maximum_data_value = hi;
        std::vector<char> copy(sizeof d + x.size() * 2);
        std::memcpy(copy.data(), &d, sizeof d);
        if (!x.empty()) std::memcpy(copy.data() + sizeof d, x.data(), x.size() * 2);
        ok = ok && st_put(copy.data(), ST_DESCRIPTRACE, static_cast<int32_t>(copy.size()), out) != 1016;
    }
    st_close(in);
    const bool closed = st_close(out) == 0;
    return ok && closed ? 0 : 1;
}
