// The pick record: everything the picker knows of each trace's picks, kept
// beside the phase file (EV.PHA gives EV.PIK) and written with it at the
// end of every run. The phase file is the location program's input and
// holds what its columns can; the record holds the rest: a line for every
// trace, with the trace's place in the waveform file, its channel, the
// times to the microsecond and who made each pick. It is read back before
// the phase file, and wins while the phase file is the one written with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "event.h"
#include "seed_id.h"

// The record beside the phase file of a waveform file: the phase file's
// name with "PIK" for "PHA" (C:\QUAKES\EV0012.DMX gives C:\QUAKES\EV0012.PIK).
std::string pick_record_name(const char *input_file);

// The version the first line names; a record of another version is not read.
constexpr int PICK_RECORD_VERSION = 1;

// One trace of the record.
struct pick_record_row {
    int16_t structure;  // the trace descriptor's structure index (from 0)
    char station[6];    // as the waveform file names it
    char component;     // upper case
    channel_id id;      // the channel's miniSEED name (written, not needed to read)
    station_pick pick;  // the picks; struct_kind and file_position not kept
    bool phase_line;    // the phase file written with the record holds a line of the trace
};

// What the record says of its phase file: the size and a hash of the bytes
// written with it. A phase file with other bytes was changed after it.
struct phase_stamp {
    int64_t size = -1;  // -1 = no phase file
    uint64_t hash = 0;  // 64-bit FNV-1a of the bytes
};

// The stamp of the phase file as it is now (size -1 when it cannot be read).
phase_stamp stamp_phase_file(const char *phase_file);

// The stamp of a phase file of these bytes.
phase_stamp stamp_of_bytes(const std::string &bytes);

// Results of read_pick_record.
constexpr int RECORD_OK = 0;
constexpr int RECORD_NONE = 1;     // no record file
constexpr int RECORD_DAMAGED = 2;  // not a record of this version, or a line that cannot be read

// Reads the record of a waveform file.
//   rows: the traces in the order written.
//   problem: with RECORD_DAMAGED, what is wrong (with the line number).
//   returns RECORD_*.
int read_pick_record(const char *input_file, phase_stamp &stamp, std::vector<pick_record_row> &rows,
                     std::string &problem);

// The record's text for the rows and the stamp (the bytes of the file).
std::string pick_record_text(const phase_stamp &stamp, const std::vector<pick_record_row> &rows);

// One row's line as the record's text holds it (without its line end).
std::string pick_record_row_text(const pick_record_row &row);

// Parses the text of a record (what read_pick_record reads from the file).
//   returns RECORD_OK or RECORD_DAMAGED.
int parse_pick_record(const std::string &text, phase_stamp &stamp, std::vector<pick_record_row> &rows,
                      std::string &problem);

// Writes the record of a waveform file, whole or not at all, stamped with
// its phase file as that is now (so written after it). A record that cannot
// be written ends the program with the unhandled-failure report, as the
// phase file does.
//   phase: the phase file's stamp when the caller has just written it (from
//   the bytes it wrote); nullptr: the phase file is read for it.
void write_pick_record(const char *input_file, const std::vector<pick_record_row> &rows,
                       const phase_stamp *phase = nullptr);
