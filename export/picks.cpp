// The pick records, their uncertainty and times, and whole-file writing.
#include "export.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "timeconv.h"

namespace {

// The longest code the formats take.
constexpr size_t CODE_WIDTH = 8;
static_assert(CODE_WIDTH < sizeof channel_id::network, "a code and its NUL fit the name");

// Codes go into XML and fixed columns: printable ASCII without blanks.
void copy_code(char *to, const char *from) {
    // A null code becomes an empty one. Bytes above 127 turn into '_' whether char is signed or
    // not: they compare either below the blank or above '~'. "A,B C" becomes "A_B_C", and a ninth
    // character is dropped.
    size_t n = 0;
    for (; from && n < CODE_WIDTH && from[n] != '\0'; n++) {
        const char c = from[n];
        to[n] = c <= ' ' || c > '~' || c == ',' || c == '"' ? '_' : c;
    }
    to[n] = '\0';
}

void add_pick(const channel_id &id, char component, char phase, double time, int16_t weight, int16_t onset,
              int16_t first_motion, bool manual, int16_t coda, double rate, std::vector<export_pick> &picks) {
    // The struct has no default values, so the fields have to be set here one by one, code
    // included. Cleaning names that make_seed_id has already cleaned changes nothing, because '_'
    // passes as it is.
    export_pick p;
    make_seed_id(p.id, id.network, id.station, id.location, id.channel);
    p.component = component;
    p.phase = phase;
    p.time = time;
    p.weight = weight;
    p.onset = onset;
    p.first_motion = first_motion;
    p.manual = manual;
    p.coda = coda;
    p.code[0] = '\0';
    p.decimals = static_cast<int16_t>(time_decimals(rate));
    picks.push_back(p);
}

// Who made a pick, where the record does not say: the automatic pickers
// give no onset.
bool manual(int16_t by, int16_t onset) {
    // PICK_BY_NONE and PICK_BY_PHASE_LINE both fall through to the onset rule.
    if (by == PICK_BY_ANALYST) return true;
    if (by == PICK_BY_PICKER) return false;
    return onset != ONSET_NONE;
}

}  // namespace

void make_seed_id(channel_id &id, const char *network, const char *station, const char *location, const char *channel) {
    copy_code(id.network, network);
    copy_code(id.station, station);
    copy_code(id.location, location);
    copy_code(id.channel, channel);
}

int time_decimals(double rate) {
    int decimals = 3;
    double unit = 1000.0;
    // A rate of 1000 stays at 3 decimals; 2000 exceeds 1000 but not 10000 and gives 4. An unknown
    // rate of 0 fails the first comparison and keeps milliseconds.
    while (decimals < 6 && rate > unit) {
        decimals++;
        unit *= 10.0;
    }
    return decimals;
}

void add_trace_picks(const channel_id &id, char component, const station_pick &pick, bool all_manual,
                     std::vector<export_pick> &picks, double rate) {
    // A time of 0.0 and a weight of 5 both mean no pick, so either one suppresses the row. P goes
    // in before S, the order export_event promises. The S pick gets coda 0, since the record
    // counts its coda from P.
    if (pick.p_time != 0.0 && pick.p_weight != NO_PICK_WEIGHT)
        add_pick(id, component, 'P', pick.p_time, pick.p_weight, pick.p_onset, pick.p_first_motion,
                 all_manual || manual(pick.p_by, pick.p_onset), pick.coda > 0 ? pick.coda : 0, rate, picks);
    if (pick.s_time != 0.0 && pick.s_weight != NO_PICK_WEIGHT)
        add_pick(id, component, 'S', pick.s_time, pick.s_weight, pick.s_onset, pick.s_first_motion,
                 all_manual || manual(pick.s_by, pick.s_onset), 0, rate, picks);
}

const char *onset_word(int16_t onset) {
    if (onset == ONSET_IMPULSIVE) return "impulsive";
    if (onset == ONSET_EMERGENT) return "emergent";
    return nullptr;
}

// The poor motions share a word with the clear ones, so their lower quality is lost here. FM_NOISE
// has a word of its own, while FM_NONE gives nullptr, which callers must test before printing.
const char *polarity_word(int16_t first_motion) {
    if (first_motion == FM_UP || first_motion == FM_POOR_UP) return "positive";
    if (first_motion == FM_DOWN || first_motion == FM_POOR_DOWN) return "negative";
    if (first_motion == FM_NOISE) return "undecidable";
    return nullptr;
}

double pick_uncertainty(const export_pick &pick) { return pick_half_width(pick.phase, pick.weight); }

std::string iso_time(double seconds, int decimals) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return "";
    if (decimals < 0) decimals = 0;
    if (decimals > 6) decimals = 6;
    int64_t unit = 1;
    for (int i = 0; i < decimals; i++) unit *= 10;
    // Rounding to whole ticks before the split lets a carry reach the minute: 59.9996 s with 3
    // decimals is 60000 ticks and prints as 00:01:00.000, not as second 60.
    int64_t ticks = std::llround(seconds * static_cast<double>(unit));
    int64_t whole = ticks / unit, fraction = ticks % unit;
    // Division truncates toward zero, so times before 1970 leave negative remainders, here and in
    // the day split below. For -0.25 s the -250 ticks become fraction 750 and whole -1, which then
    // gives 1969-12-31T23:59:59.750Z.
    if (fraction < 0) {
        fraction += unit;
        whole -= 1;
    }
    int64_t days = whole / 86400, in_day = whole % 86400;
    if (in_day < 0) {
        in_day += 86400;
        days -= 1;
    }
    int year = 0, month = 0, day = 0;
    // 2440588 is the Julian day number of 1970-01-01; parse_iso_time subtracts the same number.
    julian_to_date(static_cast<int32_t>(2440588 + days), year, month, day, CAL_GREGORIAN);
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                          static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                          static_cast<int>(in_day % 60));
    // Zero padding to the full width keeps the value right: 40 ticks of a millisecond must print
    // as .040, not .40.
    if (decimals > 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%0*lld", decimals,
                      static_cast<long long>(fraction));
    return std::string(text) + "Z";
}

bool parse_iso_time(const std::string &text, double &seconds) {
    seconds = 0.0;
    int year, month, day, hour, minute, used = 0;
    // %n is not counted in the result and stays 0 unless the last colon matched.
    // "2007-12-07T02:12:" is 17 characters long; a month written with one digit makes it 16 and is
    // refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%n", &year, &month, &day, &hour, &minute, &used) != 5 ||
        used != 17)
        return false;
    const char *rest = text.c_str() + used;
    // strtod alone would also take blanks, a sign or "inf" here, so two digits are demanded first.
    if (!isdigit(static_cast<unsigned char>(rest[0])) || !isdigit(static_cast<unsigned char>(rest[1]))) return false;
    char *end = nullptr;
    double second = std::strtod(rest, &end);
    if (end - rest < 2 || (*end == 'Z' ? end[1] != '\0' : *end != '\0')) return false;
    // Seconds up to just below 61 pass, which admits a leap second; in the sum below it runs on
    // into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || !(second < 61.0)) return false;
    int32_t jday = julian_day(year, month, day, CAL_GREGORIAN);
    seconds = static_cast<double>(jday - 2440588) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
    return true;
}

int write_whole_file(const char *name, const std::string &bytes, std::string &problem) {
    problem.clear();
    replacement r;
    int err = output_open(name, r);
    if (err != 0) {
        problem = std::string("cannot create ") + name + ": " + failure_name(err, name);
        return EXPORT_FAILED;
    }
    // Empty bytes pass this test, as 0 equals 0, and give an empty file. errno is taken before
    // replace_abandon, whose own calls could change it.
    if (std::fwrite(bytes.data(), 1, bytes.size(), r.file) != bytes.size()) {
        err = errno ? errno : EIO;
        replace_abandon(r);
        problem = std::string("could not write ") + name + ": " + failure_name(err, name);
        return EXPORT_FAILED;
    }
    // Buffered bytes may not reach the disk until now, so a full disk can show up here although
    // fwrite succeeded.
    err = replace_commit(r);
    if (err != 0) {
        problem = std::string("could not write ") + name + ": " + failure_name(err, name);
        return EXPORT_FAILED;
    }
    return EXPORT_OK;
}
