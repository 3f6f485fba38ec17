// The event reader: one pass over the waveform file, then the phase file.
#include "eventfile.h"

#include <cctype>
#include <cerrno>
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
    t.found = PHASE_NO_FILE;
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
    event.picks_from = PICKS_NONE;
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

namespace {

void record_warning(const std::string &text, const std::string &name) {
    fflush(stdout);  // the warning after what was shown before it
    fprintf(stderr, "\nWARNING: %s: %s\n", text.c_str(), name.c_str());
}

// The record's rows when they are the traces of the file, in its order.
bool record_fits(const event_file &event, const std::vector<pick_record_row> &rows) {
    if (rows.size() != event.traces.size()) return false;
    std::vector<pick_record_row> own;
    std::vector<station_pick> picks(event.traces.size());
    event_record_rows(event, picks.data(), own);
    for (size_t i = 0; i < rows.size(); i++) {
        // Compared as written, so that a name the record shows with '?' still meets its trace.
        pick_record_row a = rows[i], b = own[i];
        fresh_pick(a.pick);
        fresh_pick(b.pick);
        a.id = b.id = channel_id{};
        a.phase_line = b.phase_line = false;
        if (pick_record_row_text(a) != pick_record_row_text(b)) return false;
    }
    return true;
}

// What the record gives when the phase file is read: its picks while it
// stands for the phase file as it is now, else the traces it says got a
// phase line.
constexpr int RECORD_NOT_USED = 0;  // no record, or one that does not fit
constexpr int RECORD_TAKEN = 1;     // the picks taken from it
constexpr int RECORD_PLACES = 2;    // the phase file changed: `places` says which traces had lines

//   now: the phase file's stamp as it is now.
int picks_from_record(event_file &event, std::vector<bool> &places, const phase_stamp &now) {
    const std::string phase = phase_file_name(event.file.c_str());
    const std::string record = pick_record_name(event.file.c_str());
    phase_stamp stamp;
    std::vector<pick_record_row> rows;
    std::string problem;
    int status = read_pick_record(event.file.c_str(), stamp, rows, problem);
    if (status == RECORD_NONE) return RECORD_NOT_USED;
    if (status != RECORD_OK) {
        record_warning("Pick record not read (" + problem + "), the phase file's lines are used", record);
        return RECORD_NOT_USED;
    }
    if (!record_fits(event, rows)) {
        record_warning("Pick record not of these traces, the phase file's lines are used", record);
        return RECORD_NOT_USED;
    }
    if (now.size != stamp.size || now.hash != stamp.hash) {
        record_warning("Phase file changed after its pick record, its lines are used", phase);
        places.clear();
        for (const pick_record_row &row : rows) places.push_back(row.phase_line);
        return RECORD_PLACES;
    }
    for (size_t i = 0; i < rows.size(); i++) {
        event_trace &t = event.traces[i];
        station_pick pick = rows[i].pick;
        pick.struct_kind = t.pick.struct_kind;
        pick.file_position = t.pick.file_position;
        memcpy(pick.station, t.pick.station, sizeof pick.station);
        t.pick = pick;
        t.found = PHASE_LINE_READ;
    }
    return RECORD_TAKEN;
}

// The place of each trace among the traces of its station code that take
// a line: with the record's places, when the phase file holds as many
// lines of the code as the record says were written, the lines of the
// code go to those traces in order and the others take none (sharing 0).
// With fewer (lines removed by hand) a trace that had none still takes
// none, and those that had one read as for a phase file alone among
// themselves; with more, every trace of the code shares them as for a
// phase file alone.
void line_places(const event_file &event, const std::vector<bool> &places, size_t index, int16_t &occurrence,
                 int16_t &sharing) {
    std::vector<const station_pick *> picks;
    for (const event_trace &t : event.traces) picks.push_back(&t.pick);
    shared_code_place(picks, index, occurrence, sharing);
    if (places.size() != event.traces.size()) return;
    char code[4], other[4];
    station_code(event.traces[index].pick, code);
    int16_t before = 0, written = 0;
    for (size_t i = 0; i < event.traces.size(); i++) {
        station_code(event.traces[i].pick, other);
        if (memcmp(code, other, 4) != 0 || !places[i]) continue;
        if (i < index) before++;
        written++;
    }
    if (phase_code_lines(event.file.c_str(), code) > written) return;
    occurrence = before;
    sharing = places[index] ? written : 0;
}

}  // namespace

void read_event_picks(event_file &event) {
    event.phase_file = false;
    event.damaged_lines = 0;
    event.picks_from = PICKS_NONE;
    for (event_trace &t : event.traces) {
        int16_t kind = t.pick.struct_kind, position = t.pick.file_position;
        fresh_pick(t.pick);
        t.pick.struct_kind = kind;
        t.pick.file_position = position;
        memcpy(t.pick.station, t.station, sizeof t.pick.station);
        t.found = PHASE_NO_FILE;
    }
    // The look-ups of files that are not there must not leave their errno
    // for the waveform library's report of a phase line read below.
    const int saved_errno = errno;
    // Without its phase file (removed to start again) the record is passed over.
    const phase_stamp now = stamp_phase_file(phase_file_name(event.file.c_str()).c_str());
    const bool phase = now.size >= 0;
    std::vector<bool> places;
    const int record = phase ? picks_from_record(event, places, now) : RECORD_NOT_USED;
    errno = saved_errno;
    if (!phase) return;
    event.phase_file = true;
    if (record == RECORD_TAKEN) {
        event.picks_from = PICKS_RECORD;
        return;
    }
    event.picks_from = PICKS_PHASE_LINES;
    for (size_t i = 0; i < event.traces.size(); i++) {
        event_trace &t = event.traces[i];
        int32_t p_sample = 0;
        int16_t occurrence = 0, sharing = 1;
        line_places(event, places, i, occurrence, sharing);
        if (sharing == 0) {
            t.found = PHASE_NO_LINE;  // its code's lines are the other traces'
            continue;
        }
        t.found = read_phase_pick(t.pick, event.file.c_str(), t.start_time, p_sample, t.rate, occurrence, sharing);
        if (t.found == PHASE_NO_FILE) {
            // Gone since it was stamped.
            event.phase_file = false;
            event.picks_from = PICKS_NONE;
            return;
        }
        if (t.found == PHASE_LINE_DAMAGED) event.damaged_lines++;
    }
}

void event_record_rows(const event_file &event, const station_pick *picks, std::vector<pick_record_row> &rows) {
    rows.clear();
    for (size_t i = 0; i < event.traces.size(); i++) {
        const event_trace &t = event.traces[i];
        pick_record_row row;
        row.structure = static_cast<int16_t>(t.file_position - 1);
        memcpy(row.station, t.station, sizeof row.station);
        row.component = t.component;
        row.id = t.id;
        row.pick = picks[i];
        rows.push_back(row);
    }
}
