// Within the picker's folder: whether its loops take the processor's
// 256-bit vectors (chosen once, at run time; QK_PICKER_LANES=8 in the
// environment keeps every loop to the eight-lane or plain ones, so that
// the tests also run those).
#pragma once

#include <cstdint>

#include "autopick.h"

bool autopick_wide_lanes();

// autopick_trace with a mean level of 0 on samples whose sum is known (the
// high-pass copy, summed as it is made), so that their first pass is not
// needed.
void autopick_trace_summed(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight,
                           float rate, int16_t &first_motion, int16_t &coda, int64_t sum);
