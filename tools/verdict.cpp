// VERDICT: the location's summary and station residuals, and the analyst's
// answer as the exit status.
#include "tools.h"

#include "listing.h"
#include "platform.h"

#include <cstring>

static const char TABLE_HEADER[] = " STN  DIST AZM P-SEC P-RES P-WT PRMK CALX XMAG FMP FMAG S-SEC S-RES S-WT SRMK";

// A line of up to 80 characters as it is, a longer one as its columns 2-81.
static void show_line(const listing_line &line) {
    if (line.length <= 80) fwrite(line.text, 1, static_cast<size_t>(line.kept), stdout);
    else fwrite(line.text + 1, 1, 80, stdout);
    putchar('\n');
}

void verdict_row(const listing_station &s, std::string &row) {
    row = std::string(s.stn) + ' ' + s.dist + ' ' + s.azm + ' ' + s.p_sec + ' ' + s.p_res + s.p_wt + ' ' + s.prmk +
          s.calx + ' ' + s.xmag + ' ' + s.fmp + ' ' + s.fmag + ' ' + s.s_sec + ' ' + s.s_res + ' ' + s.s_wt + ' ' +
          s.srmk;
}

int verdict_answer(const char *line) {
    const char *begin = line;
    while (*begin == ' ' || *begin == '\t') begin++;
    const char *end = begin + strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) end--;
    if (end - begin != 1) return VERDICT_NO_ANSWER;
    switch (*begin) {
    case 'R':
    case 'r': return VERDICT_REPICK;
    case 'S':
    case 's': return VERDICT_SAVE;
    case 'D':
    case 'd': return VERDICT_DELETE;
    case 'K':
    case 'k': return VERDICT_KEEP;
    case 'Q':
    case 'q': return VERDICT_QUIT;
    default: return VERDICT_NO_ANSWER;
    }
}

// Shows the summary and the station table. returns true when the table
// was ended by a short line or a page mark, false when the listing ended
// first (no location).
static bool show_location(FILE *listing) {
    listing_line line;
    for (;;) {
        if (listing_read(listing, line) < 0) return false;
        if (listing_is_origin(line, LISTING_LINE_MAX)) {
            show_line(line);
            if (listing_read(listing, line) < 0) return false;
            show_line(line);
        }
        if (listing_is_table_header(line)) break;
    }
    printf("%s\n", TABLE_HEADER);
    listing_station station;
    std::string row;
    for (;;) {
        if (listing_read(listing, line) < 0) return false;
        if (listing_ends_table(line)) return true;
        listing_station_read(line, station);
        verdict_row(station, row);
        printf("%s\n", row.c_str());
    }
}

static void three_bells() {
    for (int i = 0; i < 3; i++) console_bell();
}

// Keyboard lines longer than this are no answer.
constexpr int ANSWER_MAX = 127;
static const char KEYBOARD[] = "standard input";

int verdict(const std::string &tail) {
    FILE *listing = open_or_fail(tail.c_str(), "rb");
    if (!show_location(listing)) {
        three_bells();
        printf(" \n");
        printf("------ EPIF COULD NOT LOCATE EVENT -----\n");
    }
    close_or_fail(listing, tail.c_str());

    printf(" \n");
    char answer[ANSWER_MAX + 1];
    for (;;) {
        printf("QUIT PICKING (Q), RE-PICK EVENT (R), SAVE LOCATION AND CONTINUE (S), \n");
        printf("DELETE EVENT AND CONTINUE (D), OR KEEP EVENT AND CONTINUE (K) ? ");
        fflush(stdout);
        int length = text_read_record(stdin, answer, ANSWER_MAX);
        // The end of input is no answer: asking again would never end.
        if (length < 0) unhandled_failure(FAIL_PAST_END, KEYBOARD);
        int status = length <= ANSWER_MAX ? verdict_answer(answer) : VERDICT_NO_ANSWER;
        if (status != VERDICT_NO_ANSWER) return status;
        three_bells();
    }
}
