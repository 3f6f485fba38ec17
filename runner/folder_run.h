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
constexpr int FOLDER_USAGE = 2;        // wrong usage, no recording, no output folder

// One recording and what became of it.
struct recording_run {
    std::string path;  // the miniSEED file as found
    std::string name;  // event name: upper case, unique within the run
    int traces = 0;
    int p_by_weight[5] = {0, 0, 0, 0, 0};
    int s_picks = 0;
    bool done = false;  // every step ran
    bool failed = false;
    std::string reason;  // why it failed
};

// The recordings named by the arguments: a file is taken as it stands, a
// folder gives its files ending in .mseed, .miniseed or .ms (any case),
// sorted by name; folders inside it are not entered.
//   runs: appended, each with its event name.
//   problem: the first argument that is neither (the others are still taken).
//   returns FOLDER_OK, or FOLDER_USAGE when an argument named nothing.
int list_recordings(const std::vector<std::string> &args, std::vector<recording_run> &runs, std::string &problem);

// The event name of a recording: its file name without the extension, dots
// and blanks as '_' (the phase file name is cut at the first dot), a leading
// '-' as '_', upper case; a name already taken gets _2, _3, ...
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

// The summary table: a header, then one row per recording in input order.
//   recording,event,traces,weight_0,weight_1,weight_2,weight_3,weight_4,s_picks,unpicked,status,reason
std::string summary_csv(const std::vector<recording_run> &runs);

// The totals line (", 5 not run" after the failures when a run was stopped):
//   103 recordings: 101 picked, 2 failed; 309 traces, P picks by weight 0-4: 200 50 20 9 3, 27 unpicked; 8.1 s
std::string totals_line(const std::vector<recording_run> &runs, double seconds);
