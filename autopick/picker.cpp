// The automatic P picker: window classification, STA/LTA scan, onset
// refinement by line slopes, weights, first motion and coda.
//
// Sample numbers count from 1 as in the method's description: sample i is
// x[i - 1], and the work arrays R, D and C are indexed 1 .. n (element 0 is
// unused). Index arithmetic is done in 64 bits so that no parameter value
// can overflow it, and every index is checked against 1 .. n before use.
//
// Sums of samples are integers. The window sums hold at most 32767 samples
// of at most 32768 and fit 32 bits; sums over the whole trace are added in
// 32-bit blocks into a 64-bit total, and the STA and LTA are 64-bit, so that
// long traces and long averages never wrap.
#include "autopick.h"

#include <cmath>
#include <cstdlib>

#include "event.h"

namespace {

constexpr int WINDOWS = 100;               // entries of the window tables
constexpr int32_t SUM_BLOCK = 65536;       // samples whose sum always fits 32 bits
constexpr float QUIET_START = 999999.0f;   // start of the quietest-window search
constexpr float CROSSING_GUARD = 0.000001f;
constexpr int32_t SIGNAL_RUN = 6;          // windows after the start of the signal
constexpr int32_t SIGNAL_RUN_NEEDED = 4;   // ... of which at least this many flagged
constexpr int32_t SCAN_LEAD = 2;           // windows the scan starts before the signal
constexpr int32_t FALL_SPAN = 8;           // differences summed for the steepest fall
constexpr int32_t LONG_FIT = 21;           // samples of the fit before the onset
constexpr int32_t SHORT_FIT = 5;           // samples of the fit at the onset
constexpr float ACCEPT_SLOPE_RATIO = 30.0f;
constexpr int32_t PEAK_LEAST = 3;          // samples examined before a crossing ends the peak
constexpr float SLOPE_FLOOR = 1.0f;        // least |slope| of the long fit; first-motion bound
constexpr int16_t CODA_LEAST = 5;          // shorter codas are not reported
constexpr int16_t CODA_MOST = 32767;

// Integer part of a real (truncation toward zero), NaN as 0, saturated to
// 32 bits, so that any parameter value converts safely.
int64_t whole(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int64_t>(v);
}

// NINT: nearest integer, halves away from zero.
int64_t nearest(double v) {
    return static_cast<int64_t>(v < 0.0 ? v - 0.5 : v + 0.5);
}

int32_t magnitude(int16_t v) {
    return v < 0 ? -static_cast<int32_t>(v) : v;
}

// Weight of a ratio against the thresholds P5..P9 scaled by `scale`:
// 5 below P5 (no pick), 4 below P6, ... 1 below P9, else 0.
int16_t grade(float ratio, const picker_params &params, float scale) {
    for (int k = 0; k < 5; k++)
        if (ratio < scale * params.p[4 + k]) return static_cast<int16_t>(5 - k);
    return 0;
}

// over / under; a zero divisor gives infinity, or 0 for 0 / 0.
float quotient(float over, float under) {
    if (under == 0.0f) return over == 0.0f ? 0.0f : INFINITY;
    return over / under;
}

// STA over LTA; an LTA below 1 is replaced by the STA, and nothing over
// nothing is a ratio of 0.
float sta_lta(int64_t sta, int64_t lta) {
    if (lta < 1) lta = sta;
    if (lta == 0) return 0.0f;
    return static_cast<float>(sta) / static_cast<float>(lta);
}

// Sum of term(i) for i = 0 .. n-1, terms within -32768 .. 32767. The terms
// are added in 32-bit blocks and the blocks into a 64-bit total: the same
// total as one 32-bit sum wherever that would not wrap, which it does
// beyond about 65,000 full-scale samples.
template <typename Term>
int64_t trace_sum(int32_t n, Term term) {
    int64_t total = 0;
    for (int32_t from = 0; from < n;) {
        const int32_t to = n - from > SUM_BLOCK ? from + SUM_BLOCK : n;
        int32_t part = 0;
        for (int32_t i = from; i < to; i++) part += term(i);
        total += part;
        from = to;
    }
    return total;
}

// Mean level removal: the descriptor's level in 16-bit arithmetic, wrapping,
// then the average of the result, clipped to +-32767.
void prepare(int16_t *x, int32_t n, int16_t mean_level) {
    const uint16_t level = static_cast<uint16_t>(mean_level);
    const int64_t sum = trace_sum(n, [x, level](int32_t i) {
        x[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(x[i]) - level));
        return static_cast<int32_t>(x[i]);
    });
    const int32_t avg = static_cast<int32_t>(nearest(static_cast<double>(sum) / n));
    for (int32_t i = 0; i < n; i++) {
        int32_t v = x[i] - avg;
        if (v > 32767) v = 32767;
        if (v < -32767) v = -32767;
        x[i] = static_cast<int16_t>(v);
    }
}

struct work_arrays {
    float *ratio = nullptr;     // R, STA/LTA
    float *diff = nullptr;      // D, first difference of R
    uint8_t *cross = nullptr;   // C, 1 where the sign changes after the sample

    bool take(int32_t n) {
        size_t count = static_cast<size_t>(n) + 1;
        ratio = static_cast<float *>(std::malloc(count * sizeof(float)));
        diff = static_cast<float *>(std::malloc(count * sizeof(float)));
        cross = static_cast<uint8_t *>(std::malloc(count));
        return ratio && diff && cross;
    }
    void release() {
        std::free(ratio);
        std::free(diff);
        std::free(cross);
    }
};

struct onset {
    int64_t pick = 0;
    int16_t weight = NO_PICK_WEIGHT;
    int16_t first_motion = 0;
    int16_t coda = 0;
};

// Everything after the preparation; returns with pick 0 when there is none.
onset find_onset(int32_t n, const int16_t *x, const picker_params &params, float rate,
                 work_arrays &work) {
    auto P = [&params](int k) { return params.p[k - 1]; };   // P1 .. P25
    onset out;
    auto sample = [x](int64_t i) { return magnitude(x[i - 1]); };

    // Level test.
    const int64_t total = trace_sum(n, [x](int32_t i) { return magnitude(x[i]); });
    if (whole(P(10)) > nearest(static_cast<double>(total) / n)) return out;

    // Crossings; zero counts as positive.
    uint8_t *C = work.cross;
    for (int32_t i = 1; i < n; i++) C[i] = (x[i - 1] < 0) != (x[i] < 0);
    C[n] = 0;

    // Windows of W samples; only the first WINDOWS are examined.
    const int64_t window = whole(P(3) * rate);
    if (window < 1 || window > 32767) return out;
    const int32_t W = static_cast<int32_t>(window);
    const int32_t nw = n / W < WINDOWS ? n / W : WINDOWS;
    float window_period[WINDOWS + 1], window_amp[WINDOWS + 1];
    int16_t window_flag[WINDOWS + 1] = {};
    float quiet = QUIET_START;
    for (int32_t j = 1; j <= nw; j++) {
        const int32_t first = (j - 1) * W + 1;
        int32_t z = 0, a = 0;
        for (int32_t i = first; i < first + W; i++) {
            z += C[i];
            a += sample(i);
        }
        window_period[j] = static_cast<float>(W) / (static_cast<float>(z) + CROSSING_GUARD) * 2.0f / rate;
        window_amp[j] = static_cast<float>(a) / static_cast<float>(W);
        if (window_amp[j] < quiet) quiet = window_amp[j];
    }

    // Signal windows and the strongest of them.
    const float threshold = P(11) * quiet;
    int32_t jb = 0;
    for (int32_t j = 1; j <= nw; j++) {
        window_flag[j] = P(13) <= window_period[j] && window_period[j] < P(4) && window_amp[j] >= threshold;
        if (window_flag[j] && (jb == 0 || window_amp[j] > window_amp[jb])) jb = j;
    }
    if (jb == 0) return out;

    // Start of the signal: back over the run of flagged windows before jb.
    int32_t j = jb - 1;
    while (j >= 2 && (window_flag[j] || window_flag[j - 1])) j--;
    int32_t flagged = 0;
    for (int32_t k = j + 1; k <= j + SIGNAL_RUN; k++)
        if (k <= nw && window_flag[k]) flagged++;
    if (flagged < SIGNAL_RUN_NEEDED) return out;
    const int64_t js = j - SCAN_LEAD > 1 ? j - SCAN_LEAD : 1;
    const int64_t start = (js - 1) * W + 1;
    const int64_t i0 = start - W > 1 ? start - W : 1;
    int64_t e = start + W * whole(P(12));
    if (e > n) e = n;

    // STA/LTA scan. The STA at k0 must lie inside the trace.
    const int64_t L = whole(P(1)), S = whole(P(2));
    if (L < 1 || S < 1) return out;
    const int64_t k0 = i0 + L;
    if (k0 + S - 1 > n) return out;
    int64_t lta = 0, sta = 0;
    for (int64_t i = i0; i <= k0; i++) lta += sample(i);
    for (int64_t i = k0; i <= k0 + S - 1; i++) sta += sample(i);
    float *R = work.ratio, *D = work.diff;
    R[k0] = sta_lta(sta, lta);
    D[k0] = 0.0f;
    float best = R[k0];
    int64_t m = k0;
    const int64_t scan_end = e - S;
    for (int64_t i = k0 + 1; i <= scan_end; i++) {
        lta += sample(i) - sample(i - L);
        sta += sample(i + S - 1) - sample(i - 1);
        R[i] = sta_lta(sta, lta);
        D[i] = R[i] - R[i - 1];
        if (R[i] > best) {
            best = R[i];
            m = i;
        }
    }
    // Differences the scan did not reach count as 0.
    auto difference = [&](int64_t i) { return i > k0 && i <= scan_end ? D[i] : 0.0f; };

    // Steepest fall of the ratio after its maximum.
    float s = 0.0f;
    for (int64_t i = m; i < m + FALL_SPAN; i++) s += difference(i);
    float fall = s;
    int64_t p = m;
    for (int64_t i = m; i <= m + S / 2; i++) {
        s += difference(i + FALL_SPAN) - difference(i);
        if (s < fall) {
            fall = s;
            p = i;
        }
    }

    // First weight from the normalised ratio.
    const float rn = P(1) / P(2) * best;
    const int16_t w1 = grade(rn, params, 1.0f);
    if (w1 == NO_PICK_WEIGHT) return out;
    out.pick = m;
    out.weight = w1;
    if (w1 > 2) return out;

    // Onset refinement: where a short line turns steep against the long one
    // before it, or its RMS stands out. Positions whose fits would leave the
    // trace are skipped.
    out.pick = p;
    float onset_slope = 0.0f, best_qv = 0.0f, best_slope = 0.0f;
    int64_t best_at = 0;
    bool accepted = false;
    for (int64_t i = m - 5; i <= p + 5; i++) {
        if (i - (LONG_FIT - 1) < 1 || i + 2 > n) continue;
        float slope_a, squares_a, slope_b, squares_b;
        line_fit(x, static_cast<int32_t>(i - (LONG_FIT - 1)), LONG_FIT, slope_a, squares_a);
        line_fit(x, static_cast<int32_t>(i - 2), SHORT_FIT, slope_b, squares_b);
        if (std::fabs(slope_a) < SLOPE_FLOOR) slope_a = SLOPE_FLOOR;
        const float qv = std::fabs(slope_b / slope_a);
        if (qv > best_qv) {
            best_qv = qv;
            best_at = i - 2;
            best_slope = slope_b;
        }
        const float ra = std::sqrt(squares_a / LONG_FIT), rb = std::sqrt(squares_b / SHORT_FIT);
        if (qv >= ACCEPT_SLOPE_RATIO || quotient(rb, ra) >= P(11)) {
            out.pick = i - 2;
            onset_slope = slope_b;
            accepted = true;
            break;
        }
    }
    // No position remembered: the pick stays at the steepest fall.
    if (!accepted && best_at > 0) {
        out.pick = best_at;
        onset_slope = best_slope;
    }

    // Peak of the first half cycle after the onset.
    int32_t peak = 0;
    int64_t examined = 0;
    for (int64_t i = out.pick + 1; i <= out.pick + S && i <= n; i++) {
        examined++;
        if (sample(i) > peak) peak = sample(i);
        if (examined > PEAK_LEAST && C[i]) break;
    }

    // Noise before the onset, the stretch cut at the start of the trace.
    const int64_t noise_from = out.pick - L > 1 ? out.pick - L : 1;
    int64_t noise_sum = 0;
    for (int64_t i = noise_from; i < out.pick; i++) noise_sum += sample(i);
    const int64_t noise_count = out.pick - noise_from;
    if (noise_count < 1 || noise_sum == 0) {
        out = onset();
        return out;
    }
    const float noise = static_cast<float>(noise_sum) / static_cast<float>(noise_count);
    const int16_t w2 = grade(static_cast<float>(peak) / noise, params, 0.5f);
    if (w2 == NO_PICK_WEIGHT) {
        out = onset();
        return out;
    }
    out.weight = static_cast<int16_t>((w1 + w2 + 1) / 2);
    if (out.weight <= 2) {
        if (onset_slope > SLOPE_FLOOR) out.first_motion = 1;
        else if (onset_slope < -SLOPE_FLOOR) out.first_motion = -1;
    }

    // Coda: the first three quiet windows in a row after the onset.
    if (out.weight <= 1) {
        const int64_t jp = out.pick / W;
        if (jp > 1 && jp - 1 <= nw) {
            const float level = 2.0f * window_amp[jp - 1];
            for (int64_t k = jp; k <= nw - 2; k++) {
                if (window_amp[k] < level && window_amp[k + 1] < level && window_amp[k + 2] < level) {
                    int64_t seconds = whole(static_cast<float>(k - jp + 1) * P(3));
                    if (seconds > CODA_MOST) seconds = CODA_MOST;
                    out.coda = seconds < CODA_LEAST ? 0 : static_cast<int16_t>(seconds);
                    break;
                }
            }
        }
    }
    return out;
}

}  // namespace

void autopick_trace(int32_t n, int32_t &pick, int16_t *x, const picker_params &params,
                    int16_t &weight, float rate, int16_t &first_motion, int16_t &coda,
                    int16_t mean_level, int16_t wanted) {
    pick = 0;
    first_motion = 0;
    weight = NO_PICK_WEIGHT;
    coda = 0;
    if (n < 1 || !x) return;
    prepare(x, n, mean_level);
    if (wanted == 0) return;

    work_arrays work;
    if (!work.take(n)) {
        work.release();
        pick = -1;
        return;
    }
    onset found = find_onset(n, x, params, rate, work);
    work.release();
    if (found.pick <= 0) return;
    pick = static_cast<int32_t>(found.pick);
    weight = found.weight;
    first_motion = found.first_motion;
    coda = found.coda;
}
