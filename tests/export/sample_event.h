// A small event for the writers' tests: an automatic P with a coda, a
// manual P with onset and an S, a trace without a pick, and a trace whose
// names need escaping.
#pragma once

#include "export.h"
#include "timeconv.h"

inline double at(int y, int mo, int d, int h, int mi, double s) {
    return date_to_seconds({static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                            static_cast<int16_t>(h), static_cast<int16_t>(mi), s});
}

inline station_pick record(double p_time, int16_t p_weight) {
    station_pick pick{};
    fresh_pick(pick);
    pick.p_time = p_time;
    pick.p_weight = p_weight;
    return pick;
}

inline export_event sample_event() {
    export_event ev;
    ev.name = "NC_PSM_2007120702123974";
    channel_id z, n, odd;
    make_seed_id(z, "NC", "PSM", "", "EHZ");
    make_seed_id(n, "NC", "PSM", "00", "EHN");
    make_seed_id(odd, "X<", "A&B", "", "");
    station_pick p = record(at(2007, 12, 7, 2, 12, 39.74), 0);
    p.p_first_motion = FM_UP;
    p.coda = 45;
    add_trace_picks(z, 'Z', p, false, ev.picks);
    station_pick m = record(at(2007, 12, 7, 2, 12, 39.8), 2);
    m.p_onset = ONSET_IMPULSIVE;
    m.p_first_motion = FM_POOR_DOWN;
    m.s_time = at(2007, 12, 7, 2, 12, 42.57);
    m.s_weight = 3;
    m.s_onset = ONSET_EMERGENT;
    add_trace_picks(n, 'N', m, false, ev.picks);
    add_trace_picks(n, 'E', record(0.0, NO_PICK_WEIGHT), false, ev.picks);
    add_trace_picks(odd, 'Z', record(at(2007, 12, 7, 2, 13, 0.0), 4), false, ev.picks);
    return ev;
}
