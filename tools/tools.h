// The location batch tools: FEEDLIST, VERDICT, SHEARER and GATHERUP, and
// what they share: the command tail. Their file handling is the platform's
// "or fail" helpers: any failure ends with the unhandled-failure report.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// ---------------------------------------------------------------- command tail

// The command tail as a DOS program saw it: the arguments joined by single
// blanks, leading blanks removed, cut at a carriage return, a-z turned into
// A-Z (no other character changes).
//   tail: set to the tail (empty without arguments).
void command_tail(int argc, const char *const *argv, std::string &tail);

// The characters of the tail from `from` up to, not including, the next
// blank or the end of the tail.
//   word: set to them (empty when `from` is a blank or past the end).
void tail_word(const std::string &tail, size_t from, std::string &word);

// Looks for a key such as "FILE=" by plain substring search; the first
// occurrence counts, whatever stands before it.
//   value: set to the word after the key (empty when the key is missing,
//          followed by a blank or at the end of the tail).
//   returns 1 when the key is present, 0 when it is missing.
int tail_key(const std::string &tail, const char *key, std::string &value);

// ---------------------------------------------------------------- files

// Longest line the tools copy whole; the rest of a longer line is dropped.
constexpr int TOOL_LINE_MAX = 65535;

// ---------------------------------------------------------------- programs

// FEEDLIST: writes the response file of FILE= naming EVENT='s input,
// listing and punch files. returns the exit status (0).
int feedlist(const std::string &tail);

// The response file name and the event name of a FEEDLIST tail.
void feedlist_names(const std::string &tail, std::string &file_name, std::string &event);

// VERDICT's answers, its exit statuses: a user's batch procedure branches on
// them.
enum {
    VERDICT_NO_ANSWER = 0,  // the typed line is none of them
    VERDICT_REPICK = 1,     // R: re-pick the event
    VERDICT_SAVE = 2,       // S: save the location and continue
    VERDICT_DELETE = 3,     // D: delete the event and continue
    VERDICT_KEEP = 4,       // K: keep the event and continue
    VERDICT_QUIT = 5        // Q: quit picking
};

// VERDICT: shows the listing named by the tail and asks for the analyst's
// answer. returns its exit status, VERDICT_REPICK to VERDICT_QUIT.
int verdict(const std::string &tail);

// VERDICT's table row of 77 characters for one station line.
struct listing_station;
void verdict_row(const listing_station &station, std::string &row);

// VERDICT's answer to a typed line: surrounding blanks ignored, either case.
//   returns VERDICT_REPICK to VERDICT_QUIT, or VERDICT_NO_ANSWER.
int verdict_answer(const char *line);

// A punch file's header line: it holds "ORIGIN" (summary lines do not).
bool punch_header_line(std::string_view line);

// SHEARER: drops the first line of the punch file named by the tail when it
// is a header line; a punch file without one is left unchanged, with a note
// on standard error. returns the exit status (0).
int shearer(const std::string &tail);

// GATHERUP's exit status after the usage text: a wrong command line.
constexpr int GATHERUP_USAGE_EXIT = 2;

// GATHERUP: gathers the summary lines of every punch file of PUN= into the
// catalogue OUT=, keeping the previous catalogue as its backup.
// returns the exit status (0, or GATHERUP_USAGE_EXIT after the usage text).
int gatherup(const std::string &tail);

// The backup name of a catalogue: up to and including its first "." and
// then "BAK", or the whole name and ".BAK" when it has no ".".
void backup_name(const std::string &out_name, std::string &backup);
