// Picks out in the field's formats, all with ISO 8601 times in UTC: the
// pick records and the writers that need no other library (NonLinLoc
// observations, CSV); QuakeML is in quakeml.h, the table of them all in
// formats.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event.h"
#include "seed_id.h"
#include "uncertainty.h"

// Status values of the writers.
constexpr int EXPORT_OK = 0;
constexpr int EXPORT_FAILED = 1;  // the document could not be built or written

// One pick of one trace.
struct export_pick {
    channel_id id;         // as make_seed_id leaves it
    char component;        // the trace's component letter
    char phase;            // 'P' or 'S'
    double time;           // seconds since 1970, UTC
    int16_t weight;        // 0..4
    int16_t onset;         // ONSET_*
    int16_t first_motion;  // FM_*
    bool manual;           // set by an analyst, not by the automatic picker
    int16_t coda;          // P picks: coda duration, whole seconds; 0 = none
    char code[5];          // the trace's station code as the phase file and the listing write it; "" = unknown
    int16_t decimals;      // of the seconds in the exports: one sample of the trace, at least milliseconds
};

// The decimals of the seconds that show one sample at a rate (samples per
// second): 3 (milliseconds) up to 1000, more above, at most 6.
int time_decimals(double rate);

// A pick's part in the location: its residual and weight.
struct export_arrival {
    size_t pick;         // index into the event's picks
    double distance_km;  // epicentral
    double azimuth;      // degrees, from the epicentre to the station
    double residual;     // s, observed minus computed
    double weight;       // the weight the location gave it
};

// The event's location, from the listing of the suite's location program.
struct export_origin {
    double time;  // seconds since 1970, UTC
    double latitude, longitude, depth_km;
    double erh_km, erz_km;  // 68 % horizontal and vertical errors
    int used_phases, gap;   // phases used; largest azimuthal gap, degrees
    double dmin_km, rms;    // nearest station; RMS residual, s
    char quality;           // A to D
    bool has_magnitude;
    double magnitude;  // duration magnitude Md
    std::vector<export_arrival> arrivals;
};

struct export_event {
    std::string name;                // the event's name (file stem), in resource IDs
    std::vector<export_pick> picks;  // trace by trace in file order, P before S
    bool located = false;            // origin holds the event's location
    export_origin origin{};
};

// Fills a name from its parts as the formats take them: each cut to 8
// characters, blanks, separators and anything unprintable made '_'.
void make_seed_id(channel_id &id, const char *network, const char *station, const char *location, const char *channel);

// Appends the P and S picks of a trace's record (no pick: nothing), its
// name made as make_seed_id makes it. A pick the record says who made
// (p_by, s_by) is manual when the analyst made it; one read from a phase
// line, which does not say, is manual when it has an onset (the automatic
// pickers give none). all_manual marks every pick manual. rate: the
// trace's samples per second, for the decimals of its times (0: unknown,
// milliseconds).
void add_trace_picks(const channel_id &id, char component, const station_pick &pick, bool all_manual,
                     std::vector<export_pick> &picks, double rate = 0.0);

// The QuakeML words of an onset code and of a first-motion code, which the
// CSV uses too; nullptr when the code gives none.
const char *onset_word(int16_t onset);
const char *polarity_word(int16_t first_motion);

// The time uncertainty of a pick's weight (pick_half_width of its phase).
double pick_uncertainty(const export_pick &pick);

// "YYYY-MM-DDThh:mm:ss.sssZ" with `decimals` decimals (0..6) of the second,
// rounded; "" for a time that is not finite.
std::string iso_time(double seconds, int decimals);

// Seconds since 1970 of an ISO 8601 UTC time as iso_time writes it (the
// fraction and the "Z" may be left out).
//   returns false, with seconds 0.0, for any other text.
bool parse_iso_time(const std::string &text, double &seconds);

// The NonLinLoc observation lines of the event, one per pick.
std::string nonlinloc_observations(const export_event &event);

// The picks as CSV with a header line, one row per pick.
std::string picks_csv(const export_event &event);

// Writes the bytes as the named file, whole or not at all: a temporary file
// beside it is written, flushed and renamed over it.
//   returns EXPORT_OK, or EXPORT_FAILED with problem set (nothing left behind).
int write_whole_file(const char *name, const std::string &bytes, std::string &problem);
