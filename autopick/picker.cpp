// The automatic P picker: window classification, STA/LTA scan, onset
// refinement by line slopes, weights, first motion and coda.
//
// Sample numbers count from 1 as in the method's description: sample i is
// x[i - 1]. Index arithmetic is done in 64 bits so that no parameter value
// can overflow it, and every index is checked against 1 .. n before use.
//
// Sums of samples are integers. The window sums hold at most 32767 samples
// of at most 32768 and fit 32 bits; sums over the whole trace are added in
// 32-bit blocks into a 64-bit total, and the STA and LTA are 32-bit only
// when their lengths let them, else 64-bit, so that long traces and long
// averages never wrap.
//
// Speed: the whole trace is passed over twice, both in the preparation;
// everything else looks at the windows and the scan only. The crossings are
// read from the signs of the samples where they are needed, and the ratio
// is kept for the scan's stretch alone, in a buffer kept from call to call.
#include "autopick.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QK_WIDE_LANES 1
#endif

#include "event.h"
#include "kept_buffer.h"
#include "lanes.h"

namespace {

constexpr int32_t SUM_BLOCK = 65536;      // samples whose sum always fits 32 bits
constexpr float QUIET_START = 999999.0f;  // start of the quietest-window search
constexpr float CROSSING_GUARD = 0.000001f;
constexpr int32_t SIGNAL_RUN = 6;         // windows after the start of the signal
constexpr int32_t SIGNAL_RUN_NEEDED = 4;  // ... of which at least this many flagged
constexpr int32_t SCAN_LEAD = 2;          // windows the scan starts before the signal
// Sample counts of the onset steps, as the method gives them (for 100
// samples per second): with P20 set they follow the rate as P1 and P2 do.
constexpr int32_t FALL_SPAN = 8;     // differences summed for the steepest fall
constexpr int32_t LONG_FIT = 21;     // samples of the fit before the onset
constexpr int32_t SHORT_FIT = 5;     // samples of the fit at the onset
constexpr int32_t ONSET_MARGIN = 5;  // samples searched before the maximum, after the fall
constexpr int32_t PEAK_LEAST = 3;    // samples examined before a crossing ends the peak
constexpr float ACCEPT_SLOPE_RATIO = 30.0f;
constexpr float SLOPE_FLOOR = 1.0f;  // least |slope| of the long fit; first-motion bound
constexpr int16_t CODA_LEAST = 5;    // shorter codas are not reported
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
int64_t nearest(double v) { return static_cast<int64_t>(v < 0.0 ? v - 0.5 : v + 0.5); }

int32_t magnitude(int16_t v) { return v < 0 ? -static_cast<int32_t>(v) : v; }

// Weight of a ratio against the thresholds P5..P9 scaled by `scale`:
// 5 below P5 (no pick), 4 below P6, ... 1 below P9, else 0.
int16_t grade(float ratio, const picker_params &params, float scale) {
    for (int k = 0; k < 5; k++)
        if (ratio < scale * picker_param(params, P_RATIO_PICK + k)) return static_cast<int16_t>(5 - k);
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

// A sample less the descriptor's level, in 16-bit arithmetic (wrapping).
inline int32_t less_level(int16_t v, uint16_t level) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(v) - level));
}

// The prepared sample: less the level, less the average, clipped to +-32767.
inline int16_t prepared(int16_t v, uint16_t level, int32_t avg) {
    int32_t p = less_level(v, level) - avg;
    p = p > 32767 ? 32767 : p;
    p = p < -32767 ? -32767 : p;
    return static_cast<int16_t>(p);
}

#if defined(__SSE2__)
// Eight samples at a time, in 16-bit lanes as the rules above: the
// subtraction of the average saturates and the floor of -32767 then clips
// as they do. The sums go into 32-bit lanes, at most one block of
// SUM_BLOCK samples at a time, and never wrap.
inline int32_t lanes_total(__m128i sums) {
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4E));  // lanes 2, 3, 0, 1
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xB1));  // lanes 1, 0, 3, 2
    return _mm_cvtsi128_si32(sums);
}

int32_t vector_sum_less_level(const int16_t *x, int32_t count, uint16_t level) {
    const __m128i by = _mm_set1_epi16(static_cast<short>(level)), ones = _mm_set1_epi16(1);
    __m128i sums = _mm_setzero_si128();
    for (int32_t i = 0; i < count; i += 8) {
        const __m128i v = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i)), by);
        sums = _mm_add_epi32(sums, _mm_madd_epi16(v, ones));
    }
    return lanes_total(sums);
}

int32_t vector_prepare(int16_t *x, int32_t count, uint16_t level, int32_t avg) {
    const __m128i by = _mm_set1_epi16(static_cast<short>(level)), mean = _mm_set1_epi16(static_cast<short>(avg));
    const __m128i floor = _mm_set1_epi16(-32767), ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    __m128i sums = _mm_setzero_si128();
    for (int32_t i = 0; i < count; i += 8) {
        __m128i *at = reinterpret_cast<__m128i *>(x + i);
        __m128i v = _mm_sub_epi16(_mm_loadu_si128(at), by);
        v = _mm_max_epi16(_mm_subs_epi16(v, mean), floor);
        _mm_storeu_si128(at, v);
        const __m128i m = _mm_max_epi16(v, _mm_sub_epi16(zero, v));
        sums = _mm_add_epi32(sums, _mm_madd_epi16(m, ones));
    }
    return lanes_total(sums);
}
constexpr int32_t LANES = 8;
#else
int32_t vector_sum_less_level(const int16_t *, int32_t, uint16_t) { return 0; }
int32_t vector_prepare(int16_t *, int32_t, uint16_t, int32_t) { return 0; }
constexpr int32_t LANES = 0;
#endif

// Where the ratio of the scan is kept (when it cannot grow, the caller
// reports it).
thread_local kept_buffer<float> kept_ratio;

struct onset {
    int64_t pick = 0;
    int16_t weight = NO_PICK_WEIGHT;
    int16_t first_motion = 0;
    int16_t coda = 0;
};

// |x| of sample i, counted from 1.
int32_t magnitude_at(const int16_t *x, int64_t i) { return magnitude(x[i - 1]); }

// The length in samples that P1 or P2 gives: as written, or scaled to the
// trace's rate when the rate they are given for is set.
int64_t sample_length(const picker_params &params, int k, float rate) {
    const float given_for = picker_param(params, P_LENGTHS_RATE);
    if (!(given_for > 0.0f)) return whole(picker_param(params, k));
    // In double, so that whole lengths at whole rates scale exactly.
    const double scaled = static_cast<double>(picker_param(params, k)) * rate / given_for;
    return std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0 ? static_cast<int64_t>(scaled) : 0;
}

// The onset steps' sample counts at the trace's rate: as the method gives
// them, or scaled as sample_length scales P1 and P2 (to the nearest, at
// least 1, the long fit at least 3, the short one at least 2).
struct onset_counts {
    int64_t fall_span = FALL_SPAN;
    int64_t long_fit = LONG_FIT;
    int64_t short_fit = SHORT_FIT;
    int64_t margin = ONSET_MARGIN;
    int64_t peak_least = PEAK_LEAST;
};

onset_counts counts_at(const picker_params &params, float rate) {
    onset_counts c;
    const float given_for = picker_param(params, P_LENGTHS_RATE);
    if (!(given_for > 0.0f)) return c;
    const double s = static_cast<double>(rate) / given_for;
    if (!(s > 0.0) || !std::isfinite(s)) return c;
    auto scaled = [s](int32_t count, int64_t least) {
        const double v = count * s;
        const int64_t r = v < 32767.0 ? nearest(v) : 32767;
        return r > least ? r : least;
    };
    c.fall_span = scaled(FALL_SPAN, 1);
    c.long_fit = scaled(LONG_FIT, 3);
    c.short_fit = scaled(SHORT_FIT, 2);
    c.margin = scaled(ONSET_MARGIN, 1);
    c.peak_least = scaled(PEAK_LEAST, 1);
    return c;
}

// The level test: the mean absolute amplitude (from the sum of |x|) reaches P10.
bool loud_enough(int32_t n, int64_t magnitudes, const picker_params &params) {
    return whole(picker_param(params, P_LEAST_LEVEL)) <= nearest(static_cast<double>(magnitudes) / n);
}

// 1 where the sign changes after sample i (zero counts as positive); 0
// after the last sample.
int32_t crossing_after(int32_t n, const int16_t *x, int64_t i) { return i < n && (x[i - 1] < 0) != (x[i] < 0); }

enum scan_result { SCANNED, NO_SCAN, NO_MEMORY };

// The trace cut into windows of W samples, as many as it holds. Entries
// count from 1. The sums of a window are formed while the samples are
// prepared; the tables live in storage kept from call to call.
struct window_table {
    scan_result planned = NO_SCAN;  // SCANNED once W and the tables are there
    int32_t W = 0;
    int32_t count = 0;
    float *period = nullptr;       // dominant period from the crossings, s
    float *amp = nullptr;          // mean absolute amplitude
    int16_t *flag = nullptr;       // signal window
    int32_t *crossings = nullptr;  // sums of a window, before the divisions
    int32_t *magnitudes = nullptr;
    float quiet = QUIET_START;  // the quietest window's amplitude
};

// Storage of the window tables: grown when a trace has more windows, kept
// for the next call, released when it cannot grow (the caller reports it).
struct table_storage {
    void *data = nullptr;
    int64_t entries = 0;
    ~table_storage() { std::free(data); }

    // Bytes of one entry of all the tables.
    static constexpr size_t ENTRY = 2 * sizeof(float) + 2 * sizeof(int32_t) + sizeof(int16_t);
    bool hold(int64_t count) {
        if (count <= entries) return true;
        std::free(data);
        data = std::malloc(static_cast<size_t>(count) * ENTRY);
        entries = data ? count : 0;
        return data != nullptr;
    }
};
thread_local table_storage kept_tables;

// The window length P3 gives and the tables for the trace. NO_SCAN when P3
// gives no usable length, NO_MEMORY when the tables have no room.
void plan_windows(int32_t n, const picker_params &params, float rate, window_table &win) {
    win.W = autopick_window_length(params, rate);
    if (win.W == 0) return;
    win.count = n / win.W;
    const int64_t entries = static_cast<int64_t>(win.count) + 1;
    if (!kept_tables.hold(entries)) {
        win.planned = NO_MEMORY;
        return;
    }
    char *at = static_cast<char *>(kept_tables.data);
    const size_t e = static_cast<size_t>(entries);
    win.period = reinterpret_cast<float *>(at);
    win.amp = reinterpret_cast<float *>(at + e * sizeof(float));
    win.crossings = reinterpret_cast<int32_t *>(at + 2 * e * sizeof(float));
    win.magnitudes = reinterpret_cast<int32_t *>(at + 2 * e * sizeof(float) + e * sizeof(int32_t));
    win.flag = reinterpret_cast<int16_t *>(at + 2 * e * sizeof(float) + 2 * e * sizeof(int32_t));
    win.flag[0] = 0;
    win.planned = SCANNED;
}

#if defined(QK_WIDE_LANES)
// The same loops sixteen samples at a time where the processor has the
// 256-bit integer unit (chosen once, at run time); same sums, same samples.
// QK_PICKER_LANES=8 in the environment keeps to eight, so that the tests
// also run the loops every processor takes.
bool wide_lanes() {
    static const bool has =
        __builtin_cpu_supports("avx2") && !(getenv("QK_PICKER_LANES") && strcmp(getenv("QK_PICKER_LANES"), "8") == 0);
    return has;
}

__attribute__((target("avx2"))) int32_t wide_total(__m256i sums) {
    return lanes_total(_mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
}

// vector_sum_less_level, count a multiple of 16.
__attribute__((target("avx2"))) int32_t wide_sum_less_level(const int16_t *x, int32_t count, uint16_t level) {
    const __m256i by = _mm256_set1_epi16(static_cast<short>(level)), ones = _mm256_set1_epi16(1);
    __m256i sums = _mm256_setzero_si256();
    for (int32_t i = 0; i < count; i += 16) {
        const __m256i v = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i)), by);
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(v, ones));
    }
    return wide_total(sums);
}

// vector_prepare sixteen at a time, count a multiple of 16.
__attribute__((target("avx2"))) int32_t wide_prepare(int16_t *x, int32_t count, uint16_t level, int32_t avg) {
    const __m256i by = _mm256_set1_epi16(static_cast<short>(level)), mean = _mm256_set1_epi16(static_cast<short>(avg));
    const __m256i floor = _mm256_set1_epi16(-32767), ones = _mm256_set1_epi16(1);
    __m256i sums = _mm256_setzero_si256();
    for (int32_t i = 0; i < count; i += 16) {
        __m256i *at = reinterpret_cast<__m256i *>(x + i);
        const __m256i v =
            _mm256_max_epi16(_mm256_subs_epi16(_mm256_sub_epi16(_mm256_loadu_si256(at), by), mean), floor);
        _mm256_storeu_si256(at, v);
        sums = _mm256_add_epi32(sums, _mm256_madd_epi16(_mm256_abs_epi16(v), ones));
    }
    return wide_total(sums);
}

#endif

// Windows j .. count prepared one sample at a time from sample `at` on,
// which lies in window j (a and z: the sums of the window's samples before
// it). Each sample's sign change is taken against the sample after it,
// prepared from the input as well (it is not stored yet), so that every
// change falls in the window it belongs to as it is counted; none after
// the trace's last sample, and the one after the last whole window counts
// when the trace has a sample after it.
void prepare_windows_from(int16_t *x, int32_t n, uint16_t level, int32_t avg, window_table &win, int32_t at, int32_t j,
                          int32_t a, int32_t z) {
    const int32_t W = win.W, end = win.count * W;
    int32_t next = j * W;
    int16_t v = at < end ? prepared(x[at], level, avg) : 0;
    for (; at < end; at++) {
        const int16_t after = at + 1 < n ? prepared(x[at + 1], level, avg) : 0;
        x[at] = v;
        a += magnitude(v);
        if (at + 1 < n) z += (v < 0) != (after < 0);
        if (at + 1 == next) {
            win.magnitudes[j] = a;
            win.crossings[j] = z;
            a = z = 0;
            j++;
            next += W;
        }
        v = after;
    }
}

#if defined(__SSE2__)
// Lanes 0 .. o-1 set: the 16 entries (or 8) from LANES_BEFORE + 16 - o.
alignas(32) constexpr int16_t LANES_BEFORE[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

// Every window's second pass, the samples of all of them in one stream
// eight at a time (W at least 8, so that at most one window ends within
// eight samples; where one does, the lanes are split between the two), the
// sign changes as prepare_windows_from takes them. A prepared sample is
// negative where the sample less the level is below the average (the
// subtraction saturates, the floor keeps the sign), so that the signs come
// from one comparison each.
void eight_prepare_windows(int16_t *x, int32_t n, uint16_t level, int32_t avg, window_table &win) {
    const __m128i by = _mm_set1_epi16(static_cast<short>(level)), mean = _mm_set1_epi16(static_cast<short>(avg));
    const __m128i floor = _mm_set1_epi16(-32767), ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    const int32_t W = win.W, end = win.count * W;
    __m128i magnitudes = zero, changes = zero;
    int32_t j = 1, next = W, at = 0;
    for (; at + 8 <= end && at + 8 < n; at += 8) {
        __m128i *to = reinterpret_cast<__m128i *>(x + at);
        const __m128i v = _mm_sub_epi16(_mm_loadu_si128(to), by);
        const __m128i after = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(x + at + 1)), by);
        const __m128i p = _mm_max_epi16(_mm_subs_epi16(v, mean), floor);
        _mm_storeu_si128(to, p);
        // -1 where the signs differ
        const __m128i differ = _mm_xor_si128(_mm_cmpgt_epi16(mean, v), _mm_cmpgt_epi16(mean, after));
        const __m128i m = _mm_max_epi16(p, _mm_sub_epi16(zero, p));
        if (at + 8 > next) {  // window j ends within: its lanes, then the next window's
            const __m128i mine = _mm_loadu_si128(reinterpret_cast<const __m128i *>(LANES_BEFORE + 16 - (next - at)));
            magnitudes = _mm_add_epi32(magnitudes, _mm_madd_epi16(_mm_and_si128(m, mine), ones));
            changes = _mm_sub_epi16(changes, _mm_and_si128(differ, mine));
            win.magnitudes[j] = lanes_total(magnitudes);
            win.crossings[j] = lanes_total(_mm_madd_epi16(changes, ones));
            magnitudes = _mm_madd_epi16(_mm_andnot_si128(mine, m), ones);
            changes = _mm_sub_epi16(zero, _mm_andnot_si128(mine, differ));
            j++;
            next += W;
            continue;
        }
        magnitudes = _mm_add_epi32(magnitudes, _mm_madd_epi16(m, ones));
        changes = _mm_sub_epi16(changes, differ);
        if (at + 8 == next) {
            win.magnitudes[j] = lanes_total(magnitudes);
            win.crossings[j] = lanes_total(_mm_madd_epi16(changes, ones));
            magnitudes = changes = zero;
            j++;
            next += W;
        }
    }
    prepare_windows_from(x, n, level, avg, win, at, j, lanes_total(magnitudes),
                         lanes_total(_mm_madd_epi16(changes, ones)));
}
#endif

#if defined(QK_WIDE_LANES)
// eight_prepare_windows sixteen at a time (W at least 16).
__attribute__((target("avx2"))) void wide_prepare_windows(int16_t *x, int32_t n, uint16_t level, int32_t avg,
                                                          window_table &win) {
    const __m256i by = _mm256_set1_epi16(static_cast<short>(level));
    const __m256i mean = _mm256_set1_epi16(static_cast<short>(avg));
    const __m256i floor = _mm256_set1_epi16(-32767), ones = _mm256_set1_epi16(1);
    const int32_t W = win.W, end = win.count * W;
    __m256i magnitudes = _mm256_setzero_si256(), changes = _mm256_setzero_si256();
    int32_t j = 1, next = W, at = 0;
    for (; at + 16 <= end && at + 16 < n; at += 16) {
        __m256i *to = reinterpret_cast<__m256i *>(x + at);
        const __m256i v = _mm256_sub_epi16(_mm256_loadu_si256(to), by);
        const __m256i after = _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + at + 1)), by);
        const __m256i p = _mm256_max_epi16(_mm256_subs_epi16(v, mean), floor);
        _mm256_storeu_si256(to, p);
        // -1 where the signs differ
        const __m256i differ = _mm256_xor_si256(_mm256_cmpgt_epi16(mean, v), _mm256_cmpgt_epi16(mean, after));
        const __m256i m = _mm256_abs_epi16(p);
        if (at + 16 > next) {  // window j ends within: its lanes, then the next window's
            const __m256i mine = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(LANES_BEFORE + 16 - (next - at)));
            magnitudes = _mm256_add_epi32(magnitudes, _mm256_madd_epi16(_mm256_and_si256(m, mine), ones));
            changes = _mm256_sub_epi16(changes, _mm256_and_si256(differ, mine));
            win.magnitudes[j] = wide_total(magnitudes);
            win.crossings[j] = wide_total(_mm256_madd_epi16(changes, ones));
            magnitudes = _mm256_madd_epi16(_mm256_andnot_si256(mine, m), ones);
            changes = _mm256_sub_epi16(_mm256_setzero_si256(), _mm256_andnot_si256(mine, differ));
            j++;
            next += W;
            continue;
        }
        magnitudes = _mm256_add_epi32(magnitudes, _mm256_madd_epi16(m, ones));
        changes = _mm256_sub_epi16(changes, differ);
        if (at + 16 == next) {
            win.magnitudes[j] = wide_total(magnitudes);
            win.crossings[j] = wide_total(_mm256_madd_epi16(changes, ones));
            magnitudes = changes = _mm256_setzero_si256();
            j++;
            next += W;
        }
    }
    prepare_windows_from(x, n, level, avg, win, at, j, wide_total(magnitudes),
                         wide_total(_mm256_madd_epi16(changes, ones)));
}

// measure_windows for windows 1 .. j-1 (the j returned), eight at a time:
// the same operations in the same order; their least amplitude in quiet.
__attribute__((target("avx2"))) int32_t wide_measure_windows(float rate, window_table &win) {
    const __m256 length = _mm256_set1_ps(static_cast<float>(win.W)), guard = _mm256_set1_ps(CROSSING_GUARD);
    const __m256 two = _mm256_set1_ps(2.0f), per_second = _mm256_set1_ps(rate);
    __m256 least = _mm256_set1_ps(win.quiet);
    int32_t j = 1;
    for (; j + 7 <= win.count; j += 8) {
        const __m256i crossings = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(win.crossings + j));
        const __m256i sums = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(win.magnitudes + j));
        const __m256 c = _mm256_add_ps(_mm256_cvtepi32_ps(crossings), guard);
        _mm256_storeu_ps(win.period + j, _mm256_div_ps(_mm256_mul_ps(_mm256_div_ps(length, c), two), per_second));
        const __m256 amp = _mm256_div_ps(_mm256_cvtepi32_ps(sums), length);
        _mm256_storeu_ps(win.amp + j, amp);
        least = _mm256_min_ps(least, amp);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, least);
    for (float v : lanes)
        if (v < win.quiet) win.quiet = v;
    return j;
}

// strongest_signal_window's flags for windows 1 .. j-1 (the j returned),
// eight at a time, and the strongest of them in jb: each lane keeps the
// first of its largest, and of the lanes with the largest the earliest
// window is taken.
__attribute__((target("avx2"))) int32_t wide_flag_windows(float from, float below, float threshold, window_table &win,
                                                          int32_t &jb) {
    const __m256 lowest = _mm256_set1_ps(from), highest = _mm256_set1_ps(below), least = _mm256_set1_ps(threshold);
    const __m256i step = _mm256_set1_epi32(8), one = _mm256_set1_epi16(1);
    __m256 best = _mm256_set1_ps(-1.0f);  // below every amplitude
    __m256i best_at = _mm256_setzero_si256(), at = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    int32_t j = 1;
    for (; j + 7 <= win.count; j += 8, at = _mm256_add_epi32(at, step)) {
        const __m256 period = _mm256_loadu_ps(win.period + j), amp = _mm256_loadu_ps(win.amp + j);
        const __m256 flag = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(lowest, period, _CMP_LE_OQ), _mm256_cmp_ps(period, highest, _CMP_LT_OQ)),
            _mm256_cmp_ps(amp, least, _CMP_GE_OQ));
        const __m256i flags = _mm256_castps_si256(flag);  // -1 or 0 in 32 bits
        const __m128i eight = _mm_packs_epi32(_mm256_castsi256_si128(flags), _mm256_extracti128_si256(flags, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(win.flag + j), _mm_and_si128(eight, _mm256_castsi256_si128(one)));
        const __m256 take = _mm256_and_ps(flag, _mm256_cmp_ps(amp, best, _CMP_GT_OQ));
        best = _mm256_blendv_ps(best, amp, take);
        best_at = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(best_at), _mm256_castsi256_ps(at), take));
    }
    alignas(32) float amps[8];
    alignas(32) int32_t where[8];
    _mm256_store_ps(amps, best);
    _mm256_store_si256(reinterpret_cast<__m256i *>(where), best_at);
    jb = 0;
    for (int k = 0; k < 8; k++)
        if (where[k] != 0 && (jb == 0 || amps[k] > win.amp[jb] || (amps[k] == win.amp[jb] && where[k] < jb)))
            jb = where[k];
    return j;
}
#endif

// The second pass over the whole windows, as many lanes at a time as the
// processor and W allow.
void prepare_windows(int16_t *x, int32_t n, uint16_t level, int32_t avg, window_table &win) {
#if defined(QK_WIDE_LANES)
    if (wide_lanes() && win.W >= 16) {
        wide_prepare_windows(x, n, level, avg, win);
        return;
    }
#endif
#if defined(__SSE2__)
    if (win.W >= LANES) {
        eight_prepare_windows(x, n, level, avg, win);
        return;
    }
#endif
    prepare_windows_from(x, n, level, avg, win, 0, 1, 0, 0);
}

// The prepared samples x[0 .. count-1] in place; returns their sum of |x|
// (count at most SUM_BLOCK, so that it fits 32 bits).
int32_t prepare_run(int16_t *x, int32_t count, uint16_t level, int32_t avg) {
    int32_t i = 0, part = 0;
#if defined(QK_WIDE_LANES)
    if (wide_lanes()) {
        i = count / 16 * 16;
        part = wide_prepare(x, i, level, avg);
    }
#endif
    const int32_t vectors = LANES ? (count - i) / LANES * LANES : 0;
    part += vector_prepare(x + i, vectors, level, avg);
    for (i += vectors; i < count; i++) {
        x[i] = prepared(x[i], level, avg);
        part += magnitude(x[i]);
    }
    return part;
}

// Mean level removal: the descriptor's level, then the average of the
// result, clipped. The first pass only adds, from the end of the trace to
// its start, so that the start is still in the cache when the second pass
// begins there. The second forms the same differences again and stores the
// result, in one stream over the windows when they are planned, whose sums
// are taken on the way. returns the sum of |x| of the prepared samples.
// known_sum: the first pass's sum when the caller has it already; known:
// the window sums of samples that the second pass leaves as they are (a
// level of 0 and an average of 0), so that it is not needed.
int64_t prepare(int16_t *x, int32_t n, int16_t mean_level, window_table &win, const int64_t *known_sum,
                const known_windows *known) {
    const uint16_t level = static_cast<uint16_t>(mean_level);
    int64_t sum = known_sum ? *known_sum : 0;
    for (int32_t from = known_sum ? -1 : (n - 1) / SUM_BLOCK * SUM_BLOCK; from >= 0; from -= SUM_BLOCK) {
        const int32_t count = n - from < SUM_BLOCK ? n - from : SUM_BLOCK;
        int32_t part = 0, i = from;
#if defined(QK_WIDE_LANES)
        if (wide_lanes()) {
            part = wide_sum_less_level(x + from, count / 16 * 16, level);
            i += count / 16 * 16;
        }
#endif
        const int32_t vectors = LANES ? (from + count - i) / LANES * LANES : 0;
        part += vector_sum_less_level(x + i, vectors, level);
        for (i += vectors; i < from + count; i++) part += less_level(x[i], level);
        sum += part;
    }
    const int32_t avg = static_cast<int32_t>(nearest(static_cast<double>(sum) / n));
    int64_t magnitudes = 0;
    int32_t from = 0;
    if (known && mean_level == 0 && avg == 0 && win.planned == SCANNED && win.count > 0 && known->length == win.W) {
        const size_t bytes = static_cast<size_t>(win.count) * sizeof(int32_t);
        std::memcpy(win.magnitudes + 1, known->magnitudes + 1, bytes);
        std::memcpy(win.crossings + 1, known->crossings + 1, bytes);
        for (int32_t j = 1; j <= win.count; j++) magnitudes += win.magnitudes[j];
        from = win.count * win.W;
    } else if (win.planned == SCANNED && win.count > 0) {
        from = win.count * win.W;
        prepare_windows(x, n, level, avg, win);
        for (int32_t j = 1; j <= win.count; j++) magnitudes += win.magnitudes[j];
    }
    for (int32_t at = from; at < n; at += SUM_BLOCK) {
        const int32_t count = n - at < SUM_BLOCK ? n - at : SUM_BLOCK;
        magnitudes += prepare_run(x + at, count, level, avg);
    }
    return magnitudes;
}

// Dominant period and mean amplitude of every window from its sums, and
// the quietest amplitude.
void measure_windows(float rate, window_table &win) {
    const int32_t W = win.W;
    int32_t j = 1;
#if defined(QK_WIDE_LANES)
    if (wide_lanes()) j = wide_measure_windows(rate, win);
#endif
    const int32_t rest = j;  // the first window whose amplitude is not in quiet yet
#if defined(__SSE2__)
    // Four windows at a time: the same operations in the same order.
    const __m128i *crossings = reinterpret_cast<const __m128i *>(win.crossings + j);
    const __m128i *sums = reinterpret_cast<const __m128i *>(win.magnitudes + j);
    const __m128 length = _mm_set1_ps(static_cast<float>(W)), guard = _mm_set1_ps(CROSSING_GUARD);
    const __m128 two = _mm_set1_ps(2.0f), per_second = _mm_set1_ps(rate);
    for (; j + 3 <= win.count; j += 4, crossings++, sums++) {
        const __m128 c = _mm_add_ps(_mm_cvtepi32_ps(_mm_loadu_si128(crossings)), guard);
        _mm_storeu_ps(win.period + j, _mm_div_ps(_mm_mul_ps(_mm_div_ps(length, c), two), per_second));
        _mm_storeu_ps(win.amp + j, _mm_div_ps(_mm_cvtepi32_ps(_mm_loadu_si128(sums)), length));
    }
#endif
    for (; j <= win.count; j++) {
        win.period[j] = static_cast<float>(W) / (static_cast<float>(win.crossings[j]) + CROSSING_GUARD) * 2.0f / rate;
        win.amp[j] = static_cast<float>(win.magnitudes[j]) / static_cast<float>(W);
    }
    for (int32_t k = rest; k <= win.count; k++)
        if (win.amp[k] < win.quiet) win.quiet = win.amp[k];
}

// Flags the signal windows (period in the band P13 .. P4, amplitude at
// least P11 times the quietest); returns the strongest of them, the first
// when equal, or 0 when there is none.
int32_t strongest_signal_window(const picker_params &params, window_table &win) {
    const float threshold = picker_param(params, P_SIGNAL_FACTOR) * win.quiet;
    const float from = picker_param(params, P_PERIOD_FROM), below = picker_param(params, P_PERIOD_BELOW);
    int32_t jb = 0, j = 1;
#if defined(QK_WIDE_LANES)
    if (wide_lanes()) j = wide_flag_windows(from, below, threshold, win, jb);
#endif
    for (; j <= win.count; j++) {
        win.flag[j] = from <= win.period[j] && win.period[j] < below && win.amp[j] >= threshold;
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
// flagged windows before it (no further than P21 windows when that is set);
// enough of the windows after the start must be flagged. The scan starts two windows earlier and reaches P12 windows on.
bool signal_start(int32_t n, int32_t jb, const picker_params &params, const window_table &win, scan_bounds &bounds) {
    const int32_t W = win.W;
    int32_t j = jb - 1;
    // P21 windows before the strongest at most, when set.
    const int64_t reach = whole(picker_param(params, P_SIGNAL_REACH));
    const int64_t lowest = reach > 0 && jb - reach > 2 ? jb - reach : 2;
    while (j >= lowest && (win.flag[j] || win.flag[j - 1])) j--;
    int32_t flagged = 0;
    for (int32_t k = j + 1; k <= j + SIGNAL_RUN; k++)
        if (k <= win.count && win.flag[k]) flagged++;
    if (flagged < SIGNAL_RUN_NEEDED) return false;
    const int64_t js = j - SCAN_LEAD > 1 ? j - SCAN_LEAD : 1;
    const int64_t start = (js - 1) * W + 1;
    bounds.i0 = start - W > 1 ? start - W : 1;
    bounds.e = start + W * whole(picker_param(params, P_SCAN_WINDOWS));
    if (bounds.e > n) bounds.e = n;
    return true;
}

// The STA/LTA ratio over the scan and its first maximum.
struct ratio_scan {
    int64_t L = 0, S = 0;      // LTA and STA lengths
    int64_t k0 = 0;            // first position of the ratio
    int64_t end = 0;           // last position of the ratio
    float best = 0.0f;         // the maximum
    int64_t m = 0;             // ... and where it is
    const float *R = nullptr;  // R[i - k0] is the ratio at i
};

// STA over LTA as sta_lta gives it, without a branch: an LTA of 0 gives
// STA over STA, 1 or (nothing over nothing) 0. Bit masks rather than
// choices, so that a block of them goes through the vector unit.
inline float ratio_of(int32_t sta, int32_t lta) {
    const int32_t has_lta = -static_cast<int32_t>(lta != 0);  // all ones or 0
    const int32_t over = (sta & has_lta) | (static_cast<int32_t>(sta != 0) & ~has_lta);
    const int32_t under = (lta & has_lta) | (1 & ~has_lta);
    return static_cast<float>(over) / static_cast<float>(under);
}

// The bits of a ratio, which is never negative: they order as the ratios do.
inline int32_t order_of(float r) {
    int32_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    return bits;
}

// The changes at[0 .. count-1] replaced by the running sum that starts
// from `sum`, which ends as the last of them.
__attribute__((always_inline)) inline void running_sums(int32_t *at, int32_t count, int32_t &sum) {
    int32_t k = 0;
#if defined(__SSE2__)
    // Four at a time: each lane adds the lanes before it, then the carry.
    __m128i carry = _mm_set1_epi32(sum);
    for (; k + 4 <= count; k += 4) {
        __m128i *four = reinterpret_cast<__m128i *>(at + k);
        __m128i v = _mm_loadu_si128(four);
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi32(v, carry);
        _mm_storeu_si128(four, v);
        carry = _mm_shuffle_epi32(v, 0xFF);
    }
    sum = _mm_cvtsi128_si32(carry);
#endif
    for (; k < count; k++) at[k] = sum += at[k];
}

// Positions whose running sums are formed before their ratios, so that the
// divisions of a block go together.
constexpr int64_t SCAN_BLOCK = 256;

// The ratio for k0 + 1 .. end with sums that fit 32 bits. Per block: the
// change of each sum, the sums, the ratios, their largest; the first
// position of that is looked for only when it beats the maximum so far.
__attribute__((always_inline)) inline void scan_in_blocks(const int16_t *x, int64_t lta64, int64_t sta64,
                                                          ratio_scan &scan, float *R) {
    const int64_t L = scan.L, S = scan.S;
    int32_t lta = static_cast<int32_t>(lta64), sta = static_cast<int32_t>(sta64);
    int32_t lta_at[SCAN_BLOCK], sta_at[SCAN_BLOCK];
    for (int64_t from = scan.k0 + 1; from <= scan.end; from += SCAN_BLOCK) {
        const int32_t count = static_cast<int32_t>(scan.end - from + 1 < SCAN_BLOCK ? scan.end - from + 1 : SCAN_BLOCK);
        const int16_t *in = x + from - 1, *out_lta = x + from - 1 - L, *in_sta = x + from + S - 2,
                      *out_sta = x + from - 2;
        for (int32_t k = 0; k < count; k++) {
            lta_at[k] = magnitude(in[k]) - magnitude(out_lta[k]);
            sta_at[k] = magnitude(in_sta[k]) - magnitude(out_sta[k]);
        }
        running_sums(lta_at, count, lta);
        running_sums(sta_at, count, sta);
        float *r = R + (from - scan.k0);
        for (int32_t k = 0; k < count; k++) r[k] = ratio_of(sta_at[k], lta_at[k]);
        int32_t top = 0;
        for (int32_t k = 0; k < count; k++) {
            const int32_t bits = order_of(r[k]);
            top = bits > top ? bits : top;
        }
        if (top > order_of(scan.best)) {
            int32_t k = 0;
            while (order_of(r[k]) != top) k++;
            scan.best = r[k];
            scan.m = from + k;
        }
    }
}

#if defined(QK_WIDE_LANES)
// The same loops built for the 256-bit unit: the same integer sums and the
// same divisions, eight at a time.
__attribute__((target("avx2"))) void wide_scan_in_blocks(const int16_t *x, int64_t lta64, int64_t sta64,
                                                         ratio_scan &scan, float *R) {
    scan_in_blocks(x, lta64, sta64, scan, R);
}
#endif

// The ratio for k0 + 1 .. end with 64-bit sums (averages too long for 32).
void scan_one_by_one(const int16_t *x, int64_t lta, int64_t sta, ratio_scan &scan, float *R) {
    for (int64_t i = scan.k0 + 1; i <= scan.end; i++) {
        lta += magnitude_at(x, i) - magnitude_at(x, i - scan.L);
        sta += magnitude_at(x, i + scan.S - 1) - magnitude_at(x, i - 1);
        const float r = sta_lta(sta, lta);
        R[i - scan.k0] = r;
        if (r > scan.best) {
            scan.best = r;
            scan.m = i;
        }
    }
}

// The ratio over the scan: R[k0 .. end]. The LTA keeps the scan's first
// sample all along. NO_SCAN when P1 or P2 give no average or the first STA
// would leave the trace; NO_MEMORY when the ratio has no room.
scan_result scan_ratio(int32_t n, const int16_t *x, const picker_params &params, float rate, const scan_bounds &bounds,
                       ratio_scan &scan) {
    const int64_t L = sample_length(params, P_LTA_LENGTH, rate), S = sample_length(params, P_STA_LENGTH, rate);
    if (L < 1 || S < 1) return NO_SCAN;
    const int64_t k0 = bounds.i0 + L;
    if (k0 + S - 1 > n) return NO_SCAN;
    scan.L = L;
    scan.S = S;
    scan.k0 = k0;
    scan.end = bounds.e - S;
    if (!kept_ratio.hold(static_cast<size_t>(scan.end > k0 ? scan.end - k0 : 0) + 1)) return NO_MEMORY;
    float *R = kept_ratio.data;
    int64_t lta = 0, sta = 0;
    for (int64_t i = bounds.i0; i <= k0; i++) lta += magnitude_at(x, i);
    for (int64_t i = k0; i <= k0 + S - 1; i++) sta += magnitude_at(x, i);
    R[0] = sta_lta(sta, lta);
    scan.best = R[0];
    scan.m = k0;
    scan.R = R;
    // Sums of at most this many samples of at most 32768 fit 32 bits.
    constexpr int64_t FITS_32 = INT32_MAX / 32768;
    if (L + 1 <= FITS_32 && S <= FITS_32) {
#if defined(QK_WIDE_LANES)
        if (wide_lanes()) wide_scan_in_blocks(x, lta, sta, scan, R);
        else
#endif
            scan_in_blocks(x, lta, sta, scan, R);
    } else scan_one_by_one(x, lta, sta, scan, R);
    return SCANNED;
}

// Where the ratio falls most steeply over `span` differences within half
// an STA after its maximum (the first such place); differences the scan
// did not reach count as 0.
int64_t steepest_fall(const ratio_scan &scan, int64_t span) {
    auto difference = [&scan](int64_t i) {
        return i > scan.k0 && i <= scan.end ? scan.R[i - scan.k0] - scan.R[i - 1 - scan.k0] : 0.0f;
    };
    const int64_t m = scan.m;
    float s = 0.0f;
    for (int64_t i = m; i < m + span; i++) s += difference(i);
    float fall = s;
    int64_t p = m;
    for (int64_t i = m; i <= m + scan.S / 2; i++) {
        s += difference(i + span) - difference(i);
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
                      const onset_counts &c, float &slope) {
    int64_t pick = p;
    float best_qv = 0.0f, best_slope = 0.0f;
    int64_t best_at = 0;
    slope = 0.0f;
    const int64_t lead = (c.short_fit - 1) / 2;  // of the short fit, before i
    for (int64_t i = m - c.margin; i <= p + c.margin; i++) {
        if (i - (c.long_fit - 1) < 1 || i - lead + c.short_fit - 1 > n) continue;
        float slope_a, squares_a, slope_b, squares_b;
        line_fit(x, static_cast<int32_t>(i - (c.long_fit - 1)), static_cast<int32_t>(c.long_fit), slope_a, squares_a);
        line_fit(x, static_cast<int32_t>(i - lead), static_cast<int32_t>(c.short_fit), slope_b, squares_b);
        if (std::fabs(slope_a) < SLOPE_FLOOR) slope_a = SLOPE_FLOOR;
        const float qv = std::fabs(slope_b / slope_a);
        if (qv > best_qv) {
            best_qv = qv;
            best_at = i - lead;
            best_slope = slope_b;
        }
        const float ra = std::sqrt(squares_a / static_cast<float>(c.long_fit));
        const float rb = std::sqrt(squares_b / static_cast<float>(c.short_fit));
        if (qv >= ACCEPT_SLOPE_RATIO || quotient(rb, ra) >= picker_param(params, P_SIGNAL_FACTOR)) {
            slope = slope_b;
            return i - lead;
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
// ended by a crossing once more than `least` are examined.
int32_t first_peak(int32_t n, const int16_t *x, int64_t pick, int64_t S, int64_t least) {
    int32_t peak = 0;
    int64_t examined = 0;
    for (int64_t i = pick + 1; i <= pick + S && i <= n; i++) {
        examined++;
        if (magnitude_at(x, i) > peak) peak = magnitude_at(x, i);
        if (examined > least && crossing_after(n, x, i)) break;
    }
    return peak;
}

// Mean |x| of the L samples before the onset, the stretch cut at the start
// of the trace; false when there is none or it is all zero.
bool noise_before(const int16_t *x, int64_t pick, int64_t L, float &noise) {
    const int64_t noise_from = pick - L > 1 ? pick - L : 1;
    int64_t noise_sum = 0;
    for (int64_t i = noise_from; i < pick; i++) noise_sum += magnitude_at(x, i);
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
            int64_t seconds = whole(static_cast<float>(k - jp + 1) * picker_param(params, P_WINDOW));
            if (seconds > CODA_MOST) seconds = CODA_MOST;
            return seconds < CODA_LEAST ? 0 : static_cast<int16_t>(seconds);
        }
    }
    return 0;
}

// Everything after the preparation (magnitudes: the sum of |x|); returns
// with pick 0 when there is none, -1 when the ratio had no room.
onset find_onset(int32_t n, const int16_t *x, int64_t magnitudes, const picker_params &params, float rate,
                 window_table &win) {
    onset out;
    if (!loud_enough(n, magnitudes, params)) return out;
    if (win.planned == NO_MEMORY) out.pick = -1;
    if (win.planned != SCANNED) return out;
    measure_windows(rate, win);
    const int32_t jb = strongest_signal_window(params, win);
    if (jb == 0) return out;
    scan_bounds bounds;
    if (!signal_start(n, jb, params, win, bounds)) return out;
    ratio_scan scan;
    const scan_result scanned = scan_ratio(n, x, params, rate, bounds, scan);
    if (scanned == NO_MEMORY) out.pick = -1;
    if (scanned != SCANNED) return out;
    const onset_counts counts = counts_at(params, rate);
    const int64_t fall = steepest_fall(scan, counts.fall_span);

    // Weak picks stay at the ratio maximum; good ones are refined and
    // weighed again by the peak-to-noise ratio.
    const int16_t w1 =
        grade(picker_param(params, P_LTA_LENGTH) / picker_param(params, P_STA_LENGTH) * scan.best, params, 1.0f);
    if (w1 == NO_PICK_WEIGHT) return out;
    out.pick = scan.m;
    out.weight = w1;
    if (w1 > 2) return out;

    float onset_slope = 0.0f, noise = 0.0f;
    const int64_t pick = refined_onset(n, x, params, scan.m, fall, counts, onset_slope);
    const int32_t peak = first_peak(n, x, pick, scan.S, counts.peak_least);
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

void pick_trace(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight, float rate,
                int16_t &first_motion, int16_t &coda, int16_t mean_level, int16_t wanted, const int64_t *known_sum,
                const known_windows *known) {
    pick = 0;
    first_motion = 0;
    weight = NO_PICK_WEIGHT;
    coda = 0;
    if (n < 1 || !x) return;
    window_table win;
    if (wanted != 0) plan_windows(n, params, rate, win);
    const int64_t magnitudes = prepare(x, n, mean_level, win, known_sum, known);
    if (wanted == 0) return;
    const onset found = find_onset(n, x, magnitudes, params, rate, win);
    if (found.pick == -1) pick = -1;
    if (found.pick <= 0) return;
    pick = static_cast<int32_t>(found.pick);
    weight = found.weight;
    first_motion = found.first_motion;
    coda = found.coda;
}

}  // namespace

void autopick_trace(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight, float rate,
                    int16_t &first_motion, int16_t &coda, int16_t mean_level, int16_t wanted) {
    pick_trace(n, pick, x, params, weight, rate, first_motion, coda, mean_level, wanted, nullptr, nullptr);
}

void autopick_trace_summed(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight,
                           float rate, int16_t &first_motion, int16_t &coda, int64_t sum,
                           const known_windows *windows) {
    pick_trace(n, pick, x, params, weight, rate, first_motion, coda, 0, 1, &sum, windows);
}

int32_t autopick_window_length(const picker_params &params, float rate) {
    const int64_t window = whole(picker_param(params, P_WINDOW) * rate);
    return window < 1 || window > 32767 ? 0 : static_cast<int32_t>(window);
}

bool autopick_window_sums(int32_t n, int16_t *x, int16_t mean_level, int32_t W, int32_t *sums, int32_t *changes) {
    if (n < 1 || !x) return false;
    picker_params params;
    default_picker_params(params);
    params.p[P_WINDOW - 1] = static_cast<float>(W);
    window_table win;
    plan_windows(n, params, 1.0f, win);  // windows of P3 seconds at one sample a second
    if (win.planned != SCANNED) return false;
    prepare(x, n, mean_level, win, nullptr, nullptr);
    for (int32_t j = 1; j <= win.count; j++) {
        sums[j - 1] = win.magnitudes[j];
        changes[j - 1] = win.crossings[j];
    }
    return true;
}

bool autopick_wide_lanes() {
#if defined(QK_WIDE_LANES)
    return wide_lanes();
#else
    return false;
#endif
}
