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

static void report_entry(const char *what, int line_number, const char *path, const char *line) {
    printf("ERROR: %s entry at line %s in %s: %s\n\n", what, field_int(line_number, 2).c_str(), trimmed(path).c_str(),
           trimmed(line).c_str());
}

int read_picker_params(const char *path, picker_params &params) {
    FILE *f = dos_fopen(path, "rb");
    if (!f) {
        printf("\n");
        return -1;
    }
    printf("Initialization file: %.*s\n\n", static_cast<int>(strcspn(path, " ")), path);

    char line[RECORD + 1];
    int line_number = 0;
    for (;;) {
        if (text_read_record(f, line, RECORD) < 0) {
            int failed = ferror(f);
            fclose(f);
            if (failed) {
                printf("\n");
                return -1;
            }
            // No section: nothing stored, the caller's values stay, and
            // the analyst learns that the file did not tune the picker.
            fflush(stdout);
            fprintf(stderr, "\nWARNING: No [TREMOLIX] section, picker parameters not read: %s\n", path);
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
        if (status == 0 && number > PICKER_PARAM_COUNT) printf("ERROR: To many parameters: Max=25\n");
        if (status != 0 || number < 1 || number > PICKER_PARAM_COUNT) {
            report_entry("Unrecognized", line_number, path, line);
            fclose(f);
            return -1;
        }

        const char *hash = strlen(eq) > LABEL_GAP ? strchr(eq + LABEL_GAP, '#') : nullptr;
        std::string text = hash ? std::string(eq + 1, static_cast<size_t>(hash - eq - 1)) : std::string(eq + 1);
        if (text.size() > VALUE_WIDTH) text.resize(VALUE_WIDTH);
        double value = 0.0;
        if (field_read_real(text.c_str(), 1, VALUE_WIDTH, VALUE_DECIMALS, value) != 0) {
            report_entry("Invalid", line_number, path, line);
            fclose(f);
            return -1;
        }
        if (std::fabs(value) > FLT_MAX) value = std::copysign(static_cast<double>(FLT_MAX), value);
        params.p[number - 1] = static_cast<float>(value);
        if (hash) printf("%s = %s\n", trimmed(hash + 1).c_str(), echo_value(params.p[number - 1]).c_str());
        else printf("Param %2ld = %s\n", number, echo_value(params.p[number - 1]).c_str());
    }
    int failed = ferror(f);
    fclose(f);
    printf("\n");
    return failed ? -1 : 0;
}
