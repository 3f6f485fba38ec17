// The one reader of an event: the traces of its ZEKO waveform file, with the
// miniSEED names the importer recorded, and the picks of its phase file.
// Every program that reads an event reads it here, so that each sees the
// same traces in the same order and the k-th trace of a station meets the
// k-th phase line of its code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event.h"
#include "pickrecord.h"
#include "seed_id.h"

// Results of read_event_file.
constexpr int EVENT_OK = 0;
constexpr int EVENT_NO_TRACE = 1;     // the file holds no usable trace
constexpr int EVENT_MULTIPLEXED = 2;  // a multiplexed-data structure: read no further

// Flags of read_event_file.
constexpr int EVENT_SAMPLES = 1;    // keep every trace's samples
constexpr int EVENT_NAME_LEFT = 2;  // name the traces left out on standard error, as the picker does

struct event_trace {
    channel_id id;                 // as recorded, else from the descriptor
    char station[6];               // the descriptor's station, as the picker names it
    char component;                // upper case
    int16_t file_position;         // stream position right after the descriptor was read
    double start_time;             // seconds since 1970, time correction included
    float rate;                    // samples per second, rate correction included
    int16_t mean_level;            // the descriptor's mean, truncated
    std::vector<int16_t> samples;  // only with EVENT_SAMPLES
    station_pick pick;             // from the pick record or the phase file; fresh when neither has it
    int found;                     // PHASE_* of phasefile.h: what the event's picks held for the trace
};

// Where read_event_picks took the picks from.
constexpr int PICKS_NONE = 0;         // no phase file
constexpr int PICKS_RECORD = 1;       // the pick record
constexpr int PICKS_PHASE_LINES = 2;  // the phase file's lines

struct event_file {
    std::string file;                 // the ZEKO file as given
    std::vector<event_trace> traces;  // in file order
    bool phase_file;                  // the phase file was there (read_event_picks)
    int damaged_lines;                // phase lines that could not be read
    int picks_from;                   // PICKS_*
};

// Reads the traces of a ZEKO file. Left out are time codes, traces with
// damaged timing, traces beyond structure 32767 (the record keeps the
// position in 16 bits: wrapped, it would name another structure) and
// traces beyond the first MAX_TRACES. The picks are made fresh.
//   flags: EVENT_* flags.
//   returns EVENT_OK, EVENT_NO_TRACE or EVENT_MULTIPLEXED (at the first
//   multiplexed-data structure). A file that cannot be opened, or is
//   damaged, ends the program through the waveform library's report.
int read_event_file(const char *zeko_file, int flags, event_file &event);

// Fills every trace's pick from what the event holds: its pick record
// while the phase file is the one written with it and the record's traces
// are the file's, else the phase file's lines as the picker reads them back
// (read_phase_pick, the place among the traces of its station code choosing
// the line; a damaged line costs only its own trace, which stays fresh).
// A record passed over for the phase file's lines is named in one warning
// on standard error; without a phase file the record counts for nothing
// and every trace stays fresh. Sets phase_file, damaged_lines, picks_from
// and each trace's found.
void read_event_picks(event_file &event);

// The pick record's rows of the event's traces with the picks given
// (picks[k] for traces[k]).
void event_record_rows(const event_file &event, const station_pick *picks, std::vector<pick_record_row> &rows);
