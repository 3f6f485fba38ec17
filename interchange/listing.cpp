// Reading the location listing by its columns.
#include "listing.h"

#include "fields.h"
#include "platform.h"
#include "timeconv.h"

#include <cmath>
#include <cstring>

// Leaves two counts: length is the record's length as text_read_record gave it, which can exceed
// the buffer, and kept is how much of it the searches may look at. At the end of the reading both
// are 0 and the result is -1.
int listing_read(FILE *f, listing_line &line) {
    line.length = text_read_record(f, line.text, LISTING_LINE_MAX);
    if (line.length < 0) {
        line.kept = line.length = 0;
        return -1;
    }
    line.kept = line.length < LISTING_LINE_MAX ? line.length : LISTING_LINE_MAX;
    return 0;
}

// Searched by length, not by strstr: a NUL byte in a line does not end it.
static bool contains(const listing_line &line, int width, const char *word) {
    // The whole word must lie within the first width columns, and a width beyond the kept text is
    // cut to it.
    int n = line.kept < width ? line.kept : width;
    int w = static_cast<int>(strlen(word));
    for (int i = 0; i + w <= n; i++)
        if (memcmp(line.text + i, word, static_cast<size_t>(w)) == 0) return true;
    return false;
}

bool listing_is_origin(const listing_line &line, int width) { return contains(line, width, "ORIGIN"); }

// With width 6 and a word of 3 letters, STN is met when it starts in columns 1 to 4, so the same
// letters further along a line do not count.
bool listing_is_table_header(const listing_line &line) { return contains(line, 6, "STN"); }

// Tested on the full length, not on kept.
bool listing_ends_table(const listing_line &line) { return line.length < LISTING_STATION_MIN || line.text[0] == '1'; }

int listing_summary_number(const listing_line &line, long &value) {
    return field_read_int(line.text, LISTING_SUMMARY_NUMBER.col, LISTING_SUMMARY_NUMBER.width, value);
}

// N comes from the array, so a column wider than its field is cut to leave room for the NUL: a
// width of 4 fills char[5] with 4 characters but char[4] with 3.
template <size_t N>
static void take(const listing_line &line, listing_column c, char (&field)[N]) {
    std::string text = field_text(line.text, c.col, c.width);
    size_t width = static_cast<size_t>(c.width) < N - 1 ? static_cast<size_t>(c.width) : N - 1;
    memcpy(field, text.data(), width);
    field[width] = '\0';
}

void listing_station_read(const listing_line &line, listing_station &station) {
    take(line, LISTING_STN, station.stn);
    take(line, LISTING_DIST, station.dist);
    take(line, LISTING_AZM, station.azm);
    take(line, LISTING_PRMK, station.prmk);
    take(line, LISTING_P_SEC, station.p_sec);
    take(line, LISTING_P_RES, station.p_res);
    take(line, LISTING_P_WT, station.p_wt);
    take(line, LISTING_CALX, station.calx);
    take(line, LISTING_XMAG, station.xmag);
    take(line, LISTING_FMP, station.fmp);
    take(line, LISTING_FMAG, station.fmag);
    take(line, LISTING_SRMK, station.srmk);
    take(line, LISTING_S_SEC, station.s_sec);
    take(line, LISTING_S_RES, station.s_res);
    take(line, LISTING_S_WT, station.s_wt);
}

std::string listing_file_name(const char *location_setting, const char *input_file) {
    std::string name = location_setting;
    // A setting of blanks only becomes empty: the search gives npos, and npos + 1 is 0.
    name.erase(name.find_last_not_of(' ') + 1);
    std::string input = input_file;
    size_t own = input.find_last_of("/\\");
    own = own == std::string::npos ? 0 : own + 1;
    // The input's own name ends at its first dot: setting "OUT/" and input "data/ev1.a.zk" give
    // "OUT/ev1.PRT". Nothing is put between the two, so the setting must bring its own separator.
    return name + input.substr(own, input.find('.', own) - own) + ".PRT";
}

// Takes the first row of the code after the first ORIGIN line: the summary follows that line, two
// more lines are passed over, then each line is read as a row. The station is overwritten by each
// row tried, so it means something only with LISTING_FOUND.
int listing_residuals(const char *listing_name, const char code[4], listing_station &station) {
    FILE *f = dos_fopen(listing_name, "rb");
    if (!f) return LISTING_NO_FILE;
    listing_line line;
    bool origin = false;
    while (!origin && listing_read(f, line) == 0) origin = listing_is_origin(line, LISTING_PANEL_WIDTH);
    // The summary's number is read only to refuse a summary without one.
    long summary_number = 0;
    bool found = false;
    if (origin && listing_read(f, line) == 0 && listing_summary_number(line, summary_number) == 0 &&
        listing_read(f, line) == 0 && listing_read(f, line) == 0) {
        while (!found && listing_read(f, line) == 0) {
            listing_station_read(line, station);
            // All four bytes count, so the code must be padded as the column is.
            found = memcmp(station.stn, code, 4) == 0;
        }
    }
    fclose(f);
    return found ? LISTING_FOUND : LISTING_NO_STATION;
}

// A field that must hold a number.
static bool real_field(const listing_line &line, listing_column c, int decimals, double &value) {
    std::string text = field_text(line.text, c.col, c.width);
    // A blank field counts as missing here, whatever field_read_real would make of it.
    if (text.find_first_not_of(' ') == std::string::npos) return false;
    return field_read_real(line.text, c.col, c.width, decimals, value) == 0 && std::isfinite(value);
}

// Fills s as it goes, so after false some of its values may already be set.
static bool summary_read(const listing_line &line, listing_solution &s) {
    if (line.kept < LISTING_SUMMARY_WIDTH || memchr(line.text, '\0', static_cast<size_t>(line.kept))) return false;
    double date, hhmm, seconds, used, gap, q;
    bool ok = real_field(line, LISTING_SUM_DATE, 0, date) && real_field(line, LISTING_SUM_HHMM, 0, hhmm) &&
              real_field(line, LISTING_SUM_SECONDS, 2, seconds) && real_field(line, LISTING_SUM_LAT, 4, s.lat) &&
              real_field(line, LISTING_SUM_LON, 4, s.lon) && real_field(line, LISTING_SUM_DEPTH, 2, s.depth) &&
              real_field(line, LISTING_SUM_NO, 0, used) && real_field(line, LISTING_SUM_GAP, 0, gap) &&
              real_field(line, LISTING_SUM_DMIN, 1, s.dmin) && real_field(line, LISTING_SUM_RMS, 2, s.rms) &&
              real_field(line, LISTING_SUM_ERH, 1, s.erh) && real_field(line, LISTING_SUM_ERZ, 1, s.erz);
    // The date limits keep the year at four digits, which fits the 16-bit field below.
    if (!ok || date < 10000101 || date > 99991231 || hhmm < 0 || hhmm > 2359 || fabs(s.lat) > 90 || fabs(s.lon) > 360 ||
        used < 0 || gap < 0 || gap > 360)
        return false;
    // Listing columns count from 1, the text from 0.
    q = line.text[LISTING_SUM_QUALITY.col - 1];
    if (q < 'A' || q > 'D') return false;
    s.quality = static_cast<char>(q);
    // 20240315 gives year 2024, month 3 and day 15; 1407 gives 14 hours 7 minutes.
    long d = static_cast<long>(date), hm = static_cast<long>(hhmm);
    calendar_time t;
    t.year = static_cast<int16_t>(d / 10000);
    t.month = static_cast<int16_t>(d / 100 % 100);
    t.day = static_cast<int16_t>(d % 100);
    t.hour = static_cast<int16_t>(hm / 100);
    t.minute = static_cast<int16_t>(hm % 100);
    t.second = seconds;
    // 1275 passes the limit of 2359 above but is refused here for its 75 minutes.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.minute > 59) return false;
    s.origin = date_to_seconds(t);
    // The magnitude alone may be missing: the summary still stands, with has_magnitude false.
    s.has_magnitude = real_field(line, LISTING_SUM_MAG, 1, s.magnitude);
    s.used = static_cast<int>(used);
    s.gap = static_cast<int>(gap);
    return true;
}

// The result depends on the summary alone: a listing with a good summary and no table is
// LISTING_FOUND with no arrivals, and LISTING_NO_STATION here means no usable summary.
int listing_solution_read(const char *listing_name, listing_solution &solution) {
    solution = listing_solution{};
    FILE *f = dos_fopen(listing_name, "rb");
    if (!f) return LISTING_NO_FILE;
    // One buffer serves all calls, so two must not run at the same time.
    static listing_line line;
    bool origin = false, summary = false;
    while (!origin && listing_read(f, line) == 0) origin = listing_is_origin(line, LISTING_LINE_MAX);
    if (origin && listing_read(f, line) == 0) summary = summary_read(line, solution);
    bool table = false;
    while (summary && !table && listing_read(f, line) == 0) table = listing_is_table_header(line);
    while (table && listing_read(f, line) == 0 && !listing_ends_table(line)) {
        listing_arrival a{};
        listing_station st;
        listing_station_read(line, st);
        memcpy(a.stn, st.stn, sizeof a.stn);
        // A row without a distance or azimuth is passed over and the table goes on.
        if (!real_field(line, LISTING_DIST, 1, a.dist) || !real_field(line, LISTING_AZM, 0, a.azimuth)) continue;
        // A phase needs both its residual and its weight; with has_p or has_s false, the values
        // beside it are not to be used.
        a.has_p = real_field(line, LISTING_P_RES, 2, a.p_res) && real_field(line, LISTING_P_WT, 2, a.p_wt);
        a.has_s = real_field(line, LISTING_S_RES, 2, a.s_res) && real_field(line, LISTING_S_WT, 2, a.s_wt);
        solution.arrivals.push_back(a);
    }
    fclose(f);
    return summary ? LISTING_FOUND : LISTING_NO_STATION;
}
