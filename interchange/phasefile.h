// The phase file: the event's picks, one fixed-column line per trace, for
// the location program, and read back trace by trace by a later run on the
// same waveform file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event.h"

// The phase file beside the waveform file: its own name (the last path
// component) cut after its first "." and "PHA" appended; a name without a
// point gets ".PHA". C:\QUAKES\EV0012.DMX gives C:\QUAKES\EV0012.PHA.
std::string phase_file_name(const char *input_file);

// The four-byte station code of a record: the first four bytes of the
// station name, a NUL in the fourth replaced by "Z" (ABC gives ABCZ).
void station_code(const station_pick &pick, char code[4]);

// Writes the phase file of the whole event: records 0 .. last_trace that
// have a P time; in an interactive run (batch_state 0) records with P
// weight 5 are left out. Applies the NUL-to-"Z" rule to the station names
// of records with a P time. A record whose arrivals lie outside the
// reference hour and the next is dropped with a message on standard output;
// after the last line comes the closing line and the message
// "%3d pick(s) written to: <name>". With no line written the file is left
// empty and nothing is shown. A file that cannot be written ends the
// program with the unhandled-failure report.
//   line_written: when given, count (last_trace + 1) flags, set for the
//            records that got a line (for the pick record).
//   text: when given, receives the bytes written (for the pick record's
//            stamp, without reading the file back).
//   returns the number of phase lines written.
int16_t WRTPHA(int16_t last_trace, station_table &table, const char *input_file, int16_t batch_state,
               bool *line_written = nullptr, std::string *text = nullptr);

// The number of lines of a station code in the event's phase file; -1
// when there is no phase file.
int phase_code_lines(const char *input_file, const char code[4]);

// Reads one phase line into the record's pick fields (the caller makes the
// record fresh first; the station columns are not copied).
//   rec: the line, blank-padded to 128 characters.
//   start_time: gives the century of the two-digit year (the nearest year
//            ending in those digits) and, with rate, p_sample.
//   p_sample: the sample offset of the P arrival; 0 when the line holds no P.
//   returns false when a numeric column does not hold a number; the record
//   and p_sample are then partly filled and must not be used.
bool phase_line_read(const char *rec, station_pick &pick, double start_time, int32_t &p_sample, float rate);

// The place of trace `index` among the traces that share its station code
// (all of picks, in file order): occurrence counts those before it, sharing
// all of them, itself included.
void shared_code_place(const std::vector<const station_pick *> &picks, size_t index, int16_t &occurrence,
                       int16_t &sharing);

// What the event's earlier phase file holds for one trace.
constexpr int PHASE_LINE_READ = 0;     // its line, read into the record
constexpr int PHASE_NO_LINE = 1;       // no line of its station code
constexpr int PHASE_NO_FILE = 2;       // no phase file (a folder of that name neither)
constexpr int PHASE_LINE_DAMAGED = 3;  // its line, which cannot be read

// Fills one record from the event's earlier phase file: the record is made
// fresh, then the line of its station code is read: when `sharing` traces
// share the code and the file holds as many lines of it, the line of the
// same place (occurrence, from 0) as the trace, else the first line, with
// one warning on standard error (at occurrence 0) naming the code.
//   pick: the record; its station name selects the line.
//   start_time, rate: the trace's; start_time also gives the century of the
//            two-digit year (the nearest year ending in those digits).
//   p_sample: the sample offset of the P arrival; 0 when the line holds no
//            P; untouched unless the line was read.
//   returns PHASE_*. A line that cannot be read (a numeric column that
//   holds no number) is named with its number in a warning, and the record
//   stays fresh.
int read_phase_pick(station_pick &pick, const char *input_file, double start_time, int32_t &p_sample, float rate,
                    int16_t occurrence = 0, int16_t sharing = 1);

// read_phase_pick as the picker asks it:
//   not_found: 1 when there is no phase file or the matching line cannot be
//            read, so that the trace is picked as if the event had no phase
//            file; else 0.
void REDPHA(station_pick &pick, const char *input_file, double start_time, int32_t &p_sample, float rate,
            int16_t &not_found, int16_t occurrence = 0, int16_t sharing = 1);
