/* The peers of the picker benchmark. */
#include "peers.h"

/* The long average starts at 1e-99, not 0, so leading zero samples divide as 0 / 1e-99 instead of
   0 / 0. */
int64_t classic_sta_lta(const int16_t *x, int64_t n, int32_t ns, int32_t nl, double *ratio) {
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
    /* Index 0 also comes back when no ratio exceeds 0, as when n <= nl. */
    return at;
}

/* A square is at most 32768 * 32768 = 2^30 and fits 32 bits; two such already overflow them, hence
   the 64-bit sum. */
int64_t sum_of_squares(const int16_t *x, int64_t n) {
    int64_t sum = 0;
    for (int64_t i = 0; i < n; i++) sum += (int32_t)x[i] * x[i];
    return sum;
}
