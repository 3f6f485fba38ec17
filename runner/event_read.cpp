// Reading one event: its ZEKO file, its phase file and an analyst's picks.
#include "event_read.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "phasefile.h"
#include "platform.h"
#include "seed_id.h"
#include "wavelib.h"

namespace {

// A fixed-width text field up to its first NUL, without trailing blanks.
std::string field_text(const char *field, size_t width) {
    size_t n = 0;
    while (n < width && field[n] != '\0') n++;
    while (n > 0 && field[n - 1] == ' ') n--;
    return std::string(field, n);
}

// The traces are those the batch run picks, so that the k-th trace of a
// station code meets the k-th phase line of that code: neither time codes
// nor traces whose timing cannot be true.
//   returns whether the block became a trace.
bool add_trace(const char *block, int32_t got, int32_t len_struct, bool with_samples, event_data &event) {
    descriptrace d = st_descriptor(block, len_struct);
    if (st_time_code(d) || st_timing_damaged(d)) return false;
    event_trace t;
    st_station_name(d, t.station);
    t.component = static_cast<char>(std::toupper(static_cast<unsigned char>(d.sta.component)));
    const char channel[2] = {t.component, '\0'};
    make_seed_id(t.id, field_text(d.sta.network, sizeof d.sta.network).c_str(), t.station, "", channel);
    t.start_time = d.initial_sample_time + d.time_correction;
    t.rate = d.samples_per_second + d.rate_correction;
    t.mean_level = truncated16(d.average_noise);
    if (with_samples) {
        int32_t count = st_sample_count(d, got, len_struct);
        t.samples.resize(static_cast<size_t>(count));
        if (count > 0)
            std::memcpy(t.samples.data(), block + st_data_offset(len_struct), static_cast<size_t>(count) * 2);
    }
    fresh_pick(t.pick);
    std::memcpy(t.pick.station, t.station, sizeof t.pick.station);
    event.traces.push_back(t);
    return true;
}

}  // namespace

int read_event(const char *zeko_file, bool with_samples, event_data &event, std::string &problem) {
    event.file = zeko_file;
    event.traces.clear();
    event.phase_file = false;
    problem.clear();
    if (!dos_exists(zeko_file)) {
        problem = std::string("cannot read ") + zeko_file;
        return EVENT_UNREADABLE;
    }
    FILE *stream = st_open(zeko_file, "rb");
    if (!stream) {
        problem = std::string("cannot read ") + zeko_file;
        return EVENT_UNREADABLE;
    }
    // The importer's comment with the miniSEED name follows its trace.
    bool named_trace = false;
    for (;;) {
        char *block = nullptr;
        int16_t type = 0;
        int32_t len_struct = 0;
        int32_t got = st_get(block, type, len_struct, stream);
        if (got == -1 || !block) break;
        if (type == ST_DESCRIPTRACE) {
            named_trace = event.traces.size() < static_cast<size_t>(MAX_TRACES) &&
                          add_trace(block, got, len_struct, with_samples, event);
        } else if (type == ST_COMMENT && named_trace) {
            channel_id id;
            if (read_seed_comment(block, got, id))
                make_seed_id(event.traces.back().id, id.network, id.station, id.location, id.channel);
        }
        st_free(block);
    }
    st_close(stream);
    if (event.traces.empty()) {
        problem = std::string("no trace in ") + zeko_file;
        return EVENT_UNREADABLE;
    }
    return EVENT_OK;
}

void read_event_picks(event_data &event) {
    event.phase_file = false;
    std::vector<const station_pick *> picks;
    for (event_trace &t : event.traces) {
        std::memcpy(t.pick.station, t.station, sizeof t.pick.station);
        picks.push_back(&t.pick);
    }
    for (size_t i = 0; i < event.traces.size(); i++) {
        event_trace &t = event.traces[i];
        int32_t p_sample = 0;
        int16_t not_found = 0, occurrence = 0, sharing = 1;
        shared_code_place(picks, i, occurrence, sharing);
        REDPHA(t.pick, event.file.c_str(), t.start_time, p_sample, t.rate, not_found, occurrence, sharing);
        if (not_found) return;
        event.phase_file = true;
    }
}

void event_picks(const event_data &event, bool all_manual, export_event &out) {
    out.name = event_name(event.file);
    out.picks.clear();
    for (const event_trace &t : event.traces) add_trace_picks(t.id, t.component, t.pick, all_manual, out.picks);
}

std::string event_name(const std::string &file) {
    size_t slash = file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

namespace {

// Splits a CSV line at its commas (the file's fields hold no quotes).
void split_csv(const std::string &line, std::vector<std::string> &fields) {
    fields.clear();
    size_t from = 0;
    for (;;) {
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
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The event name an import of the recording gets: the stem, dots as '_'.
std::string imported_name(const std::string &file) {
    size_t slash = file.find_last_of("/\\");
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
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
            for (size_t i = 0; i < fields.size(); i++) {
                const std::string &h = fields[i];
                int c = static_cast<int>(i);
                if (h == "file") file_col = c;
                if (h == "network") net_col = c;
                if (h == "station") sta_col = c;
                if (h == "p_time") p_col = c;
                if (h == "s_time") s_col = c;
            }
            if (p_col < 0) break;
            continue;
        }
        analyst_pick a;
        auto at = [&](int c) {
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

int find_analyst_pick(const std::vector<analyst_pick> &picks, const event_data &event) {
    const std::string name = upper(event_name(event.file));
    for (size_t i = 0; i < picks.size(); i++)
        if (!picks[i].file.empty() && imported_name(picks[i].file) == name) return static_cast<int>(i);
    for (size_t i = 0; i < picks.size(); i++) {
        for (const event_trace &t : event.traces) {
            double end = t.rate > 0.0f ? t.start_time + static_cast<double>(t.samples.size()) / t.rate : t.start_time;
            if (upper(picks[i].station) == upper(t.id.station) &&
                (picks[i].network.empty() || upper(picks[i].network) == upper(t.id.network)) &&
                picks[i].p_time >= t.start_time && (t.samples.empty() || picks[i].p_time <= end))
                return static_cast<int>(i);
        }
    }
    return -1;
}
