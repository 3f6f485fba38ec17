// The listing and the punch file a location leaves. The summary line and
// the station-table columns that the review and the picking screen's panel
// read are those of the listing reader; the columns between them are ours.
#include <cmath>
#include <cstring>

#include "fields.h"
#include "listing.h"
#include "locate.h"
#include "timeconv.h"

namespace {

// Station-line columns of ours.
constexpr listing_column ST_AIN{17, 3};     // take-off angle, degrees from down
constexpr listing_column ST_TOBS{37, 6};    // observed P travel time (correction applied)
constexpr listing_column ST_TCAL{45, 6};    // computed P travel time
// Lies over ST_TOBS and ST_TCAL (37 to 50), which stay blank on such a line: loc_locate makes no
// arrival for a phase without a station.
constexpr listing_column ST_NOTE{37, 14};   // "no coordinates"
constexpr listing_column ST_STCAL{111, 5};  // computed S travel time
constexpr int STATION_LINE = 132;

void put(std::string &line, listing_column c, const std::string &text) {
    std::string t = text;
    if (static_cast<int>(t.size()) < c.width) t.insert(0, static_cast<size_t>(c.width) - t.size(), ' ');
    field_put(line, c.col, t.substr(0, static_cast<size_t>(c.width)));
}

void put_real(std::string &line, listing_column c, double v, int decimals) {
    put(line, c, field_real(v, c.width, decimals));
}

void put_int(std::string &line, listing_column c, long v) { put(line, c, field_int(v, c.width)); }

// The origin in hundredths of a second, split into its minute (seconds
// since 1970) and the seconds within it, so that 59.996 s rounds to the
// next minute and never prints as 60.00.
void origin_minute(const loc_solution &sol, double &minute_start, double &seconds) {
    long long cs = std::llround((sol.reference + sol.origin) * 100.0);
    // Rounds down for times before 1970 too, where plain division would round towards zero and
    // leave negative seconds: cs = -1 gives minute -1 and 59.99 s.
    long long minute = cs >= 0 ? cs / 6000 : -((-cs + 5999) / 6000);
    minute_start = static_cast<double>(minute) * 60.0;
    seconds = static_cast<double>(cs - minute * 6000) / 100.0;
}

void add_line(std::string &text, const std::string &line) {
    text += line;
    text += "\r\n";
}

// Notes go before the header: none may read as the summary header or the
// station-table header.
std::string safe_note(const std::string &note) {
    std::string s = note;
    for (size_t at; (at = s.find("ORIGIN")) != std::string::npos;) s.replace(at, 6, "origin");
    if (s.substr(0, 6).find("STN") != std::string::npos) s.insert(0, "   ");
    return s;
}

}  // namespace

const char LOC_SUMMARY_TITLES[] = "  DATE  ORIGIN        LAT       LON     DEPTH  MAG   NO GAP  DMIN  RMS  ERH  ERZ Q";

void loc_summary_line(const loc_solution &sol, std::string &line) {
    line.assign(LISTING_SUMMARY_WIDTH, ' ');
    double minute_start, seconds;
    origin_minute(sol, minute_start, seconds);
    int year, month, day, hour, minute;
    double sec;
    // minute_start is a whole minute, so sec is not used; the seconds printed are those
    // origin_minute rounded together with the minute.
    seconds_to_date(minute_start, year, month, day, hour, minute, sec);
    char date[32], hhmm[16];
    snprintf(date, sizeof date, "%04d%02d%02d", year % 10000, month, day);
    snprintf(hhmm, sizeof hhmm, "%02d%02d", hour, minute);
    put(line, LISTING_SUM_DATE, date);
    put(line, LISTING_SUM_HHMM, hhmm);
    put_real(line, LISTING_SUM_SECONDS, seconds, 2);
    put_real(line, LISTING_SUM_LAT, sol.lat, 4);
    put_real(line, LISTING_SUM_LON, sol.lon, 4);
    put_real(line, LISTING_SUM_DEPTH, sol.depth, 2);
    // Left blank without a magnitude, since 0.0 is a value a magnitude can have.
    if (sol.has_magnitude) put_real(line, LISTING_SUM_MAG, sol.magnitude, 1);
    put_int(line, LISTING_SUM_NO, sol.used);
    put_int(line, LISTING_SUM_GAP, std::lround(sol.gap));
    put_real(line, LISTING_SUM_DMIN, sol.dmin, 1);
    put_real(line, LISTING_SUM_RMS, sol.rms, 2);
    put_real(line, LISTING_SUM_ERH, sol.erh, 1);
    // Prints 0.0 when the depth is fixed, and 99.9, like ERH, when the covariance is singular.
    put_real(line, LISTING_SUM_ERZ, sol.erz, 1);
    put(line, LISTING_SUM_QUALITY, std::string(1, sol.quality));
}

void loc_punch_text(const loc_solution &sol, std::string &text) {
    text.clear();
    add_line(text, LOC_SUMMARY_TITLES);
    if (sol.status != LOC_OK) return;
    std::string line;
    loc_summary_line(sol, line);
    add_line(text, line);
}

// Writes the notes first, then either the reason for a failure and nothing more, or the error
// ellipse, the summary and a station table with one line per phase line of the input.
void loc_listing_text(const loc_input &in, const loc_solution &sol, std::string &text) {
    text.clear();
    for (const std::string &n : sol.notes) add_line(text, safe_note(n));
    if (sol.status != LOC_OK) {
        add_line(text, safe_note("  NOT LOCATED: " + sol.why));
        return;
    }
    char note[160];
    snprintf(note, sizeof note, "  LOCATED AFTER %d ITERATIONS", sol.iterations);
    add_line(text, note);
    // The azimuth is that of an axis, from 0 to below 180 degrees, padded to three digits: 7.2
    // prints as N007E, 179.6 as N180E.
    snprintf(note, sizeof note, "  68%% ERROR ELLIPSE: SEMI-MAJOR AXIS %.2f KM AT N%03.0fE, SEMI-MINOR AXIS %.2f KM",
             sol.ellipse_major, sol.ellipse_azimuth, sol.ellipse_minor);
    add_line(text, note);
    if (in.options.fix_depth) add_line(text, "  DEPTH FIXED");
    add_line(text, LOC_SUMMARY_TITLES);
    std::string line;
    loc_summary_line(sol, line);
    add_line(text, line);
    add_line(text, "");

    std::string head;
    put(head, LISTING_STN, "STN ");
    put(head, LISTING_DIST, "DIST");
    put(head, LISTING_AZM, "AZM");
    put(head, ST_AIN, "AIN");
    put(head, LISTING_PRMK, "PRMK");
    put(head, LISTING_P_SEC, "P-SEC");
    put(head, ST_TOBS, "TOBS");
    put(head, ST_TCAL, "TCAL");
    put(head, LISTING_P_RES, "P-RES");
    put(head, LISTING_P_WT, "P-WT");
    put(head, LISTING_CALX, "CALX");
    put(head, LISTING_XMAG, "XMAG");
    put(head, LISTING_FMP, "FMP");
    put(head, LISTING_FMAG, "FMAG");
    put(head, LISTING_SRMK, "SRMK");
    put(head, LISTING_S_SEC, "S-SEC");
    put(head, ST_STCAL, "STCAL");
    put(head, LISTING_S_RES, "S-RES");
    put(head, LISTING_S_WT, "S-WT");
    head.resize(STATION_LINE, ' ');
    add_line(text, head);

    double minute_start, seconds;
    // The same split as in the summary line, so P-SEC and S-SEC count from the minute printed
    // there.
    origin_minute(sol, minute_start, seconds);
    double origin_abs = sol.reference + sol.origin;
    for (size_t i = 0; i < in.phases.size(); i++) {
        const loc_phase &ph = in.phases[i];
        const loc_obs *p = nullptr, *s = nullptr;
        // An arrival's place in sol.obs is not its phase's: phases without a station have none
        // there, and one with both P and S has two. Hence the search by index.
        for (const loc_obs &o : sol.obs)
            if (o.phase == static_cast<int>(i)) (o.wave == LOC_P ? p : s) = &o;
        std::string l(STATION_LINE, ' ');
        put(l, LISTING_STN, ph.code);
        // Distance and azimuth are the station's and agree for both waves; the take-off angle is
        // the P wave's unless only S was picked.
        const loc_obs *any = p ? p : s;
        if (any) {
            put_real(l, LISTING_DIST, any->dist, 1);
            // An azimuth of 359.7 rounds to 360 and prints as 0.
            put_int(l, LISTING_AZM, std::lround(any->azimuth) % 360);
            put_int(l, ST_AIN, std::lround(any->takeoff));
        }
        if (ph.pick.p_time != 0.0) {
            put(l, LISTING_PRMK, ph.p_remark);
            // The time as picked, correction not applied. It can pass 60: with the origin at 58.00
            // s, a P wave 5.20 s later prints as 63.20.
            put_real(l, LISTING_P_SEC, ph.pick.p_time - minute_start, 2);
        }
        if (p) {
            // Uses the unrounded origin, so that TOBS - TCAL agrees with P-RES up to rounding:
            // 12.30 observed and 12.10 computed leave 0.20.
            put_real(l, ST_TOBS, ph.pick.p_time - ph.p_delay - origin_abs, 2);
            put_real(l, ST_TCAL, p->tcalc, 2);
            put_real(l, LISTING_P_RES, p->residual, 2);
            put_real(l, LISTING_P_WT, p->weight, 2);
        }
        if (ph.station < 0) put(l, ST_NOTE, "no coordinates");
        if (ph.pick.coda > 0) put_int(l, LISTING_FMP, ph.pick.coda);
        // NAN marks a phase without a coda or without coordinates; in the second case FMP can
        // still show the coda.
        if (i < sol.station_magnitude.size() && !std::isnan(sol.station_magnitude[i]))
            put_real(l, LISTING_FMAG, sol.station_magnitude[i], 1);
        if (ph.pick.s_time != 0.0) {
            put(l, LISTING_SRMK, ph.s_remark);
            put_real(l, LISTING_S_SEC, ph.pick.s_time - minute_start, 2);
        }
        if (s) {
            put_real(l, ST_STCAL, s->tcalc, 2);
            // The S correction is already taken off here but not in S-SEC, so the two differ by it
            // when checked against STCAL.
            put_real(l, LISTING_S_RES, s->residual, 2);
            put_real(l, LISTING_S_WT, s->weight, 2);
        }
        add_line(text, l);
    }
    // A short line ends the table; nothing follows it.
    add_line(text, "");
}
