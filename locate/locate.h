// The location program's library: the input file (stations, layered model,
// options, the event's phase file), first-arrival travel times in a flat
// layered model, the location itself (a coarse grid search, then damped
// linearised least squares with the origin time), its errors, quality and
// duration magnitude, and the listing and punch file it leaves.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "event.h"

// ---------------------------------------------------------------- input

// Station codes as the phase file writes them: four characters.
constexpr int LOC_CODE = 4;

struct loc_station {
    std::string code;  // as defined (GTSRCE or StationXML), any length
    double lat, lon;   // degrees, north and east positive
    double depth;      // km below the model's zero depth (negative above it)
};

struct loc_layer {
    double top;  // km
    double vp, vs;
};

struct loc_delay {
    std::string code;
    double p, s;  // seconds subtracted from the observed times
};

// The relative weight of each weight code 0 .. 4.
constexpr int LOC_WEIGHT_CODES = 5;

struct loc_options {
    bool trial_set = false;  // TRIALDEPTH given: the grid searches that depth only
    double trial_depth = 5.0;
    bool fix_depth = false;  // FIXDEPTH given
    double fixed_depth = 0.0;
    double weights[LOC_WEIGHT_CODES] = {1.0, 0.5, 0.25, 0.125, 0.0};
    double xnear = 20.0, xfar = 40.0;  // km: full weight within xnear, none beyond xfar
    // Md = a + b log10(coda) + c distance
    double mag_a = -0.87, mag_b = 2.0, mag_c = 0.0035;
    double vpvs = 1.73;  // Vs = Vp / vpvs where a layer's Vs is 0
};

// One phase line of the event.
struct loc_phase {
    char code[LOC_CODE + 1];  // columns 1-4
    int line_number;          // in the phase file
    char p_remark[5];         // columns 5-8: onset, "P", first motion, weight
    char s_remark[5];         // columns 37-40
    station_pick pick;        // times, weights, remarks, coda
    int station;              // index into the stations, -1 when it has no coordinates
    double p_delay, s_delay;
};

// The whole input of one location.
struct loc_input {
    std::vector<loc_station> stations;
    std::vector<loc_layer> layers;
    std::vector<loc_delay> delays;
    loc_options options;
    std::string phase_file;  // as named (DOS form, relative names joined to the input file's folder)
    std::vector<loc_phase> phases;
};

// Reads the input file, the files it includes and names, and the phase file;
// the model's Vs filled in from VPVS and the phases matched to their
// stations and corrections.
//   message: on failure, "FILE line N: what" (or "FILE: what").
//   returns 0, or -1 on bad input.
int loc_read_input(const char *input_name, loc_input &in, std::string &message);

// Reads the stations of an FDSN StationXML text into `stations` (a code
// defined again replaces the earlier definition).
//   returns 0, or -1 with message set (also when built without libxml2).
int loc_read_stationxml(const std::string &text, const char *file_name, std::vector<loc_station> &list,
                        std::string &message);

// The station of a phase line's code: a station of those four characters,
// otherwise one of its first three. returns the index or -1.
int loc_find_station(const std::vector<loc_station> &list, const char code[LOC_CODE]);

// ---------------------------------------------------------------- travel times

enum { LOC_P = 0, LOC_S = 1 };

// One wave's layered velocities with what the head waves need, prepared once.
struct loc_wave {
    std::vector<double> v;                // per layer
    std::vector<int> blocking;            // per refractor n: the deepest layer above it at least as fast, -1 none
    std::vector<double> eta, xi;          // [n * L + i], i < n: vertical slowness and tan of layer i at 1 / v_n
    std::vector<double> eta_sum, xi_sum;  // [n * (L + 1) + j]: over the whole layers above j
};

struct loc_model {
    std::vector<double> top;  // layer tops, increasing; the first layer reaches up without end
    loc_wave wave[2];
};

// Prepares the model of the input's layers (which loc_read_input checked).
void loc_prepare_model(const std::vector<loc_layer> &layers, loc_model &model);

struct loc_travel {
    double t;        // s
    double dtdd;     // s/km, horizontal slowness (dT/d distance)
    double dtdz;     // s/km, dT/d source depth
    double takeoff;  // degrees from the downward vertical at the source
    bool head;       // a head wave (else the direct wave)
};

// The first arrival from a source at depth zs to a receiver at depth zr
// (km, positive down) at epicentral distance dist (km): the direct wave or
// a head wave along a layer top below both, whichever comes first.
//   p_guess: in, a ray parameter to start the direct wave's search from (0:
//            none); out, the direct wave's ray parameter.
void loc_travel_time(const loc_model &model, int wave, double dist, double zs, double zr, loc_travel &r,
                     double &p_guess);

// ---------------------------------------------------------------- location

// Why a location failed.
enum { LOC_OK = 0, LOC_FEW_PHASES = 1, LOC_NO_CONVERGENCE = 2 };

// One observed arrival in the inversion.
struct loc_obs {
    int phase;    // index into the input's phases
    int wave;     // LOC_P, LOC_S
    double time;  // observed, s from the reference minute, correction subtracted
    double code_weight;
    double dist, azimuth;  // km, degrees from north
    double tcalc, residual;
    double weight;  // the weight used (code x distance x residual)
    double takeoff;
    double p_ray;  // the direct wave's ray parameter, kept to start the next search from
};

struct loc_solution {
    int status = LOC_FEW_PHASES;
    std::string why;       // when not located
    double reference = 0;  // the reference minute (s since 1970) the times count from
    double origin = 0;     // s from the reference minute
    double lat = 0, lon = 0, depth = 0;
    int iterations = 0;
    int used = 0;  // phases with weight above 0
    double gap = 0, dmin = 0, rms = 0;
    double erh = 0, erz = 0;                                           // km, 68 % each
    double ellipse_major = 0, ellipse_minor = 0, ellipse_azimuth = 0;  // km, degrees: 68 % error ellipse
    double sdh = 0, sdz = 0;                                           // km: the standard errors behind them
    bool has_magnitude = false;
    double magnitude = 0;
    std::vector<double> station_magnitude;  // per phase, NAN when none
    char quality = 'D';
    std::vector<loc_obs> obs;
    std::vector<std::string> notes;  // for the listing, before its header
};

// The travel-time tables of the coarse grid search, built for a model
// once and kept for the events located with it (built anew for another).
struct loc_tables {
    std::vector<double> model;  // the layer tops and velocities they were built for
    std::vector<double> depths;
    double step = 0.5;         // km
    std::vector<double> t[2];  // [depth * count + k]
    int count = 0;
};

// Locates the event of the input.
//   model: the input's layers, prepared.
//   tables: the grid's tables of this model (filled on first use).
void loc_locate(const loc_input &in, const loc_model &model, loc_tables &tables, loc_solution &sol);

// The summary line (80 characters) of a located event.
void loc_summary_line(const loc_solution &sol, std::string &line);

// The column titles above it, holding "ORIGIN".
extern const char LOC_SUMMARY_TITLES[];

// The whole listing and punch file as text (CR LF lines).
void loc_listing_text(const loc_input &in, const loc_solution &sol, std::string &text);
void loc_punch_text(const loc_solution &sol, std::string &text);

// Distance (km) and azimuth (degrees from north) from one point to another.
void loc_distance(double lat1, double lon1, double lat2, double lon2, double &dist, double &azimuth);

// ---------------------------------------------------------------- program

// Exit statuses.
enum { EPIFINDR_LOCATED = 0, EPIFINDR_NOT_LOCATED = 1, EPIFINDR_BAD_INPUT = 2 };

// The whole run: the response file names the input, listing and punch files.
// returns the exit status; write failures end with the unhandled-failure
// report.
int epifindr(const char *response_name);
