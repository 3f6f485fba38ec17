// Reading one event for the folder programs, and an analyst's picks.
#include "event_read.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "listing.h"
#include "phasefile.h"
#include "platform.h"

// Loads one event's traces and picks, turns the picks into an export record, adds a listing's
// solution to that record, and finds the event's row in a picks CSV. load_event comes first, since
// event_picks and find_analyst_pick work on the event_file it fills. event_picks must run before
// event_location, which refers to picks by their index in out.picks. The CSV side stands apart:
// read_analyst_picks fills a vector and find_analyst_pick returns an index into it.
int load_event(const char *zeko_file, int flags, event_file &event, std::string &problem) {
    problem.clear();
    // Reset before the checks, so a path refused below leaves an empty event and not the traces of
    // an earlier call.
    event.file = zeko_file;
    event.traces.clear();
    event.phase_file = false;
    event.damaged_lines = 0;
    event.picks_from = PICKS_NONE;
    // A FIFO or a device is refused before it is opened: the open alone may
    // wait for ever, and the event is read more than once.
    const int kind = dos_kind(zeko_file);
    if (kind != HOST_MISSING && kind != HOST_FILE && kind != HOST_FOLDER) {
        problem = std::string("cannot read ") + zeko_file + ": not a file (a FIFO, a device or a socket)";
        return EVENT_UNREADABLE;
    }
    // Only a missing path or a folder can still fail here; both get the shorter message.
    if (kind != HOST_FILE) {
        problem = std::string("cannot read ") + zeko_file;
        return EVENT_UNREADABLE;
    }
    int status = read_event_file(zeko_file, flags, event);
    if (status == EVENT_MULTIPLEXED) {
        problem = std::string("data in multiplexed form in ") + zeko_file;
        return EVENT_UNREADABLE;
    }
    if (status != EVENT_OK) {
        problem = std::string("no trace in ") + zeko_file;
        return EVENT_UNREADABLE;
    }
    read_event_picks(event);
    return EVENT_OK;
}

// The origin is not cleared; located = false marks whatever it holds as not valid for these picks.
void event_picks(const event_file &event, bool all_manual, export_event &out) {
    out.name = event_name(event.file);
    out.picks.clear();
    out.located = false;
    for (const event_trace &t : event.traces) {
        // Remembers where this trace's picks begin, so the loop below gives the code to them
        // alone, however many add_trace_picks appended.
        size_t first = out.picks.size();
        add_trace_picks(t.id, t.component, t.pick, all_manual, out.picks, t.rate);
        // The code the phase file and the listing know the trace by.
        station_pick named{};
        // Copies the full width of the target, so the trace's station field must not be shorter
        // than station_pick's.
        memcpy(named.station, t.station, sizeof named.station);
        char code[4];
        station_code(named, code);
        for (size_t k = first; k < out.picks.size(); k++) {
            // The code is four characters without a terminator, hence the zero set in the fifth
            // place. event_location compares exactly these four bytes.
            memcpy(out.picks[k].code, code, 4);
            out.picks[k].code[4] = '\0';
        }
    }
}

std::string event_listing_name(const std::string &zeko_file) {
    std::string pha = phase_file_name(zeko_file.c_str());
    // Keeps the dot and replaces the last three characters, so it relies on phase_file_name
    // returning a three-character extension.
    return pha.substr(0, pha.size() - 3) + "PRT";
}

int event_location(const std::string &listing_name, export_event &out) {
    listing_solution s;
    int status = listing_solution_read(listing_name.c_str(), s);
    if (status != LISTING_FOUND) return status;
    export_origin &o = out.origin;
    // Emptied first, or the arrivals of an earlier call would stay in front of the new ones.
    o = export_origin{};
    o.time = s.origin;
    o.latitude = s.lat;
    o.longitude = s.lon;
    o.depth_km = s.depth;
    o.erh_km = s.erh;
    o.erz_km = s.erz;
    o.used_phases = s.used;
    o.gap = s.gap;
    o.dmin_km = s.dmin;
    o.rms = s.rms;
    o.quality = s.quality;
    o.has_magnitude = s.has_magnitude;
    o.magnitude = s.magnitude;
    // Each station line's residuals go to the first pick of its code and
    // phase not yet taken, as the table lists the phase lines in order.
    std::vector<bool> taken(out.picks.size(), false);
    auto take = [&](const listing_arrival &a, char phase, double residual, double weight) {
        // With P picks of one code at 0 and 3, the first P residual of that code goes to 0 and the
        // second to 3; a third finds no pick left and is dropped.
        for (size_t k = 0; k < out.picks.size(); k++) {
            const export_pick &p = out.picks[k];
            if (taken[k] || p.phase != phase || memcmp(p.code, a.stn, 4) != 0) continue;
            taken[k] = true;
            o.arrivals.push_back(export_arrival{k, a.dist, a.azimuth, residual, weight});
            return;
        }
    };
    for (const listing_arrival &a : s.arrivals) {
        if (a.has_p) take(a, 'P', a.p_res, a.p_wt);
        if (a.has_s) take(a, 'S', a.s_res, a.s_wt);
    }
    out.located = true;
    return LISTING_FOUND;
}

std::string event_name(const std::string &file) {
    size_t slash = file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Cuts at the first dot, so "data/EV0012.A.DMX" gives "EV0012".
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

namespace {

// Splits a CSV line at its commas (the file's fields hold no quotes).
void split_csv(const std::string &line, std::vector<std::string> &fields) {
    fields.clear();
    size_t from = 0;
    for (;;) {
        // Empty fields are kept so that columns stay aligned: "a,,b" gives three fields, and an
        // empty line gives one empty field.
        size_t comma = line.find(',', from);
        std::string f = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        while (!f.empty() && (f.back() == '\r' || f.back() == ' ')) f.pop_back();
        while (!f.empty() && f.front() == ' ') f.erase(0, 1);
        fields.push_back(f);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
}

std::string upper(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for negative values other than EOF.
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The event name an import of the recording gets: the stem, dots as '_'.
std::string imported_name(const std::string &file) {
    size_t slash = file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // Unlike event_name this cuts at the last dot: "xx.abc.01.mseed" becomes "XX_ABC_01". A dot in
    // first place is not taken for an extension.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    for (char &c : name)
        if (c == '.') c = '_';
    return upper(name);
}

}  // namespace

int read_analyst_picks(const char *csv_file, std::vector<analyst_pick> &picks) {
    picks.clear();
    FILE *f = dos_fopen(csv_file, "rb");
    if (!f) return EVENT_UNREADABLE;
    char line[1024];
    std::vector<std::string> header, fields;
    bool first = true;
    int file_col = -1, net_col = -1, sta_col = -1, p_col = -1, s_col = -1;
    while (text_read_line(f, line, sizeof line) >= 0) {
        split_csv(line, fields);
        if (first) {
            first = false;
            // Columns are found by their exact header names, so their order is free and other
            // columns are ignored.
            for (size_t i = 0; i < fields.size(); i++) {
                const std::string &h = fields[i];
                int c = static_cast<int>(i);
                if (h == "file") file_col = c;
                if (h == "network") net_col = c;
                if (h == "station") sta_col = c;
                if (h == "p_time") p_col = c;
                if (h == "s_time") s_col = c;
            }
            // Without a p_time column no row could be kept; the result is EVENT_OK with an empty
            // list.
            if (p_col < 0) break;
            continue;
        }
        analyst_pick a;
        auto at = [&](int c) {
            // A column the header lacks, or a row too short to reach it, reads as empty text.
            return c >= 0 && c < static_cast<int>(fields.size()) ? fields[static_cast<size_t>(c)] : "";
        };
        a.file = at(file_col);
        a.network = at(net_col);
        a.station = at(sta_col);
        bool has_p = parse_iso_time(at(p_col), a.p_time);
        parse_iso_time(at(s_col), a.s_time);
        if (has_p) picks.push_back(a);
    }
    std::fclose(f);
    return EVENT_OK;
}

int find_analyst_pick(const std::vector<analyst_pick> &picks, const event_file &event) {
    const std::string name = upper(event_name(event.file));
    // The name is tried on all rows before any station is, so a name match in row 9 wins over a
    // station match in row 0.
    for (size_t i = 0; i < picks.size(); i++)
        if (!picks[i].file.empty() && imported_name(picks[i].file) == name) return static_cast<int>(i);
    for (size_t i = 0; i < picks.size(); i++) {
        for (const event_trace &t : event.traces) {
            // 6000 samples at 100 per second end 60 s after the start. A trace without samples
            // sets no upper limit for P, and an empty network in the row matches any network.
            double end = t.rate > 0.0f ? t.start_time + static_cast<double>(t.samples.size()) / t.rate : t.start_time;
            if (upper(picks[i].station) == upper(t.id.station) &&
                (picks[i].network.empty() || upper(picks[i].network) == upper(t.id.network)) &&
                picks[i].p_time >= t.start_time && (t.samples.empty() || picks[i].p_time <= end))
                return static_cast<int>(i);
        }
    }
    return -1;
}
