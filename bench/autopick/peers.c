/* The peers of the picker benchmark. Each is built twice, as the picker's
   own loops are: plainly, and for the processor's 256-bit vectors, which the
   caller takes where the picker takes them (autopick_wide_lanes), so that a
   floor is built as well as the code it is compared with. */
#include "peers.h"

static inline int64_t sta_lta_loop(const int16_t *x, int64_t n, int32_t ns, int32_t nl, double *ratio) {
    const double csta = 1.0 / ns, clta = 1.0 / nl;
    double sta = 0.0, lta = 1e-99, best = 0.0;
    int64_t at = 0;
    for (int64_t i = 0; i < n; i++) {
        const double sq = (double)x[i] * (double)x[i];
        sta = csta * sq + (1.0 - csta) * sta;
        lta = clta * sq + (1.0 - clta) * lta;
        ratio[i] = i < nl ? 0.0 : sta / lta;
        if (ratio[i] > best) {
            best = ratio[i];
            at = i;
        }
    }
    return at;
}

static inline int64_t squares_loop(const int16_t *x, int64_t n) {
    int64_t sum = 0;
    for (int64_t i = 0; i < n; i++) sum += (int32_t)x[i] * x[i];
    return sum;
}

/* Samples whose sum always fits 32 bits. */
#define SUM_BLOCK 65536

static inline int64_t mean_removal_loop(int16_t *x, int64_t n) {
    int64_t sum = 0;
    for (int64_t from = (n - 1) / SUM_BLOCK * SUM_BLOCK; from >= 0; from -= SUM_BLOCK) {
        const int64_t end = from + SUM_BLOCK < n ? from + SUM_BLOCK : n;
        int32_t part = 0;
        for (int64_t i = from; i < end; i++) part += x[i];
        sum += part;
    }
    const int16_t avg = (int16_t)(n > 0 ? sum / n : 0);
    for (int64_t i = 0; i < n; i++) x[i] = (int16_t)(x[i] - avg);
    return sum;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIDE __attribute__((target("avx2")))
#define HAS_WIDE 1
#else
#define HAS_WIDE 0
#endif

#if HAS_WIDE
static WIDE int64_t wide_sta_lta(const int16_t *x, int64_t n, int32_t ns, int32_t nl, double *ratio) {
    return sta_lta_loop(x, n, ns, nl, ratio);
}

static WIDE int64_t wide_squares(const int16_t *x, int64_t n) { return squares_loop(x, n); }

static WIDE int64_t wide_mean_removal(int16_t *x, int64_t n) { return mean_removal_loop(x, n); }
#endif

int64_t classic_sta_lta(const int16_t *x, int64_t n, int32_t ns, int32_t nl, double *ratio, int wide) {
#if HAS_WIDE
    if (wide) return wide_sta_lta(x, n, ns, nl, ratio);
#endif
    (void)wide;
    return sta_lta_loop(x, n, ns, nl, ratio);
}

int64_t sum_of_squares(const int16_t *x, int64_t n, int wide) {
#if HAS_WIDE
    if (wide) return wide_squares(x, n);
#endif
    (void)wide;
    return squares_loop(x, n);
}

int64_t mean_removal(int16_t *x, int64_t n, int wide) {
#if HAS_WIDE
    if (wide) return wide_mean_removal(x, n);
#endif
    (void)wide;
    return mean_removal_loop(x, n);
}
