// The event model's shared state and its one time/offset rule.
#include "event.h"

#include <cmath>

station_table stations;

void fresh_pick(station_pick &pick) {
    pick.p_time = 0.0;
    pick.s_time = 0.0;
    pick.p_weight = NO_PICK_WEIGHT;
    pick.s_weight = NO_PICK_WEIGHT;
    pick.p_onset = ONSET_NONE;
    pick.s_onset = ONSET_NONE;
    pick.p_first_motion = FM_NONE;
    pick.s_first_motion = FM_NONE;
    pick.coda = 0;
    pick.p_by = PICK_BY_NONE;
    pick.s_by = PICK_BY_NONE;
}

int32_t nint(double x) {
    double r = std::round(x);  // halves away from zero
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(r);
}

int16_t truncated16(float value) {
    if (!(value > -32768.0f)) return std::isnan(value) ? 0 : INT16_MIN;
    if (!(value < 32768.0f)) return INT16_MAX;
    return static_cast<int16_t>(value);
}

// The quotient in 64-bit reals: a 32-bit one would shift times by up to a
// few hundred microseconds on long traces.
double offset_time(const trace_view &trace, int32_t k) {
    return trace.start_time + k / static_cast<double>(trace.rate);
}

int32_t time_offset(const trace_view &trace, double t) { return nint((t - trace.start_time) * trace.rate); }
