// The location listing (.PRT) that the outside location program leaves, as
// far as the suite reads it: a summary header line holding "ORIGIN", the
// solution summary right after it, a station-table header with "STN" near
// its start, and one station line per station whose fields are read by
// their columns. Nothing else of the listing is relied on.
//
// Station line (at least 130 characters; only the named columns are used):
//  ABCZ  12.3 123     IPU0      12.34                   -0.12  1.00         0.12   1.23      45  1.2 ES 2 15.67        0.23  1.00
// ....+....1....+....2....+....3....+....4....+....5....+....6....+....7....+....8....+....9....+....0....+....1....+....2....+..
//  STN  DIST  AZM     PRMK      P-SEC                   P-RES P-WT         CALX    XMAG     FMP FMAG SRMK S-SEC       S-RES  S-WT
#pragma once

#include <cstdio>

// Characters of a listing line that are kept; the line's own length is
// always known exactly.
constexpr int LISTING_LINE_MAX = 4096;
// What the picking screen's location panel sees of a line.
constexpr int LISTING_PANEL_WIDTH = 128;
// Station lines are at least this long; a shorter line ends the table.
constexpr int LISTING_STATION_MIN = 130;

// One line of the listing.
struct listing_line {
    char text[LISTING_LINE_MAX + 1];   // the first `kept` characters, then a NUL
    int kept;                          // characters in text
    int length;                        // the line's own length (above kept when cut)
};

// Reads the next line (CR LF or LF ended).
//   line: set to the line (empty at the end of the file).
//   returns 0, or -1 at the end of the file.
int listing_read(FILE *f, listing_line &line);

// A summary header line: "ORIGIN" anywhere within the line's first `width`
// characters (LISTING_LINE_MAX for all of it, LISTING_PANEL_WIDTH for what
// the panel sees).
bool listing_is_origin(const listing_line &line, int width);

// The station-table header: "STN" within the line's first six columns.
bool listing_is_table_header(const listing_line &line);

// A line that ends the station table of the review: shorter than 130
// characters, or "1" in column 1 (a page feed mark).
bool listing_ends_table(const listing_line &line);

// The number in columns 52-54 of the solution summary (blanks allowed).
//   value: set to it (0 when the field is blank or not a number).
//   returns 0, or -1 when the field is not a number.
int listing_summary_number(const listing_line &line, long &value);

// The station-line fields, each as text of its full width (blank padded,
// never converted), NUL-terminated.
struct listing_station {
    char stn[5];      // columns 2-5, the station code of the phase file
    char dist[6];     // columns 7-11, epicentral distance
    char azm[4];      // columns 13-15, azimuth
    char prmk[5];     // columns 21-24, P remark
    char p_sec[6];    // columns 31-35, P seconds
    char p_res[6];    // columns 55-59, P residual
    char p_wt[6];     // columns 61-65, P weight used
    char calx[6];     // columns 74-78
    char xmag[5];     // columns 82-85
    char fmp[4];      // columns 91-93, coda duration
    char fmag[5];     // columns 95-98, coda magnitude
    char srmk[5];     // columns 100-103, S remark
    char s_sec[6];    // columns 105-109, S seconds
    char s_res[6];    // columns 117-121, S residual
    char s_wt[5];     // columns 124-127, S weight used
};

// Takes the fields of a station line by their columns (blanks where the
// line is shorter).
void listing_station_read(const listing_line &line, listing_station &station);
