// NonLinLoc observations, one line per pick:
//   station instrument component onset phase first-motion date hhmm seconds
//   GAU error coda amplitude period prior-weight
// PSM    ?    EHZ  ? P      U 20071207 0212 39.7400 GAU  2.00e-02 -1.00e+00 -1.00e+00 -1.00e+00  1.00e+00
#include "export.h"

#include <cstdio>
#include <cstdlib>

namespace {

char onset_letter(int16_t onset) {
    if (onset == ONSET_IMPULSIVE) return 'i';
    if (onset == ONSET_EMERGENT) return 'e';
    return '?';
}

char motion_letter(int16_t first_motion) {
    switch (first_motion) {
    case FM_UP: return 'U';
    case FM_POOR_UP: return '+';
    case FM_DOWN: return 'D';
    case FM_POOR_DOWN: return '-';
    default: return '?';
    }
}

}  // namespace

std::string nonlinloc_observations(const export_event &event) {
    std::string out;
    for (const export_pick &p : event.picks) {
        // The minute and the seconds of it from the ISO text, so that both
        // formats round alike.
        const int decimals = p.decimals > 4 ? p.decimals : 4;
        std::string iso = iso_time(p.time, decimals);
        if (iso.size() < static_cast<size_t>(21 + decimals)) continue;
        char component[sizeof p.id.channel];
        if (p.id.channel[0]) std::snprintf(component, sizeof component, "%s", p.id.channel);
        else std::snprintf(component, sizeof component, "%c", p.component ? p.component : '?');
        const std::string date = iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2);
        const std::string hhmm = iso.substr(11, 2) + iso.substr(14, 2);
        const double seconds = std::atof(iso.substr(17, static_cast<size_t>(3 + decimals)).c_str());
        // A line that begins with '#' is a comment to the reader: a station
        // code that begins so is set off by a blank, the code kept whole.
        char line[160];
        std::snprintf(line, sizeof line, "%s%-6s ?    %-4s %c %-6c %c %s %s %*.*f GAU %9.2e %9.2e %9.2e %9.2e %9.2e\n",
                      p.id.station[0] == '#' ? " " : "", p.id.station[0] ? p.id.station : "?", component,
                      onset_letter(p.onset), p.phase, motion_letter(p.first_motion), date.c_str(), hhmm.c_str(),
                      3 + decimals, decimals, seconds, pick_uncertainty(p),
                      p.coda > 0 ? static_cast<double>(p.coda) : -1.0, -1.0, -1.0, 1.0);
        out += line;
    }
    return out;
}
