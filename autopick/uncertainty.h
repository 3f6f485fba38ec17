// The time uncertainty each pick weight stands for, for the picker that
// grades its picks and for the exports that state them.
#pragma once

#include <cstdint>

// Half-widths, seconds, that hold 68 % of the picks of weight 0 to 4 within
// 0.5 s of the analyst's, on all traces of the real recordings the settings
// were not tuned on (bench/picks/pickscore --cv). The P's are those the
// weights were graded for; the S's were measured in the same way. Weight 4
// is set wider than anything measured.
constexpr double P_PICK_HALF_WIDTH[5] = {0.03, 0.04, 0.08, 0.10, 0.20};
constexpr double S_PICK_HALF_WIDTH[5] = {0.03, 0.03, 0.07, 0.07, 0.20};

// The half-width of a phase's ('S', else P) weight; the widest one for
// anything outside 0..4.
inline double pick_half_width(char phase, int16_t weight) {
    const double *table = phase == 'S' ? S_PICK_HALF_WIDTH : P_PICK_HALF_WIDTH;
    return table[weight >= 0 && weight <= 4 ? weight : 4];
}
