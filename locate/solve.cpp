// The location: a coarse grid search around the first-arriving stations
// for the start, then Geiger's linearised least squares with Marquardt
// damping for origin time, epicentre and depth; weights from the weight
// codes, the distance and (once the solution has settled) the residuals;
// errors from the covariance, the quality letter and the duration magnitude.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "locate.h"

namespace {

constexpr double EARTH_RADIUS = 6371.0;  // km
constexpr double DEG = M_PI / 180.0;

// Coarse grid: points every GRID_STEP km within GRID_HALF km of each of the
// GRID_CENTRES first-arriving stations at the middle one of these depths,
// then all of them around the best point (unless the depth is fixed or a
// trial depth given).
constexpr double GRID_HALF = 12.0, GRID_STEP = 3.0;
const double GRID_DEPTHS[] = {1.0, 4.0, 8.0, 12.0, 18.0};
constexpr int GRID_CENTRES = 3;
constexpr double GRID_RESIDUAL_CAP = 0.5;  // s: a bad pick counts no more than this

constexpr int ITERATIONS_MAX = 60;
constexpr double STEP_DONE = 0.001;       // km: converged below a metre
constexpr double STEP_UNSETTLED = 0.1;    // km: a last step above this at the limit is no solution
constexpr double STEP_HORIZONTAL = 10.0;  // km: the largest step taken at once
constexpr double STEP_VERTICAL = 5.0;
constexpr double DAMPING_START = 0.01, DAMPING_MIN = 1e-6, DAMPING_MAX = 1e8;

// Residual weights, once settled: full weight up to RESIDUAL_CUT times the
// weighted RMS (at least RESIDUAL_CUT_MIN s), falling to none at twice that.
constexpr double RESIDUAL_CUT = 3.0, RESIDUAL_CUT_MIN = 0.3;
constexpr int REWEIGHTINGS = 2;

// The standard error of a pick of weight code 0 (those of the other codes
// follow from their relative weights); the floor of the residual variance
// when fewer than FEW_DEGREES phases are left over the unknowns.
constexpr double PICK_ERROR = 0.05;  // s
constexpr int FEW_DEGREES = 4;

// The 68 % point of the normal distribution (two-sided).
constexpr double Z68 = 0.99446;

struct point {
    double lat, lon, depth, origin;
};

struct row {
    double a[4];  // d tcalc / d (origin, east, north, depth)
};

void evaluate_one(const loc_input &in, const loc_model &model, const point &h, loc_obs &o, row *r_out) {
    const loc_phase &ph = in.phases[static_cast<size_t>(o.phase)];
    const loc_station &st = in.stations[static_cast<size_t>(ph.station)];
    loc_travel r;
    loc_travel_time(model, o.wave, o.dist, h.depth, st.depth, r, o.p_ray);
    o.tcalc = r.t;
    o.residual = o.time - h.origin - r.t;
    o.takeoff = r.takeoff;
    if (r_out) {
        double s = std::sin(o.azimuth * DEG), c = std::cos(o.azimuth * DEG);
        *r_out = row{{1.0, -r.dtdd * s, -r.dtdd * c, r.dtdz}};
    }
}

// Distances and azimuths of every arrival from h, travel times and
// derivatives of those within reach (km); the others are left without
// (tcalc NAN, residual 0): they can take no weight before the next step.
void evaluate(const loc_input &in, const loc_model &model, const point &h, std::vector<loc_obs> &obs,
              std::vector<row> *rows, double reach = HUGE_VAL) {
    for (size_t i = 0; i < obs.size(); i++) {
        loc_obs &o = obs[i];
        const loc_station &st = in.stations[static_cast<size_t>(in.phases[static_cast<size_t>(o.phase)].station)];
        loc_distance(h.lat, h.lon, st.lat, st.lon, o.dist, o.azimuth);
        if (o.dist > reach) {
            o.tcalc = NAN;
            o.residual = 0.0;
            if (rows) (*rows)[i] = row{{0, 0, 0, 0}};
            continue;
        }
        evaluate_one(in, model, h, o, rows ? &(*rows)[i] : nullptr);
    }
}

// Distance weights: full within xnear, none beyond xfar, linear between;
// the distances widened so that at least four arrivals keep full weight.
void distance_limits(const loc_options &o, const std::vector<loc_obs> &obs, double &xnear, double &xfar) {
    std::vector<double> d;
    for (const loc_obs &x : obs)
        if (x.code_weight > 0) d.push_back(x.dist);
    xnear = o.xnear;
    xfar = o.xfar;
    if (d.size() >= 4) {
        std::nth_element(d.begin(), d.begin() + 3, d.end());
        if (d[3] > xnear) {
            xfar += d[3] + 0.1 - xnear;
            xnear = d[3] + 0.1;
        }
    }
}

double distance_weight(double dist, double xnear, double xfar) {
    if (dist <= xnear) return 1.0;
    if (dist >= xfar) return 0.0;
    return (xfar - dist) / (xfar - xnear);
}

// returns the distance beyond which no arrival has weight.
double set_weights(const loc_options &o, std::vector<loc_obs> &obs, const std::vector<double> &residual_weight) {
    double xnear, xfar;
    distance_limits(o, obs, xnear, xfar);
    for (size_t i = 0; i < obs.size(); i++)
        obs[i].weight = obs[i].code_weight * distance_weight(obs[i].dist, xnear, xfar) * residual_weight[i];
    return xfar;
}

double weighted_squares(const std::vector<loc_obs> &obs, const std::vector<double> &weights) {
    double s = 0;
    for (size_t i = 0; i < obs.size(); i++) s += weights[i] * obs[i].residual * obs[i].residual;
    return s;
}

// Solves the n x n system a x = b (row-major, partial pivoting).
bool solve(int n, double *a, double *b, double *x) {
    for (int c = 0; c < n; c++) {
        int best = c;
        for (int r = c + 1; r < n; r++)
            if (std::fabs(a[r * n + c]) > std::fabs(a[best * n + c])) best = r;
        if (!(std::fabs(a[best * n + c]) > 1e-300)) return false;
        if (best != c) {
            for (int k = 0; k < n; k++) std::swap(a[c * n + k], a[best * n + k]);
            std::swap(b[c], b[best]);
        }
        for (int r = c + 1; r < n; r++) {
            double f = a[r * n + c] / a[c * n + c];
            for (int k = c; k < n; k++) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    for (int r = n - 1; r >= 0; r--) {
        double s = b[r];
        for (int k = r + 1; k < n; k++) s -= a[r * n + k] * x[k];
        x[r] = s / a[r * n + r];
    }
    return true;
}

// The inverse of a small symmetric positive matrix, column by column.
bool invert(int n, const double *a, double *inv) {
    for (int c = 0; c < n; c++) {
        double m[16], b[4], x[4];
        memcpy(m, a, sizeof(double) * static_cast<size_t>(n * n));
        for (int r = 0; r < n; r++) b[r] = r == c ? 1.0 : 0.0;
        if (!solve(n, m, b, x)) return false;
        for (int r = 0; r < n; r++) inv[r * n + c] = x[r];
    }
    return true;
}

// The normal equations of the weighted rows (unknowns 0 .. n-1 of
// origin, east, north, depth).
void normal_equations(int n, const std::vector<row> &rows, const std::vector<loc_obs> &obs,
                      const std::vector<double> &w, double *nm, double *g) {
    for (int i = 0; i < n * n; i++) nm[i] = 0;
    for (int i = 0; i < n; i++) g[i] = 0;
    for (size_t k = 0; k < obs.size(); k++) {
        if (w[k] <= 0) continue;
        const double *a = rows[k].a;
        for (int i = 0; i < n; i++) {
            g[i] += w[k] * a[i] * obs[k].residual;
            for (int j = 0; j < n; j++) nm[i * n + j] += w[k] * a[i] * a[j];
        }
    }
}

void move(const point &h, const double *step, bool fix_depth, point &out) {
    out = h;
    out.origin += step[0];
    out.lat += step[2] / EARTH_RADIUS / DEG;
    double c = std::cos(h.lat * DEG);
    out.lon += step[1] / (EARTH_RADIUS * (c > 1e-6 ? c : 1e-6)) / DEG;
    if (out.lat > 90) out.lat = 90;
    if (out.lat < -90) out.lat = -90;
    if (!fix_depth) {
        double z = h.depth + step[3];
        // Kept below the surface: halfway up instead of above it.
        out.depth = z < 0.0 ? h.depth / 2.0 : z;
    }
}

// The radius, in units of the larger standard error, within which a
// two-dimensional normal error with standard errors 1 and ratio (<= 1)
// falls with 68 % probability; tabled once.
constexpr int RATIO_STEPS = 32;
double radius68(double ratio) {
    static double table[RATIO_STEPS + 1];
    static bool made = false;
    if (!made) {
        for (int i = 0; i <= RATIO_STEPS; i++) {
            double rho = static_cast<double>(i) / RATIO_STEPS;
            double lo = Z68, hi = 1.52;
            for (int it = 0; it < 30; it++) {
                double k = 0.5 * (lo + hi);
                double p;
                if (rho == 0) {
                    p = std::erf(k / M_SQRT2);
                } else {
                    // P = integral over u of phi(u) (2 Phi(sqrt(k^2 - u^2) / rho) - 1), |u| < k
                    const int steps = 200;
                    double sum = 0, du = 2 * k / steps;
                    for (int s = 0; s <= steps; s++) {
                        double u = -k + s * du;
                        double f = std::exp(-0.5 * u * u) / std::sqrt(2 * M_PI) *
                                   std::erf(std::sqrt(std::fmax(0.0, k * k - u * u)) / rho / M_SQRT2);
                        sum += f * (s == 0 || s == steps ? 1 : s % 2 ? 4 : 2);
                    }
                    p = sum * du / 3;
                }
                if (p < 0.68) lo = k;
                else hi = k;
            }
            table[i] = 0.5 * (lo + hi);
        }
        made = true;
    }
    double x = std::fmin(1.0, std::fmax(0.0, ratio)) * RATIO_STEPS;
    int i = static_cast<int>(x);
    if (i >= RATIO_STEPS) return table[RATIO_STEPS];
    return table[i] + (x - i) * (table[i + 1] - table[i]);
}

void model_signature(const loc_model &model, std::vector<double> &sig) {
    sig = model.top;
    for (const loc_wave &w : model.wave) sig.insert(sig.end(), w.v.begin(), w.v.end());
}

void build_tables(const loc_model &model, const std::vector<double> &depths, double max_dist, loc_tables &t) {
    model_signature(model, t.model);
    t.depths = depths;
    t.count = static_cast<int>(max_dist / t.step) + 2;
    for (int w = 0; w < 2; w++) {
        t.t[w].resize(depths.size() * static_cast<size_t>(t.count));
        for (size_t d = 0; d < depths.size(); d++) {
            double p = 0;
            for (int k = 0; k < t.count; k++) {
                loc_travel r;
                loc_travel_time(model, w, k * t.step, depths[d], 0.0, r, p);
                t.t[w][d * static_cast<size_t>(t.count) + static_cast<size_t>(k)] = r.t;
            }
        }
    }
}

double table_time(const loc_tables &t, int wave, size_t depth, double dist) {
    double x = dist / t.step;
    int k = static_cast<int>(x);
    if (k >= t.count - 1) k = t.count - 2;
    const double *row_t = &t.t[wave][depth * static_cast<size_t>(t.count)];
    return row_t[k] + (x - k) * (row_t[k + 1] - row_t[k]);
}

// The grid around one centre station; best and best_cost kept when a
// point of it fits better.
void grid_around(const loc_input &in, const loc_model &model, loc_tables &tables, const std::vector<loc_obs> &obs,
                 const loc_station &c, const std::vector<double> &depths, point &best, double &best_cost) {
    double coslat = std::cos(c.lat * DEG);
    // Stations on a plane around the centre.
    size_t n = obs.size();
    std::vector<double> sx(n), sy(n), elev(n);
    double reach = 0;
    for (size_t i = 0; i < n; i++) {
        const loc_station &s = in.stations[static_cast<size_t>(in.phases[static_cast<size_t>(obs[i].phase)].station)];
        sx[i] = (s.lon - c.lon) * DEG * EARTH_RADIUS * coslat;
        sy[i] = (s.lat - c.lat) * DEG * EARTH_RADIUS;
        // Above the model's zero depth: the extra way up, vertically, at the top speed.
        elev[i] = s.depth < 0 ? -s.depth / model.wave[obs[i].wave].v[0] : 0.0;
        reach = std::fmax(reach, std::hypot(sx[i], sy[i]));
    }
    double max_dist = reach + GRID_HALF * M_SQRT2 + 1.0;
    std::vector<double> sig;
    model_signature(model, sig);
    if (tables.model != sig || tables.depths != depths || (tables.count - 1) * tables.step < max_dist)
        build_tables(model, depths, std::fmax(max_dist, 200.0), tables);

    std::vector<double> res(n), dist(n), w(n);
    auto cost_at = [&](double x, double y, size_t d, double &origin) {
        double sw = 0, swr = 0;
        for (size_t i = 0; i < n; i++) {
            if (obs[i].code_weight <= 0) continue;
            dist[i] = std::hypot(sx[i] - x, sy[i] - y);
            w[i] = obs[i].code_weight;
            res[i] = obs[i].time - table_time(tables, obs[i].wave, d, dist[i]) - elev[i];
            sw += w[i];
            swr += w[i] * res[i];
        }
        if (sw <= 0) return HUGE_VAL;
        origin = swr / sw;
        double cost = 0;
        for (size_t i = 0; i < n; i++) {
            if (obs[i].code_weight <= 0) continue;
            double r = res[i] - origin;
            cost += w[i] * std::fmin(r * r, GRID_RESIDUAL_CAP * GRID_RESIDUAL_CAP);
        }
        return cost / sw;
    };
    // The epicentre at the middle depth first, then the depths around the
    // best point and its neighbours.
    int half = static_cast<int>(GRID_HALF / GRID_STEP);
    size_t mid = depths.size() / 2;
    double bx = 0, by = 0, here = HUGE_VAL, origin = 0;
    for (int ix = -half; ix <= half; ix++)
        for (int iy = -half; iy <= half; iy++) {
            double c0 = cost_at(ix * GRID_STEP, iy * GRID_STEP, mid, origin);
            if (c0 < here) {
                here = c0;
                bx = ix * GRID_STEP;
                by = iy * GRID_STEP;
            }
        }
    double cx = bx, cy = by;
    for (size_t d = 0; d < depths.size(); d++)
        for (int ix = -1; ix <= 1; ix++)
            for (int iy = -1; iy <= 1; iy++) {
                double x = cx + ix * GRID_STEP, y = cy + iy * GRID_STEP;
                double cost = cost_at(x, y, d, origin);
                if (cost < best_cost) {
                    best_cost = cost;
                    best = point{c.lat + y / EARTH_RADIUS / DEG, c.lon + x / (EARTH_RADIUS * coslat) / DEG, depths[d],
                                 origin};
                }
            }
}

// The grid search's start: the best grid point (origin time from the
// weighted mean residual, capped squared residuals summed) around each of
// the first-arriving stations, since the very first may be a bad pick.
void grid_search(const loc_input &in, const loc_model &model, loc_tables &tables, std::vector<loc_obs> &obs,
                 point &best) {
    std::vector<double> depths;
    if (in.options.fix_depth) depths.push_back(in.options.fixed_depth);
    else if (in.options.trial_set) depths.push_back(in.options.trial_depth);
    else depths.assign(std::begin(GRID_DEPTHS), std::end(GRID_DEPTHS));

    std::vector<size_t> order;
    for (size_t i = 0; i < obs.size(); i++)
        if (obs[i].code_weight > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return obs[a].time < obs[b].time; });
    std::vector<int> centres;
    for (size_t i : order) {
        int st = in.phases[static_cast<size_t>(obs[i].phase)].station;
        if (std::find(centres.begin(), centres.end(), st) == centres.end()) centres.push_back(st);
        if (static_cast<int>(centres.size()) == GRID_CENTRES) break;
    }
    double best_cost = HUGE_VAL;
    const loc_station &first = in.stations[static_cast<size_t>(centres[0])];
    best = point{first.lat, first.lon, depths[0], 0.0};
    for (int c : centres)
        grid_around(in, model, tables, obs, in.stations[static_cast<size_t>(c)], depths, best, best_cost);
}

int used_count(const std::vector<loc_obs> &obs) {
    int n = 0;
    for (const loc_obs &o : obs)
        if (o.weight > 0) n++;
    return n;
}

void residual_weights(const std::vector<loc_obs> &obs, std::vector<double> &rw) {
    double sw = 0, swr = 0;
    for (const loc_obs &o : obs)
        if (o.weight > 0) {
            sw += o.weight;
            swr += o.weight * o.residual * o.residual;
        }
    double rms = sw > 0 ? std::sqrt(swr / sw) : 0;
    double cut = std::fmax(RESIDUAL_CUT * rms, RESIDUAL_CUT_MIN);
    for (size_t i = 0; i < obs.size(); i++) {
        double r = std::fabs(obs[i].residual);
        rw[i] = r <= cut ? 1.0 : r >= 2 * cut ? 0.0 : (2 * cut - r) / cut;
    }
}

// The iterations from h with fixed residual weights.
//   returns the last step taken (km) and sets the iteration count.
double iterate(const loc_input &in, const loc_model &model, std::vector<loc_obs> &obs, const std::vector<double> &rw,
               point &h, int &iterations, bool &converged) {
    bool fix = in.options.fix_depth;
    int n = fix ? 3 : 4;
    std::vector<row> rows(obs.size());
    std::vector<double> w(obs.size());
    std::vector<loc_obs> trial_obs = obs;
    std::vector<row> trial_rows(obs.size());
    double damping = DAMPING_START, last = HUGE_VAL;
    converged = false;
    evaluate(in, model, h, obs, &rows);
    // Arrivals farther than one step beyond the weighted ones are left out
    // of the trials; those that come within weight are computed then.
    double reach = set_weights(in.options, obs, rw) + 2 * STEP_HORIZONTAL + 1.0;
    while (iterations < ITERATIONS_MAX) {
        iterations++;
        for (size_t i = 0; i < obs.size(); i++) w[i] = obs[i].weight;
        if (used_count(obs) < n) return last;
        double nm[16], g[4];
        normal_equations(n, rows, obs, w, nm, g);
        double current = weighted_squares(obs, w);
        bool accepted = false;
        double step[4] = {0, 0, 0, 0};
        point next = h;
        while (damping < DAMPING_MAX) {
            double a[16], b[4], x[4];
            memcpy(a, nm, sizeof a);
            memcpy(b, g, sizeof b);
            for (int i = 1; i < n; i++) a[i * n + i] += damping * nm[i * n + i] + 1e-12;
            if (!solve(n, a, b, x)) {
                damping *= 8;
                continue;
            }
            double dx = x[1], dy = x[2], dz = fix ? 0.0 : x[3];
            double hor = std::hypot(dx, dy), f = 1.0;
            if (hor > STEP_HORIZONTAL) f = STEP_HORIZONTAL / hor;
            if (std::fabs(dz) * f > STEP_VERTICAL) f = STEP_VERTICAL / std::fabs(dz);
            step[0] = x[0] * f;
            step[1] = dx * f;
            step[2] = dy * f;
            step[3] = dz * f;
            move(h, step, fix, next);
            trial_obs = obs;
            evaluate(in, model, next, trial_obs, &trial_rows, reach);
            if (weighted_squares(trial_obs, w) <= current) {
                accepted = true;
                break;
            }
            damping *= 8;
        }
        if (!accepted) {
            // No step lowers the misfit: this is the minimum.
            converged = true;
            return 0.0;
        }
        damping = std::fmax(damping / 4, DAMPING_MIN);
        last = std::sqrt(step[1] * step[1] + step[2] * step[2] + (next.depth - h.depth) * (next.depth - h.depth));
        h = next;
        obs.swap(trial_obs);
        rows.swap(trial_rows);
        reach = set_weights(in.options, obs, rw) + 2 * STEP_HORIZONTAL + 1.0;
        for (size_t i = 0; i < obs.size(); i++)
            if (obs[i].weight > 0 && std::isnan(obs[i].tcalc)) evaluate_one(in, model, h, obs[i], &rows[i]);
        if (last < STEP_DONE) {
            converged = true;
            return last;
        }
    }
    return last;
}

void finish(const loc_input &in, const loc_model &model, const point &h, loc_solution &sol) {
    std::vector<loc_obs> &obs = sol.obs;
    bool fix = in.options.fix_depth;
    int n = fix ? 3 : 4;
    std::vector<row> rows(obs.size());
    evaluate(in, model, h, obs, &rows);
    sol.origin = h.origin;
    sol.lat = h.lat;
    sol.lon = h.lon;
    sol.depth = h.depth;
    sol.used = used_count(obs);

    // Weighted RMS, GAP and DMIN over the arrivals used.
    double sw = 0, swr = 0;
    std::vector<double> az;
    sol.dmin = HUGE_VAL;
    for (const loc_obs &o : obs) {
        if (o.weight <= 0) continue;
        sw += o.weight;
        swr += o.weight * o.residual * o.residual;
        az.push_back(o.azimuth);
        sol.dmin = std::fmin(sol.dmin, o.dist);
    }
    sol.rms = sw > 0 ? std::sqrt(swr / sw) : 0;
    std::sort(az.begin(), az.end());
    sol.gap = 360.0;
    for (size_t i = 1; i < az.size(); i++) sol.gap = i == 1 ? az[1] - az[0] : std::fmax(sol.gap, az[i] - az[i - 1]);
    if (az.size() > 1) sol.gap = std::fmax(sol.gap, 360.0 - az.back() + az.front());
    if (az.size() <= 1) sol.gap = 360.0;

    // Covariance: the estimate weighs by code, distance and residual, but
    // only the code tells the picks' variances apart (as 1 / code weight), so
    // it is the sandwich M^-1 B M^-1 with M = A'WA and B = A'(W^2 / code)A,
    // scaled by the variance of a pick of code weight 1 from the residuals,
    // with the pick error as its floor when the phases are few.
    double sc = 0, pick_var = 0;
    std::vector<double> w(obs.size()), w2(obs.size());
    for (size_t i = 0; i < obs.size(); i++) {
        w[i] = obs[i].weight > 0 ? obs[i].weight : 0.0;
        w2[i] = obs[i].weight > 0 ? obs[i].weight * obs[i].weight / obs[i].code_weight : 0.0;
        if (obs[i].weight > 0) {
            sc += obs[i].code_weight * obs[i].residual * obs[i].residual;
            pick_var += PICK_ERROR * PICK_ERROR;
        }
    }
    pick_var /= std::max(1, sol.used);
    int dof = sol.used - n;
    double var = dof > 0 ? sc / dof : 0.0;
    if (dof < FEW_DEGREES) var = std::fmax(var, pick_var);
    double mm[16], bm[16], g[4], minv[16], cov[16];
    normal_equations(n, rows, obs, w, mm, g);
    normal_equations(n, rows, obs, w2, bm, g);
    double t_factor = 1.0 + (Z68 * Z68 + 1.0) / (4.0 * std::max(1, dof));
    bool known = invert(n, mm, minv);
    if (known)
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                double sum = 0;
                for (int k = 0; k < n; k++)
                    for (int l = 0; l < n; l++) sum += minv[i * n + k] * bm[k * n + l] * minv[l * n + j];
                cov[i * n + j] = sum;
            }
    if (known) {
        double cxx = cov[1 * n + 1] * var, cyy = cov[2 * n + 2] * var, cxy = cov[1 * n + 2] * var;
        double mid = 0.5 * (cxx + cyy), rad = std::sqrt(0.25 * (cxx - cyy) * (cxx - cyy) + cxy * cxy);
        double l1 = mid + rad, l2 = std::fmax(0.0, mid - rad);
        double s1 = std::sqrt(l1), s2 = std::sqrt(l2);
        sol.sdh = s1;
        sol.erh = t_factor * radius68(s1 > 0 ? s2 / s1 : 1.0) * s1;
        // The 68 % ellipse of two dimensions: chi-square 2.279 with two degrees.
        double k2 = std::sqrt(-2.0 * std::log(0.32));
        sol.ellipse_major = t_factor * k2 * s1;
        sol.ellipse_minor = t_factor * k2 * s2;
        // Major axis direction: (east, north) = (cxy, l1 - cxx) or along an axis.
        double ex = cxy, ey = l1 - cxx;
        if (std::fabs(ex) + std::fabs(ey) < 1e-15) {
            ex = cxx >= cyy ? 1 : 0;
            ey = cxx >= cyy ? 0 : 1;
        }
        double a = std::atan2(ex, ey) / DEG;
        if (a < 0) a += 180;
        if (a >= 180) a -= 180;
        sol.ellipse_azimuth = a;
        sol.sdz = fix ? 0.0 : std::sqrt(std::fmax(0.0, cov[3 * n + 3] * var));
        sol.erz = t_factor * Z68 * sol.sdz;
    } else {
        sol.erh = sol.erz = 99.9;
        sol.notes.push_back("  THE SOLUTION'S COVARIANCE IS SINGULAR: ERRORS NOT KNOWN");
    }

    // Duration magnitude: per station with a coda, the event's the median.
    sol.station_magnitude.assign(in.phases.size(), NAN);
    std::vector<double> mags;
    for (size_t i = 0; i < in.phases.size(); i++) {
        const loc_phase &ph = in.phases[i];
        if (ph.station < 0 || ph.pick.coda <= 0) continue;
        const loc_station &st = in.stations[static_cast<size_t>(ph.station)];
        double d, a;
        loc_distance(h.lat, h.lon, st.lat, st.lon, d, a);
        double m =
            in.options.mag_a + in.options.mag_b * std::log10(static_cast<double>(ph.pick.coda)) + in.options.mag_c * d;
        sol.station_magnitude[i] = m;
        mags.push_back(m);
    }
    sol.has_magnitude = !mags.empty();
    if (sol.has_magnitude) {
        std::sort(mags.begin(), mags.end());
        size_t k = mags.size();
        sol.magnitude = k % 2 ? mags[k / 2] : 0.5 * (mags[k / 2 - 1] + mags[k / 2]);
    }

    // Quality: the worse of the solution's letter and the network's.
    char q1 = sol.rms < 0.15 && sol.erh <= 1.0 && sol.erz <= 2.0   ? 'A'
              : sol.rms < 0.30 && sol.erh <= 2.5 && sol.erz <= 5.0 ? 'B'
              : sol.rms < 0.50 && sol.erh <= 5.0                   ? 'C'
                                                                   : 'D';
    double z = sol.depth;
    char q2 = sol.used >= 6 && sol.gap <= 90 && sol.dmin <= std::fmax(z, 5.0)         ? 'A'
              : sol.used >= 6 && sol.gap <= 135 && sol.dmin <= std::fmax(2 * z, 10.0) ? 'B'
              : sol.used >= 6 && sol.gap <= 180 && sol.dmin <= 50                     ? 'C'
                                                                                      : 'D';
    sol.quality = std::max(q1, q2);
}

}  // namespace

void loc_distance(double lat1, double lon1, double lat2, double lon2, double &dist, double &azimuth) {
    double p1 = lat1 * DEG, p2 = lat2 * DEG, dl = (lon2 - lon1) * DEG;
    double sp = std::sin(0.5 * (p2 - p1)), sl = std::sin(0.5 * dl);
    double a = sp * sp + std::cos(p1) * std::cos(p2) * sl * sl;
    dist = 2.0 * EARTH_RADIUS * std::asin(std::sqrt(std::fmin(1.0, a)));
    double y = std::sin(dl) * std::cos(p2);
    double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    azimuth = std::atan2(y, x) / DEG;
    if (azimuth < 0) azimuth += 360.0;
}

void loc_locate(const loc_input &in, const loc_model &model, loc_tables &tables, loc_solution &sol) {
    sol = loc_solution{};
    // The times count from the minute of the earliest P arrival.
    double earliest = HUGE_VAL;
    for (const loc_phase &ph : in.phases)
        if (ph.pick.p_time != 0.0) earliest = std::fmin(earliest, ph.pick.p_time);
    sol.reference = std::isfinite(earliest) ? std::floor(earliest / 60.0) * 60.0 : 0.0;

    for (size_t i = 0; i < in.phases.size(); i++) {
        const loc_phase &ph = in.phases[i];
        if (ph.station < 0) {
            sol.notes.push_back("  STATION " + std::string(ph.code) + " HAS NO COORDINATES: PHASE LINE " +
                                std::to_string(ph.line_number) + " LEFT OUT");
            continue;
        }
        const station_pick &p = ph.pick;
        auto add = [&](int wave, double t, int code, double delay) {
            loc_obs o{};
            o.phase = static_cast<int>(i);
            o.wave = wave;
            o.time = t - sol.reference - delay;
            o.code_weight = code >= 0 && code < LOC_WEIGHT_CODES ? in.options.weights[code] : 0.0;
            sol.obs.push_back(o);
        };
        if (p.p_time != 0.0) add(LOC_P, p.p_time, p.p_weight, ph.p_delay);
        if (p.s_time != 0.0) add(LOC_S, p.s_time, p.s_weight, ph.s_delay);
    }
    int usable = 0;
    for (const loc_obs &o : sol.obs)
        if (o.code_weight > 0) usable++;
    if (usable < 4) {
        sol.status = LOC_FEW_PHASES;
        sol.why = "FEWER THAN FOUR USABLE PHASES (" + std::to_string(usable) + ")";
        return;
    }

    point h;
    grid_search(in, model, tables, sol.obs, h);
    std::vector<double> rw(sol.obs.size(), 1.0);
    bool converged = false;
    double last = iterate(in, model, sol.obs, rw, h, sol.iterations, converged);
    for (int round = 0; round < REWEIGHTINGS && converged; round++) {
        std::vector<double> next(rw.size());
        residual_weights(sol.obs, next);
        // Never below what the unknowns need.
        std::vector<loc_obs> probe = sol.obs;
        for (size_t i = 0; i < probe.size(); i++) probe[i].weight *= next[i];
        if (next == rw || used_count(probe) < (in.options.fix_depth ? 4 : 5)) break;
        rw = next;
        last = iterate(in, model, sol.obs, rw, h, sol.iterations, converged);
    }
    if (used_count(sol.obs) < 4) {
        sol.status = LOC_FEW_PHASES;
        sol.why = "FEWER THAN FOUR PHASES WITHIN REACH OF THE SOLUTION";
        return;
    }
    if (!converged && last > STEP_UNSETTLED) {
        sol.status = LOC_NO_CONVERGENCE;
        sol.why = "NO CONVERGENCE AFTER " + std::to_string(sol.iterations) + " ITERATIONS";
        return;
    }
    if (!converged)
        sol.notes.push_back("  ITERATION LIMIT REACHED; THE LAST STEP WAS BELOW " +
                            std::to_string(static_cast<int>(STEP_UNSETTLED * 1000)) + " M");
    finish(in, model, h, sol);
    sol.status = LOC_OK;
}
