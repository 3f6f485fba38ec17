// One event as the folder programs see it: the traces of its ZEKO file with
// the miniSEED names the importer recorded, the picks of its phase file and
// the analyst's picks of a picks.csv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event.h"
#include "eventfile.h"
#include "export.h"

// Status of the readers besides EVENT_OK.
constexpr int EVENT_UNREADABLE = 10;  // no such file, or no trace in it

// Reads an event as the folder programs take it: the traces of its ZEKO
// file as the picker reads them (read_event_file), their picks from the
// phase file beside it (read_event_picks).
//   flags: read_event_file's flags.
//   returns EVENT_OK, or EVENT_UNREADABLE with problem set: no such file,
//   no trace, or the traces in multiplexed form. A damaged file ends the
//   program through the waveform library's fatal report.
int load_event(const char *zeko_file, int flags, event_file &event, std::string &problem);

// The export record of the event's picks (see add_trace_picks).
void event_picks(const event_file &event, bool all_manual, export_event &out);

// The listing beside the event file: its name up to the first dot of its
// last component, then ".PRT" (EV0012.DMX gives EV0012.PRT).
std::string event_listing_name(const std::string &zeko_file);

// Adds the location of a listing of the suite's location program to the
// event's export record (after event_picks): the origin, and an arrival
// for each pick the listing gives a residual (matched by station code and
// phase, in order).
//   returns LISTING_FOUND (out.located set), LISTING_NO_FILE, or
//   LISTING_NO_STATION when the listing holds no solution (out unchanged).
int event_location(const std::string &listing_name, export_event &out);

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
int find_analyst_pick(const std::vector<analyst_pick> &picks, const event_file &event);
