// The event reader: one pass over the waveform file, then the phase file.
#include "eventfile.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "phasefile.h"
#include "wavelib.h"

namespace {

// A fixed-width text field up to its first NUL, without trailing blanks.
std::string field_text(const char *field, size_t width) {
    size_t n = 0;
    while (n < width && field[n] != '\0') n++;
    while (n > 0 && field[n - 1] == ' ') n--;
    return std::string(field, n);
}

void name_left_out(int flags, const char *format, ...) __attribute__((format(printf, 2, 3)));
void name_left_out(int flags, const char *format, ...) {
    if (!(flags & EVENT_NAME_LEFT)) return;
    fflush(stdout);  // the warning after what was shown before it
    va_list values;
    va_start(values, format);
    vfprintf(stderr, format, values);
    va_end(values);
}

// The trace of a descriptor block, when it is one the picker visits.
//   position: st_tell right after the descriptor was read.
//   returns whether it became a trace.
bool add_trace(const char *block, int32_t got, int32_t len_struct, int32_t position, int flags, event_file &event) {
    descriptrace d = st_descriptor(block, len_struct);
    if (st_time_code(d)) return false;
    const char *file = event.file.c_str();
    event_trace t;
    st_station_name(d, t.station);
    if (st_timing_damaged(d)) {
        name_left_out(flags, "\nWARNING: Damaged time or rate, trace of station %s %c ignored: %s\n", t.station,
                      d.sta.component, file);
        return false;
    }
    if (position > INT16_MAX) {
        name_left_out(flags, "\nWARNING: Trace of station %s beyond structure %d ignored: %s\n", t.station, INT16_MAX,
                      file);
        return false;
    }
    if (event.traces.size() >= static_cast<size_t>(MAX_TRACES)) {
        name_left_out(flags, "\nWARNING: More than %d traces, trace of station %s ignored: %s\n", MAX_TRACES, t.station,
                      file);
        return false;
    }
    t.component = static_cast<char>(std::toupper(static_cast<unsigned char>(d.sta.component)));
    t.file_position = static_cast<int16_t>(position);
    t.id = channel_id{};
    snprintf(t.id.network, sizeof t.id.network, "%s", field_text(d.sta.network, sizeof d.sta.network).c_str());
    snprintf(t.id.station, sizeof t.id.station, "%s", t.station);
    t.id.channel[0] = t.component;
    t.start_time = d.initial_sample_time + d.time_correction;
    t.rate = d.samples_per_second + d.rate_correction;
    t.mean_level = truncated16(d.average_noise);
    if (flags & EVENT_SAMPLES) {
        int32_t count = st_sample_count(d, got, len_struct);
        t.samples.resize(static_cast<size_t>(count));
        if (count > 0)
            std::memcpy(t.samples.data(), block + st_data_offset(len_struct), static_cast<size_t>(count) * 2);
    }
    fresh_pick(t.pick);
    t.pick.struct_kind = ST_DESCRIPTRACE;
    t.pick.file_position = t.file_position;
    std::memcpy(t.pick.station, t.station, sizeof t.pick.station);
    event.traces.push_back(t);
    return true;
}

}  // namespace

int read_event_file(const char *zeko_file, int flags, event_file &event) {
    event.file = zeko_file;
    event.traces.clear();
    event.phase_file = false;
    event.damaged_lines = 0;
    FILE *stream = st_open(event.file.c_str(), "rb");  // read only: nothing is written to it
    // The importer's comment with the miniSEED name follows its trace.
    bool named_trace = false;
    for (;;) {
        // Only what is looked at is read: the data of other structures, and
        // the samples unless asked for, are passed over.
        const int32_t next = st_peek(stream);
        const bool whole = next == ST_COMMENT || (next == ST_DESCRIPTRACE && (flags & EVENT_SAMPLES));
        char *block = nullptr;
        int16_t type = 0;
        int32_t len_struct = 0;
        int32_t got =
            whole ? st_get(block, type, len_struct, stream) : st_get_structure(block, type, len_struct, stream);
        if (got == -1 || !block) break;
        if (type == ST_MUXDATA) {
            st_free(block);
            st_close(stream);
            return EVENT_MULTIPLEXED;
        }
        if (type == ST_DESCRIPTRACE) {
            named_trace = add_trace(block, got, len_struct, st_tell(stream), flags, event);
        } else if (type == ST_COMMENT && named_trace) {
            channel_id id;
            if (read_seed_comment(block, got, id)) event.traces.back().id = id;
        }
        st_free(block);
    }
    st_close(stream);
    return event.traces.empty() ? EVENT_NO_TRACE : EVENT_OK;
}

void read_event_picks(event_file &event) {
    event.phase_file = false;
    event.damaged_lines = 0;
    std::vector<const station_pick *> picks;
    for (event_trace &t : event.traces) picks.push_back(&t.pick);
    for (size_t i = 0; i < event.traces.size(); i++) {
        event_trace &t = event.traces[i];
        int32_t p_sample = 0;
        int16_t occurrence = 0, sharing = 1;
        shared_code_place(picks, i, occurrence, sharing);
        int found = read_phase_pick(t.pick, event.file.c_str(), t.start_time, p_sample, t.rate, occurrence, sharing);
        if (found == PHASE_NO_FILE) return;
        event.phase_file = true;
        if (found == PHASE_LINE_DAMAGED) event.damaged_lines++;
    }
}
