// The folder runner's pieces: which recordings a command line names, the
// event name each gets, the steps run for each, the progress shown and the
// summary table written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Status values of the runner's routines and exit statuses of pickfolder.
constexpr int FOLDER_OK = 0;
constexpr int FOLDER_SOME_FAILED = 1;  // at least one recording was not picked
constexpr int FOLDER_USAGE = 2;        // wrong usage, no recording, no output folder, folder in use

// The lock of an output folder, held by the run that writes there.
constexpr const char *FOLDER_LOCK_NAME = "pickfolder.lock";

// One recording and what became of it.
struct recording_run {
    std::string path;      // the miniSEED file as found
    std::string absolute;  // path made absolute, once, before any event folder is entered
    std::string name;      // event name: upper case, unique within the run
    int traces = 0;
    int p_by_weight[5] = {0, 0, 0, 0, 0};
    int s_picks = 0;
    bool done = false;  // every step ran
    bool failed = false;
    bool skipped = false;  // never run: not a file that can be read (a FIFO, a device, a link to nothing)
    bool running = false;  // started, not yet ended (a summary written as the run goes)
    bool kept = false;     // its phase file was changed by hand: exported as it stands, not picked
    bool earlier = false;  // done by an earlier run and unchanged since (--resume): not run again
    std::string reason;    // why it failed or was skipped
};

// The recordings named by the arguments: a file is taken as it stands, a
// folder gives its files ending in .mseed, .miniseed or .ms (any case),
// sorted by name; folders inside it are not entered. Nothing is opened: a
// FIFO, a device, a socket, a link to nothing or a link loop, named or
// under a recording's name in a folder, is listed as skipped with its
// reason, never waited on.
//   runs: appended, each with its event name.
//   problem: the first argument that is neither (the others are still taken).
//   returns FOLDER_OK, or FOLDER_USAGE when an argument named nothing.
int list_recordings(const std::vector<std::string> &args, std::vector<recording_run> &runs, std::string &problem);

// A name made from outside data that stays one plain file name inside the
// output folder: dots, blanks, colons, separators, wildcards, quotes and
// control characters as '_', a leading '-' as '_', "EVENT" for nothing
// (so no drive letter, no "..", no path and no option can come of it).
std::string safe_name(const std::string &text);

// The event name of a recording: its file name without the extension, upper
// case, made safe; a name already taken gets _2, _3, ...
std::string event_name_for(const std::string &path, const std::vector<recording_run> &taken);

// Reads pickexport's summary line ("NAME: 3 traces, P picks by weight 0-4:
// 1 0 1 0 0, 0 S picks") from the text into the run.
//   returns true when the text holds one.
bool read_tally(const std::string &text, recording_run &run);

// The traces of the importer's last line "3 traces written to X.DMX"
// ("1 trace ..."); 0 when the text has none.
int imported_traces(const std::string &text);

// The last line of the text that is not blank, for a failure's reason.
std::string last_line(const std::string &text);

// The progress line on a terminal, `width` characters at most:
//   [########..............]  37/103 events  12.3/s  0:05 left  2 failed
std::string progress_bar(int done, int total, int failed, double seconds, int width);

// The summary table: a header, then one row per recording in input order,
// its status picked, kept (hand picks exported as they stand), failed,
// skipped, running or not run. Cells that a
// spreadsheet would take for a formula are made text (csv_cell).
//   recording,event,traces,weight_0,weight_1,weight_2,weight_3,weight_4,s_picks,unpicked,status,reason
std::string summary_csv(const std::vector<recording_run> &runs);

// The totals line (", 5 not run" after the failures when a run was stopped,
// ", 2 skipped" for entries that were no readable file; "(1 kept as
// picked by hand)" after the picked ones that were):
//   103 recordings: 101 picked, 2 failed; 309 traces, P picks by weight 0-4: 200 50 20 9 3, 27 unpicked; 8.1 s
std::string totals_line(const std::vector<recording_run> &runs, double seconds);

// What a run leaves in an event's folder (NAME.run), so that the next run
// knows which files there are its own and whether the event has changed
// since. Lines: "input DEVICE INODE SIZE MTIME_NS", "phase SIZE HASH" and
// "record SIZE HASH" (the phase file and the pick record as the run left
// them), "kept" (they hold an analyst's picks), "done", and "made NAME" per
// file.
struct event_state {
    std::vector<std::string> made;  // names in the event folder the run made
    uint64_t input_device = 0, input_inode = 0, input_size = 0;
    int64_t input_mtime_ns = 0;
    bool phase_known = false;
    uint64_t phase_size = 0, phase_hash = 0;
    bool record_known = false;
    uint64_t record_size = 0, record_hash = 0;
    bool kept = false;  // the picks are the analyst's: never picked again but by --repick
    bool done = false;  // every step ran
};

constexpr const char *EVENT_STATE_HEADER = "pickfolder event state 1";

std::string event_state_text(const event_state &state);

// returns false, with the state empty, when the text is no state file.
bool read_event_state(const std::string &text, event_state &state);

// The 64-bit FNV-1a hash of the bytes, to tell a changed file.
uint64_t content_hash(const std::string &bytes);
