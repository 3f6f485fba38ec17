// Joining records into traces, channel selection, scaling to 16 bits.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <type_traits>
#include <string>
#include <vector>

#include "mseed_import.h"
#include "timeconv.h"

namespace {

// The piece kept for the next plan (its places cleared), and the most
// places a released piece may have had set to be kept: clearing more would
// cost what a fresh map does.
std::atomic<void *> kept_piece(nullptr);
constexpr int32_t KEPT_PIECE_MOST = record_plan::PIECE / 4;

// Glob match, "*" any text, "?" one character, letters in either case.
bool glob_match(const char *pattern, const char *text) {
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || std::toupper(static_cast<unsigned char>(*pattern)) ==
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
bool same_rate(double a, double b) { return std::fabs(1.0 - a / b) < 0.0001; }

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

// The kind of a trace that holds samples of both kinds exactly.
int8_t joined_kind(int8_t a, int8_t b) { return a == b ? a : static_cast<int8_t>(SAMPLES_FLOAT64); }

// The record's place, when the plan holds one for it.
void set_place(record_plan &plan, int32_t sequence, record_place p) {
    size_t piece = static_cast<size_t>(sequence / record_plan::PIECE);
    size_t at = static_cast<size_t>(sequence % record_plan::PIECE);
    if (sequence < 0) return;
    if (plan.pieces.size() <= piece) plan.pieces.resize(piece + 1);
    place_piece &v = plan.pieces[piece];
    if (!v) {
        void *pages = kept_piece.exchange(nullptr);
        if (!pages) {
            pages = mmap(nullptr, sizeof(record_place) * record_plan::PIECE, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pages == MAP_FAILED) {
                plan.short_of_memory = true;
                return;
            }
        }
        v = place_piece(static_cast<record_place *>(pages), piece_unmap());
    }
    p.trace = static_cast<int16_t>(p.trace + 1);  // as kept: fresh zero pages hold no place
    v.get()[at] = p;
    int32_t &used = v.get_deleter().used;
    used = std::max(used, static_cast<int32_t>(at) + 1);
}

// A place in a trace; positions beyond what a trace can hold are refused
// before any sample is decoded, and the trace numbers beyond 128 too.
record_place place_at(size_t trace, int64_t position, int64_t skip) {
    record_place p;
    p.trace = trace < 32767 ? static_cast<int16_t>(trace) : -1;
    p.position = position <= INT32_MAX ? static_cast<int32_t>(position) : -1;
    p.skip = static_cast<uint16_t>(skip);
    if (p.position < 0) p.trace = -1;
    return p;
}

// A record of another kind joins the trace: the kind that holds both, and
// the 16-bit first decoding only while the trace stays integer.
void join_kind(import_trace &t, int8_t kind) {
    t.kind = joined_kind(t.kind, kind);
    t.narrow = decoded_twice(t);
}

void start_trace(const mseed_record &rec, const channel_id &id, std::vector<import_trace> &traces, record_plan &plan) {
    import_trace t;
    t.id = id;
    t.start = rec.start;
    t.rate = rec.rate;
    t.kind = rec.kind;
    t.count = rec.count;
    t.decoded = false;
    t.lowest = t.highest = 0.0;
    t.integer_sum = 0;
    t.again = false;
    t.narrow = decoded_twice(t);  // the first decoding's 16 bits, exact at a scale of 2^0
    t.scale = 0;
    traces.push_back(std::move(t));
    set_place(plan, rec.sequence, place_at(traces.size() - 1, 0, 0));
}

}  // namespace

bool channel_selected(const std::vector<std::string> &patterns, const channel_id &id) {
    if (patterns.empty()) return true;
    for (const std::string &p : patterns) {
        std::vector<std::string> parts = split_dots(p);
        bool match = false;
        switch (parts.size()) {
        case 1: match = glob_match(parts[0].c_str(), id.channel); break;
        case 2: match = glob_match(parts[0].c_str(), id.station) && glob_match(parts[1].c_str(), id.channel); break;
        case 3:
            match = glob_match(parts[0].c_str(), id.network) && glob_match(parts[1].c_str(), id.station) &&
                    glob_match(parts[2].c_str(), id.channel);
            break;
        case 4:
            match = glob_match(parts[0].c_str(), id.network) && glob_match(parts[1].c_str(), id.station) &&
                    glob_match(parts[2].c_str(), id.location) && glob_match(parts[3].c_str(), id.channel);
            break;
        default: break;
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
                  static_cast<int>(sec / 3600), static_cast<int>(sec / 60 % 60), static_cast<int>(sec % 60),
                  static_cast<long long>(rest % 1000000));
    std::string text = buf;
    if (decimals <= 0) return text.substr(0, 19);
    return text.substr(0, 20 + static_cast<size_t>(std::min(decimals, 6)));
}

void join_records(std::vector<mseed_record> &records, const std::vector<channel_id> &channels, double max_gap,
                  std::vector<import_trace> &traces, record_plan &plan, std::vector<std::string> &notes) {
    // Channels in name order.
    std::vector<int32_t> order(channels.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return compare_ids(channels[static_cast<size_t>(a)], channels[static_cast<size_t>(b)]) < 0;
    });
    std::vector<int32_t> rank(channels.size());
    for (size_t i = 0; i < order.size(); ++i) rank[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    // The records by channel and time, those of equal start in file order:
    // counted out by channel in file order, then each channel's sorted by
    // time where it is not in time order already.
    std::vector<size_t> first_of(channels.size() + 1, 0);
    for (const mseed_record &r : records) ++first_of[static_cast<size_t>(rank[static_cast<size_t>(r.channel)]) + 1];
    for (size_t c = 1; c < first_of.size(); ++c) first_of[c] += first_of[c - 1];
    std::vector<int32_t> sorted(records.size());
    {
        std::vector<size_t> next(first_of.begin(), first_of.end() - 1);
        for (size_t i = 0; i < records.size(); ++i)
            sorted[next[static_cast<size_t>(rank[static_cast<size_t>(records[i].channel)])]++] =
                static_cast<int32_t>(i);
    }
    auto earlier = [&records](int32_t a, int32_t b) {
        return records[static_cast<size_t>(a)].start < records[static_cast<size_t>(b)].start;
    };
    for (size_t c = 0; c + 1 < first_of.size(); ++c) {
        auto from = sorted.begin() + static_cast<std::ptrdiff_t>(first_of[c]);
        auto to = sorted.begin() + static_cast<std::ptrdiff_t>(first_of[c + 1]);
        if (!std::is_sorted(from, to, earlier)) std::stable_sort(from, to, earlier);
    }

    size_t channel_first = traces.size();  // first trace of the current channel
    int32_t channel = -1;                  // the current channel
    int64_t filled = 0;                    // gap samples filled so far
    for (int32_t index : sorted) {
        const mseed_record &rec = records[static_cast<size_t>(index)];
        const channel_id &id = channels[static_cast<size_t>(rec.channel)];
        // Named only for a note: most records make none.
        auto name = [&id]() { return source_name(id); };
        bool empty = rec.count <= 0 || rec.kind == SAMPLES_NONE;
        if (empty || !(rec.rate > 0.0)) {
            notes.push_back(name() + ": record at " + format_time(rec.start, 3) +
                            (empty ? " holds no samples; left out" : " has no sampling rate; left out"));
            continue;
        }
        if (traces.size() == channel_first || rec.channel != channel) {
            channel_first = traces.size();
            channel = rec.channel;
            start_trace(rec, id, traces, plan);
            continue;
        }
        import_trace &t = traces.back();
        if (!same_rate(rec.rate, t.rate)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, ": sampling rate changes from %g to %g at ", t.rate, rec.rate);
            notes.push_back(name() + buf + format_time(rec.start, 3) + "; a new trace begins");
            start_trace(rec, id, traces, plan);
            continue;
        }
        double held = static_cast<double>(t.count);
        double end = static_cast<double>(t.start) + held * 1e6 / t.rate;       // where the next sample belongs
        double shift = (static_cast<double>(rec.start) - end) * t.rate / 1e6;  // in samples
        size_t here = traces.size() - 1;
        if (std::fabs(shift) <= 0.5) {
            set_place(plan, rec.sequence, place_at(here, t.count, 0));
            t.count += rec.count;
            join_kind(t, rec.kind);
        } else if (shift > 0.0) {
            double missing = std::round(shift);
            double seconds = missing / t.rate;
            char count[48];
            std::snprintf(count, sizeof count, " (%.0f samples) at ", missing);
            std::string where =
                name() + ": gap of " + seconds_text(seconds) + count + format_time(clamped_microseconds(end), 3);
            if (seconds <= max_gap && missing <= static_cast<double>(IMPORT_MAX_FILLED - filled)) {
                int64_t n = static_cast<int64_t>(missing);
                t.gaps.push_back({t.count, n});
                t.count += n;
                set_place(plan, rec.sequence, place_at(here, t.count, 0));
                t.count += rec.count;
                join_kind(t, rec.kind);
                filled += n;
                notes.push_back(where + ", filled with the mean level");
            } else if (seconds <= max_gap) {
                notes.push_back(where + "; more than the " + std::to_string(IMPORT_MAX_FILLED) +
                                " samples filled in one run, a new trace begins");
                start_trace(rec, id, traces, plan);
            } else {
                notes.push_back(where + "; a new trace begins");
                start_trace(rec, id, traces, plan);
            }
        } else {
            int64_t overlap = std::llround(-shift);
            int64_t count = rec.count;
            int64_t dropped = std::min(overlap, count);
            std::string where = name() + ": overlap of " + seconds_text(static_cast<double>(overlap) / t.rate) +
                                " at " + format_time(rec.start, 3);
            if (dropped == count) {
                notes.push_back(where + ", record lies within data already read; left out");
            } else {
                set_place(plan, rec.sequence, place_at(here, t.count, dropped));
                t.count += count - dropped;
                join_kind(t, rec.kind);
                notes.push_back(where + "; " + std::to_string(dropped) +
                                " samples read earlier kept, the later copy dropped");
            }
        }
    }
}

namespace {

constexpr size_t HUGE_PAGE = 2u << 20;

// Bytes of the block of a trace, and whether it is a large one.
size_t block_bytes(const import_trace &t) {
    return TRACE_HEAD + (t.narrow ? sizeof(int16_t) : sample_size(t.kind)) * static_cast<size_t>(t.count);
}

bool large_block(size_t bytes) { return bytes >= 4 * HUGE_PAGE; }

// A block of `bytes`; a large one in huge pages where the system gives them
// on request, so that filling it faults a page every 2 MiB, not every 4 KiB.
char *new_block(size_t bytes) {
    if (!large_block(bytes)) return static_cast<char *>(std::malloc(bytes));
    size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    char *p = static_cast<char *>(std::aligned_alloc(HUGE_PAGE, rounded));
    if (p) madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

}  // namespace

void piece_unmap::operator()(record_place *p) const {
    if (used <= KEPT_PIECE_MOST) {
        std::memset(p, 0, sizeof(record_place) * static_cast<size_t>(used));
        void *none = nullptr;
        if (kept_piece.compare_exchange_strong(none, p)) return;
    }
    munmap(p, sizeof(record_place) * record_plan::PIECE);
}

bool decoded_twice(const import_trace &t) { return t.kind == SAMPLES_INT32; }

bool allocate_traces(std::vector<import_trace> &traces) {
    for (import_trace &t : traces) {
        if (t.block) continue;
        t.block.reset(new_block(block_bytes(t)));
        if (!t.block) {
            for (import_trace &u : traces) u.block.reset();
            return false;
        }
    }
    return true;
}

bool large_traces(const std::vector<import_trace> &traces) {
    for (const import_trace &t : traces)
        if (large_block(block_bytes(t))) return true;
    return false;
}

void prefault_traces(const std::vector<import_trace> &traces) {
    // A share of every large block at a time, as the records of the
    // channels come in turns.
    constexpr size_t SHARES = 64;
    for (size_t share = 0; share < SHARES; ++share)
        for (const import_trace &t : traces) {
            size_t bytes = block_bytes(t);
            if (!t.block || !large_block(bytes)) continue;
            size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
            size_t from = rounded / SHARES * share / HUGE_PAGE * HUGE_PAGE;
            size_t to = share + 1 == SHARES ? rounded : rounded / SHARES * (share + 1) / HUGE_PAGE * HUGE_PAGE;
            if (to > from) madvise(t.block.get() + from, to - from, MADV_POPULATE_WRITE);
        }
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

// Rounding to a power of two is monotonic, so the smallest and the largest
// value stand for all of them as far as the range goes; the mean of the
// scaled values is needed only when they spread over more than the range.
// scaled_sum(k) is the sum of all n values scaled by 2^k.
// Whether the stored mean of a total leaves the stored values from low to
// high within the range.
bool mean_fits(double total, int64_t n, double low, double high) {
    double mean = std::trunc(stored_mean(total, static_cast<size_t>(n)));
    return high - mean <= IMPORT_SAMPLE_LIMIT && low - mean >= -IMPORT_SAMPLE_LIMIT;
}

constexpr int UNSETTLED = INT32_MIN;  // find_exponent: the fit of the mean is not known

// fits(k, low, high): 1 when the stored mean at 2^k leaves the stored values
// within the range, 0 when it does not, -1 when that is not known (then
// the exponent is UNSETTLED).
template <class Fits>
int find_exponent(double lo, double hi, int64_t n, bool integer_data, Fits fits) {
    double peak = std::max(std::fabs(lo), std::fabs(hi));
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
    for (; k < 1100; ++k) {
        double s_lo = std::round(std::ldexp(lo, -k));
        double s_hi = std::round(std::ldexp(hi, -k));
        if (std::fabs(s_lo) > IMPORT_SAMPLE_LIMIT || std::fabs(s_hi) > IMPORT_SAMPLE_LIMIT) continue;
        // The stored mean lies between the lowest and the highest stored
        // value and 0, so within the range when they span no more.
        double low = std::min(0.0, s_lo), high = std::max(0.0, s_hi);
        if (high - low <= IMPORT_SAMPLE_LIMIT) return k;
        int fit = fits(k, low, high);
        if (fit < 0) return UNSETTLED;
        if (fit) return k;
    }
    (void)n;
    return k;
}

// fits for find_exponent from the exact sum of the scaled values.
template <class Sum>
int find_exponent_summed(double lo, double hi, int64_t n, bool integer_data, Sum scaled_sum) {
    return find_exponent(lo, hi, n, integer_data, [&](int k, double low, double high) {
        return mean_fits(scaled_sum(k), n, low, high) ? 1 : 0;
    });
}

// An integer sample / 2^k rounded, halves away from 0, for 0 < k < 31: the
// value scaled_sample gives.
inline int32_t shifted(int32_t x, int k) {
    // In unsigned 32 bits, without branches: |x| <= 2^31, half <= 2^29.
    uint32_t sign = static_cast<uint32_t>(x >> 31);
    uint32_t magnitude = (static_cast<uint32_t>(x) ^ sign) - sign;
    uint32_t q = (magnitude + (1u << (k - 1))) >> k;
    return static_cast<int32_t>((q ^ sign) - sign);
}

// The recorded stretches of a trace: [from, to) between its gaps.
template <class Visit>
void for_recorded(const import_trace &t, Visit visit) {
    int64_t at = 0;
    for (const trace_gap &g : t.gaps) {
        if (g.first > at) visit(at, g.first);
        at = g.first + g.count;
    }
    if (t.count > at) visit(at, t.count);
}

template <class T>
const T *samples_of(const import_trace &t) {
    return reinterpret_cast<const T *>(t.block.get() + TRACE_HEAD);
}

// The sum of the recorded values in trace order, as the doubles add up,
// for the mean level of the gaps.
template <class T>
double recorded_sum(const import_trace &t) {
    // Integers add up exactly in 64 bits while the sum stays below 2^53,
    // where the doubles add them exactly as well.
    double bound = std::max(std::fabs(t.lowest), std::fabs(t.highest)) * static_cast<double>(t.count);
    if (t.kind == SAMPLES_INT32 && bound < 9007199254740992.0) return static_cast<double>(t.integer_sum);
    const T *v = samples_of<T>(t);
    double sum = 0.0;
    for_recorded(t, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) sum += static_cast<double>(v[i]);
    });
    return sum;
}

template <class T>
int32_t scale_one(T x, int k) {
    if (std::is_same<T, int32_t>::value && k >= 0 && k < 31) {
        int32_t i = static_cast<int32_t>(x);
        return k == 0 ? i : shifted(i, k);
    }
    return scaled_sample(static_cast<double>(x), k);
}

// The sum of every sample of the trace scaled by 2^k, gaps at their level.
template <class T>
double scaled_trace_sum(const import_trace &t, int k, double gap_value) {
    const T *v = samples_of<T>(t);
    int64_t total = 0;
    for_recorded(t, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) total += scale_one(v[i], k);
    });
    int64_t filled = 0;
    for (const trace_gap &g : t.gaps) filled += g.count;
    total += static_cast<int64_t>(scaled_sample(gap_value, k)) * filled;
    return static_cast<double>(total);
}

// The stored samples and what the descriptor tells of them.
struct stored_figures {
    int64_t sum;
    int32_t lo, hi;
};

// Scales the samples [from, to) into 16 bits, in the trace's own block:
// piece by piece through two small arrays, each piece read before any of
// it is written over (a stored sample takes less room than a recorded one).
// The stored extremes are those of the recorded ones scaled (scaling keeps
// the order), so only the sum is counted here.
template <class T>
void narrow(import_trace &t, int64_t from, int64_t to, int k, stored_figures &f) {
    constexpr int64_t PIECE = 4096;
    char *base = t.block.get() + TRACE_HEAD;
    T in[PIECE];
    int16_t out[PIECE];
    for (int64_t at = from; at < to; at += PIECE) {
        int64_t n = std::min(PIECE, to - at);
        std::memcpy(in, base + static_cast<size_t>(at) * sizeof(T), static_cast<size_t>(n) * sizeof(T));
        // One loop for each way of scaling, each simple enough to vectorise.
        if (std::is_same<T, int32_t>::value && k == 0) {
            for (int64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(in[i]);
        } else if (std::is_same<T, int32_t>::value && k > 0 && k < 31) {
            for (int64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(shifted(static_cast<int32_t>(in[i]), k));
        } else {
            for (int64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(scaled_sample(static_cast<double>(in[i]), k));
        }
        int32_t sum = 0;  // at most 4096 x 32767
        for (int64_t i = 0; i < n; ++i) sum += out[i];
        f.sum += sum;
        std::memmove(base + static_cast<size_t>(at) * 2, out, static_cast<size_t>(n) * 2);
    }
}

template <class T>
int scale_trace(import_trace &t, stored_figures &f) {
    // Mean level of the recorded samples, for the gaps.
    double lo = t.lowest, hi = t.highest;
    int64_t filled = 0;
    for (const trace_gap &g : t.gaps) filled += g.count;
    int64_t recorded = t.count - filled;
    double mean = recorded > 0 && filled > 0 ? recorded_sum<T>(t) / static_cast<double>(recorded) : 0.0;
    if (filled > 0) {
        lo = std::min(lo, mean);
        hi = std::max(hi, mean);
    }
    int k = find_exponent_summed(lo, hi, t.count, t.kind == SAMPLES_INT32,
                                 [&](int e) { return scaled_trace_sum<T>(t, e, mean); });

    f = {0, scaled_sample(lo, k), scaled_sample(hi, k)};
    int32_t gap_sample = scaled_sample(mean, k);
    int64_t at = 0;
    char *base = t.block.get() + TRACE_HEAD;
    auto fill_gap = [&](const trace_gap &g) {
        auto s = static_cast<int16_t>(gap_sample);
        for (int64_t i = g.first; i < g.first + g.count; ++i) std::memcpy(base + 2 * static_cast<size_t>(i), &s, 2);
        f.sum += static_cast<int64_t>(gap_sample) * g.count;
    };
    for (const trace_gap &g : t.gaps) {
        narrow<T>(t, at, g.first, k, f);
        fill_gap(g);
        at = g.first + g.count;
    }
    narrow<T>(t, at, t.count, k, f);
    return k;
}

// The mean level of an integer trace's recorded samples, for its gaps, as
// recorded_sum gives it, from the sum of the first decoding; false when
// that sum could differ from the one in trace order (a sum beyond 2^53).
bool integer_gap_mean(const import_trace &t, int64_t filled, double &mean) {
    int64_t recorded = t.count - filled;
    mean = 0.0;
    if (recorded <= 0 || filled <= 0) return true;
    double bound = std::max(std::fabs(t.lowest), std::fabs(t.highest)) * static_cast<double>(t.count);
    if (!(bound < 9007199254740992.0)) return false;
    mean = static_cast<double>(t.integer_sum) / static_cast<double>(recorded);
    return true;
}

int64_t filled_samples(const import_trace &t) {
    int64_t filled = 0;
    for (const trace_gap &g : t.gaps) filled += g.count;
    return filled;
}

__int128 floor_div(__int128 a, __int128 b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }
__int128 ceil_div(__int128 a, __int128 b) { return a / b + (a % b != 0 && a > 0 ? 1 : 0); }

// fits for find_exponent of an integer trace from the sum of its recorded
// values alone: each scaled value lies within half a unit of the value over
// 2^k, so their sum within the recorded count's half of the sum over 2^k.
// Either condition on the mean fails for every mean beyond the one it fails
// at, so the two ends of the sum decide, or say that it is not known.
int bounded_fit(const import_trace &t, int k, double low, double high, double mean, int64_t filled) {
    const int64_t recorded = t.count - filled;
    __int128 least = t.integer_sum, most = t.integer_sum;
    if (k >= 33) {
        least = most = 0;  // every |value| / 2^k below a quarter
    } else if (k > 0) {
        const __int128 unit = static_cast<__int128>(1) << k, spread = unit / 2 * recorded;
        least = ceil_div(t.integer_sum - spread, unit);
        most = floor_div(t.integer_sum + spread, unit);
    }
    const __int128 gaps = static_cast<__int128>(scaled_sample(mean, k)) * filled;
    const double total_least = static_cast<double>(static_cast<int64_t>(least + gaps));
    const double total_most = static_cast<double>(static_cast<int64_t>(most + gaps));
    const bool fits_least = mean_fits(total_least, t.count, low, high);
    if (least == most) return fits_least ? 1 : 0;
    if (fits_least && mean_fits(total_most, t.count, low, high)) return 1;
    const double mean_least = std::trunc(stored_mean(total_least, static_cast<size_t>(t.count)));
    const double mean_most = std::trunc(stored_mean(total_most, static_cast<size_t>(t.count)));
    if (high - mean_most > IMPORT_SAMPLE_LIMIT || low - mean_least < -IMPORT_SAMPLE_LIMIT) return 0;
    return -1;
}

// The lowest and the highest value of a trace, its gaps' level included.
void trace_range(const import_trace &t, int64_t filled, double mean, double &lo, double &hi) {
    lo = t.lowest;
    hi = t.highest;
    if (filled > 0) {
        lo = std::min(lo, mean);
        hi = std::max(hi, mean);
    }
}

// scale_trace of a narrow trace, whose block holds the stored samples: the
// gaps filled, the sum of the stored samples counted.
int stored_trace(import_trace &t, stored_figures &f) {
    const int64_t filled = filled_samples(t);
    double mean = 0.0, lo = 0.0, hi = 0.0;
    integer_gap_mean(t, filled, mean);
    trace_range(t, filled, mean, lo, hi);
    const int k = t.scale;
    f = {0, scaled_sample(lo, k), scaled_sample(hi, k)};
    const auto gap_sample = static_cast<int16_t>(scaled_sample(mean, k));
    int16_t *stored = reinterpret_cast<int16_t *>(t.block.get() + TRACE_HEAD);
    for (const trace_gap &g : t.gaps) std::fill(stored + g.first, stored + g.first + g.count, gap_sample);
    int64_t sum = 0;
    for (int64_t i = 0; i < t.count; ++i) sum += stored[i];
    f.sum = sum;
    return k;
}

}  // namespace

void settle_integer_trace(import_trace &t) {
    const int64_t filled = filled_samples(t);
    double mean = 0.0, lo = 0.0, hi = 0.0;
    int k = UNSETTLED;
    if (integer_gap_mean(t, filled, mean)) {
        trace_range(t, filled, mean, lo, hi);
        k = find_exponent(lo, hi, t.count, true,
                          [&](int e, double low, double high) { return bounded_fit(t, e, low, high, mean, filled); });
    }
    t.again = k != 0;  // at 2^0 the first decoding stored the samples as they stay
    t.narrow = k != UNSETTLED;
    t.scale = t.narrow ? k : 0;
    if (!t.narrow) t.block.reset();  // the recorded values get a block of their own
}

void scale_integers(const int32_t *v, int64_t n, int k, int16_t *out) {
    // One loop for each way of scaling, each simple enough to vectorise.
    if (k == 0) {
        for (int64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(v[i]);
    } else if (k > 0 && k < 31) {
        for (int64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(shifted(v[i], k));
    } else {
        for (int64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(scaled_sample(static_cast<double>(v[i]), k));
    }
}

int integer_shift(const int32_t *v, int64_t n) {
    int32_t lo = 0, hi = 0;
    for (int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    return integer_shift_of(lo, hi);
}

int integer_shift_of(int32_t lo, int32_t hi) {
    lo = std::min(lo, 0);
    hi = std::max(hi, 0);
    const uint32_t most = std::max(static_cast<uint32_t>(0u - static_cast<uint32_t>(lo)), static_cast<uint32_t>(hi));
    int j = 0;
    while ((most >> j) > static_cast<uint32_t>(IMPORT_SAMPLE_LIMIT)) ++j;
    return j;
}

void shift_integers(const int32_t *v, int64_t n, int j, int16_t *out) {
    if (j == 0) {
        for (int64_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(v[i]);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        uint32_t sign = static_cast<uint32_t>(v[i] >> 31);
        uint32_t magnitude = (static_cast<uint32_t>(v[i]) ^ sign) - sign;
        out[i] = static_cast<int16_t>(((magnitude >> j) ^ sign) - sign);
    }
}

void round_shifted(int16_t *s, int64_t n, int j, int k) {
    // (|x| + 2^(k-1)) >> k is ((|x| >> j) + 2^(k-1-j)) >> (k-j): the bits
    // below j cannot carry into a sum that adds nothing there.
    const int d = k - j;
    if (d > 16) {  // every |stored| < 2^15 <= 2^(d-1)
        std::fill(s, s + n, static_cast<int16_t>(0));
        return;
    }
    const int32_t half = 1 << (d - 1);
    for (int64_t i = 0; i < n; ++i) {
        int32_t x = s[i];
        int32_t sign = x >> 31;
        int32_t magnitude = (x ^ sign) - sign;
        s[i] = static_cast<int16_t>((((magnitude + half) >> d) ^ sign) - sign);
    }
}

int scale_exponent(const std::vector<double> &values, bool integer_data) {
    if (values.empty()) return 0;
    auto extremes = std::minmax_element(values.begin(), values.end());
    return find_exponent_summed(*extremes.first, *extremes.second, static_cast<int64_t>(values.size()), integer_data,
                                [&](int k) {
                                    int64_t total = 0;
                                    for (double x : values) total += scaled_sample(x, k);
                                    return static_cast<double>(total);
                                });
}

void make_zeko_trace(import_trace &trace, zeko_trace &out) {
    stored_figures f = {0, 0, 0};
    switch (trace.kind) {
    case SAMPLES_INT32:
        out.scale_exponent = trace.narrow ? stored_trace(trace, f) : scale_trace<int32_t>(trace, f);
        break;
    case SAMPLES_FLOAT32: out.scale_exponent = scale_trace<float>(trace, f); break;
    default: out.scale_exponent = scale_trace<double>(trace, f); break;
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
    d.number_of_samples = static_cast<int32_t>(trace.count);
    d.samples_per_second = static_cast<float>(trace.rate);
    d.minimum_data_value = static_cast<float>(f.lo);
    d.maximum_data_value = static_cast<float>(f.hi);
    d.average_noise = stored_mean(static_cast<double>(f.sum), static_cast<size_t>(trace.count));
    d.num_clipped_samples = 0;
    d.time_correction = 0.0;
    d.rate_correction = 0.0f;

    // The block becomes the written trace: descriptor, then its samples.
    std::memcpy(trace.block.get() + TRACE_HEAD - sizeof d, &d, sizeof d);
    out.block = std::move(trace.block);
    out.block_length = sizeof d + 2 * static_cast<size_t>(trace.count);
}

std::string scale_comment(int exponent) {
    char buf[128];
    if (exponent >= 0)
        std::snprintf(buf, sizeof buf, "SCALE 2^%d: samples are the recorded values divided by %.0f", exponent,
                      std::ldexp(1.0, exponent));
    else
        std::snprintf(buf, sizeof buf, "SCALE 2^%d: samples are the recorded values multiplied by %.0f", exponent,
                      std::ldexp(1.0, -exponent));
    return buf;
}

std::string default_output_name(const std::string &input) {
    size_t slash = input.find_last_of("/\\");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (base < input.size() && input.size() - base >= 2 && input[base + 1] == ':' && slash == std::string::npos)
        base += 2;  // drive letter
    std::string stem = input.substr(base);
    size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos) stem.erase(dot);
    std::replace(stem.begin(), stem.end(), '.', '_');
    if (stem.empty()) stem = "IMPORT";
    return input.substr(0, base) + stem + ".DMX";
}
