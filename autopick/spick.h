// The S pick on the horizontals of a three-component station, and the
// station stage that gives each of its traces the picks of the station.
#pragma once

#include <cstdint>

#include "autopick.h"
#include "event.h"
#include "uncertainty.h"

// The S onset on `count` (1 or 2) horizontal traces h[c][0 .. n-1] of one
// station, at one rate and aligned (h[c][i] recorded at the same time for
// every c), prepared as the P picker prepares them, whose P is at index p:
// the horizontal energy of a band-passed copy from the P to P22 seconds
// after it bounds the S; the onset is the AIC minimum of the two
// components before the strongest S energy, less the low-pass's group
// delay; the weight grades the energy after the onset over that of the P
// coda before it (by doublings from 4; below 2 there is no S).
//   s: index of the onset from 0; -1 = no S (also when P22 is 0 or the
//      stretch is too short to judge).
//   weight: 0 (best) .. 4; 5 when there is no S.
//   returns 0, or -1 when the work room could not be allocated.
int pick_s_onset(const int16_t *const *h, int count, int32_t n, float rate, int32_t p, const picker_params &params,
                 int32_t &s, int16_t &weight);

// Weight 2 at best for a weight-0 or weight-1 P at index `pick` of the
// prepared trace x[0 .. n-1] when it is a short burst in the noise: a
// window of P3 seconds after the pick's own, before the strongest one,
// whose magnitudes add up to at most P24 times those of the window before
// the pick. returns the weight as given, or 2. known: the picker's window
// sums of x when the caller has them, which bound the guard's sums so that
// it need not add up the windows that cannot matter.
struct known_windows;
int16_t burst_checked_weight(const int16_t *x, int32_t n, float rate, int32_t pick, int16_t weight,
                             const picker_params &params, const known_windows *known = nullptr);

// One trace of the event for the station stage.
struct station_trace {
    const trace_view *view;  // its samples prepared
    station_pick *pick;
    bool picked;  // its P was looked for automatically in this run
};

// After the P of every trace: per station (traces of one station name and
// rate) whose vertical was picked here and has a P, its horizontals get
// the vertical's P where P23 says so, and the S of P22 (no onset, no first
// motion, a weight no better than the vertical's P), on the lines whose P
// comes before it. Nothing changes with P22 and P23 both 0.
//   returns 0, or -1 when the work room could not be allocated.
int pick_station_phases(station_trace *traces, int count, const picker_params &params);

// Whether pick_station_phases does anything with these settings (P22 or P23
// above 0), so that a caller holds traces for it only then.
inline bool station_stage_on(const picker_params &params) {
    return picker_param(params, P_S_REACH) > 0.0f || picker_param(params, P_P_AGREE) > 0.0f;
}
