// Phase file lines, one per trace, closed by a line holding "10":
//
//   ABCZIPU0 261223103015.23       17.45ES 2                              00045
//   ....+....1....+....2....+....3....+....4....+....5....+....6....+....7....+
//
// The columns are those of the table below, read and written alike.
#include "phasefile.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

#include "fields.h"
#include "platform.h"
#include "timeconv.h"

// A field of the line: first column (counted from 1) and width.
struct phase_column {
    int col, width;
};
constexpr phase_column PH_STATION{1, 4};
constexpr phase_column PH_P_ONSET{5, 1};
constexpr phase_column PH_P_PHASE{6, 1};  // "P"
constexpr phase_column PH_P_MOTION{7, 1};
constexpr phase_column PH_P_WEIGHT{8, 1};
constexpr phase_column PH_YEAR{10, 2};  // year mod 100
constexpr phase_column PH_MONTH{12, 2};
constexpr phase_column PH_DAY{14, 2};
constexpr phase_column PH_HOUR{16, 2};    // the reference hour
constexpr phase_column PH_MINUTE{18, 2};  // from the start of that hour; 60-99: the next hour
constexpr phase_column PH_P_SECONDS{20, 5};
constexpr phase_column PH_S_SECONDS{32, 5};  // from the same minute
constexpr phase_column PH_S_ONSET{37, 1};
constexpr phase_column PH_S_PHASE{38, 1};  // "S"
constexpr phase_column PH_S_MOTION{39, 1};
constexpr phase_column PH_S_WEIGHT{40, 1};
constexpr phase_column PH_CODA{71, 5};  // seconds after P
constexpr int SECONDS_DECIMALS = 2;

constexpr int LINE = 128;
static const char CLOSING_LINE[] = "                 10";

std::string phase_file_name(const char *input_file) {
    std::string name = input_file;
    size_t own = name.find_last_of("/\\");
    own = own == std::string::npos ? 0 : own + 1;
    size_t dot = name.find('.', own);
    if (dot == std::string::npos) return name + ".PHA";
    return name.substr(0, dot + 1) + "PHA";
}

void station_code(const station_pick &pick, char code[4]) {
    memcpy(code, pick.station, 4);
    if (code[3] == '\0') code[3] = 'Z';
}

static char onset_letter(int16_t code) {
    switch (code) {
    case ONSET_IMPULSIVE: return 'I';
    case ONSET_EMERGENT: return 'E';
    default: return ' ';
    }
}

static char motion_letter(int16_t code) {
    switch (code) {
    case FM_NOISE: return 'N';
    case FM_POOR_DOWN: return '-';
    case FM_DOWN: return 'D';
    case FM_UP: return 'U';
    case FM_POOR_UP: return '+';
    default: return ' ';
    }
}

static int16_t onset_code(char c) { return c == 'I' ? ONSET_IMPULSIVE : c == 'E' ? ONSET_EMERGENT : ONSET_NONE; }

static int16_t motion_code(char c) {
    switch (c) {
    case 'N': return FM_NOISE;
    case '-': return FM_POOR_DOWN;
    case 'D': return FM_DOWN;
    case 'U': return FM_UP;
    case '+': return FM_POOR_UP;
    default: return FM_NONE;
    }
}

// The calendar fields of an arrival as the line shows them. The year is
// taken modulo 100 so that it fits its two columns from 2000 on.
struct arrival_fields {
    int year2;  // 0..99
    int month, day, hour, minute;
    char seconds[6];  // "07.45": printed with three decimals, cut to hundredths
    int64_t minutes;  // the arrival's minute counted from 1970, so that hours compare across dates
};

static void arrival(double time, arrival_fields &a) {
    int year;
    double second;
    seconds_to_date(time, year, a.month, a.day, a.hour, a.minute, second);
    a.year2 = (year % 100 + 100) % 100;
    char text[64];
    snprintf(text, sizeof text, "%06.3f", second);
    memcpy(a.seconds, text, 5);
    a.seconds[5] = '\0';
    const double start =
        date_to_seconds({static_cast<int16_t>(year), static_cast<int16_t>(a.month), static_cast<int16_t>(a.day),
                         static_cast<int16_t>(a.hour), static_cast<int16_t>(a.minute), 0.0});
    a.minutes = static_cast<int64_t>(std::floor(start / 60.0 + 0.5));
}

// The hour of an arrival counted from 1970.
static int64_t hour_count(const arrival_fields &a) {
    return a.minutes >= 0 ? a.minutes / 60 : -((-a.minutes + 59) / 60);
}

// The reference hour: the earliest hour of the event's P arrivals, with its
// date, which the lines of the next hour carry too (across midnight, the
// minutes 60 and up then count into the next day).
struct reference_hour {
    int64_t hours = INT64_MAX;  // from 1970; INT64_MAX before any P time is seen
    arrival_fields start;       // its first minute
};

static char &at(char *line, phase_column c) { return line[c.col - 1]; }

// The text fills the field; a shorter one leaves the rest as it is.
static void put(char *line, phase_column c, const char *text) {
    size_t n = strlen(text);
    memcpy(line + c.col - 1, text, n < static_cast<size_t>(c.width) ? n : static_cast<size_t>(c.width));
}

static void put_two(char *line, phase_column c, int value) {
    char text[16];
    snprintf(text, sizeof text, "%02d", value);
    put(line, c, field_text(text, 1, 2).c_str());
}

// The code is shown as its four bytes, NULs of a short name included, as
// the line would hold them.
static void out_of_range(const char *what, const char code[4]) {
    printf("Phase time out of range: %s: ", what);
    fwrite(code, 1, 4, stdout);
    putchar('\n');
}

// Builds the line of one record; false (after the message) when the P
// arrival does not fit the reference hour's minute counting. An S that does
// not fit its line's minute and the next is left out, after its message.
static bool phase_line(const station_pick &pick, const reference_hour &reference, char line[LINE]) {
    char code[4];
    station_code(pick, code);
    memset(line, ' ', LINE);
    memcpy(line + PH_STATION.col - 1, code, 4);
    at(line, PH_P_ONSET) = onset_letter(pick.p_onset);
    at(line, PH_P_PHASE) = 'P';
    at(line, PH_P_MOTION) = motion_letter(pick.p_first_motion);
    at(line, PH_P_WEIGHT) = field_int(pick.p_weight, PH_P_WEIGHT.width)[0];

    arrival_fields p;
    arrival(pick.p_time, p);
    const int64_t hours = hour_count(p) - reference.hours;
    if (hours != 0 && hours != 1) {
        out_of_range("Phour", code);
        return false;
    }
    // The date of the reference hour: the arrival's own but in the hour
    // after a midnight.
    const arrival_fields &date = hours == 0 ? p : reference.start;
    put_two(line, PH_YEAR, date.year2);
    put_two(line, PH_MONTH, date.month);
    put_two(line, PH_DAY, date.day);
    put_two(line, PH_HOUR, reference.start.hour);
    int minute = p.minute + static_cast<int>(hours) * 60;
    if (minute >= 100) {
        out_of_range("Pmin", code);
        return false;
    }
    put_two(line, PH_MINUTE, minute);
    put(line, PH_P_SECONDS, p.seconds);

    if (pick.s_time != 0.0) {
        arrival_fields s;
        arrival(pick.s_time, s);
        // The S minute counted from the reference hour like the P minute.
        const int64_t s_minute = s.minutes - reference.start.minutes;
        bool fits = true;
        if (s_minute == minute) {
            put(line, PH_S_SECONDS, s.seconds);
        } else if (s_minute == minute + 1 && atof(s.seconds) + 60.0 < 100.0) {
            put(line, PH_S_SECONDS, field_real(atof(s.seconds) + 60.0, PH_S_SECONDS.width, SECONDS_DECIMALS).c_str());
        } else {
            out_of_range("Ssec", code);
            fits = false;
        }
        if (fits) {
            at(line, PH_S_ONSET) = onset_letter(pick.s_onset);
            at(line, PH_S_PHASE) = 'S';
            at(line, PH_S_MOTION) = motion_letter(pick.s_first_motion);
            at(line, PH_S_WEIGHT) = field_int(pick.s_weight, PH_S_WEIGHT.width)[0];
        }
    }

    if (pick.coda != 0) {
        char text[16];
        snprintf(text, sizeof text, "%05d", static_cast<int>(pick.coda));
        put(line, PH_CODA, pick.coda < 0 ? "*****" : text);
    }
    return true;
}

int16_t WRTPHA(int16_t last_trace, station_table &table, const char *input_file, int16_t batch_state,
               bool *line_written, std::string *text) {
    if (text) text->clear();
    int count = last_trace + 1;
    if (count > MAX_TRACES) count = MAX_TRACES;
    int16_t lines = 0;
    reference_hour reference;

    std::string name = phase_file_name(input_file);
    // Written whole or not at all: the earlier phase file is the analyst's work.
    replacement phase;
    FILE *f = replace_open_or_fail(name.c_str(), phase);

    // The earliest hour among the P times; weight-5 records count here in
    // every mode.
    for (int i = 0; i < count; i++) {
        station_pick &pick = table.picks[i];
        if (pick.p_time == 0.0) continue;
        if (pick.station[3] == '\0') pick.station[3] = 'Z';
        arrival_fields p;
        arrival(pick.p_time, p);
        if (hour_count(p) < reference.hours) reference.hours = hour_count(p);
    }
    if (reference.hours != INT64_MAX) arrival(static_cast<double>(reference.hours) * 3600.0, reference.start);

    for (int i = 0; i < count; i++) {
        const station_pick &pick = table.picks[i];
        if (line_written) line_written[i] = false;
        if (pick.p_time == 0.0) continue;
        if (batch_state == 0 && pick.p_weight == NO_PICK_WEIGHT) continue;
        char line[LINE];
        if (!phase_line(pick, reference, line)) continue;
        int length = LINE;
        while (length > 0 && line[length - 1] == ' ') length--;
        write_record_or_fail(f, line, length, name.c_str());
        if (text) text->append(line, static_cast<size_t>(length)).append("\r\n");
        if (line_written) line_written[i] = true;
        lines++;
    }

    if (lines > 0) {
        write_record_or_fail(f, CLOSING_LINE, static_cast<int>(strlen(CLOSING_LINE)), name.c_str());
        if (text) text->append(CLOSING_LINE).append("\r\n");
    }
    replace_commit_or_fail(phase, name.c_str());
    if (lines > 0) printf("%3d pick(s) written to: %s\n", lines, name.c_str());
    return lines;
}

// Numeric columns of the matching line; anything but a number there makes
// the line unreadable (bad is set, the value is 0).
static long int_column(const char *line, phase_column c, bool &bad) {
    long value;
    if (field_read_int(line, c.col, c.width, value) != 0) {
        bad = true;
        return 0;
    }
    return value;
}

static double seconds_column(const char *line, phase_column c, bool &bad) {
    double value;
    if (field_read_real(line, c.col, c.width, SECONDS_DECIMALS, value) != 0 || !std::isfinite(value)) {
        bad = true;
        return 0.0;
    }
    return value;
}

// The full year of a two-digit year: of the years ending in those digits,
// the one nearest to the trace's start (the earlier one on a tie).
static int full_year(long year2, double start_time) {
    if (year2 < 0 || year2 > 99) return static_cast<int>(1900 + year2);
    int year, month, day, hour, minute;
    double second;
    seconds_to_date(start_time, year, month, day, hour, minute, second);
    int century = year - (year % 100 + 100) % 100;
    int best = century + static_cast<int>(year2);
    if (abs(best - 100 - year) <= abs(best - year)) best -= 100;
    else if (abs(best + 100 - year) < abs(best - year)) best += 100;
    return best;
}

bool phase_line_read(const char *rec, station_pick &pick, double start_time, int32_t &p_sample, float rate) {
    bool bad = false;
    // The station columns may hold NUL bytes; the fields after them are
    // read from a copy that shows blanks there.
    char line[LINE + 1];
    for (int i = 0; i < LINE; i++) line[i] = rec[i] == '\0' ? ' ' : rec[i];
    line[LINE] = '\0';

    double p_seconds = 0.0;
    if (at(line, PH_P_PHASE) == 'P') {
        pick.p_onset = onset_code(at(line, PH_P_ONSET));
        pick.p_first_motion = motion_code(at(line, PH_P_MOTION));
        pick.p_weight = static_cast<int16_t>(int_column(line, PH_P_WEIGHT, bad));
        calendar_time t;
        t.year = static_cast<int16_t>(full_year(int_column(line, PH_YEAR, bad), start_time));
        t.month = static_cast<int16_t>(int_column(line, PH_MONTH, bad));
        t.day = static_cast<int16_t>(int_column(line, PH_DAY, bad));
        t.hour = static_cast<int16_t>(int_column(line, PH_HOUR, bad));
        t.minute = static_cast<int16_t>(int_column(line, PH_MINUTE, bad));
        p_seconds = seconds_column(line, PH_P_SECONDS, bad);
        t.second = p_seconds;
        pick.p_time = date_to_seconds(t);
        pick.p_by = PICK_BY_PHASE_LINE;
        p_sample = nint((pick.p_time - start_time) * rate);
    } else {
        p_sample = 0;
    }

    // S seconds count from the P line's minute: without a P time they
    // would give an S near 1970.
    if (at(line, PH_S_PHASE) == 'S' && pick.p_time != 0.0) {
        pick.s_time = pick.p_time + seconds_column(line, PH_S_SECONDS, bad) - p_seconds;
        pick.s_onset = onset_code(at(line, PH_S_ONSET));
        pick.s_first_motion = motion_code(at(line, PH_S_MOTION));
        pick.s_weight = static_cast<int16_t>(int_column(line, PH_S_WEIGHT, bad));
        pick.s_by = PICK_BY_PHASE_LINE;
    }

    std::string coda = field_text(line, PH_CODA.col, PH_CODA.width);
    if (coda != "     " && coda != "*****") {
        long value = int_column(line, PH_CODA, bad);
        if (value >= 0) pick.coda = static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value);
    }
    return !bad;
}

void shared_code_place(const std::vector<const station_pick *> &picks, size_t index, int16_t &occurrence,
                       int16_t &sharing) {
    char code[4], other[4];
    station_code(*picks[index], code);
    occurrence = 0;
    sharing = 0;
    for (size_t i = 0; i < picks.size(); i++) {
        station_code(*picks[i], other);
        if (memcmp(code, other, 4) != 0) continue;
        if (i < index) occurrence++;
        sharing++;
    }
}

int phase_code_lines(const char *input_file, const char code[4]) {
    std::string name = phase_file_name(input_file);
    FILE *f = dos_fopen_whole(name.c_str());
    if (!f) return -1;
    char rec[LINE + 1];
    int n, lines = 0;
    while ((n = text_read_record(f, rec, LINE)) >= 0) {
        int length = n < LINE ? n : LINE;
        memset(rec + length, ' ', static_cast<size_t>(LINE - length));
        if (memcmp(rec + PH_STATION.col - 1, code, 4) == 0) lines++;
    }
    fclose(f);
    return lines;
}

int read_phase_pick(station_pick &pick, const char *input_file, double start_time, int32_t &p_sample, float rate,
                    int16_t occurrence, int16_t sharing) {
    fresh_pick(pick);
    std::string name = phase_file_name(input_file);
    FILE *f = dos_fopen_whole(name.c_str());
    if (!f) return PHASE_NO_FILE;
    char code[4];
    station_code(pick, code);
    // Traces sharing a code (the components of one station) were written in
    // file order: with as many lines of the code as traces, the k-th trace
    // takes the k-th line. A single trace needs only the first line.
    char rec[LINE + 1], first[LINE + 1], kth[LINE + 1];
    int n, lines = 0, line_number = 0, first_number = 0, kth_number = 0;
    // A read error ends the search as the end of the file does.
    while ((sharing > 1 || lines == 0) && (n = text_read_record(f, rec, LINE)) >= 0) {
        line_number++;
        int length = n < LINE ? n : LINE;
        memset(rec + length, ' ', static_cast<size_t>(LINE - length));
        if (memcmp(rec + PH_STATION.col - 1, code, 4) != 0) continue;
        if (lines == 0) {
            memcpy(first, rec, sizeof rec);
            first_number = line_number;
        }
        if (lines == occurrence) {
            memcpy(kth, rec, sizeof rec);
            kth_number = line_number;
        }
        lines++;
    }
    fclose(f);
    if (lines == 0) return PHASE_NO_LINE;
    bool in_order = sharing > 1 && lines == sharing;
    if (sharing > 1 && !in_order && occurrence == 0) {
        fflush(stdout);
        fprintf(stderr,
                "\nWARNING: %d traces share the station code %.4s, the phase file holds %d line(s) of it;"
                " each takes the first: %s\n",
                sharing, code, lines, name.c_str());
    }
    int32_t sample = 0;
    if (phase_line_read(in_order ? kth : first, pick, start_time, sample, rate)) {
        p_sample = sample;
        return PHASE_LINE_READ;
    }
    // The line is named, since a rewritten file will not hold it.
    fresh_pick(pick);
    fflush(stdout);
    fprintf(stderr, "\nWARNING: Phase line %d cannot be read, ignored: %s\n", in_order ? kth_number : first_number,
            name.c_str());
    return PHASE_LINE_DAMAGED;
}

// A damaged line counts as no file: the trace is picked anew rather than
// left without a pick.
void REDPHA(station_pick &pick, const char *input_file, double start_time, int32_t &p_sample, float rate,
            int16_t &not_found, int16_t occurrence, int16_t sharing) {
    int found = read_phase_pick(pick, input_file, start_time, p_sample, rate, occurrence, sharing);
    not_found = found == PHASE_NO_FILE || found == PHASE_LINE_DAMAGED;
}
