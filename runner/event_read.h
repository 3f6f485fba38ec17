// One event as the folder programs see it: the traces of its ZEKO file with
// the miniSEED names the importer recorded, the picks of its phase file and
// the analyst's picks of a picks.csv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event.h"
#include "export.h"

// Status values of the readers.
constexpr int EVENT_OK = 0;
constexpr int EVENT_UNREADABLE = 1;  // no such file, or no trace in it

struct event_trace {
    seed_id id;                    // as recorded, else from the descriptor
    char station[6];               // the descriptor's station, as the picker names it
    char component;                // upper case
    double start_time;             // seconds since 1970, time correction included
    float rate;                    // samples per second, rate correction included
    int16_t mean_level;            // the descriptor's mean, truncated
    std::vector<int16_t> samples;  // only when asked for
    station_pick pick;             // from the phase file; fresh when it has none
};

struct event_data {
    std::string file;                 // the ZEKO file as given
    std::vector<event_trace> traces;  // in file order, time codes and damaged timing left out
    bool phase_file;                  // the phase file was there
};

// Reads the traces of a ZEKO file (at most MAX_TRACES, as the picker does).
//   with_samples: keep every trace's samples.
//   returns EVENT_OK, or EVENT_UNREADABLE with problem set. A damaged file
//   ends the program through the waveform library's fatal report.
int read_event(const char *zeko_file, bool with_samples, event_data &event, std::string &problem);

// Fills every trace's pick from the event's phase file, as a later run of
// the picker reads it back.
void read_event_picks(event_data &event);

// The export record of the event's picks (see add_trace_picks).
void event_picks(const event_data &event, bool all_manual, export_event &out);

// The name of the event: the file's last component without its extension.
std::string event_name(const std::string &file);

// One analyst's pick of a picks.csv (file,network,station,channels,p_time,s_time).
struct analyst_pick {
    std::string file;  // the recording it belongs to
    std::string network;
    std::string station;
    double p_time;  // seconds since 1970; 0.0 = none
    double s_time;
};

// Reads a picks.csv; rows that do not parse are skipped.
//   returns EVENT_OK, or EVENT_UNREADABLE when the file cannot be read.
int read_analyst_picks(const char *csv_file, std::vector<analyst_pick> &picks);

// The row of a recording: the one whose file, imported, gives the event's
// name (dots in the stem become '_', any letter case), else the first of the
// event's network and station whose P lies within its traces.
//   returns the index, or -1.
int find_analyst_pick(const std::vector<analyst_pick> &picks, const event_data &event);
