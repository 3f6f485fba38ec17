// Within the picker's folder: whether its loops take the processor's
// 256-bit vectors (chosen once, at run time; QK_PICKER_LANES=8 in the
// environment keeps every loop to the eight-lane or plain ones, so that
// the tests also run those).
#pragma once

#include <cstdint>

#include "autopick.h"

bool autopick_wide_lanes();

// The sums of the windows of autopick_window_length samples (entries count
// from 1, one for each whole window): the |x| of its samples, and the sign
// changes between each of them and the sample after it (zero counts as
// positive; none after the last sample of the trace).
struct known_windows {
    int32_t length = 0;
    const int32_t *magnitudes = nullptr;
    const int32_t *crossings = nullptr;
};

// The picker's window length in samples, 0 when P3 gives none it can use.
int32_t autopick_window_length(const picker_params &params, float rate);

// autopick_trace with a mean level of 0 on samples whose sum is known (the
// high-pass copy, summed as it is made), so that their first pass is not
// needed; with the sums of their windows too, the second is not either
// when their average is 0 (they are then left as they are).
void autopick_trace_summed(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight,
                           float rate, int16_t &first_motion, int16_t &coda, int64_t sum,
                           const known_windows *windows = nullptr);

// The preparation of autopick_trace alone, with the sums it takes on the
// way over the n / W whole windows of W samples (1 to 32767): the sum of
// |x| of window j in sums[j - 1], the sign changes after each of its
// samples in changes[j - 1] (none after the trace's last; zero counts as
// positive). false, with nothing done, when n < 1 or the windows have no
// room. For the tests, which hold the loops of every lane width to this.
bool autopick_window_sums(int32_t n, int16_t *x, int16_t mean_level, int32_t W, int32_t *sums, int32_t *changes);

// The sums of the windows of W samples of c[0 .. n-1] (entries 1 .. n / W)
// as the prepared pick takes them while it makes its high-pass copy, a
// block at a time (so that the tests can check them); false when W is
// below 16 or there is no whole window, when the copy's are not taken.
bool autopick_copy_window_sums(const int16_t *c, int32_t n, int32_t W, int32_t *magnitudes, int32_t *crossings);

// How the 256-bit loop makes a long trace's high-pass copy: in parts of
// part_blocks blocks of 512 samples (0: in one), each but the first started
// at rest warm_blocks blocks before it (at least 1), on the pool's threads
// when `pooled`. A part is made again from the end of the part before when
// it did not start where that one ended.
struct copy_split {
    int32_t part_blocks = 0, warm_blocks = 1;
    bool pooled = false;
};

// The prepared pick's high-pass copy of x[0 .. n-1] (corner in Hz) into
// out, made as `split` says, with the sum of its counts and, when W is at
// least 16 and there is a whole window, the sums of its windows of W
// samples (entries 1 .. n / W) as the picker is handed them; returns the
// number of parts made again, -1 when the corner gives no section. For the
// tests, which hold the parts to the single chain.
int32_t autopick_high_pass_copy(const int16_t *x, int32_t n, float corner, float rate, const copy_split &split,
                                int16_t *out, int64_t &sum, int32_t W, int32_t *magnitudes, int32_t *crossings);
