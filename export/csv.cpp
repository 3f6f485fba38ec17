// The picks as CSV, one row per pick:
//   network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,mode,coda
//   NC,PSM,,EHZ,Z,P,2007-12-07T02:12:39.740Z,0.030,0,,positive,automatic,12
#include "export.h"

#include <cstdio>

static const char *text_or_empty(const char *text) { return text ? text : ""; }

std::string picks_csv(const export_event &event) {
    std::string out = "network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,"
                      "mode,coda\n";
    for (const export_pick &p : event.picks) {
        char coda[16] = "";
        if (p.coda > 0) std::snprintf(coda, sizeof coda, "%d", p.coda);
        char line[256];
        std::snprintf(line, sizeof line, "%s,%s,%s,%s,%c,%c,%s,%.3f,%d,%s,%s,%s,%s\n", p.id.network, p.id.station,
                      p.id.location, p.id.channel, p.component ? p.component : '?', p.phase,
                      iso_time(p.time, 3).c_str(), pick_uncertainty(p), p.weight, text_or_empty(onset_word(p.onset)),
                      text_or_empty(polarity_word(p.first_motion)), p.manual ? "manual" : "automatic", coda);
        out += line;
    }
    return out;
}
