// The [TREMOLIX] section of QUAKEKIT.INI: numbered picker parameters.
//
//   P11 = 3.0     # signal factor
//   ....+....1....+....2....+....3
//
// The number is the text between column 2 and the first "=" (its first two
// characters count), the value the text after the "=" up to a "#" at least
// three characters further on, the label what follows the "#".
#include "autopick.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "fields.h"
#include "platform.h"

constexpr int RECORD = 128;      // lines are records of 128 characters
constexpr int NUMBER_WIDTH = 2;  // the parameter number field
constexpr int VALUE_WIDTH = 16;  // the value field
constexpr int VALUE_DECIMALS = 8;
constexpr int LABEL_GAP = 3;  // a "#" closer to the "=" belongs to the value

// Local events at 100 samples per second: one-second windows, so that a
// signal of four seconds passes the window test; an LTA of two seconds,
// shorter than the three windows the scan starts before the signal.
static const float DEFAULTS[PICKER_PARAM_COUNT] = {
    200.0f, 20.0f, 1.0f, 1.0f, 3.0f, 5.0f, 8.0f, 12.0f, 20.0f, 1.0f, 3.0f, 10.0f, 0.05f,
};

void default_picker_params(picker_params &params) { memcpy(params.p, DEFAULTS, sizeof params.p); }

static std::string trimmed(const char *text) {
    std::string s(text);
    size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// The value as the echo shows it: whole numbers without decimals, others
// rounded to one decimal, halves away from zero. A float that is not whole
// is below 2^23, so the tenths fit easily.
static std::string echo_value(float value) {
    char buf[64];
    const double v = value;
    if (!std::isfinite(v) || v == std::trunc(v)) {
        snprintf(buf, sizeof buf, "%.0f", v + 0.0);  // + 0.0: no "-0"
        return buf;
    }
    const double tenths = std::trunc(std::fabs(v) * 10.0 + 0.5);
    snprintf(buf, sizeof buf, "%.1f", (v < 0.0 && tenths > 0.0 ? -tenths : tenths) / 10.0);
    return buf;
}

// What one reading of a settings text gives: the echo for standard output,
// whether the file had no section (the warning on standard error), the
// parameters stored and the status.
struct params_reading {
    std::string path;
    std::string content;  // the whole text read, when it was read whole
    std::string out;
    bool no_section = false;
    bool stored[PICKER_PARAM_COUNT] = {};
    float value[PICKER_PARAM_COUNT] = {};
    int status = 0;
};

__attribute__((format(printf, 2, 3))) static void add(std::string &out, const char *format, ...) {
    char buf[2 * RECORD + 256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    vsnprintf(&big[0], big.size(), format, args);
    va_end(args);
    out.append(big, 0, static_cast<size_t>(n));
}

static void report_entry(std::string &out, const char *what, int line_number, const char *path, const char *line) {
    add(out, "ERROR: %s entry at line %s in %s: %s\n\n", what, field_int(line_number, 2).c_str(), trimmed(path).c_str(),
        trimmed(line).c_str());
}

// The [TREMOLIX] section of the open stream into r; the stream stays open.
static int parse_params(FILE *f, const char *path, params_reading &r) {
    add(r.out, "Initialization file: %.*s\n\n", static_cast<int>(strcspn(path, " ")), path);

    char line[RECORD + 1];
    int line_number = 0;
    for (;;) {
        if (text_read_record(f, line, RECORD) < 0) {
            if (ferror(f)) {
                r.out += "\n";
                return -1;
            }
            // No section: nothing stored, the caller's values stay, and
            // the analyst learns that the file did not tune the picker.
            r.no_section = true;
            return 0;
        }
        line_number++;
        char upper[RECORD + 1];
        memcpy(upper, line, sizeof upper);
        dos_upper(upper);
        if (strncmp(upper, "[TREMOLIX]", 10) == 0) break;
    }

    // No end of section: every later line beginning with "P" is an entry.
    while (text_read_record(f, line, RECORD) >= 0) {
        line_number++;
        if (line[0] != 'P') continue;
        const char *eq = strchr(line, '=');
        long number = 0;
        int status = -1;
        if (eq) {
            std::string digits(line + 1, static_cast<size_t>(eq - line - 1));
            if (digits.size() > NUMBER_WIDTH) digits.resize(NUMBER_WIDTH);
            status = field_read_int(digits.c_str(), 1, NUMBER_WIDTH, number);
        }
        if (status == 0 && number > PICKER_PARAM_COUNT) r.out += "ERROR: To many parameters: Max=25\n";
        if (status != 0 || number < 1 || number > PICKER_PARAM_COUNT) {
            report_entry(r.out, "Unrecognized", line_number, path, line);
            return -1;
        }

        const char *hash = strlen(eq) > LABEL_GAP ? strchr(eq + LABEL_GAP, '#') : nullptr;
        std::string text = hash ? std::string(eq + 1, static_cast<size_t>(hash - eq - 1)) : std::string(eq + 1);
        if (text.size() > VALUE_WIDTH) text.resize(VALUE_WIDTH);
        double value = 0.0;
        if (field_read_real(text.c_str(), 1, VALUE_WIDTH, VALUE_DECIMALS, value) != 0) {
            report_entry(r.out, "Invalid", line_number, path, line);
            return -1;
        }
        if (std::fabs(value) > FLT_MAX) value = std::copysign(static_cast<double>(FLT_MAX), value);
        const float stored = static_cast<float>(value);
        r.stored[number - 1] = true;
        r.value[number - 1] = stored;
        if (hash) add(r.out, "%s = %s\n", trimmed(hash + 1).c_str(), echo_value(stored).c_str());
        else add(r.out, "Param %2ld = %s\n", number, echo_value(stored).c_str());
    }
    int failed = ferror(f);
    r.out += "\n";
    return failed ? -1 : 0;
}

// A reading's effect, as the reading itself had it: the parameters stored,
// the echo written, the warning after it.
static int apply_reading(const params_reading &r, picker_params &params) {
    for (int k = 0; k < PICKER_PARAM_COUNT; k++)
        if (r.stored[k]) params.p[k] = r.value[k];
    fputs(r.out.c_str(), stdout);
    if (r.no_section) {
        fflush(stdout);
        fprintf(stderr, "\nWARNING: No [TREMOLIX] section, picker parameters not read: %s\n", r.path.c_str());
    }
    return r.status;
}

// The whole text of a settings file up to this size is read at once.
constexpr size_t WHOLE_TEXT_LIMIT = 1 << 20;

int read_picker_params(const char *path, picker_params &params) {
    // A process that picks one event after another reads the same file
    // each time: the same name and the same text give the same reading,
    // which is kept from the last time. The text is read whole and parsed
    // from memory, so what is kept is what that text gives.
    static params_reading last;
    static bool have_last = false;
    std::string text;
    int kind;
    const bool whole = dos_read_file(path, text, kind, WHOLE_TEXT_LIMIT) == 0 && kind == HOST_FILE && !text.empty() &&
                       text.size() <= WHOLE_TEXT_LIMIT;
    if (whole && have_last && last.path == path && last.content == text) return apply_reading(last, params);
    FILE *memory = whole ? fmemopen(&text[0], text.size(), "rb") : nullptr;
    if (memory) {
        params_reading r;
        r.path = path;
        r.status = parse_params(memory, path, r);
        fclose(memory);
        r.content = std::move(text);
        last = r;
        have_last = true;
        return apply_reading(last, params);
    }
    // Missing, empty, too long, no file or unreadable: opened and parsed
    // as it is now, to fail or be read as it would.
    FILE *f = dos_fopen(path, "rb");
    if (!f) {
        printf("\n");
        return -1;
    }
    params_reading r;
    r.path = path;
    r.status = parse_params(f, path, r);
    fclose(f);
    return apply_reading(r, params);
}
