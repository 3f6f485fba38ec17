// What the picker is given: the prepared trace with constant ends cut off,
// a high-passed copy to find the pick on (the unfiltered stretch as the
// fallback), and an optional AIC refinement of the onset on a band-passed
// copy. The picker itself (autopick_trace) is unchanged; only its input is.
//
// Padding and gap filling leave constant runs at the ends of a trace: the
// quietest window then has a level near 0 and every window passes the
// amplitude test. Long-period noise defeats the window tests; a high-pass
// copy removes it. Both copies only serve to find the pick.
#include "autopick.h"

#include <cmath>
#include <cstdlib>

#include "event.h"

namespace {

constexpr float HIGHEST_CORNER = 0.4f;   // of the rate, for the band's upper corner

// A 2nd-order section: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;   // state, transposed direct form II

    double step(double in) {
        const double out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        return out;
    }
};

// 2nd-order Butterworth sections by the bilinear transform with the corner
// prewarped; false when the corner does not lie strictly between 0 and the
// Nyquist frequency.
bool butterworth(double corner, double rate, bool high, biquad &f) {
    if (!(corner > 0.0) || !(rate > 0.0) || !(corner < 0.5 * rate)) return false;
    const double k = std::tan(M_PI * corner / rate), root2 = std::sqrt(2.0);
    const double norm = 1.0 / (1.0 + root2 * k + k * k);
    f.a1 = 2.0 * (k * k - 1.0) * norm;
    f.a2 = (1.0 - root2 * k + k * k) * norm;
    if (high) {
        f.b0 = norm;
        f.b1 = -2.0 * norm;
    } else {
        f.b0 = k * k * norm;
        f.b1 = 2.0 * f.b0;
    }
    f.b2 = f.b0;
    f.s1 = f.s2 = 0.0;
    return true;
}

int16_t to_counts(double v) {
    if (!(v < 32767.0)) return std::isnan(v) ? 0 : 32767;
    if (!(v > -32767.0)) return -32767;
    return static_cast<int16_t>(std::lround(v));
}

// Leaves out the constant runs of at least `least` samples at both ends:
// [first, last] (indices from 0) is what remains, empty (first > last)
// for a constant trace. A run cut off may uncover another one.
void trim_constant_ends(const int16_t *x, int32_t n, int64_t least, int32_t &first, int32_t &last) {
    first = 0;
    last = n - 1;
    if (least < 1) return;
    for (;;) {
        int32_t run = first;
        while (run <= last && x[run] == x[first]) run++;
        if (run - first < least) break;
        first = run;
    }
    for (;;) {
        int32_t run = last;
        while (run >= first && x[run] == x[last]) run--;
        if (last - run < least) break;
        last = run;
    }
}

struct picked {
    int32_t pick = 0;
    int16_t weight = NO_PICK_WEIGHT, first_motion = 0, coda = 0;
};

void pick_copy(int32_t n, int16_t *copy, const picker_params &params, float rate, picked &out) {
    autopick_trace(n, out.pick, copy, params, out.weight, rate, out.first_motion, out.coda, 0, 1);
}

// The AIC onset (two-part variance model) of the band-passed stretch x[0 ..
// n-1] from `from` to `to` (indices from 0, m samples): the last sample k of
// the head where AIC(k) = k log var(head) + (m - k - 1) log var(tail) is least.
// The stretch is filtered from `lead` samples before from. returns the index,
// or -1 when there is nothing to compare or no room.
int32_t aic_onset(const int16_t *x, int32_t n, int32_t from, int32_t to, int32_t lead,
                  const picker_params &params, float rate) {
    if (from < 0) from = 0;
    if (to > n - 1) to = n - 1;
    const int32_t m = to - from + 1;
    if (m < 5) return -1;
    biquad high, low;
    const bool has_high = butterworth(params.p[P_AIC_LOW - 1], rate, true, high);
    // An upper corner at or above the Nyquist frequency: as high as it can be.
    const float upper = std::fmin(params.p[P_AIC_HIGH - 1], HIGHEST_CORNER * rate);
    const bool has_low = butterworth(upper, rate, false, low);
    double *y = static_cast<double *>(std::malloc(static_cast<size_t>(m) * sizeof(double)));
    double *head = static_cast<double *>(std::malloc((static_cast<size_t>(m) + 1) * 2 * sizeof(double)));
    if (!y || !head) {
        std::free(y);
        std::free(head);
        return -1;
    }
    const int32_t start = from - lead > 0 ? from - lead : 0;
    for (int32_t i = start; i <= to; i++) {
        double v = x[i];
        if (has_high) v = high.step(v);
        if (has_low) v = low.step(v);
        if (i >= from) y[i - from] = v;
    }
    // Running sums of y and y^2 over the first k samples.
    double *sums = head, *squares = head + m + 1;
    sums[0] = squares[0] = 0.0;
    for (int32_t k = 0; k < m; k++) {
        sums[k + 1] = sums[k] + y[k];
        squares[k + 1] = squares[k] + y[k] * y[k];
    }
    constexpr double FLOOR = 1e-12;   // a silent part: log of a tiny variance
    auto variance = [&](int32_t a, int32_t b) {   // of y[a .. b-1]
        const double c = b - a, s = sums[b] - sums[a];
        const double v = (squares[b] - squares[a] - s * s / c) / c;
        return v > FLOOR ? v : FLOOR;
    };
    int32_t best_at = -1;
    double best = 0.0;
    for (int32_t k = 2; k <= m - 2; k++) {
        const double aic = k * std::log(variance(0, k)) + (m - k - 1) * std::log(variance(k, m));
        if (best_at < 0 || aic < best) {
            best = aic;
            best_at = k;
        }
    }
    std::free(y);
    std::free(head);
    return best_at < 0 ? -1 : from + best_at - 1;
}

float P(const picker_params &params, int k) { return params.p[k - 1]; }

int32_t seconds_to_samples(float seconds, float rate) {
    const double v = static_cast<double>(seconds) * rate;
    if (!(v > 0.0)) return 0;
    return v < 1e9 ? static_cast<int32_t>(std::lround(v)) : 1000000000;
}

}  // namespace

void pick_prepared_trace(int32_t n, int32_t &pick, int16_t *x, const picker_params &params,
                         int16_t &weight, float rate, int16_t &first_motion, int16_t &coda,
                         int16_t mean_level, int16_t wanted) {
    const bool prepared_input = P(params, P_TRIM_RUN) > 0.0f || P(params, P_HIGH_PASS) > 0.0f ||
                                P(params, P_AIC_BEFORE) > 0.0f;
    if (!prepared_input || wanted == 0 || n < 1 || !x) {
        autopick_trace(n, pick, x, params, weight, rate, first_motion, coda, mean_level, wanted);
        return;
    }
    // The samples prepared in place, no pick yet.
    autopick_trace(n, pick, x, params, weight, rate, first_motion, coda, mean_level, 0);

    int32_t first = 0, last = 0;
    const float least = P(params, P_TRIM_RUN);
    trim_constant_ends(x, n, least > 0.0f && least < 2e9f ? static_cast<int64_t>(least) : 0, first, last);
    const int32_t kept = last - first + 1;
    if (kept < 1) return;
    int16_t *copy = static_cast<int16_t *>(std::malloc(static_cast<size_t>(kept) * sizeof(int16_t)));
    if (!copy) {
        pick = -1;
        return;
    }
    picked found;
    biquad high;
    if (butterworth(P(params, P_HIGH_PASS), rate, true, high)) {
        for (int32_t i = 0; i < kept; i++) copy[i] = to_counts(high.step(x[first + i]));
        pick_copy(kept, copy, params, rate, found);
    }
    if (found.pick == 0) {
        for (int32_t i = 0; i < kept; i++) copy[i] = x[first + i];
        pick_copy(kept, copy, params, rate, found);
    }
    std::free(copy);
    if (found.pick == -1) {
        pick = -1;
        return;
    }
    if (found.pick <= 0) return;

    int32_t at = first + found.pick - 1;   // index in the whole trace
    const int32_t before = seconds_to_samples(P(params, P_AIC_BEFORE), rate);
    if (before > 0) {
        const int32_t after = seconds_to_samples(P(params, P_AIC_AFTER), rate);
        const int32_t refined = aic_onset(x + first, kept, at - first - before, at - first + after, before, params, rate);
        if (refined >= 0) at = first + refined;
    }
    pick = at + 1;
    weight = found.weight;
    first_motion = found.first_motion;
    coda = found.coda;
}
