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
#include <string>
#include <vector>

// Characters of a listing line that are kept; the line's own length is
// always known exactly.
constexpr int LISTING_LINE_MAX = 4096;
// What the picking screen's location panel sees of a line.
constexpr int LISTING_PANEL_WIDTH = 128;
// Station lines are at least this long; a shorter line ends the table.
constexpr int LISTING_STATION_MIN = 130;

// One line of the listing.
struct listing_line {
    char text[LISTING_LINE_MAX + 1];  // the first `kept` characters, then a NUL
    int kept;                         // characters in text
    int length;                       // the line's own length (above kept when cut)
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

// The number of the solution summary (blanks allowed).
//   value: set to it (0 when the field is blank or not a number).
//   returns 0, or -1 when the field is not a number.
int listing_summary_number(const listing_line &line, long &value);

// A field of a listing line: first column (counted from 1) and width.
struct listing_column {
    int col, width;
};

// The number of the solution summary.
constexpr listing_column LISTING_SUMMARY_NUMBER{52, 3};

// The station-line fields, read by these columns only.
constexpr listing_column LISTING_STN{2, 4};     // the station code of the phase file
constexpr listing_column LISTING_DIST{7, 5};    // epicentral distance
constexpr listing_column LISTING_AZM{13, 3};    // azimuth
constexpr listing_column LISTING_PRMK{21, 4};   // P remark
constexpr listing_column LISTING_P_SEC{31, 5};  // P seconds
constexpr listing_column LISTING_P_RES{55, 5};  // P residual
constexpr listing_column LISTING_P_WT{61, 5};   // P weight used
constexpr listing_column LISTING_CALX{74, 5};
constexpr listing_column LISTING_XMAG{82, 4};
constexpr listing_column LISTING_FMP{91, 3};     // coda duration
constexpr listing_column LISTING_FMAG{95, 4};    // coda magnitude
constexpr listing_column LISTING_SRMK{100, 4};   // S remark
constexpr listing_column LISTING_S_SEC{105, 5};  // S seconds
constexpr listing_column LISTING_S_RES{117, 5};  // S residual
constexpr listing_column LISTING_S_WT{124, 4};   // S weight used

// The station-line fields, each as text of its full width (blank padded,
// never converted), NUL-terminated.
struct listing_station {
    char stn[LISTING_STN.width + 1];
    char dist[LISTING_DIST.width + 1];
    char azm[LISTING_AZM.width + 1];
    char prmk[LISTING_PRMK.width + 1];
    char p_sec[LISTING_P_SEC.width + 1];
    char p_res[LISTING_P_RES.width + 1];
    char p_wt[LISTING_P_WT.width + 1];
    char calx[LISTING_CALX.width + 1];
    char xmag[LISTING_XMAG.width + 1];
    char fmp[LISTING_FMP.width + 1];
    char fmag[LISTING_FMAG.width + 1];
    char srmk[LISTING_SRMK.width + 1];
    char s_sec[LISTING_S_SEC.width + 1];
    char s_res[LISTING_S_RES.width + 1];
    char s_wt[LISTING_S_WT.width + 1];
};

// Takes the fields of a station line by their columns (blanks where the
// line is shorter).
void listing_station_read(const listing_line &line, listing_station &station);

// The listing of the event's last location, as the location panel looks for
// it: the location setting without its trailing blanks, the input file's own
// base name (its last path component up to its first "."), and ".PRT".
// C:\LOC\OUT\ and C:\DATA\NORTHSEA.DMX give C:\LOC\OUT\NORTHSEA.PRT.
std::string listing_file_name(const char *location_setting, const char *input_file);

// Outcomes of the search for a station's residuals.
enum { LISTING_FOUND = 0, LISTING_NO_FILE = 1, LISTING_NO_STATION = 2 };

// The location panel's search of a listing for one station: lines up to one
// holding "ORIGIN" in the panel's width, the solution summary after it
// (whose columns 52-54 must read as a number), two lines dropped, then the
// first line whose columns 2-5 are the station code, looked for to the end
// of the file (not only in the table).
//   code: the station code as the phase file writes it.
//   station: the fields of that line when found.
//   returns LISTING_FOUND, LISTING_NO_FILE when the listing cannot be
//   opened, LISTING_NO_STATION when the station (or a usable summary) is
//   not in it.
int listing_residuals(const char *listing_name, const char code[4], listing_station &station);

// ---------------------------------------------------------------- the solution

// The summary line of the suite's own location program, the same in the
// listing and the punch file (columns counted from 1):
// 19840424 212023.50  37.2857 -121.6631   6.00  2.1   37  80   3.2 0.04  0.1  0.2A
// ....+....1....+....2....+....3....+....4....+....5....+....6....+....7....+....8
constexpr listing_column LISTING_SUM_DATE{1, 8};  // YYYYMMDD
constexpr listing_column LISTING_SUM_HHMM{10, 4};
constexpr listing_column LISTING_SUM_SECONDS{14, 5};  // F5.2
constexpr listing_column LISTING_SUM_LAT{20, 8};      // F8.4, degrees north
constexpr listing_column LISTING_SUM_LON{29, 9};      // F9.4, degrees east
constexpr listing_column LISTING_SUM_DEPTH{39, 6};    // F6.2, km
constexpr listing_column LISTING_SUM_MAG{46, 4};      // F4.1 duration magnitude; blank when none
constexpr listing_column LISTING_SUM_NO{52, 3};       // phases used (LISTING_SUMMARY_NUMBER)
constexpr listing_column LISTING_SUM_GAP{56, 3};      // degrees
constexpr listing_column LISTING_SUM_DMIN{60, 5};     // F5.1, km
constexpr listing_column LISTING_SUM_RMS{66, 4};      // F4.2, s
constexpr listing_column LISTING_SUM_ERH{71, 4};      // F4.1, km
constexpr listing_column LISTING_SUM_ERZ{76, 4};      // F4.1, km
constexpr listing_column LISTING_SUM_QUALITY{80, 1};  // A to D
constexpr int LISTING_SUMMARY_WIDTH = 80;

// One station line as numbers; a blank field is not given.
struct listing_arrival {
    char stn[LISTING_STN.width + 1];
    double dist, azimuth;  // km, degrees
    bool has_p, has_s;     // a P (S) residual is given
    double p_res, p_wt, s_res, s_wt;
};

// The solution of a listing that the suite's location program wrote.
struct listing_solution {
    double origin;  // seconds since 1970
    double lat, lon, depth;
    bool has_magnitude;
    double magnitude;
    int used, gap;
    double dmin, rms, erh, erz;
    char quality;
    std::vector<listing_arrival> arrivals;  // the station lines in order
};

// Reads the summary line after the first "ORIGIN" line and the station
// lines after the table header as numbers.
//   returns LISTING_FOUND, LISTING_NO_FILE when the listing cannot be
//   opened, LISTING_NO_STATION when it holds no summary line of that
//   layout (an event not located, or another program's listing).
int listing_solution_read(const char *listing_name, listing_solution &solution);
