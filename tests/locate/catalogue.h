// The shipped events located and compared with the catalogue's hypocentres:
// the median, 90 % and worst epicentre and depth differences.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "locate.h"

struct catalogue_figures {
    int events = 0, located = 0;
    double epicentre[3] = {0, 0, 0};  // km: median, 90 %, worst
    double depth[3] = {0, 0, 0};
};

// The value at fraction q of the sorted values (the worst at 1).
inline double catalogue_quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(std::ceil(q * static_cast<double>(v.size()))) - (q > 0 ? 1 : 0);
    return v[std::min(k, v.size() - 1)];
}

// Locates each event of dir/reference.csv from its input file:
// prefix "E" with the station corrections, "N" without.
//   returns false with message set when an input cannot be read.
inline bool catalogue_run(const std::string &dir, const char *prefix, catalogue_figures &f, std::string &message) {
    std::string csv = dir + "/reference.csv";
    FILE *in = fopen(csv.c_str(), "r");
    if (!in) {
        message = csv + ": cannot be opened";
        return false;
    }
    char line[512];
    if (!fgets(line, sizeof line, in)) line[0] = '\0';  // the column titles
    std::vector<double> de, dz;
    loc_tables tables;
    f = catalogue_figures{};
    while (fgets(line, sizeof line, in)) {
        char event[32];
        double origin, lat, lon, depth;
        if (sscanf(line, "%31[^,],%lf,%lf,%lf,%lf", event, &origin, &lat, &lon, &depth) != 5) continue;
        f.events++;
        std::string name = dir + "/" + prefix + std::string(event + 1) + ".INP";
        loc_input input;
        if (loc_read_input(name.c_str(), input, message) != 0) {
            fclose(in);
            return false;
        }
        loc_model model;
        loc_prepare_model(input.layers, model);
        loc_solution sol;
        loc_locate(input, model, tables, sol);
        if (sol.status != LOC_OK) continue;
        f.located++;
        double d, az;
        loc_distance(lat, lon, sol.lat, sol.lon, d, az);
        de.push_back(d);
        dz.push_back(std::fabs(sol.depth - depth));
    }
    fclose(in);
    const double q[3] = {0.5, 0.9, 1.0};
    for (int i = 0; i < 3; i++) {
        f.epicentre[i] = catalogue_quantile(de, q[i]);
        f.depth[i] = catalogue_quantile(dz, q[i]);
    }
    return true;
}
