// The pick record, a DOS text file of fixed columns:
//
//   QUAKEKIT PICK RECORD 1
//   PHASE 79 9C3A0E5B71D2F648
//   INDEX STATN C P_TIME             P_WGT  P_ONS  P_FM   P_BY S_TIME ...
//       0 ABC   Z  1773454626.255000      1     -1     -1 H     1773454628.500000 ...
//   END 3
//
// The second line stamps the phase file written with it (its size and the
// FNV-1a hash of its bytes); the third names the columns of the table
// below; then a line per trace, in the order of the waveform file; the
// last line counts them. Times are seconds since 1970 with six decimals
// (0.000000 = no pick), codes as in the event model, who made a pick as
// one letter (PICK_BY_LETTERS), whether the phase file got a line of the
// trace (Y or N: the lines of a code belong to its traces with Y, in
// order, also after the phase file was changed). The channel's miniSEED name stands last,
// for readers; the trace is known by its index, station and component.
#include "pickrecord.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fields.h"
#include "phasefile.h"
#include "platform.h"

namespace {

const char RECORD_TITLE[] = "QUAKEKIT PICK RECORD";
const char PHASE_KEY[] = "PHASE";
const char END_KEY[] = "END";

// The columns of a trace's line, in order, one blank between them:
//   X(column, heading, width, left-aligned)
#define PICK_RECORD_COLUMNS(X)         \
    X(RC_STRUCTURE, "INDEX", 5, false) \
    X(RC_STATION, "STATN", 5, true)    \
    X(RC_COMPONENT, "C", 1, true)      \
    X(RC_P_TIME, "P_TIME", 18, false)  \
    X(RC_P_WEIGHT, "P_WGT", 6, false)  \
    X(RC_P_ONSET, "P_ONS", 6, false)   \
    X(RC_P_MOTION, "P_FM", 6, false)   \
    X(RC_P_BY, "P_BY", 4, true)        \
    X(RC_S_TIME, "S_TIME", 18, false)  \
    X(RC_S_WEIGHT, "S_WGT", 6, false)  \
    X(RC_S_ONSET, "S_ONS", 6, false)   \
    X(RC_S_MOTION, "S_FM", 6, false)   \
    X(RC_S_BY, "S_BY", 4, true)        \
    X(RC_CODA, "CODA", 6, false)       \
    X(RC_LINE, "LINE", 4, true)        \
    X(RC_SEED, "SEED", SEED_WIDTH, true)

// NET.STA.LOC.CHA, each part at most 10 characters.
constexpr int SEED_WIDTH = 4 * 10 + 3;

enum record_column_index {
#define RC_ENUM(column, heading, width, left) column,
    PICK_RECORD_COLUMNS(RC_ENUM)
#undef RC_ENUM
        RC_COUNT
};

struct record_column {
    const char *heading;
    int width;
    bool left;
};

constexpr record_column RECORD_COLUMNS[] = {
#define RC_ROW(column, heading, width, left) {heading, width, left},
    PICK_RECORD_COLUMNS(RC_ROW)
#undef RC_ROW
};

// The first column (from 1) of a column of the table.
constexpr int column_start(int c) {
    int col = 1;
    for (int i = 0; i < c; i++) col += RECORD_COLUMNS[i].width + 1;
    return col;
}

constexpr int LINE_WIDTH = 160;  // longer than any line of the record
static_assert(column_start(RC_COUNT) - 1 <= LINE_WIDTH, "a trace's line fits LINE_WIDTH");
constexpr int TIME_DECIMALS = 6;
constexpr size_t LARGEST_RECORD = 64 * 1024;  // 128 traces take about 20 KB

// Who made a pick, by PICK_BY_* value.
const char PICK_BY_LETTERS[] = "-AHF";  // none, automatic picker, hand (analyst), phase line

char by_letter(int16_t by) {
    return by >= 0 && by < static_cast<int16_t>(sizeof PICK_BY_LETTERS - 1) ? PICK_BY_LETTERS[by] : '-';
}

// Bytes that would break the line or its columns are shown as '?'.
char printable_char(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c < ' ' || c > '~' ? '?' : ch;
}

// The time as "%.*f" prints it (to_chars gives the same: the exact value
// rounded, ties to even, without the stream machinery).
size_t time_text(double t, char (&text)[64]) {
    if (std::isfinite(t) && std::fabs(t) < 1e30) {
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, t, std::chars_format::fixed, TIME_DECIMALS);
        if (r.ec == std::errc()) return static_cast<size_t>(r.ptr - text);
    }
    const int n = snprintf(text, sizeof text, "%.*f", TIME_DECIMALS, t);
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof text - 1);
}

// A trace's line is made in place: each column at its start, cut to its
// width and padded, blanks between them.
struct line_maker {
    char text[LINE_WIDTH];
    line_maker() { std::memset(text, ' ', sizeof text); }
    void put(int c, const char *from, size_t n) {
        const record_column &rc = RECORD_COLUMNS[c];
        const size_t width = static_cast<size_t>(rc.width);
        if (n > width) n = width;
        char *at = text + column_start(c) - 1 + (rc.left ? 0 : width - n);
        for (size_t i = 0; i < n; i++) at[i] = from[i];
    }
    void put(int c, long value) {
        char digits[24];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
        put(c, digits, static_cast<size_t>(r.ptr - digits));
    }
    void put_letter(int c, char ch) { put(c, &ch, 1); }
    void put_time(int c, double t) {
        char digits[64];
        put(c, digits, time_text(t, digits));
    }
    // Printable bytes of a text up to its end or `width` bytes.
    void put_printable(int c, const char *from, size_t width) {
        char shown[SEED_WIDTH];
        size_t n = 0;
        for (; n < width && n < sizeof shown && from[n] != '\0'; n++) shown[n] = printable_char(from[n]);
        put(c, shown, n);
    }
    std::string line() const {
        size_t n = sizeof text;
        while (n > 0 && text[n - 1] == ' ') n--;
        return std::string(text, n);
    }
};

// The heading, made once: every record written or read has it.
const std::string &heading_line() {
    static const std::string heading = [] {
        std::string line;
        for (int c = 0; c < RC_COUNT; c++) {
            std::string h = RECORD_COLUMNS[c].heading;
            h.resize(static_cast<size_t>(RECORD_COLUMNS[c].width), ' ');
            field_put(line, column_start(c), h);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }();
    return heading;
}

std::string row_line(const pick_record_row &row) {
    const station_pick &p = row.pick;
    line_maker m;
    m.put(RC_STRUCTURE, row.structure);
    m.put_printable(RC_STATION, row.station, sizeof row.station);
    m.put_printable(RC_COMPONENT, &row.component, 1);
    m.put_time(RC_P_TIME, p.p_time);
    m.put(RC_P_WEIGHT, p.p_weight);
    m.put(RC_P_ONSET, p.p_onset);
    m.put(RC_P_MOTION, p.p_first_motion);
    m.put_letter(RC_P_BY, by_letter(p.p_by));
    m.put_time(RC_S_TIME, p.s_time);
    m.put(RC_S_WEIGHT, p.s_weight);
    m.put(RC_S_ONSET, p.s_onset);
    m.put(RC_S_MOTION, p.s_first_motion);
    m.put_letter(RC_S_BY, by_letter(p.s_by));
    m.put(RC_CODA, p.coda);
    m.put_letter(RC_LINE, row.phase_line ? 'Y' : 'N');
    m.put_printable(RC_SEED, source_name(row.id).c_str(), SEED_WIDTH);
    return m.line();
}

// A column's text without the blanks around it.
std::string column_text(const std::string &line, int c) {
    std::string t = field_text(line.c_str(), column_start(c), RECORD_COLUMNS[c].width);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(' ') - a + 1);
}

bool int_of(const std::string &text, long low, long high, long &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    value = strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool column_int16(const std::string &line, int c, int16_t &value) {
    long v;
    if (!int_of(column_text(line, c), INT16_MIN, INT16_MAX, v)) return false;
    value = static_cast<int16_t>(v);
    return true;
}

bool column_time(const std::string &line, int c, double &value) {
    std::string t = column_text(line, c);
    if (t.empty()) return false;
    char *end = nullptr;
    value = strtod(t.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

bool column_by(const std::string &line, int c, int16_t &by) {
    std::string t = column_text(line, c);
    const char *at = t.size() == 1 ? strchr(PICK_BY_LETTERS, t[0]) : nullptr;
    if (!at) return false;
    by = static_cast<int16_t>(at - PICK_BY_LETTERS);
    return true;
}

// A channel name back from its NET.STA.LOC.CHA text ('?' stays as written).
void seed_of(const std::string &text, channel_id &id) {
    id = channel_id{};
    char *parts[4] = {id.network, id.station, id.location, id.channel};
    size_t from = 0;
    for (int k = 0; k < 4; k++) {
        size_t dot = k < 3 ? text.find('.', from) : std::string::npos;
        std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        snprintf(parts[k], sizeof id.network, "%s", part.c_str());
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
}

bool parse_row(const std::string &line, pick_record_row &row) {
    row = pick_record_row{};
    fresh_pick(row.pick);
    station_pick &p = row.pick;
    std::string station = column_text(line, RC_STATION);
    std::string component = column_text(line, RC_COMPONENT);
    if (station.size() >= sizeof row.station || component.size() != 1) return false;
    memcpy(row.station, station.c_str(), station.size() + 1);
    row.component = component[0];
    row.pick.struct_kind = 7;
    const std::string written = column_text(line, RC_LINE);
    if (written != "Y" && written != "N") return false;
    row.phase_line = written == "Y";
    std::string seed = column_text(line, RC_SEED);
    seed_of(seed, row.id);
    return column_int16(line, RC_STRUCTURE, row.structure) && row.structure >= 0 &&
           column_time(line, RC_P_TIME, p.p_time) && column_int16(line, RC_P_WEIGHT, p.p_weight) &&
           column_int16(line, RC_P_ONSET, p.p_onset) && column_int16(line, RC_P_MOTION, p.p_first_motion) &&
           column_by(line, RC_P_BY, p.p_by) && column_time(line, RC_S_TIME, p.s_time) &&
           column_int16(line, RC_S_WEIGHT, p.s_weight) && column_int16(line, RC_S_ONSET, p.s_onset) &&
           column_int16(line, RC_S_MOTION, p.s_first_motion) && column_by(line, RC_S_BY, p.s_by) &&
           column_int16(line, RC_CODA, p.coda);
}

std::string stamp_line(const phase_stamp &stamp) {
    char text[80];
    snprintf(text, sizeof text, "%s %" PRId64 " %016" PRIX64, PHASE_KEY, stamp.size, stamp.hash);
    return text;
}

bool parse_stamp(const std::string &line, phase_stamp &stamp) {
    char key[8], hash[17];
    long long size = 0;
    int used = 0;
    if (sscanf(line.c_str(), "%7s %lld %16[0-9A-F]%n", key, &size, hash, &used) != 3 ||
        static_cast<size_t>(used) != line.size() || strcmp(key, PHASE_KEY) != 0 || strlen(hash) != 16 || size < -1)
        return false;
    stamp.size = size;
    stamp.hash = strtoull(hash, nullptr, 16);
    return true;
}

// The lines of a text, CR LF or LF ended (a last line without its end too).
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::string pick_record_name(const char *input_file) {
    std::string name = phase_file_name(input_file);
    return name.substr(0, name.size() - 3) + "PIK";
}

phase_stamp stamp_of_bytes(const std::string &bytes) {
    phase_stamp stamp;
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    stamp.size = static_cast<int64_t>(bytes.size());
    stamp.hash = hash;
    return stamp;
}

phase_stamp stamp_phase_file(const char *phase_file) {
    std::string bytes;
    int kind;
    if (dos_read_file(phase_file, bytes, kind, SIZE_MAX) != 0)
        return phase_stamp{};  // a device or a pipe is never read
    return stamp_of_bytes(bytes);
}

std::string pick_record_row_text(const pick_record_row &row) { return row_line(row); }

std::string pick_record_text(const phase_stamp &stamp, const std::vector<pick_record_row> &rows) {
    std::string text = std::string(RECORD_TITLE) + " " + std::to_string(PICK_RECORD_VERSION) + "\r\n";
    text += stamp_line(stamp) + "\r\n";
    text += heading_line() + "\r\n";
    for (const pick_record_row &row : rows) text += row_line(row) + "\r\n";
    text += std::string(END_KEY) + " " + std::to_string(rows.size()) + "\r\n";
    return text;
}

int parse_pick_record(const std::string &text, phase_stamp &stamp, std::vector<pick_record_row> &rows,
                      std::string &problem) {
    rows.clear();
    stamp = phase_stamp{};
    problem.clear();
    std::vector<std::string> lines = lines_of(text);
    auto damaged = [&problem](size_t line, const char *what) {
        problem = std::string(what) + ", line " + std::to_string(line + 1);
        return RECORD_DAMAGED;
    };
    const std::string title = std::string(RECORD_TITLE) + " " + std::to_string(PICK_RECORD_VERSION);
    if (lines.empty() || lines[0] != title) return damaged(0, "not a pick record of this version");
    if (lines.size() < 4) return damaged(lines.size(), "cut short");
    if (!parse_stamp(lines[1], stamp)) return damaged(1, "no phase file stamp");
    if (lines[2] != heading_line()) return damaged(2, "other columns");
    size_t i = 3;
    for (; i < lines.size() && lines[i].compare(0, strlen(END_KEY), END_KEY) != 0; i++) {
        pick_record_row row;
        if (lines[i].size() > static_cast<size_t>(LINE_WIDTH) || !parse_row(lines[i], row))
            return damaged(i, "a trace's line cannot be read");
        if (rows.size() >= static_cast<size_t>(MAX_TRACES)) return damaged(i, "more traces than a run takes");
        rows.push_back(row);
    }
    if (i >= lines.size()) return damaged(i, "cut short");
    long count;
    if (!int_of(lines[i].substr(strlen(END_KEY)).erase(0, 1), 0, MAX_TRACES, count) ||
        lines[i][strlen(END_KEY)] != ' ' || static_cast<size_t>(count) != rows.size())
        return damaged(i, "the count of traces does not match");
    for (size_t k = i + 1; k < lines.size(); k++)
        if (!lines[k].empty()) return damaged(k, "text after the end");
    return RECORD_OK;
}

int read_pick_record(const char *input_file, phase_stamp &stamp, std::vector<pick_record_row> &rows,
                     std::string &problem) {
    rows.clear();
    stamp = phase_stamp{};
    problem.clear();
    std::string name = pick_record_name(input_file);
    std::string text;
    int kind;
    int status = dos_read_file(name.c_str(), text, kind, LARGEST_RECORD);
    if (kind == HOST_MISSING || kind == HOST_FOLDER) return RECORD_NONE;
    // A device or a pipe could be read without end: it is not opened.
    if (kind != HOST_FILE) {
        problem = "not a regular file";
        return RECORD_DAMAGED;
    }
    if (status != 0) {
        problem = "cannot be read";
        return RECORD_DAMAGED;
    }
    if (text.size() > LARGEST_RECORD) {
        problem = "larger than any record";
        return RECORD_DAMAGED;
    }
    return parse_pick_record(text, stamp, rows, problem);
}

void write_pick_record(const char *input_file, const std::vector<pick_record_row> &rows, const phase_stamp *phase) {
    std::string name = pick_record_name(input_file);
    const std::string text =
        pick_record_text(phase ? *phase : stamp_phase_file(phase_file_name(input_file).c_str()), rows);
    replacement r;
    FILE *f = replace_open_or_fail(name.c_str(), r);
    if (fwrite(text.data(), 1, text.size(), f) != text.size()) unhandled_failure(errno ? errno : EIO, name.c_str());
    replace_commit_or_fail(r, name.c_str());
}
