// What the picker is given: the prepared trace with constant ends cut off,
// a high-passed copy to find the pick on (the unfiltered stretch as the
// fallback), and an optional AIC refinement of the onset on a band-passed
// copy. The picker itself (autopick_trace) is unchanged; only its input is.
//
// Padding and gap filling leave constant runs at the ends of a trace: the
// quietest window then has a level near 0 and every window passes the
// amplitude test. Long-period noise defeats the window tests; a high-pass
// copy removes it. Both copies only serve to find the pick.
//
// Speed: the picker classifies its windows on the whole high-pass copy,
// and the burst guard reads it after the pick, so every sample of it is
// made, to the count. It is made in one pass over the trace, its window
// sums taken on the way while each block is in the cache, so that the
// picker need not pass over it again, and the guard is handed those sums
// to bound its own. The pass is bound by its vector operations, not by
// the recursion's chain of steps (a second chain beside it in the same
// loop gains nothing), so when the user asks for threads
// (QK_PICKER_THREADS) a long trace's copy is made in parts on them, each
// part checked to be the single chain's (below).
#include "autopick.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QK_WIDE_LANES 1
#endif

#include "biquad.h"
#include "event.h"
#include "kept_buffer.h"
#include "lanes.h"
#include "part_pool.h"
#include "spick.h"

namespace {

constexpr float HIGHEST_CORNER = 0.4f;  // of the rate, for the band's upper corner
// Samples of a block of the high-pass loop; lagged values kept before it.
constexpr int32_t BLOCK = 512, HISTORY = 16;
// A long trace's copy in parts (below): at most MOST_PARTS of them, about
// PARTS_A_THREAD for each thread that makes them, none shorter than
// SHORTEST_PART blocks or four warm-ups; a warm-up long enough for the
// recursion's difference from rest to fall by 2^-WARM_BITS.
constexpr int32_t MOST_PARTS = 32, PARTS_A_THREAD = 4, SHORTEST_PART = 32;
constexpr double WARM_BITS = 64.0;

// Nearest count (halves away from zero), within +-32767; without branches,
// since the signs of a filtered trace cannot be foreseen.
inline int16_t to_counts(float v) {
    v = v > 32767.0f ? 32767.0f : v;
    v = v < -32767.0f ? -32767.0f : v;
    return static_cast<int16_t>(static_cast<int32_t>(v + std::copysign(0.5f, v)));
}

// to_counts of y[0 .. n-1] into out, eight at a time where the vector unit
// is there.
void counts_of(const float *y, int32_t n, int16_t *out) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32767.0f);
    const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
    auto four = [&](const float *at) {
        __m128 v = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(at), top), bottom);
        v = _mm_add_ps(v, _mm_or_ps(half, _mm_and_ps(v, sign)));
        return _mm_cvttps_epi32(v);
    };
    for (; k + 8 <= n; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_packs_epi32(four(y + k), four(y + k + 4)));
#endif
    for (; k < n; k++) out[k] = to_counts(y[k]);
}

thread_local kept_buffer<int16_t> kept_copy;
thread_local kept_buffer<float> kept_filter;
thread_local kept_buffer<double> kept_aic;
thread_local kept_buffer<float> kept_variances;
thread_local kept_buffer<int32_t> kept_windows;

// The copy's window sums as the picker forms them (known_windows), taken
// while the copy is made, a block at a time while the block is in the
// cache, so that the picker need not pass over the copy again.
struct window_sums {
    int32_t W = 0, count = 0, n = 0;  // window length, whole windows, samples
    int32_t j = 1;                    // the next window to sum
    int32_t *magnitudes = nullptr, *crossings = nullptr;
};

// Room for the sums of the copy's windows of W samples (W at least 16);
// false when there is none.
bool plan_window_sums(int32_t n, int32_t W, window_sums &sums) {
    if (W < 16 || n / W < 1) return false;
    sums.W = W;
    sums.count = n / W;
    sums.n = n;
    if (!kept_windows.hold(2 * (static_cast<size_t>(sums.count) + 1))) return false;
    sums.magnitudes = kept_windows.data;
    sums.crossings = kept_windows.data + sums.count + 1;
    return true;
}

// The windows not summed yet before window `last` (at most count + 1), one
// sample at a time (each with the sample after it, when the trace has one).
void sum_windows_one_by_one(const int16_t *c, window_sums &sums, int32_t last) {
    for (; sums.j < last; sums.j++) {
        int32_t a = 0, z = 0;
        for (int32_t i = (sums.j - 1) * sums.W; i < sums.j * sums.W; i++) {
            a += c[i] < 0 ? -c[i] : c[i];
            if (i + 1 < sums.n) z += (c[i] < 0) != (c[i + 1] < 0);
        }
        sums.magnitudes[sums.j] = a;
        sums.crossings[sums.j] = z;
    }
}

#if defined(QK_WIDE_LANES)
// Lanes 0 .. o-1 set: the 16 entries from LANES_BEFORE + 16 - o.
alignas(32) constexpr int16_t LANES_BEFORE[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

__attribute__((target("avx2"))) int32_t lanes_sum(__m256i v) {
    const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i two = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
    return _mm_cvtsi128_si32(_mm_add_epi32(two, _mm_shuffle_epi32(two, 0xB1)));
}

// The windows from sums.j on whose samples, and the sixteen after the
// last of them, are below `upto` (what the copy holds so far): each
// window sixteen samples at a time, the last ones of it masked, with the
// sign of the sample after each.
__attribute__((target("avx2"))) void sum_windows(const int16_t *c, int32_t upto, window_sums &sums) {
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    const int32_t W = sums.W, whole = W / 16 * 16;
    const __m256i mine = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(LANES_BEFORE + 16 - (W - whole)));
    for (; sums.j <= sums.count && sums.j * W + 16 <= upto; sums.j++) {
        const int16_t *w = c + (sums.j - 1) * W;
        __m256i magnitudes = _mm256_setzero_si256(), changes = _mm256_setzero_si256();  // changes as -1
        for (int32_t k = 0; k < whole; k += 16) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + k));
            const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + k + 1));
            const __m256i differ = _mm256_cmpgt_epi16(zero, _mm256_xor_si256(v, after));  // -1: signs differ
            magnitudes = _mm256_add_epi32(magnitudes, _mm256_madd_epi16(_mm256_abs_epi16(v), ones));
            changes = _mm256_add_epi16(changes, differ);
        }
        if (whole < W) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + whole));
            const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + whole + 1));
            const __m256i differ = _mm256_cmpgt_epi16(zero, _mm256_xor_si256(v, after));  // -1: signs differ
            magnitudes =
                _mm256_add_epi32(magnitudes, _mm256_madd_epi16(_mm256_and_si256(_mm256_abs_epi16(v), mine), ones));
            changes = _mm256_add_epi16(changes, _mm256_and_si256(differ, mine));
        }
        // Both sums at once: pairs of lanes, the halves, pairs again.
        const __m256i pairs = _mm256_hadd_epi32(magnitudes, _mm256_madd_epi16(changes, ones));
        const __m128i halves = _mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1));
        const __m128i both = _mm_hadd_epi32(halves, halves);
        sums.magnitudes[sums.j] = _mm_cvtsi128_si32(both);
        sums.crossings[sums.j] = -_mm_extract_epi32(both, 1);
    }
}

// high_pass_counts eight samples at a time where the picker takes the
// 256-bit unit: the same products and sums in the same order, so the same
// counts. The recursion (eight outputs from the eight and the sixteen
// before) is a chain of steps as long as the trace; the short FIRs are
// not. So one loop runs three stages a block apart: the second difference
// of block b + 2, the first FIR of block b + 1 and the rest of block b,
// each reading only what an earlier block's loop stored, so that the
// chain's steps have the other work beside them. The block is then
// rounded to counts, summed, and its windows summed while it is in the
// cache.

// Where block b's second difference reads its samples, from 2 before the
// block's start: x itself, or `edge` filled with them (0 before x[0] and
// after the trace's end).
const int16_t *block_source(const int16_t *x, int32_t n, int32_t b, int16_t *edge) {
    const int32_t at = b * BLOCK;
    if (at >= 2 && at + BLOCK <= n) return x + at - 2;
    for (int32_t k = 0; k < 2 + BLOCK + 8; k++) {
        const int32_t i = at - 2 + k;
        edge[k] = i >= 0 && i < n ? x[i] : 0;
    }
    return edge;
}

// b0 (x[i] - 2 x[i-1] + x[i-2]) of eight samples into Y[i ..], in whole
// numbers first; s from 2 samples before the block.
__attribute__((target("avx2"), always_inline)) inline void second_difference(const int16_t *s, __m256 b0, float *Y,
                                                                             int32_t i) {
    const __m256i x0 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 2)));
    const __m256i x1 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 1)));
    const __m256i x2 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    const __m256i difference = _mm256_add_epi32(_mm256_sub_epi32(x0, _mm256_add_epi32(x1, x1)), x2);
    _mm256_store_ps(Y + i, _mm256_mul_ps(b0, _mm256_cvtepi32_ps(difference)));
}

// Y[i] + (d1 Y[i-1] + d2 Y[i-2]) of eight samples into U[i ..].
__attribute__((target("avx2"), always_inline)) inline void first_fir(const float *Y, __m256 d1, __m256 d2, float *U,
                                                                     int32_t i) {
    const __m256 lagged =
        _mm256_add_ps(_mm256_mul_ps(d1, _mm256_loadu_ps(Y + i - 1)), _mm256_mul_ps(d2, _mm256_loadu_ps(Y + i - 2)));
    _mm256_store_ps(U + i, _mm256_add_ps(_mm256_load_ps(Y + i), lagged));
}

// A stretch of the copy: its counts out[from .. to-1] (from a multiple of
// BLOCK), made by the loop started at rest at warm_from (a multiple of
// BLOCK, at most from), with the recursion's lagged values at from either
// as the loop reached them or those of `start`. The short FIRs are exact
// 16 samples after warm_from; the recursion's lagged values at from
// (r[from-16 .. from-1]) are kept as reached, those at the end as ended.
struct copy_part {
    int32_t warm_from = 0, from = 0, to = 0;
    const float *start = nullptr;
    float reached[HISTORY] = {}, ended[HISTORY] = {};
    int64_t sum = 0;                           // of the counts
    int32_t windows_from = 1, windows_to = 1;  // the windows summed, j from windows_from to windows_to - 1
};

// The part's counts, their sum and the sums of the windows within it whose
// sample after the last is in it too (windows: the arrays, or null).
__attribute__((target("avx2"))) void wide_copy_part(const int16_t *x, int32_t n, const float c[9], int16_t *out,
                                                    const window_sums *windows, copy_part &part) {
    // Two of each stage's arrays, by the block's parity; their first
    // HISTORY entries are the end of the block before (0 before warm_from).
    alignas(32) float ys[2][HISTORY + BLOCK], us[2][HISTORY + BLOCK], rs[BLOCK];
    alignas(32) int16_t edge[2 + BLOCK + 8];
    const __m256 b0 = _mm256_set1_ps(c[0]), d1 = _mm256_set1_ps(c[1]), d2 = _mm256_set1_ps(c[2]);
    const __m256 p1 = _mm256_set1_ps(c[3]), p2 = _mm256_set1_ps(c[4]), q1 = _mm256_set1_ps(c[5]),
                 q2 = _mm256_set1_ps(c[6]);
    const __m256 a8 = _mm256_set1_ps(c[7]), b8 = _mm256_set1_ps(c[8]);
    const __m256 top = _mm256_set1_ps(32767.0f), bottom = _mm256_set1_ps(-32767.0f);
    const __m256 half = _mm256_set1_ps(0.5f), sign = _mm256_set1_ps(-0.0f);
    const __m256i floor = _mm256_set1_epi16(-32767), ones = _mm256_set1_epi16(1);
    window_sums mine;
    if (windows) {
        mine = *windows;
        mine.j = (part.from + mine.W - 1) / mine.W + 1;  // the first window from `from` on
    }
    part.windows_from = part.windows_to = mine.j;
    for (int32_t k = 0; k < HISTORY; k++) ys[0][k] = us[1][BLOCK + k] = 0.0f;
    const int32_t first = part.warm_from / BLOCK, begin = part.from / BLOCK, blocks = (part.to + BLOCK - 1) / BLOCK;
    // Before the loop: the second difference of the first two blocks, the first FIR of the first.
    const int16_t *s = block_source(x, n, first, edge);
    for (int32_t i = 0; i < BLOCK; i += 8) second_difference(s, b0, ys[0] + HISTORY, i);
    for (int32_t i = 0; i < BLOCK; i += 8) first_fir(ys[0] + HISTORY, d1, d2, us[0] + HISTORY, i);
    for (int32_t k = 0; k < HISTORY; k++) ys[1][k] = ys[0][BLOCK + k];
    s = block_source(x, n, first + 1, edge);
    for (int32_t i = 0; i < BLOCK; i += 8) second_difference(s, b0, ys[1] + HISTORY, i);
    __m256 r1 = _mm256_setzero_ps(), r2 = _mm256_setzero_ps(), v_before = _mm256_setzero_ps();
    int64_t sum = 0;
    for (int32_t b = first; b < blocks; b++) {
        const int32_t from = b * BLOCK, count = part.to - from < BLOCK ? part.to - from : BLOCK;
        const int32_t now = (b - first) & 1, next = now ^ 1;
        if (b == begin) {
            _mm256_storeu_ps(part.reached, r2);
            _mm256_storeu_ps(part.reached + 8, r1);
            if (part.start) {
                r2 = _mm256_loadu_ps(part.start);
                r1 = _mm256_loadu_ps(part.start + 8);
            }
        }
        // Block b's U follows block b-1's (in us[next]); block b+1's Y follows block b's.
        for (int32_t k = 0; k < HISTORY; k++) {
            us[now][k] = us[next][BLOCK + k];
            ys[next][k] = ys[now][BLOCK + k];
        }
        s = block_source(x, n, b + 2, edge);
        float *Y2 = ys[now] + HISTORY, *U1 = us[next] + HISTORY;
        const float *Y1 = ys[next] + HISTORY, *U = us[now] + HISTORY;
        for (int32_t i = 0; i < BLOCK; i += 8) {
            second_difference(s, b0, Y2, i);
            first_fir(Y1, d1, d2, U1, i);
            const __m256 v =
                _mm256_add_ps(_mm256_load_ps(U + i), _mm256_add_ps(_mm256_mul_ps(p1, _mm256_loadu_ps(U + i - 2)),
                                                                   _mm256_mul_ps(p2, _mm256_loadu_ps(U + i - 4))));
            const __m256 w =
                _mm256_add_ps(v, _mm256_add_ps(_mm256_mul_ps(q1, _mm256_permute2f128_ps(v_before, v, 0x21)),
                                               _mm256_mul_ps(q2, v_before)));
            v_before = v;
            const __m256 r = _mm256_add_ps(w, _mm256_sub_ps(_mm256_mul_ps(a8, r1), _mm256_mul_ps(b8, r2)));
            r2 = r1;
            r1 = r;
            _mm256_store_ps(rs + i, r);
        }
        if (b < begin) continue;  // the warm-up keeps nothing
        // To counts as to_counts rounds them, sixteen at a time: the
        // floor of -32767 after the packing, which saturates (a count
        // below -2^31 converts as -2^31 and ends there too).
        __m256i sums = _mm256_setzero_si256();  // at most BLOCK / 8 counts a lane
        int32_t i = 0;
        for (; i + 16 <= count; i += 16) {
            __m256 low = _mm256_min_ps(_mm256_load_ps(rs + i), top),
                   high = _mm256_min_ps(_mm256_load_ps(rs + i + 8), top);
            low = _mm256_add_ps(low, _mm256_or_ps(half, _mm256_and_ps(low, sign)));
            high = _mm256_add_ps(high, _mm256_or_ps(half, _mm256_and_ps(high, sign)));
            const __m256i packed =
                _mm256_permute4x64_epi64(_mm256_packs_epi32(_mm256_cvttps_epi32(low), _mm256_cvttps_epi32(high)), 0xD8);
            const __m256i counts = _mm256_max_epi16(packed, floor);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + from + i), counts);
            sums = _mm256_add_epi32(sums, _mm256_madd_epi16(counts, ones));
        }
        for (; i < count; i += 8) {
            __m256 rounded = _mm256_max_ps(_mm256_min_ps(_mm256_load_ps(rs + i), top), bottom);
            rounded = _mm256_add_ps(rounded, _mm256_or_ps(half, _mm256_and_ps(rounded, sign)));
            const __m256i counts = _mm256_cvttps_epi32(rounded);
            const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1));
            if (count - i >= 8) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + from + i), packed);
                sums = _mm256_add_epi32(sums, counts);
            } else {
                int16_t last[8];
                _mm_storeu_si128(reinterpret_cast<__m128i *>(last), packed);
                for (int32_t k = 0; k < count - i; k++) {
                    out[from + i + k] = last[k];
                    sum += last[k];
                }
            }
        }
        sum += lanes_sum(sums);
        if (windows) sum_windows(out, from + count, mine);
    }
    _mm256_storeu_ps(part.ended, r2);
    _mm256_storeu_ps(part.ended + 8, r1);
    part.sum = sum;
    part.windows_to = mine.j;
}

// A long trace's copy in parts: each part but the first starts at rest
// `warm` blocks before it, so that the parts are independent and can be
// made at once; the recursion's lagged values where a part starts must
// then be, bit for bit, those the part before it ended with, for its
// counts to be the single chain's. A part whose values differ is made
// again from those of the part before, after the others; so is every part
// after it whose values then differ. The windows across the parts' ends
// are summed last.
struct split_job {
    const int16_t *x;
    int32_t n;
    const float *c;
    int16_t *out;
    const window_sums *windows;
    copy_part *parts;
};

void make_part(void *context, int32_t k) {
    const split_job &job = *static_cast<const split_job *>(context);
    wide_copy_part(job.x, job.n, job.c, job.out, job.windows, job.parts[k]);
}

// returns the sum of the counts; the parts made again in `redone`.
int64_t wide_high_pass_counts(const int16_t *x, int32_t n, const float c[9], int16_t *out, window_sums *windows,
                              const copy_split &split, int32_t &redone) {
    redone = 0;
    const int32_t blocks = (n + BLOCK - 1) / BLOCK;
    const int32_t length = split.part_blocks > 0 ? split.part_blocks : blocks;
    const int32_t warm = split.warm_blocks > 1 ? split.warm_blocks : 1;
    int32_t count = (blocks + length - 1) / length;
    if (count > MOST_PARTS) count = MOST_PARTS;
    const int32_t each = (blocks + count - 1) / count;  // blocks a part
    count = (blocks + each - 1) / each;
    // On the pool, the last quarter of the parts half as long as the
    // others, so that the threads end their last parts closer together.
    const int32_t halves = split.pooled ? count / 4 : 0, weights = 2 * count - halves;
    const bool halved = halves > 0 && blocks >= 2 * weights;
    copy_part parts[MOST_PARTS];
    for (int32_t k = 0, weight = 0; k < count; k++) {
        copy_part &p = parts[k];
        const int32_t first = halved ? static_cast<int32_t>(static_cast<int64_t>(blocks) * weight / weights) : k * each;
        weight += k < count - halves ? 2 : 1;
        const int32_t end =
            halved ? static_cast<int32_t>(static_cast<int64_t>(blocks) * weight / weights) : first + each;
        p.from = first * BLOCK;
        p.to = k + 1 < count ? end * BLOCK : n;
        p.warm_from = p.from > warm * BLOCK ? p.from - warm * BLOCK : 0;
    }
    split_job job{x, n, c, out, windows, parts};
    if (split.pooled) run_parts(count, make_part, &job);
    else
        for (int32_t k = 0; k < count; k++) make_part(&job, k);
    int64_t sum = parts[0].sum;
    for (int32_t k = 1; k < count; k++) {
        copy_part &p = parts[k];
        if (std::memcmp(p.reached, parts[k - 1].ended, sizeof p.reached) != 0) {
            p.warm_from = p.from - BLOCK;  // the short FIRs' values at from, exact
            p.start = parts[k - 1].ended;
            make_part(&job, k);
            redone++;
        }
        sum += p.sum;
    }
    if (windows) {
        // The windows each part left to the next, then those the last left.
        window_sums &w = *windows;
        w.j = parts[0].windows_to;
        for (int32_t k = 1; k < count; k++) {
            const int32_t gap_to = parts[k].windows_from < w.count + 1 ? parts[k].windows_from : w.count + 1;
            sum_windows_one_by_one(out, w, gap_to);
            if (parts[k].windows_to > w.j) w.j = parts[k].windows_to;
        }
    }
    return sum;
}
#endif

#if defined(QK_WIDE_LANES)
// Blocks of warm-up for the parts of the copy made with section f (0:
// none will do). Started at rest, a part's recursion differs from the
// single chain's by a solution of the recursion alone, which falls as the
// poles' radius to the power of the samples, times a factor up to about
// 1 / (1 - radius) where the poles lie close together; its values then
// round as the chain's.
int32_t warm_blocks(const biquad &f) {
    const double d = f.a1 * f.a1 - 4.0 * f.a2;
    double radius = std::sqrt(std::fabs(f.a2));
    if (d >= 0.0) radius = std::fmax(std::fabs(-f.a1 + std::sqrt(d)), std::fabs(-f.a1 - std::sqrt(d))) / 2.0;
    if (!(radius > 0.0)) return 1;
    if (!(radius < 1.0)) return 0;
    const double samples = (WARM_BITS * std::log(2.0) - std::log(1.0 - radius)) / -std::log(radius);
    return samples < 1e7 ? static_cast<int32_t>(std::ceil(samples / BLOCK)) + 1 : 0;
}

// How the copy of n samples with section f is made: in parts on the pool's
// threads when the trace is long enough for them and the warm-ups.
copy_split planned_split(int32_t n, const biquad &f) {
    const copy_split single;
    const int32_t blocks = (n + BLOCK - 1) / BLOCK;
    if (blocks < 2 * SHORTEST_PART) return single;
    const int32_t threads = part_pool_threads(), warm = warm_blocks(f);
    if (threads < 2 || warm < 1) return single;
    int32_t parts = PARTS_A_THREAD * threads < MOST_PARTS ? PARTS_A_THREAD * threads : MOST_PARTS;
    int32_t length = (blocks + parts - 1) / parts;
    if (length < SHORTEST_PART) length = SHORTEST_PART;
    if (length < 4 * warm) length = 4 * warm;
    if (length >= blocks) return single;
    return copy_split{length, warm, true};
}
#endif

// The high-pass section f (at rest before x[0]) over x[0 .. n-1], rounded to
// counts into out, by a recursion on the 8th powers of its poles, y[i] from
// y[i - 8] and y[i - 16], which runs eight chains side by side. With D(z) =
// 1 + a1/z + a2/z^2 and P2(u) = 1 - e u + a2^2 u^2 (e = a1^2 - 2 a2):
// D(z) D(-z) = P2(1/z^2), P2(1/z^2) P2(-1/z^2) = P4(1/z^4) with P4(u) = 1 - A u
// + B u^2 (A = e^2 - 2 a2^2, B = a2^4), and P4(1/z^4) P4(-1/z^4) = 1 - A8/z^8 +
// B8/z^16 (A8 = A^2 - 2 B, B8 = B^2), whose poles lie as far inside the unit
// circle as the section's. The numerator b0 (1 - 2/z + 1/z^2) times D(-z),
// P2(-1/z^2) and P4(-1/z^4) is a chain of short FIRs of x. The same output
// as the section step by step, in loops that are not one long chain.
// work: n floats. returns whether the sum of the counts is known, in sum,
// and then the window sums too, when `windows` is given. split: how the
// 256-bit loop makes the copy in parts, null for the plan for the trace;
// redone: the parts it made again.
bool high_pass_counts(const int16_t *x, int32_t n, const biquad &f, float *work, int16_t *out, int64_t &sum,
                      window_sums *windows, const copy_split *split = nullptr, int32_t *redone = nullptr) {
    const double e = f.a1 * f.a1 - 2.0 * f.a2, a2sq = f.a2 * f.a2;
    const double A = e * e - 2.0 * a2sq, B = a2sq * a2sq;
    const double A8 = A * A - 2.0 * B, B8 = B * B;
#if defined(QK_WIDE_LANES)
    if (autopick_wide_lanes()) {
        const float c[9] = {static_cast<float>(f.b0), static_cast<float>(-f.a1), static_cast<float>(f.a2),
                            static_cast<float>(e),    static_cast<float>(a2sq),  static_cast<float>(A),
                            static_cast<float>(B),    static_cast<float>(A8),    static_cast<float>(B8)};
        int32_t again = 0;
        sum = wide_high_pass_counts(x, n, c, out, windows, split ? *split : planned_split(n, f), again);
        if (redone) *redone = again;
        if (windows) sum_windows_one_by_one(out, *windows, windows->count + 1);
        return true;
    }
#endif
    float *y = work;
    const float b0 = static_cast<float>(f.b0);
    // b0 (1 - 2/z + 1/z^2), in whole numbers first.
    for (int32_t i = 0; i < n && i < 2; i++) y[i] = b0 * static_cast<float>(x[i] - (i >= 1 ? 2 * x[i - 1] : 0));
    for (int32_t i = 2; i < n; i++) y[i] = b0 * static_cast<float>(x[i] - 2 * x[i - 1] + x[i - 2]);
    // Each factor 1 + c1/z^s + c2/z^2s in place, from the end.
    auto factor = [y, n](int32_t step, double c1, double c2) {
        const float f1 = static_cast<float>(c1), f2 = static_cast<float>(c2);
        for (int32_t i = n - 1; i >= 2 * step; i--) y[i] += f1 * y[i - step] + f2 * y[i - 2 * step];
        for (int32_t i = (n - 1 < 2 * step - 1 ? n - 1 : 2 * step - 1); i >= step; i--) y[i] += f1 * y[i - step];
    };
    factor(1, -f.a1, f.a2);  // D(-z)
    factor(2, e, a2sq);      // P2(-1/z^2)
    factor(4, A, B);         // P4(-1/z^4)
    // The recursion: the outputs 8 and 16 back, 0 before x[0].
    const float a8 = static_cast<float>(A8), b8 = static_cast<float>(B8);
    for (int32_t i = 8; i < n && i < 16; i++) y[i] += a8 * y[i - 8];
    for (int32_t i = 16; i < n; i++) y[i] += a8 * y[i - 8] - b8 * y[i - 16];
    counts_of(y, n, out);
    return false;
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

// sum: of the copy's samples, when known; windows: their window sums, when known.
void pick_copy(int32_t n, int16_t *copy, const picker_params &params, float rate, picked &out,
               const int64_t *sum = nullptr, const known_windows *windows = nullptr) {
    if (sum)
        autopick_trace_summed(n, out.pick, copy, params, out.weight, rate, out.first_motion, out.coda, *sum, windows);
    else autopick_trace(n, out.pick, copy, params, out.weight, rate, out.first_motion, out.coda, 0, 1);
}

// The AIC onset (two-part variance model) of the band-passed stretch x[0 ..
// n-1] from `from` to `to` (indices from 0, m samples): the last sample k of
// the head where AIC(k) = k log var(head) + (m - k - 1) log var(tail) is least.
// The stretch is filtered from `lead` samples before from. returns the index,
// or -1 when there is nothing to compare or no room.
int32_t aic_onset(const int16_t *x, int32_t n, int32_t from, int32_t to, int32_t lead, const picker_params &params,
                  float rate) {
    if (from < 0) from = 0;
    if (to > n - 1) to = n - 1;
    const int32_t m = to - from + 1;
    if (m < 5) return -1;
    biquad high, low;
    const bool has_high = butterworth(picker_param(params, P_AIC_LOW), rate, true, high);
    // An upper corner at or above the Nyquist frequency: as high as it can be.
    const float upper = std::fmin(picker_param(params, P_AIC_HIGH), HIGHEST_CORNER * rate);
    const bool has_low = butterworth(upper, rate, false, low);
    const size_t room = static_cast<size_t>(m);
    if (!kept_aic.hold(3 * room + 2) || !kept_variances.hold(2 * room)) return -1;
    double *y = kept_aic.data;
    const int32_t start = from - lead > 0 ? from - lead : 0;
    for (int32_t i = start; i <= to; i++) {
        double v = x[i];
        if (has_high) v = high.step(v);
        if (has_low) v = low.step(v);
        if (i >= from) y[i - from] = v;
    }
    // Running sums of y and y^2 over the first k samples.
    double *sums = y + m, *squares = sums + m + 1;
    sums[0] = squares[0] = 0.0;
    for (int32_t k = 0; k < m; k++) {
        sums[k + 1] = sums[k] + y[k];
        squares[k + 1] = squares[k] + y[k] * y[k];
    }
    constexpr double FLOOR = 1e-12;              // a silent part: log of a tiny variance (a float)
    auto variance = [&](int32_t a, int32_t b) {  // of y[a .. b-1]
        const double c = b - a, s = sums[b] - sums[a];
        const double v = (squares[b] - squares[a] - s * s / c) / c;
        return v > FLOOR ? v : FLOOR;
    };
    // The variances first, in a loop without calls that the vector unit
    // takes two at a time.
    float *head = kept_variances.data, *tail = head + m;
    for (int32_t k = 2; k <= m - 2; k++) {
        head[k] = static_cast<float>(variance(0, k));
        tail[k] = static_cast<float>(variance(k, m));
    }
    int32_t best_at = -1;
    double best = 0.0;
    for (int32_t k = 2; k <= m - 2; k++) {
        // Single-precision logarithms: a tenth of the cost, and far finer
        // than the differences that decide.
        const double aic =
            k * static_cast<double>(std::log(head[k])) + (m - k - 1) * static_cast<double>(std::log(tail[k]));
        if (best_at < 0 || aic < best) {
            best = aic;
            best_at = k;
        }
    }
    return best_at < 0 ? -1 : from + best_at - 1;
}

int32_t seconds_to_samples(float seconds, float rate) {
    const double v = static_cast<double>(seconds) * rate;
    if (!(v > 0.0)) return 0;
    return v < 1e9 ? static_cast<int32_t>(std::lround(v)) : 1000000000;
}

}  // namespace

void pick_prepared_trace(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight, float rate,
                         int16_t &first_motion, int16_t &coda, int16_t mean_level, int16_t wanted) {
    const bool prepared_input = picker_param(params, P_TRIM_RUN) > 0.0f || picker_param(params, P_HIGH_PASS) > 0.0f ||
                                picker_param(params, P_AIC_BEFORE) > 0.0f;
    if (!prepared_input || wanted == 0 || n < 1 || !x) {
        autopick_trace(n, pick, x, params, weight, rate, first_motion, coda, mean_level, wanted);
        if (pick > 0) weight = burst_checked_weight(x, n, rate, pick - 1, weight, params);
        return;
    }
#if defined(QK_WIDE_LANES)
    {
        // The threads that will make the copy in parts, woken while the trace is prepared.
        biquad high;
        if (part_pool_threads() > 1 && autopick_wide_lanes() &&
            butterworth(picker_param(params, P_HIGH_PASS), rate, true, high) && planned_split(n, high).pooled)
            part_pool_ahead();
    }
#endif
    // The samples prepared in place, no pick yet.
    autopick_trace(n, pick, x, params, weight, rate, first_motion, coda, mean_level, 0);

    int32_t first = 0, last = 0;
    const float least = picker_param(params, P_TRIM_RUN);
    trim_constant_ends(x, n, least > 0.0f && least < 2e9f ? static_cast<int64_t>(least) : 0, first, last);
    const int32_t kept = last - first + 1;
    if (kept < 1) return;
    if (!kept_copy.hold(static_cast<size_t>(kept))) {
        pick = -1;
        return;
    }
    int16_t *copy = kept_copy.data;
    picked found;
    known_windows windows;
    const known_windows *copy_windows = nullptr;  // the copy's window sums, when they are those of the copy as picked
    biquad high;
    if (butterworth(picker_param(params, P_HIGH_PASS), rate, true, high)) {
        if (!kept_filter.hold(static_cast<size_t>(kept))) {
            pick = -1;
            return;
        }
        int64_t sum = 0;
        window_sums sums;
        const bool windowed = plan_window_sums(kept, autopick_window_length(params, rate), sums);
        const bool summed =
            high_pass_counts(x + first, kept, high, kept_filter.data, copy, sum, windowed ? &sums : nullptr);
        windows = known_windows{sums.W, sums.magnitudes, sums.crossings};
        pick_copy(kept, copy, params, rate, found, summed ? &sum : nullptr, summed && windowed ? &windows : nullptr);
        // The picker leaves a copy whose average rounds to 0 as it is: the sums are its window sums.
        if (summed && windowed && 2 * (sum < 0 ? -sum : sum) < kept) copy_windows = &windows;
    }
    if (found.pick == 0) {
        for (int32_t i = 0; i < kept; i++) copy[i] = x[first + i];
        copy_windows = nullptr;
        pick_copy(kept, copy, params, rate, found);
    }
    if (found.pick == -1) {
        pick = -1;
        return;
    }
    if (found.pick <= 0) return;
    found.weight = burst_checked_weight(copy, kept, rate, found.pick - 1, found.weight, params, copy_windows);

    int32_t at = first + found.pick - 1;  // index in the whole trace
    const int32_t before = seconds_to_samples(picker_param(params, P_AIC_BEFORE), rate);
    if (before > 0) {
        const int32_t after = seconds_to_samples(picker_param(params, P_AIC_AFTER), rate);
        const int32_t refined =
            aic_onset(x + first, kept, at - first - before, at - first + after, before, params, rate);
        if (refined >= 0) at = first + refined;
    }
    pick = at + 1;
    weight = found.weight;
    first_motion = found.first_motion;
    coda = found.coda;
}

bool autopick_copy_window_sums(const int16_t *c, int32_t n, int32_t W, int32_t *magnitudes, int32_t *crossings) {
    window_sums sums;
    if (!plan_window_sums(n, W, sums)) return false;
#if defined(QK_WIDE_LANES)
    if (autopick_wide_lanes())
        for (int32_t from = 0; from < n; from += BLOCK) sum_windows(c, n - from < BLOCK ? n : from + BLOCK, sums);
#endif
    sum_windows_one_by_one(c, sums, sums.count + 1);
    for (int32_t j = 1; j <= sums.count; j++) {
        magnitudes[j] = sums.magnitudes[j];
        crossings[j] = sums.crossings[j];
    }
    return true;
}

int32_t autopick_high_pass_copy(const int16_t *x, int32_t n, float corner, float rate, const copy_split &split,
                                int16_t *out, int64_t &sum, int32_t W, int32_t *magnitudes, int32_t *crossings) {
    biquad high;
    if (n < 1 || !butterworth(corner, rate, true, high) || !kept_filter.hold(static_cast<size_t>(n))) return -1;
    window_sums sums;
    const bool windowed = plan_window_sums(n, W, sums);
    int32_t redone = 0;
    const bool summed =
        high_pass_counts(x, n, high, kept_filter.data, out, sum, windowed ? &sums : nullptr, &split, &redone);
    if (!summed) {  // the loops of fewer lanes leave the sums to the picker
        sum = 0;
        for (int32_t i = 0; i < n; i++) sum += out[i];
        if (windowed) autopick_copy_window_sums(out, n, W, magnitudes, crossings);
    } else if (windowed) {
        for (int32_t j = 1; j <= sums.count; j++) {
            magnitudes[j] = sums.magnitudes[j];
            crossings[j] = sums.crossings[j];
        }
    }
    return redone;
}

void butterworth_copy(const int16_t *x, int32_t n, float rate, float low, float high, int16_t *out) {
    biquad high_pass, low_pass;
    const bool has_high = butterworth(low, rate, true, high_pass);
    const bool has_low = high > 0.0f && butterworth(high, rate, false, low_pass);
    for (int32_t i = 0; i < n; i++) {
        double v = x[i];
        if (has_high) v = high_pass.step(v);
        if (has_low) v = low_pass.step(v);
        out[i] = to_counts(static_cast<float>(v));
    }
}
