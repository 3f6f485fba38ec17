// The event model every part of TREMOLIX shares: the run options, the
// table of picks (one record per trace) and the trace on visit.
#pragma once

#include <cstdint>

constexpr int MAX_TRACES = 128;
constexpr int NAME_TEXT = 128;   // text buffers of names: 127 characters + NUL
constexpr int PATH_TEXT = 4096;  // a full path: the host's longest, NUL included

struct run_options {
    char input_file[PATH_TEXT];  // full path of the waveform file, upper case
    int16_t batch_state;         // 0 interactive; 1 batch; 2 batch, "Initial Sample Time" printed
    int16_t auto_pick;           // 1 pick automatically; 0 switched off with /N
    int16_t display_mode;        // 0 not given; 1..10
    int16_t chipset;             // 0 not given; 1 ET3000; 2 ET4000
    char font_file[NAME_TEXT];   // stroke font file name, upper case; empty = not given
};

// Onset codes.
enum { ONSET_EMERGENT = 1, ONSET_NONE = 0, ONSET_IMPULSIVE = -1 };
// First-motion codes.
enum { FM_POOR_UP = 2, FM_UP = 1, FM_NONE = 0, FM_DOWN = -1, FM_POOR_DOWN = -2, FM_NOISE = -3 };
constexpr int16_t NO_PICK_WEIGHT = 5;
// Who made a pick: kept in the pick record, so that a later reader tells
// the analyst's picks from the automatic ones.
enum { PICK_BY_NONE = 0, PICK_BY_PICKER = 1, PICK_BY_ANALYST = 2, PICK_BY_PHASE_LINE = 3 };

struct station_pick {
    int16_t struct_kind;    // structure type of the trace's source: the trace descriptor, 7
    int16_t file_position;  // stream position right after the descriptor was read
    char station[6];        // at most 5 characters + NUL
    double p_time;          // seconds on the file's time scale; 0.0 = no P pick
    double s_time;          // 0.0 = no S pick
    int16_t p_weight;       // 0 (best) .. 4; 5 = no P pick
    int16_t s_weight;
    int16_t p_onset;  // ONSET_*
    int16_t s_onset;
    int16_t p_first_motion;  // FM_*
    int16_t s_first_motion;
    int16_t coda;  // whole seconds after P; 0 = none
    int16_t p_by;  // PICK_BY_*: who set the P (and its coda)
    int16_t s_by;
};

struct station_table {
    station_pick picks[MAX_TRACES];
    int16_t last_trace;  // index of the last record in use; -1 = no usable trace
};

// The process-wide table of picks.
extern station_table stations;

// Makes a record fresh: no picks, codes and coda 0.
void fresh_pick(station_pick &pick);

struct trace_view {
    int16_t *samples;  // sample_count samples, inside the block read from the file
    int32_t sample_count;
    float rate;         // samples per second, rate correction included
    double start_time;  // initial sample time, time correction included
    char component;     // upper case
    char station[6];
    int16_t mean_level;  // "average noise", truncated toward zero
    int16_t peak;        // maximum data value - average noise, truncated toward zero
};

// NINT: nearest integer, halves away from zero.
int32_t nint(double x);

// Float to 16 bits, truncated toward zero; out-of-range values saturate,
// NaN gives 0.
int16_t truncated16(float value);

// Time of the sample at offset k, and the offset of time t.
double offset_time(const trace_view &trace, int32_t k);
int32_t time_offset(const trace_view &trace, double t);
