// Synthetic events for the locator's tests and benchmark: stations around a
// centre, a layered model, and arrivals computed through that model from a
// known hypocentre, exact or with Gaussian pick noise.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "locate.h"

constexpr double SYNTH_LAT = 37.3, SYNTH_LON = -121.7;
// 2027-01-01 00:00:00 UTC and a few hours: an origin whose year is in the
// phase file's hundred years.
constexpr double SYNTH_ORIGIN = 1798761600.0 + 3 * 3600 + 17 * 60 + 12.345;

inline std::vector<loc_layer> synth_layers() {
    return {{0.0, 4.5, 4.5 / 1.75}, {3.0, 5.5, 5.5 / 1.75}, {10.0, 6.2, 6.2 / 1.75}, {25.0, 7.8, 7.8 / 1.75}};
}

// A point at (east, north) km from the centre.
inline void synth_offset(double east, double north, double &lat, double &lon) {
    lat = SYNTH_LAT + north / 6371.0 * 180.0 / M_PI;
    lon = SYNTH_LON + east / (6371.0 * std::cos(SYNTH_LAT * M_PI / 180.0)) * 180.0 / M_PI;
}

// n stations spread over a disc of the radius (km), codes S000 ...;
// a fixed seed gives the same network every time.
inline std::vector<loc_station> synth_network(int n, double radius, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<loc_station> list;
    for (int i = 0; i < n; i++) {
        double r = radius * std::sqrt(u(rng)), a = 2 * M_PI * u(rng);
        loc_station s;
        char code[8];
        snprintf(code, sizeof code, "S%03d", i % 1000);
        s.code = code;
        synth_offset(r * std::sin(a), r * std::cos(a), s.lat, s.lon);
        s.depth = -0.2 * u(rng);  // up to 200 m above the model's top
        list.push_back(s);
    }
    return list;
}

struct synth_event {
    double lat, lon, depth, origin;
};

// The phases of an event at every station: P always, S where with_s;
// noise (s) the standard deviation of the Gaussian pick errors.
inline void synth_phases(loc_input &in, const synth_event &e, bool with_s, double noise, std::mt19937 &rng) {
    loc_model model;
    loc_prepare_model(in.layers, model);
    std::normal_distribution<double> g(0.0, noise > 0 ? noise : 1.0);
    in.phases.clear();
    for (size_t i = 0; i < in.stations.size(); i++) {
        const loc_station &s = in.stations[i];
        double dist, az;
        loc_distance(e.lat, e.lon, s.lat, s.lon, dist, az);
        loc_phase ph{};
        snprintf(ph.code, sizeof ph.code, "%.4s", s.code.c_str());
        snprintf(ph.p_remark, sizeof ph.p_remark, " P 0");
        fresh_pick(ph.pick);
        ph.line_number = static_cast<int>(i + 1);
        ph.station = static_cast<int>(i);
        loc_travel r;
        double p = 0;
        loc_travel_time(model, LOC_P, dist, e.depth, s.depth, r, p);
        ph.pick.p_time = e.origin + r.t + (noise > 0 ? g(rng) : 0.0);
        ph.pick.p_weight = 0;
        if (with_s) {
            p = 0;
            loc_travel_time(model, LOC_S, dist, e.depth, s.depth, r, p);
            ph.pick.s_time = e.origin + r.t + (noise > 0 ? g(rng) : 0.0);
            ph.pick.s_weight = 0;
            snprintf(ph.s_remark, sizeof ph.s_remark, " S 0");
        }
        in.phases.push_back(ph);
    }
}
