// The location program's run: the response file names the input file, the
// listing and the punch file; the input is read whole before anything is
// written, and each output is replaced whole or not at all.
#include <cstdio>
#include <cstring>

#include "locate.h"
#include "platform.h"

namespace {

constexpr int RESPONSE_LINES = 3;
constexpr int RESPONSE_LINE_MAX = 4096;

// Standard output is flushed first so that lines already printed come out ahead of the error. The
// returned status lets epifindr fail in one statement.
int bad_input(const std::string &message) {
    fflush(stdout);
    pc_fputs(("\nERROR: " + message + "\n").c_str(), stderr);
    return EPIFINDR_BAD_INPUT;
}

// Succeeds when the first three lines each hold a name; later lines are not read. The loop stops
// at a line that is absent, blank or holds a NUL, so i below RESPONSE_LINES means failure and is
// also the index of the line to name.
bool read_response(const char *name, std::string names[RESPONSE_LINES], std::string &message) {
    FILE *f = dos_fopen(name, "rb");
    if (!f) {
        message = std::string(name) + ": cannot be opened: " + failure_name(errno, name);
        return false;
    }
    char buf[RESPONSE_LINE_MAX + 1];
    int i = 0;
    for (; i < RESPONSE_LINES; i++) {
        int n = text_read_record(f, buf, RESPONSE_LINE_MAX);
        if (n < 0) break;
        std::string s(buf, static_cast<size_t>(n < RESPONSE_LINE_MAX ? n : RESPONSE_LINE_MAX));
        size_t start = s.find_first_not_of(" \t");
        size_t end = s.find_last_not_of(" \t\r");
        // Only the ends are trimmed, so a name may hold blanks inside: two blanks, EV.INP and a CR
        // give start 2, end 7 and the six characters from 2.
        names[i] = start == std::string::npos ? "" : s.substr(start, end - start + 1);
        if (names[i].empty() || names[i].find('\0') != std::string::npos) break;
    }
    fclose(f);
    if (i < RESPONSE_LINES) {
        static const char *const what[] = {"the input file", "the listing", "the punch file"};
        message = std::string(name) + " line " + std::to_string(i + 1) + ": no name of " + what[i];
        return false;
    }
    return true;
}

// Leaves the commit to the caller, who must keep r until then. A short write that leaves errno at
// 0 is reported as EIO.
void write_whole(const char *name, const std::string &text, replacement &r) {
    FILE *f = output_open_or_fail(name, r);
    if (fwrite(text.data(), 1, text.size(), f) != text.size()) unhandled_failure(errno ? errno : EIO, name);
}

}  // namespace

int epifindr(const char *response_name) {
    std::string names[RESPONSE_LINES], message;
    if (!read_response(response_name, names, message)) return bad_input(message);
    loc_input in;
    if (loc_read_input(names[0].c_str(), in, message) != 0) return bad_input(message);

    loc_model model;
    loc_prepare_model(in.layers, model);
    loc_tables tables;
    loc_solution sol;
    loc_locate(in, model, tables, sol);

    for (const loc_phase &ph : in.phases)
        if (ph.station < 0)
            printf("STATION %s HAS NO COORDINATES: PHASE LINE %d OF %s LEFT OUT\n", ph.code, ph.line_number,
                   in.phase_file.c_str());
    std::string listing, punch;
    loc_listing_text(in, sol, listing);
    loc_punch_text(sol, punch);
    // Both texts are written before either is committed, so a failed write of the punch file ends
    // the run while the listing is still uncommitted.
    replacement lr, pr;
    write_whole(names[1].c_str(), listing, lr);
    write_whole(names[2].c_str(), punch, pr);
    replace_commit_or_fail(lr, names[1].c_str());
    replace_commit_or_fail(pr, names[2].c_str());
    // Tested after the commits, because an event that was not located still gets its listing and
    // punch file.
    if (sol.status != LOC_OK) {
        printf("NOT LOCATED: %s\n", sol.why.c_str());
        return EPIFINDR_NOT_LOCATED;
    }
    std::string line;
    loc_summary_line(sol, line);
    printf("%s\n%s\n", LOC_SUMMARY_TITLES, line.c_str());
    return EPIFINDR_LOCATED;
}
