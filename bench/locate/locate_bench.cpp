// The locator's speed on one core, with the model's grid tables built once
// as a run of the program builds them once.
//
// 1. The 308 shipped events (their input files read beforehand): events
//    located per second, listing text included, and the catalogue figures
//    of the same run with and without the station corrections.
// 2. One synthetic event against its number of phases, 10 to 1,000: the
//    time per event and per phase. Growing no worse than linearly means the
//    time per phase does not grow with the phases.
//
// The floor beside each figure: the travel times of every phase computed
// once from the solution, the least any locator that evaluates its model
// must do; the ratio to it is the number of model evaluations the location
// costs in effect.
//
// Target: at least 1,000 events of 30 phases per second; the time per phase
// at 1,000 phases at most twice that at 30.
//   locate_bench [--seconds S]   (each measurement runs at least S, default 0.5)
//   exit status 0 when the targets are met, 1 when one is missed, 2 when the
//   shipped events cannot be read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "catalogue.h"
#include "locate.h"
#include "synthetic.h"

namespace {

using clock_type = std::chrono::steady_clock;
double min_seconds = 0.5;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Seconds per run of f, repeated for at least min_seconds.
template <class F>
double per_run(F f) {
    int runs = 0;
    auto t0 = clock_type::now();
    do {
        f();
        runs++;
    } while (seconds_since(t0) < min_seconds);
    return seconds_since(t0) / runs;
}

// The floor: each phase's travel time once from the solution.
void floor_pass(const loc_input &in, const loc_model &model, const loc_solution &sol, double &sink) {
    for (const loc_obs &o : sol.obs) {
        const loc_station &s = in.stations[static_cast<size_t>(in.phases[static_cast<size_t>(o.phase)].station)];
        double d, az, p = 0;
        loc_distance(sol.lat, sol.lon, s.lat, s.lon, d, az);
        loc_travel r;
        loc_travel_time(model, o.wave, d, sol.depth, s.depth, r, p);
        sink += r.t;
    }
}

}  // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) min_seconds = atof(argv[++i]);
    bool met = true;
    std::string dir = std::string(QK_SOURCE_DIR) + "/data/locate/calaveras";

    // 1. The shipped events.
    std::vector<loc_input> events;
    {
        FILE *csv = fopen((dir + "/reference.csv").c_str(), "r");
        if (!csv) {
            fprintf(stderr, "locate_bench: %s/reference.csv cannot be read\n", dir.c_str());
            return 2;
        }
        char line[512], name[32];
        while (fgets(line, sizeof line, csv))
            if (sscanf(line, "E%31[0-9],", name) == 1) {
                loc_input in;
                std::string message, inp = dir + "/E" + name + ".INP";
                if (loc_read_input(inp.c_str(), in, message) != 0) {
                    fprintf(stderr, "locate_bench: %s\n", message.c_str());
                    return 2;
                }
                events.push_back(in);
            }
        fclose(csv);
    }
    loc_model model;
    loc_prepare_model(events[0].layers, model);
    loc_tables tables;
    loc_solution sol;
    std::string text;
    size_t phases = 0;
    for (const loc_input &in : events) phases += in.phases.size();
    double all = per_run([&] {
        for (const loc_input &in : events) {
            loc_locate(in, model, tables, sol);
            loc_listing_text(in, sol, text);
        }
    });
    std::vector<loc_solution> solutions(events.size());
    for (size_t i = 0; i < events.size(); i++) loc_locate(events[i], model, tables, solutions[i]);
    double sink = 0;
    double floor_all = per_run([&] {
        for (size_t i = 0; i < events.size(); i++) floor_pass(events[i], model, solutions[i], sink);
    });
    printf("shipped events: %zu events, %.1f phase lines each on average\n", events.size(),
           static_cast<double>(phases) / static_cast<double>(events.size()));
    printf("  %8.0f events/s (%.1f us each; floor %.1f us, ratio %.0f)\n", static_cast<double>(events.size()) / all,
           1e6 * all / static_cast<double>(events.size()), 1e6 * floor_all / static_cast<double>(events.size()),
           all / floor_all);
    fflush(stdout);
    for (const char *prefix : {"E", "N"}) {
        catalogue_figures f;
        std::string message;
        if (!catalogue_run(dir, prefix, f, message)) {
            fprintf(stderr, "locate_bench: %s\n", message.c_str());
            return 2;
        }
        printf("  %s corrections: epicentre median %.2f, 90 %% %.2f, worst %.2f km; depth median %.2f, 90 %% %.2f,"
               " worst %.2f km (%d of %d located)\n",
               prefix[0] == 'E' ? "with   " : "without", f.epicentre[0], f.epicentre[1], f.epicentre[2], f.depth[0],
               f.depth[1], f.depth[2], f.located, f.events);
    }

    // 2. One event against its number of phases.
    printf("one synthetic event, P phases within 35 km:\n");
    printf("  %6s %12s %12s %12s %10s\n", "phases", "events/s", "us/phase", "floor us/ph", "ratio");
    double per_phase_30 = 0, per_phase_1000 = 0, events_30 = 0;
    for (int n : {10, 30, 100, 300, 1000}) {
        loc_input in;
        in.layers = synth_layers();
        in.stations = synth_network(n, 35.0, 17);
        std::mt19937 rng(3);
        synth_event e{0, 0, 8.0, SYNTH_ORIGIN};
        synth_offset(2, -3, e.lat, e.lon);
        synth_phases(in, e, false, 0.05, rng);
        loc_model m;
        loc_prepare_model(in.layers, m);
        loc_tables t;
        loc_locate(in, m, t, sol);
        double one = per_run([&] { loc_locate(in, m, t, sol); });
        double fl = per_run([&] { floor_pass(in, m, sol, sink); });
        printf("  %6d %12.0f %12.3f %12.3f %10.0f\n", n, 1.0 / one, 1e6 * one / n, 1e6 * fl / n, one / fl);
        if (n == 30) {
            per_phase_30 = one / n;
            events_30 = 1.0 / one;
        }
        if (n == 1000) per_phase_1000 = one / n;
    }
    if (sink == 0) printf("(no travel times)\n");
    bool speed = events_30 >= 1000.0, linear = per_phase_1000 <= 2.0 * per_phase_30;
    printf("target: >= 1000 events of 30 phases/s: measured %.0f (%s)\n", events_30, speed ? "met" : "MISSED");
    printf("target: no worse than linear (us/phase at 1000 <= 2 x at 30): %.3f vs %.3f (%s)\n", 1e6 * per_phase_1000,
           1e6 * per_phase_30, linear ? "met" : "MISSED");
    met = speed && linear;
    return met ? 0 : 1;
}
