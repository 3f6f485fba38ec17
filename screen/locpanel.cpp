// The location information panel: the trace's P and S picks in words and
// the residuals the last location gave its station, from the listing.
#include "screen.h"
#include "screen_internal.h"

#include "listing.h"
#include "phasefile.h"
#include "plot.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Characters of the screen time the pick lines show: the date, the hour and
// minute, the seconds with two decimals.
constexpr size_t PICK_TIME_CHARS = 20;

const char *onset_word(int16_t code) {
    switch (code) {
    case ONSET_EMERGENT: return ", EMERGENT";
    case ONSET_IMPULSIVE: return ", IMPULSIVE";
    default: return "";
    }
}

const char *first_motion_word(int16_t code) {
    switch (code) {
    case FM_POOR_UP: return ", POOR UP";
    case FM_UP: return ", UP";
    case FM_DOWN: return ", DOWN";
    case FM_POOR_DOWN: return ", POOR DOWN";
    case FM_NOISE: return ", NOISE";
    default: return "";
    }
}

// Each word goes right after the last non-blank character so far.
void append_word(std::string &text, const char *word) {
    text.erase(text.find_last_not_of(' ') + 1);
    text += word;
}

// One pick line: "P: " or "S: ", the time and the words; the coda only
// for P (pass 0 for S).
void pick_line(const char *label, float y, double time, int16_t onset, int16_t first_motion, int16_t weight,
               int16_t coda) {
    char when[SCREEN_TIME_SIZE];
    screen_time_text(time, when);
    std::string text = std::string(label) + std::string(when).substr(0, PICK_TIME_CHARS);
    append_word(text, onset_word(onset));
    append_word(text, first_motion_word(first_motion));
    char number[16];
    snprintf(number, sizeof number, "%1d", weight);
    append_word(text, ", WHT=");
    text += number;
    if (coda != 0) {
        snprintf(number, sizeof number, "%d", coda);
        append_word(text, ", FMP=");
        text += number;
    }
    VECTXT(0.0f, y, legible(0.15f), text.c_str(), 0.0f, static_cast<int16_t>(text.size()));
}

// The residual line from the listing, or its message.
std::string residual_text(const station_pick &record, const char *input_file, const char *location_setting) {
    // The station code as the phase file writes it, which is how the
    // listing names the station.
    char code[4];
    station_code(record, code);
    listing_station station;
    switch (listing_residuals(listing_file_name(location_setting, input_file).c_str(), code, station)) {
    case LISTING_NO_FILE: return "NO LOCATION FILE FOR THIS EVENT";
    case LISTING_NO_STATION: return "NO RESIDUAL INFORMATION FOR THIS TRACE";
    default:
        return std::string("P-RES=") + station.p_res + "  P-WT=" + station.p_wt + "    S-RES=" + station.s_res +
               "  S-WT=" + station.s_wt;
    }
}

}  // namespace

void LOCINF(const station_pick &record, double start_time, float rate, double p_position, double s_position,
            const char *input_file, const char *location_setting) {
    FILBOX(0.0f, 0.0f, 9.0f, 0.75f, 0);
    PENCLR(11);
    // The integer part not zero, also for positions beyond 32 bits.
    if (std::fabs(p_position) >= 1.0)
        pick_line("P: ", 0.27f, start_time + p_position / rate, record.p_onset, record.p_first_motion, record.p_weight,
                  record.coda);
    if (std::fabs(s_position) >= 1.0)
        pick_line("S: ", 0.03f, start_time + s_position / rate, record.s_onset, record.s_first_motion, record.s_weight,
                  0);
    std::string residuals = residual_text(record, input_file, location_setting);
    VECTXT(5.0f, 0.62f, legible(0.12f), residuals.c_str(), 0.0f,
           static_cast<int16_t>(-static_cast<int>(residuals.size())));
    PENCLR(15);
}
