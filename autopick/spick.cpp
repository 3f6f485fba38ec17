// The S pick on the horizontals of a three-component station: the energy
// of the band-passed horizontals after the P bounds where the S can be,
// and a two-part variance model (AIC) of the components places its onset
// between the P coda and the S.
#include "spick.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QK_WIDE_LANES 1
#endif

#include "biquad.h"
#include "kept_buffer.h"
#include "lanes.h"

namespace {

constexpr double S_LOW = 1.0;           // band of the S search, Hz
constexpr double S_HIGH = 15.0;         // ... upper corner when P25 is 0
constexpr double HIGHEST_CORNER = 0.4;  // of the rate
constexpr double S_LEAD = 1.0;          // s the filters run before the P
constexpr double S_GAP = 0.2;           // s after the P the S may begin
constexpr double S_ENERGY_SPAN = 0.3;   // s of the running mean that finds the strongest S
constexpr double S_AFTER_PEAK = 0.1;    // s the AIC stretch reaches past it
constexpr double S_GRADE_SPAN = 0.5;    // s after the onset whose energy is graded
constexpr int32_t LEAST_STRETCH = 8;    // samples the AIC needs
constexpr double VARIANCE_FLOOR = 1e-12;
constexpr int16_t BURST_WEIGHT = 2;  // the best weight of a burst in the noise

// Energy ratio, after the onset over before, of an S and of the weights 3,
// 2, 1, 0: each a doubling.
constexpr double S_LEAST_RATIO = 2.0;
constexpr double S_GRADES[4] = {4.0, 8.0, 16.0, 32.0};

thread_local kept_buffer<double> kept_work;
thread_local kept_buffer<uint64_t> kept_most;  // the burst guard's bounds

#if defined(QK_WIDE_LANES)
// Lanes 0 .. o-1 set: the 16 entries from LANES_BEFORE + 16 - o.
alignas(32) constexpr int16_t LANES_BEFORE[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

// The sum of |x| over `vectors` of sixteen samples, at most 65535 samples,
// of the last of which the first `last` count.
__attribute__((target("avx2"))) uint32_t wide_magnitudes(const int16_t *x, int32_t vectors, int32_t last) {
    const __m256i ones = _mm256_set1_epi16(1), lowest = _mm256_set1_epi16(INT16_MIN);
    __m256i sums = _mm256_setzero_si256(), lows = _mm256_setzero_si256();
    for (int32_t k = 0; k < vectors; k++) {
        __m256i m = _mm256_abs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 16 * k)));
        if (k == vectors - 1)
            m = _mm256_and_si256(m, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(LANES_BEFORE + 16 - last)));
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(m, ones));
        // |-32768| stays -32768 in 16 bits: counted, and 65536 added for each.
        lows = _mm256_sub_epi16(lows, _mm256_cmpeq_epi16(m, lowest));
    }
    alignas(32) uint32_t lanes[8], low_lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), sums);
    _mm256_store_si256(reinterpret_cast<__m256i *>(low_lanes), _mm256_madd_epi16(lows, ones));
    uint32_t sum = 0;
    for (int k = 0; k < 8; k++) sum += lanes[k] + 65536u * low_lanes[k];
    return sum;
}
#endif

int32_t samples_of(double seconds, float rate) {
    const double v = seconds * rate;
    if (!(v > 0.0)) return 0;
    return v < 1e9 ? static_cast<int32_t>(std::lround(v)) : 1000000000;
}

int16_t grade(double ratio) {
    int16_t w = 4;
    for (double g : S_GRADES)
        if (ratio >= g) w--;
    return w;
}

// The components h[c][lead .. to] through the high-pass and the low-pass
// sections (each left out when null), from rest at lead; y[c][0 ..] from
// index `from` on. The components go side by side, so that the recursions
// of one overlap those of the other.
template <int N>
void band_pass(const int16_t *const *h, int64_t lead, int64_t from, int64_t to, const biquad *high_at_rest,
               const biquad *low_at_rest, double *const *y) {
    biquad high[N], low[N];
    for (int c = 0; c < N; c++) {
        if (high_at_rest) high[c] = *high_at_rest;
        if (low_at_rest) low[c] = *low_at_rest;
    }
    for (int64_t i = lead; i <= to; i++) {
        for (int c = 0; c < N; c++) {
            double v = h[c][i];
            if (high_at_rest) v = high[c].step(v);
            if (low_at_rest) v = low[c].step(v);
            if (i >= from) y[c][i - from] = v;
        }
    }
}

// The AIC minimum over the components y[c][0 .. len-1]: AIC(k) = k log
// var(head) + (len - k - 1) log var(tail), added over the components (one
// log of the product of their variances); the index of the first sample
// of the tail, or -1. work: 4 len + 4.
int32_t aic_minimum(double *const *y, int count, int32_t len, double *work) {
    double *sums[2], *squares[2];
    for (int c = 0; c < count; c++) {
        sums[c] = work + 2 * c * (len + 1);
        squares[c] = sums[c] + len + 1;
        sums[c][0] = squares[c][0] = 0.0;
        for (int32_t k = 0; k < len; k++) {
            sums[c][k + 1] = sums[c][k] + y[c][k];
            squares[c][k + 1] = squares[c][k] + y[c][k] * y[c][k];
        }
    }
    auto variance = [&](int c, int32_t a, int32_t b) {  // of y[c][a .. b-1]
        const double q = b - a, t = sums[c][b] - sums[c][a];
        const double v = (squares[c][b] - squares[c][a] - t * t / q) / q;
        return v > VARIANCE_FLOOR ? v : VARIANCE_FLOOR;
    };
    int32_t onset = -1;
    double least = 0.0;
    for (int32_t k = 2; k <= len - 2; k++) {
        double head = 1.0, tail = 1.0;
        for (int c = 0; c < count; c++) {
            head *= variance(c, 0, k);
            tail *= variance(c, k, len);
        }
        const double aic = k * std::log(head) + (len - k - 1) * std::log(tail);
        if (onset < 0 || aic < least) {
            onset = k;
            least = aic;
        }
    }
    return onset;
}

}  // namespace

int pick_s_onset(const int16_t *const *h, int count, int32_t n, float rate, int32_t p, const picker_params &params,
                 int32_t &s, int16_t &weight) {
    s = -1;
    weight = NO_PICK_WEIGHT;
    const float reach = picker_param(params, P_S_REACH);
    if (!(reach > 0.0f) || !(rate > 0.0f) || count < 1 || count > 2 || p < 0 || p >= n) return 0;
    const int64_t from = p + static_cast<int64_t>(samples_of(S_GAP, rate));
    const int64_t to = std::min<int64_t>(p + static_cast<int64_t>(samples_of(reach, rate)), n - 1);
    if (to - from + 1 < LEAST_STRETCH) return 0;
    const int32_t m = static_cast<int32_t>(to - from + 1);
    int32_t lead = p - samples_of(S_LEAD, rate);
    if (lead < 0) lead = 0;

    // The band-passed components y[c][0 .. m-1] of the stretch, their
    // energy, the running sums of one component and the AIC.
    const size_t room = static_cast<size_t>(m);
    if (!kept_work.hold(room * 7 + 4)) return -1;
    double *y[2] = {kept_work.data, kept_work.data + room};
    double *energy = y[1] + room;
    double *sums = energy + room;
    const float upper_given = picker_param(params, P_S_HIGH);
    const double upper = std::fmin(upper_given > 0.0f ? upper_given : S_HIGH, HIGHEST_CORNER * rate);
    biquad high_at_rest, low_at_rest;
    const bool has_high = butterworth(S_LOW, rate, true, high_at_rest);
    const bool has_low = butterworth(upper, rate, false, low_at_rest);
    if (count == 2)
        band_pass<2>(h, lead, from, to, has_high ? &high_at_rest : nullptr, has_low ? &low_at_rest : nullptr, y);
    else band_pass<1>(h, lead, from, to, has_high ? &high_at_rest : nullptr, has_low ? &low_at_rest : nullptr, y);
    for (int32_t k = 0; k < m; k++) {
        double e = 0.0;
        for (int c = 0; c < count; c++) e += y[c][k] * y[c][k];
        energy[k] = e;
    }

    // The strongest S: the largest running mean of the energy.
    const int32_t span = samples_of(S_ENERGY_SPAN, rate) > 0 ? samples_of(S_ENERGY_SPAN, rate) : 1;
    double run = 0.0, best_run = -1.0;
    int32_t peak = 0;
    for (int32_t k = 0; k < m; k++) {
        run += energy[k];
        if (k >= span) run -= energy[k - span];
        if (k >= span - 1 && run > best_run) {
            best_run = run;
            peak = k - span + 1;
        }
    }
    int32_t end = peak + samples_of(S_AFTER_PEAK, rate);
    if (end > m - 1) end = m - 1;
    const int32_t len = end + 1;
    if (len < LEAST_STRETCH) return 0;

    const int32_t onset = aic_minimum(y, count, len, sums);
    if (onset < 0) return 0;
    // Weight: the energy after the onset over that of the P coda before.
    const int32_t graded = samples_of(S_GRADE_SPAN, rate) > 0 ? samples_of(S_GRADE_SPAN, rate) : 1;
    double before = 0.0, after = 0.0;
    int32_t nb = 0, na = 0;
    for (int32_t k = 0; k < onset; k++, nb++) before += energy[k];
    for (int32_t k = onset; k < m && k < onset + graded; k++, na++) after += energy[k];
    if (nb < 1 || na < 1) return 0;
    before /= nb;
    after /= na;
    const double ratio = before > 0.0 ? after / before : (after > 0.0 ? INFINITY : 0.0);
    if (!(ratio >= S_LEAST_RATIO)) return 0;
    // The low-pass section holds the band back by its group delay at low
    // frequencies, sqrt(2) / (2 pi corner) seconds.
    const int32_t delay = has_low ? samples_of(std::sqrt(2.0) / (2.0 * M_PI * upper), rate) : 0;
    s = static_cast<int32_t>(std::max<int64_t>(from, from + onset - delay));
    weight = grade(ratio);
    return 0;
}

int16_t burst_checked_weight(const int16_t *x, int32_t n, float rate, int32_t pick, int16_t weight,
                             const picker_params &params, const known_windows *known) {
    const float floor = picker_param(params, P_BURST_FLOOR);
    if (!(floor > 0.0f) || weight > BURST_WEIGHT - 1 || !x || pick < 0 || pick >= n) return weight;
    const int32_t w = samples_of(picker_param(params, P_WINDOW), rate);  // the picker's window
    // Window sums of up to 65535 magnitudes of at most 32768 fit 32 bits.
    if (w < 1 || w > UINT16_MAX || pick < w) return weight;
    const bool wide = autopick_wide_lanes();
    auto window_sum = [x, n, w, wide](int32_t from) {
        uint32_t sum = 0;
        int32_t i = from;
        (void)n, (void)wide;
#if defined(QK_WIDE_LANES)
        if (wide) {
            // The samples after the window that the last vector reads must be in the trace.
            const int32_t vectors = from + (w + 15) / 16 * 16 <= n ? (w + 15) / 16 : w / 16;
            sum = wide_magnitudes(x + from, vectors, vectors * 16 > w ? w % 16 : 16);
            i = vectors * 16 > w ? from + w : from + vectors * 16;
        }
#endif
        for (; i < from + w; i++) sum += static_cast<uint32_t>(x[i] < 0 ? -x[i] : x[i]);
        return sum;
    };
    const double quiet = floor * static_cast<double>(window_sum(pick - w));
    // At least the sum of the window from `from` on: the known sums of the
    // picker's windows it overlaps (none known past the last whole one).
    // The windows are asked for in order, so that the first one it
    // overlaps only moves on.
    const int32_t known_count = known && known->length > 0 ? n / known->length : 0;
    int32_t overlapped = 0, overlapped_from = 0;  // a picker window (from 0) and where it begins
    auto bound = [&](int32_t from) {
        if (known_count == 0) return UINT64_MAX;
        const int32_t L = known->length;
        if (from < overlapped_from) overlapped = overlapped_from = 0;
        while (overlapped_from + L <= from) {
            overlapped++;
            overlapped_from += L;
        }
        uint64_t sum = 0;
        for (int32_t k = overlapped, at = overlapped_from; at < from + w; k++, at += L) {
            if (k >= known_count) return UINT64_MAX;
            sum += static_cast<uint32_t>(known->magnitudes[k + 1]);
        }
        return sum;
    };
    // The most that a bound from known window k on can be, as the sums
    // of `span` known windows from k on (as many as a window can overlap),
    // for k up to known_count - span (from there on a bound may take
    // fewer windows, or unknown ones): past the strongest so far, every
    // window up to there is passed over at once when even that is not
    // above it.
    const int32_t span = known_count > 0 ? (w + known->length - 1) / known->length + 1 : 0;
    const int32_t bounded = known_count > 0 ? known_count - span + 1 : 0;  // known windows with a most from them on
    uint64_t *most = nullptr;
    if (bounded > 0 && kept_most.hold(static_cast<size_t>(bounded))) {
        most = kept_most.data;
        auto known_sum = [known](int32_t k) {
            return static_cast<uint64_t>(static_cast<uint32_t>(known->magnitudes[k + 1]));
        };
        uint64_t run = 0, highest = 0;  // run: the sum of windows k .. k + span - 1
        for (int32_t k = bounded - 1; k < known_count; k++) run += known_sum(k);
        for (int32_t k = bounded - 1; k >= 0; k--) {
            if (k < bounded - 1) run = run + known_sum(k) - known_sum(k + span);
            highest = run > highest ? run : highest;
            most[k] = highest;
        }
    }
    // The windows after the pick's: the strongest one (the first when
    // equal; a window whose bound does not exceed the strongest so far
    // cannot be it) ...
    int32_t strongest = -1;
    uint32_t top = 0;
    for (int32_t from = pick + w; from <= n - w; from += w) {
        if (most && strongest >= 0 && from / known->length < bounded && most[from / known->length] <= top) {
            // No window from here to the first whose known windows reach past the last bounded one is above it.
            const int64_t last = static_cast<int64_t>(bounded) * known->length;  // the first from not passed over
            from += static_cast<int32_t>((last - from + w - 1) / w * w) - w;
            continue;
        }
        if (strongest >= 0 && bound(from) <= top) continue;
        const uint32_t sum = window_sum(from);
        if (strongest < 0 || sum > top) {
            top = sum;
            strongest = from;
        }
    }
    // ... and one back at the noise before it.
    for (int32_t from = pick + w; from < strongest; from += w)
        if (static_cast<double>(bound(from)) <= quiet || window_sum(from) <= quiet) return BURST_WEIGHT;
    return weight;
}

namespace {

bool vertical(char component) { return component == 'Z'; }

bool same_station(const trace_view &a, const trace_view &b) {
    for (int k = 0; k < 6; k++) {
        if (a.station[k] != b.station[k]) return false;
        if (a.station[k] == '\0') break;
    }
    return a.rate == b.rate;
}

// A dead channel: every sample the same. It takes no pick from its station.
bool flat(const trace_view &t) {
    for (int32_t i = 1; i < t.sample_count; i++)
        if (t.samples[i] != t.samples[0]) return false;
    return true;
}

// Samples of `seconds` at `rate`, nearest, or -1 outside 0 .. INT32_MAX
// (times that do not belong to the traces).
int32_t offset_of(double seconds, float rate, bool down = false) {
    const double v = down ? std::floor(seconds * rate + 1e-6) : std::nearbyint(seconds * rate);
    return v >= 0.0 && v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
}

}  // namespace

int pick_station_phases(station_trace *traces, int count, const picker_params &params) {
    if (!station_stage_on(params)) return 0;
    const bool s_wanted = picker_param(params, P_S_REACH) > 0.0f, agree = picker_param(params, P_P_AGREE) > 0.0f;
    for (int z = 0; z < count; z++) {
        const station_trace &v = traces[z];
        if (!v.picked || !vertical(v.view->component) || v.pick->p_time == 0.0) continue;
        // The station's first vertical is its reference.
        bool first = true;
        for (int k = 0; k < z; k++)
            if (vertical(traces[k].view->component) && same_station(*traces[k].view, *v.view)) first = false;
        if (!first) continue;
        int horizontal[2], found = 0;
        for (int k = 0; k < count && found < 2; k++)
            if (k != z && traces[k].picked && !vertical(traces[k].view->component) &&
                same_station(*traces[k].view, *v.view) && !flat(*traces[k].view))
                horizontal[found++] = k;
        if (found == 0) continue;

        if (agree) {
            const double factor = picker_param(params, P_P_AGREE);
            for (int c = 0; c < found; c++) {
                station_pick &hp = *traces[horizontal[c]].pick;
                const double off = std::fabs(hp.p_time - v.pick->p_time);
                const bool none = hp.p_time == 0.0 || hp.p_weight >= NO_PICK_WEIGHT;
                if (none ||
                    off > factor * (pick_half_width('P', hp.p_weight) + pick_half_width('P', v.pick->p_weight))) {
                    hp.p_time = v.pick->p_time;
                    hp.p_weight = v.pick->p_weight;
                    hp.p_first_motion = 0;
                    hp.p_onset = 0;
                    if (none) hp.coda = v.pick->coda;
                }
            }
        }
        if (!s_wanted) continue;
        // The common stretch of the horizontals.
        const trace_view &a = *traces[horizontal[0]].view;
        double start = a.start_time, stop = a.start_time + a.sample_count / static_cast<double>(a.rate);
        for (int c = 1; c < found; c++) {
            const trace_view &b = *traces[horizontal[c]].view;
            start = std::fmax(start, b.start_time);
            stop = std::fmin(stop, b.start_time + b.sample_count / static_cast<double>(b.rate));
        }
        const int16_t *h[2] = {nullptr, nullptr};
        int32_t n = offset_of(stop - start, a.rate, true);
        for (int c = 0; c < found && n > 0; c++) {
            const trace_view &b = *traces[horizontal[c]].view;
            const int32_t shift = offset_of(start - b.start_time, b.rate);
            if (shift < 0 || shift > b.sample_count) {
                n = 0;
                break;
            }
            if (n > b.sample_count - shift) n = b.sample_count - shift;
            h[c] = b.samples + shift;
        }
        if (n < 1) continue;
        // Sample k counted from 1 is at start + k / rate, as the P.
        const int32_t p = offset_of(v.pick->p_time - start, a.rate) - 1;
        int32_t s = -1;
        int16_t weight = NO_PICK_WEIGHT;
        if (pick_s_onset(h, found, n, a.rate, p, params, s, weight) != 0) return -1;
        if (s < 0) continue;
        // An S found from the P is no better than the P.
        if (weight < v.pick->p_weight) weight = v.pick->p_weight;
        for (int c = 0; c < found; c++) {
            station_pick &hp = *traces[horizontal[c]].pick;
            // The S follows the P of its line within the reach, or stays off it.
            const double s_time = start + (s + 1) / static_cast<double>(a.rate);
            if (hp.p_time == 0.0 || !(s_time > hp.p_time) || s_time - hp.p_time > picker_param(params, P_S_REACH))
                continue;
            hp.s_time = s_time;
            hp.s_weight = weight;
            hp.s_onset = 0;
            hp.s_first_motion = 0;
        }
    }
    return 0;
}
