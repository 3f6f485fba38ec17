// The picks as CSV, one row per pick:
//   network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,mode,coda
//   NC,PSM,,EHZ,Z,P,2007-12-07T02:12:39.740Z,0.030,0,,positive,automatic,12
#include "export.h"

#include <cstdio>
#include <string>

#include "platform.h"

static const char *text_or_empty(const char *text) { return text ? text : ""; }

std::string picks_csv(const export_event &event) {
    std::string out = "network,station,location,channel,component,phase,time,uncertainty,weight,onset,polarity,"
                      "mode,coda\n";
    for (const export_pick &p : event.picks) {
        char coda[16] = "";
        if (p.coda > 0) std::snprintf(coda, sizeof coda, "%d", p.coda);
        // The codes come from the recording: a code that a spreadsheet would
        // take for a formula, or that holds a comma, is made a plain cell.
        const std::string component(1, p.component ? p.component : '?');
        std::string line = csv_cell(p.id.network) + "," + csv_cell(p.id.station) + "," + csv_cell(p.id.location) + "," +
                           csv_cell(p.id.channel) + "," + csv_cell(component) + ",";
        char rest[200];
        std::snprintf(rest, sizeof rest, "%c,%s,%.3f,%d,%s,%s,%s,%s\n", p.phase, iso_time(p.time, p.decimals).c_str(),
                      pick_uncertainty(p), p.weight, text_or_empty(onset_word(p.onset)),
                      text_or_empty(polarity_word(p.first_motion)), p.manual ? "manual" : "automatic", coda);
        out += line + rest;
    }
    return out;
}
