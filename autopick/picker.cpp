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

// P1 .. P25.
float P(const picker_params &params, int k) { return params.p[k - 1]; }

// |x| of sample i, counted from 1.
int32_t sample(const int16_t *x, int64_t i) { return magnitude(x[i - 1]); }

// The level test: the mean absolute amplitude reaches P10.
bool loud_enough(int32_t n, const int16_t *x, const picker_params &params) {
    const int64_t total = trace_sum(n, [x](int32_t i) { return magnitude(x[i]); });
    return whole(P(params, 10)) <= nearest(static_cast<double>(total) / n);
}

// C[i] = 1 where the sign changes after sample i; zero counts as positive.
void mark_crossings(int32_t n, const int16_t *x, uint8_t *C) {
    for (int32_t i = 1; i < n; i++) C[i] = (x[i - 1] < 0) != (x[i] < 0);
    C[n] = 0;
}

// The trace cut into windows of W samples; only the first WINDOWS are
// examined. Entries count from 1.
struct window_table {
    int32_t W = 0;
    int32_t count = 0;
    float period[WINDOWS + 1];   // dominant period from the crossings, s
    float amp[WINDOWS + 1];      // mean absolute amplitude
    int16_t flag[WINDOWS + 1] = {};   // signal window
    float quiet = QUIET_START;   // the quietest window's amplitude
};

// Dominant period and mean amplitude of every window, and the quietest
// amplitude. false when P3 gives no usable window length.
bool measure_windows(int32_t n, const int16_t *x, const uint8_t *C, const picker_params &params, float rate,
                     window_table &win) {
    const int64_t window = whole(P(params, 3) * rate);
    if (window < 1 || window > 32767) return false;
    const int32_t W = static_cast<int32_t>(window);
    win.W = W;
    win.count = n / W < WINDOWS ? n / W : WINDOWS;
    for (int32_t j = 1; j <= win.count; j++) {
        const int32_t first = (j - 1) * W + 1;
        int32_t z = 0, a = 0;
        for (int32_t i = first; i < first + W; i++) {
            z += C[i];
            a += sample(x, i);
        }
        win.period[j] = static_cast<float>(W) / (static_cast<float>(z) + CROSSING_GUARD) * 2.0f / rate;
        win.amp[j] = static_cast<float>(a) / static_cast<float>(W);
        if (win.amp[j] < win.quiet) win.quiet = win.amp[j];
    }
    return true;
}

// Flags the signal windows (period in the band P13 .. P4, amplitude at
// least P11 times the quietest); returns the strongest of them, the first
// when equal, or 0 when there is none.
int32_t strongest_signal_window(const picker_params &params, window_table &win) {
    const float threshold = P(params, 11) * win.quiet;
    int32_t jb = 0;
    for (int32_t j = 1; j <= win.count; j++) {
        win.flag[j] = P(params, 13) <= win.period[j] && win.period[j] < P(params, 4) && win.amp[j] >= threshold;
        if (win.flag[j] && (jb == 0 || win.amp[j] > win.amp[jb])) jb = j;
    }
    return jb;
}

// Where the scan looks: the LTA from i0, the ratio up to e.
struct scan_bounds {
    int64_t i0 = 0;
    int64_t e = 0;
};

// The start of the signal: back from the strongest window over the run of
// flagged windows before it; enough of the windows after the start must be
// flagged. The scan starts two windows earlier and reaches P12 windows on.
bool signal_start(int32_t n, int32_t jb, const picker_params &params, const window_table &win,
                  scan_bounds &bounds) {
    const int32_t W = win.W;
    int32_t j = jb - 1;
    while (j >= 2 && (win.flag[j] || win.flag[j - 1])) j--;
    int32_t flagged = 0;
    for (int32_t k = j + 1; k <= j + SIGNAL_RUN; k++)
        if (k <= win.count && win.flag[k]) flagged++;
    if (flagged < SIGNAL_RUN_NEEDED) return false;
    const int64_t js = j - SCAN_LEAD > 1 ? j - SCAN_LEAD : 1;
    const int64_t start = (js - 1) * W + 1;
    bounds.i0 = start - W > 1 ? start - W : 1;
    bounds.e = start + W * whole(P(params, 12));
    if (bounds.e > n) bounds.e = n;
    return true;
}

// The STA/LTA ratio over the scan and its first maximum.
struct ratio_scan {
    int64_t L = 0, S = 0;   // LTA and STA lengths
    int64_t k0 = 0;         // first position of the ratio
    int64_t end = 0;        // last position of the ratio
    float best = 0.0f;      // the maximum
    int64_t m = 0;          // ... and where it is
};

// Fills R[k0 .. end] and its differences D[k0 + 1 .. end]. The LTA keeps
// the scan's first sample all along. false when P1 or P2 give no average
// or the first STA would leave the trace.
bool scan_ratio(int32_t n, const int16_t *x, const picker_params &params, const scan_bounds &bounds,
                work_arrays &work, ratio_scan &scan) {
    const int64_t L = whole(P(params, 1)), S = whole(P(params, 2));
    if (L < 1 || S < 1) return false;
    const int64_t k0 = bounds.i0 + L;
    if (k0 + S - 1 > n) return false;
    int64_t lta = 0, sta = 0;
    for (int64_t i = bounds.i0; i <= k0; i++) lta += sample(x, i);
    for (int64_t i = k0; i <= k0 + S - 1; i++) sta += sample(x, i);
    float *R = work.ratio, *D = work.diff;
    R[k0] = sta_lta(sta, lta);
    D[k0] = 0.0f;
    float best = R[k0];
    int64_t m = k0;
    const int64_t end = bounds.e - S;
    for (int64_t i = k0 + 1; i <= end; i++) {
        lta += sample(x, i) - sample(x, i - L);
        sta += sample(x, i + S - 1) - sample(x, i - 1);
        R[i] = sta_lta(sta, lta);
        D[i] = R[i] - R[i - 1];
        if (R[i] > best) {
            best = R[i];
            m = i;
        }
    }
    scan.L = L;
    scan.S = S;
    scan.k0 = k0;
    scan.end = end;
    scan.best = best;
    scan.m = m;
    return true;
}

// Where the ratio falls most steeply over FALL_SPAN differences within
// half an STA after its maximum (the first such place); differences the
// scan did not reach count as 0.
int64_t steepest_fall(const ratio_scan &scan, const float *D) {
    auto difference = [&](int64_t i) { return i > scan.k0 && i <= scan.end ? D[i] : 0.0f; };
    const int64_t m = scan.m;
    float s = 0.0f;
    for (int64_t i = m; i < m + FALL_SPAN; i++) s += difference(i);
    float fall = s;
    int64_t p = m;
    for (int64_t i = m; i <= m + scan.S / 2; i++) {
        s += difference(i + FALL_SPAN) - difference(i);
        if (s < fall) {
            fall = s;
            p = i;
        }
    }
    return p;
}

// The refined onset between the maximum m and the steepest fall p: where a
// short line turns steep against the long one before it, or its RMS stands
// out; else the steepest turn seen, else p. Positions whose fits would
// leave the trace are skipped. slope: the short line's slope there.
int64_t refined_onset(int32_t n, const int16_t *x, const picker_params &params, int64_t m, int64_t p,
                      float &slope) {
    int64_t pick = p;
    float best_qv = 0.0f, best_slope = 0.0f;
    int64_t best_at = 0;
    slope = 0.0f;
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
        if (qv >= ACCEPT_SLOPE_RATIO || quotient(rb, ra) >= P(params, 11)) {
            slope = slope_b;
            return i - 2;
        }
    }
    // No position remembered: the pick stays at the steepest fall.
    if (best_at > 0) {
        pick = best_at;
        slope = best_slope;
    }
    return pick;
}

// The largest |x| of the first half cycle after the onset: up to S samples,
// ended by a crossing once more than PEAK_LEAST are examined.
int32_t first_peak(int32_t n, const int16_t *x, const uint8_t *C, int64_t pick, int64_t S) {
    int32_t peak = 0;
    int64_t examined = 0;
    for (int64_t i = pick + 1; i <= pick + S && i <= n; i++) {
        examined++;
        if (sample(x, i) > peak) peak = sample(x, i);
        if (examined > PEAK_LEAST && C[i]) break;
    }
    return peak;
}

// Mean |x| of the L samples before the onset, the stretch cut at the start
// of the trace; false when there is none or it is all zero.
bool noise_before(const int16_t *x, int64_t pick, int64_t L, float &noise) {
    const int64_t noise_from = pick - L > 1 ? pick - L : 1;
    int64_t noise_sum = 0;
    for (int64_t i = noise_from; i < pick; i++) noise_sum += sample(x, i);
    const int64_t noise_count = pick - noise_from;
    if (noise_count < 1 || noise_sum == 0) return false;
    noise = static_cast<float>(noise_sum) / static_cast<float>(noise_count);
    return true;
}

// Coda seconds: the first three quiet windows in a row after the onset
// (below twice the window before it); 0 when there are none or the coda
// is shorter than CODA_LEAST.
int16_t coda_seconds(int64_t pick, const picker_params &params, const window_table &win) {
    const int64_t jp = pick / win.W;
    if (jp <= 1 || jp - 1 > win.count) return 0;
    const float level = 2.0f * win.amp[jp - 1];
    for (int64_t k = jp; k <= win.count - 2; k++) {
        if (win.amp[k] < level && win.amp[k + 1] < level && win.amp[k + 2] < level) {
            int64_t seconds = whole(static_cast<float>(k - jp + 1) * P(params, 3));
            if (seconds > CODA_MOST) seconds = CODA_MOST;
            return seconds < CODA_LEAST ? 0 : static_cast<int16_t>(seconds);
        }
    }
    return 0;
}

// Everything after the preparation; returns with pick 0 when there is none.
onset find_onset(int32_t n, const int16_t *x, const picker_params &params, float rate, work_arrays &work) {
    onset out;
    if (!loud_enough(n, x, params)) return out;
    mark_crossings(n, x, work.cross);
    window_table win;
    if (!measure_windows(n, x, work.cross, params, rate, win)) return out;
    const int32_t jb = strongest_signal_window(params, win);
    if (jb == 0) return out;
    scan_bounds bounds;
    if (!signal_start(n, jb, params, win, bounds)) return out;
    ratio_scan scan;
    if (!scan_ratio(n, x, params, bounds, work, scan)) return out;
    const int64_t fall = steepest_fall(scan, work.diff);

    // Weak picks stay at the ratio maximum; good ones are refined and
    // weighed again by the peak-to-noise ratio.
    const int16_t w1 = grade(P(params, 1) / P(params, 2) * scan.best, params, 1.0f);
    if (w1 == NO_PICK_WEIGHT) return out;
    out.pick = scan.m;
    out.weight = w1;
    if (w1 > 2) return out;

    float onset_slope = 0.0f, noise = 0.0f;
    const int64_t pick = refined_onset(n, x, params, scan.m, fall, onset_slope);
    const int32_t peak = first_peak(n, x, work.cross, pick, scan.S);
    if (!noise_before(x, pick, scan.L, noise)) return onset();
    const int16_t w2 = grade(static_cast<float>(peak) / noise, params, 0.5f);
    if (w2 == NO_PICK_WEIGHT) return onset();
    out.pick = pick;
    out.weight = static_cast<int16_t>((w1 + w2 + 1) / 2);
    if (out.weight <= 2) {
        if (onset_slope > SLOPE_FLOOR) out.first_motion = 1;
        else if (onset_slope < -SLOPE_FLOOR) out.first_motion = -1;
    }
    if (out.weight <= 1) out.coda = coda_seconds(pick, params, win);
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
