// Joining records into traces, channel selection, scaling to 16 bits.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mseed_import.h"
#include "timeconv.h"

namespace {

// Glob match, "*" any text, "?" one character, letters in either case.
bool glob_match(const char *pattern, const char *text) {
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' ||
                   std::toupper(static_cast<unsigned char>(*pattern)) ==
                       std::toupper(static_cast<unsigned char>(*text))) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

std::vector<std::string> split_dots(const std::string &pattern) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t dot = pattern.find('.', from);
        parts.push_back(pattern.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) return parts;
        from = dot + 1;
    }
}

int compare_ids(const channel_id &a, const channel_id &b) {
    int c = std::strcmp(a.network, b.network);
    if (c == 0) c = std::strcmp(a.station, b.station);
    if (c == 0) c = std::strcmp(a.location, b.location);
    if (c == 0) c = std::strcmp(a.channel, b.channel);
    return c;
}

// Rates equal within the tolerance libmseed uses for joining records.
bool same_rate(double a, double b) {
    return std::fabs(1.0 - a / b) < 0.0001;
}

std::string seconds_text(double s) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.3f s", s);
    return buf;
}

// A time in microseconds that a damaged sampling rate may have sent far
// beyond any date, brought within what format_time can show.
int64_t clamped_microseconds(double us) {
    const double most = 4e18;
    return static_cast<int64_t>(std::max(-most, std::min(most, us)));
}

void start_trace(mseed_record &rec, std::vector<import_trace> &traces) {
    import_trace t;
    t.id = rec.id;
    t.start = rec.start;
    t.rate = rec.rate;
    t.integer_data = rec.integer_data;
    t.samples = std::move(rec.samples);
    traces.push_back(std::move(t));
}

}  // namespace

bool channel_selected(const std::vector<std::string> &patterns, const channel_id &id) {
    if (patterns.empty()) return true;
    for (const std::string &p : patterns) {
        std::vector<std::string> parts = split_dots(p);
        bool match = false;
        switch (parts.size()) {
        case 1:
            match = glob_match(parts[0].c_str(), id.channel);
            break;
        case 2:
            match = glob_match(parts[0].c_str(), id.station) && glob_match(parts[1].c_str(), id.channel);
            break;
        case 3:
            match = glob_match(parts[0].c_str(), id.network) && glob_match(parts[1].c_str(), id.station) &&
                    glob_match(parts[2].c_str(), id.channel);
            break;
        case 4:
            match = glob_match(parts[0].c_str(), id.network) && glob_match(parts[1].c_str(), id.station) &&
                    glob_match(parts[2].c_str(), id.location) && glob_match(parts[3].c_str(), id.channel);
            break;
        default:
            break;
        }
        if (match) return true;
    }
    return false;
}

std::string format_time(int64_t microseconds, int decimals) {
    int64_t day = microseconds / 86400000000LL;
    int64_t rest = microseconds % 86400000000LL;
    if (rest < 0) {
        rest += 86400000000LL;
        --day;
    }
    int year, month, mday;
    julian_to_date(static_cast<int32_t>(2440588 + day), year, month, mday, CAL_GREGORIAN);
    int64_t sec = rest / 1000000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06lld", year, month, mday,
                  static_cast<int>(sec / 3600), static_cast<int>(sec / 60 % 60),
                  static_cast<int>(sec % 60), static_cast<long long>(rest % 1000000));
    std::string text = buf;
    if (decimals <= 0) return text.substr(0, 19);
    return text.substr(0, 20 + static_cast<size_t>(std::min(decimals, 6)));
}

void join_records(std::vector<mseed_record> &records, double max_gap,
                  std::vector<import_trace> &traces, std::vector<std::string> &notes) {
    std::stable_sort(records.begin(), records.end(), [](const mseed_record &a, const mseed_record &b) {
        int c = compare_ids(a.id, b.id);
        if (c != 0) return c < 0;
        return a.start < b.start;
    });

    size_t channel_first = traces.size();   // first trace of the current channel
    int64_t filled = 0;                      // gap samples filled so far
    for (mseed_record &rec : records) {
        std::string name = source_name(rec.id);
        if (rec.samples.empty() || !(rec.rate > 0.0)) {
            notes.push_back(name + ": record at " + format_time(rec.start, 3) +
                            (rec.samples.empty() ? " holds no samples; left out" : " has no sampling rate; left out"));
            continue;
        }
        if (traces.size() == channel_first || compare_ids(rec.id, traces.back().id) != 0) {
            channel_first = traces.size();
            start_trace(rec, traces);
            continue;
        }
        import_trace &t = traces.back();
        if (!same_rate(rec.rate, t.rate)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, ": sampling rate changes from %g to %g at ", t.rate, rec.rate);
            notes.push_back(name + buf + format_time(rec.start, 3) + "; a new trace begins");
            start_trace(rec, traces);
            continue;
        }
        double held = static_cast<double>(t.samples.size());
        double end = static_cast<double>(t.start) + held * 1e6 / t.rate;   // where the next sample belongs
        double shift = (static_cast<double>(rec.start) - end) * t.rate / 1e6;   // in samples
        if (std::fabs(shift) <= 0.5) {
            t.samples.insert(t.samples.end(), rec.samples.begin(), rec.samples.end());
            t.integer_data = t.integer_data && rec.integer_data;
        } else if (shift > 0.0) {
            double missing = std::round(shift);
            double seconds = missing / t.rate;
            char count[48];
            std::snprintf(count, sizeof count, " (%.0f samples) at ", missing);
            std::string where = name + ": gap of " + seconds_text(seconds) + count +
                                format_time(clamped_microseconds(end), 3);
            if (seconds <= max_gap && missing <= static_cast<double>(IMPORT_MAX_FILLED - filled)) {
                int64_t n = static_cast<int64_t>(missing);
                t.gaps.push_back({static_cast<int64_t>(t.samples.size()), n});
                t.samples.resize(t.samples.size() + static_cast<size_t>(n), 0.0);
                t.samples.insert(t.samples.end(), rec.samples.begin(), rec.samples.end());
                t.integer_data = t.integer_data && rec.integer_data;
                filled += n;
                notes.push_back(where + ", filled with the mean level");
            } else if (seconds <= max_gap) {
                notes.push_back(where + "; more than the " + std::to_string(IMPORT_MAX_FILLED) +
                                " samples filled in one run, a new trace begins");
                start_trace(rec, traces);
            } else {
                notes.push_back(where + "; a new trace begins");
                start_trace(rec, traces);
            }
        } else {
            int64_t overlap = std::llround(-shift);
            int64_t count = static_cast<int64_t>(rec.samples.size());
            int64_t dropped = std::min(overlap, count);
            std::string where = name + ": overlap of " + seconds_text(static_cast<double>(overlap) / t.rate) +
                                " at " + format_time(rec.start, 3);
            if (dropped == count) {
                notes.push_back(where + ", record lies within data already read; left out");
            } else {
                t.samples.insert(t.samples.end(), rec.samples.begin() + dropped, rec.samples.end());
                t.integer_data = t.integer_data && rec.integer_data;
                notes.push_back(where + "; " + std::to_string(dropped) +
                                " samples read earlier kept, the later copy dropped");
            }
        }
    }
    records.clear();
}

int32_t scaled_sample(double value, int exponent) {
    double v = std::round(std::ldexp(value, -exponent));
    if (v > 2147483647.0) return INT32_MAX;
    if (v < -2147483647.0) return -INT32_MAX;
    return static_cast<int32_t>(v);
}

namespace {

// A text field: as many characters as fit, NUL-padded.
void copy_text(char *field, size_t width, const char *text) {
    size_t n = std::min(width, std::strlen(text));
    std::memset(field, 0, width);
    std::memcpy(field, text, n);
}

// The descriptor's "average noise": the mean of the stored samples as a
// 32-bit real, which the picker truncates to its 16-bit mean level.
float stored_mean(double sum, size_t count) {
    return count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
}

bool fits(const std::vector<double> &values, int exponent) {
    double sum = 0.0, lo = 0.0, hi = 0.0;
    for (double x : values) {
        double s = std::round(std::ldexp(x, -exponent));
        if (std::fabs(s) > IMPORT_SAMPLE_LIMIT) return false;
        sum += s;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    if (values.empty()) return true;
    double mean = std::trunc(stored_mean(sum, values.size()));
    return hi - mean <= IMPORT_SAMPLE_LIMIT && lo - mean >= -IMPORT_SAMPLE_LIMIT;
}

}  // namespace

int scale_exponent(const std::vector<double> &values, bool integer_data) {
    double peak = 0.0;
    for (double x : values) peak = std::max(peak, std::fabs(x));
    if (!(peak > 0.0) || !std::isfinite(peak)) return 0;
    int k = 0;
    if (!integer_data) {
        // Start just below the exponent that brings the peak into range; a
        // peak so small that the quotient ends below the doubles (denormal
        // samples) starts at the largest factor there is.
        double ratio = peak / IMPORT_SAMPLE_LIMIT;
        k = std::isnormal(ratio) ? static_cast<int>(std::floor(std::log2(ratio))) - 1 : -64;
        k = std::max(k, -64);
    }
    // Far enough down every finite sample rounds to 0 (doubles end at 2^1024).
    while (k < 1100 && !fits(values, k)) ++k;
    return k;
}

void make_zeko_trace(const import_trace &trace, zeko_trace &out) {
    std::vector<double> values = trace.samples;

    // Mean level of the recorded samples; gap samples hold 0 until filled.
    double sum = 0.0;
    for (double x : values) sum += x;
    int64_t filled = 0;
    for (const trace_gap &g : trace.gaps) filled += g.count;
    int64_t recorded = static_cast<int64_t>(values.size()) - filled;
    double mean = recorded > 0 ? sum / static_cast<double>(recorded) : 0.0;
    for (const trace_gap &g : trace.gaps)
        std::fill(values.begin() + g.first, values.begin() + g.first + g.count, mean);

    out.scale_exponent = scale_exponent(values, trace.integer_data);
    out.samples.resize(values.size());
    double stored_sum = 0.0;
    int32_t lo = 0, hi = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        int32_t s = scaled_sample(values[i], out.scale_exponent);
        out.samples[i] = static_cast<int16_t>(s);
        stored_sum += s;
        if (i == 0 || s < lo) lo = s;
        if (i == 0 || s > hi) hi = s;
    }

    out.id = trace.id;
    descriptrace &d = out.descriptor;
    std::memset(&d, 0, sizeof d);
    copy_text(d.sta.network, sizeof d.sta.network, trace.id.network);
    copy_text(d.sta.station, sizeof d.sta.station, trace.id.station);
    size_t len = std::strlen(trace.id.channel);
    d.sta.component = len > 0 ? trace.id.channel[len - 1] : ST_NO_CHAR;
    d.sta.instrument_type = 0;
    d.initial_sample_time = static_cast<double>(trace.start) / 1e6;
    d.local_time_diff = 0;
    d.data_type = 's';
    d.data_descriptor = ST_NO_CHAR;
    d.digitized_by = 0;
    d.processed_by = 0;
    d.number_of_samples = static_cast<int32_t>(values.size());
    d.samples_per_second = static_cast<float>(trace.rate);
    d.minimum_data_value = static_cast<float>(lo);
    d.maximum_data_value = static_cast<float>(hi);
    d.average_noise = stored_mean(stored_sum, values.size());
    d.num_clipped_samples = 0;
    d.time_correction = 0.0;
    d.rate_correction = 0.0f;
}

std::string scale_comment(int exponent) {
    char buf[128];
    if (exponent >= 0)
        std::snprintf(buf, sizeof buf, "SCALE 2^%d: samples are the recorded values divided by %.0f",
                      exponent, std::ldexp(1.0, exponent));
    else
        std::snprintf(buf, sizeof buf, "SCALE 2^%d: samples are the recorded values multiplied by %.0f",
                      exponent, std::ldexp(1.0, -exponent));
    return buf;
}

std::string default_output_name(const std::string &input) {
    size_t slash = input.find_last_of("/\\");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (base < input.size() && input.size() - base >= 2 && input[base + 1] == ':' && slash == std::string::npos)
        base += 2;   // drive letter
    std::string stem = input.substr(base);
    size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos) stem.erase(dot);
    std::replace(stem.begin(), stem.end(), '.', '_');
    if (stem.empty()) stem = "IMPORT";
    return input.substr(0, base) + stem + ".DMX";
}
