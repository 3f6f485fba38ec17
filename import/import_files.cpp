// The whole import in stages: scan and check every input, select and join,
// refuse, decode, scale, write.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mseed_import.h"
#include "platform.h"

namespace {

// Records of a scan from which its freed work memory is worth handing back.
constexpr int32_t LARGE_SCAN = 65536;

// Bytes of input held in memory at most; the rest is read as it is walked.
constexpr int64_t HELD_BUDGET = 16 << 20;

// Bytes of samples from which the output is made ready during the decoding.
constexpr int64_t PREPARED_OUTPUT = 32 << 20;

void say(FILE *report, const char *format, ...) __attribute__((format(printf, 2, 3)));
void say(FILE *report, const char *format, ...) {
    if (!report) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(report, format, args);
    va_end(args);
}

// The host path of a name's full path, and the kind of what it reaches.
std::string host_path(const std::string &name, int &kind) {
    char full[DOS_PATH_MAX];
    std::string resolved;
    dos_resolve_kind(dos_full_path(name.c_str(), full) == 0 ? full : name.c_str(), resolved, kind);
    return resolved;
}

// A name known by its full path, and the kind of what the name itself
// reaches.
struct looked_up {
    std::string host;
    int kind;
};

// Whether the name has a "." or ".." part: its full path, made lexically,
// may then reach another file than the name itself.
bool dotted(const std::string &name) {
    for (size_t at = 0; (at = name.find('.', at)) != std::string::npos; at++) {
        const bool starts = at == 0 || name[at - 1] == '/' || name[at - 1] == '\\';
        size_t end = at + (name.compare(at, 2, "..") == 0 ? 2 : 1);
        if (starts && (end == name.size() || name[end] == '/' || name[end] == '\\')) return true;
    }
    return false;
}

looked_up look_up(const std::string &name) {
    looked_up l;
    l.host = host_path(name, l.kind);
    // A "." or ".." part made lexically may lead elsewhere than the name.
    if (dotted(name)) l.kind = dos_kind(name.c_str());
    return l;
}

std::string rate_text(double rate) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g Hz", rate);
    return buf;
}

int fail(import_outcome &outcome, int status, const std::string &problem) {
    outcome.problem = problem;
    return status;
}

// The report of a file that cannot be read or is damaged.
std::string file_problem(const std::string &name, int err_code, const std::string &problem) {
    return (err_code != 0 ? "cannot read " : "damaged miniSEED in ") + name + ": " + problem;
}

// The first failure in file order among stretches decoded at the same time.
struct decode_failure {
    std::mutex lock;
    size_t range = SIZE_MAX;  // the stretch; SIZE_MAX: none failed
    std::string problem;      // the report
};

// Decoding threads share the stretches in order: each takes the next one
// not yet begun, none begins one after a stretch that failed.
struct decode_work {
    const std::vector<decode_range> *ranges;
    const std::vector<std::string> *inputs;
    record_plan *plan;
    std::vector<import_trace> *traces;
    std::atomic<size_t> next;
    std::atomic<size_t> stop;
    decode_failure failure;
};

void decode_stretches(decode_work &work, std::vector<trace_extremes> &extremes) {
    walk_memory memory;
    for (;;) {
        size_t r = work.next.fetch_add(1);
        if (r >= work.ranges->size() || r > work.stop.load()) return;
        const decode_range &range = (*work.ranges)[r];
        std::string problem;
        int err_code = 0;
        int64_t failed_at = -1;
        if (mseed_decode_range(range, *work.plan, *work.traces, extremes, memory, problem, err_code, failed_at) ==
            IMPORT_OK)
            continue;
        std::lock_guard<std::mutex> hold(work.failure.lock);
        if (r < work.failure.range) {
            work.failure.range = r;
            work.failure.problem =
                file_problem((*work.inputs)[static_cast<size_t>(range.start.file)], err_code, problem);
        }
        size_t stop = work.stop.load();
        while (r < stop && !work.stop.compare_exchange_weak(stop, r)) {}
        return;
    }
}

// Decodes the stretches of the scan into the traces (none when traces is
// empty) on `threads` threads, the first stretch of the first decoding alone:
// libmseed settles its byte-order and format settings at its first decoding.
int decode_inputs(const std::vector<decode_range> &ranges, const std::vector<std::string> &inputs, int threads,
                  record_plan &plan, std::vector<import_trace> &traces, import_outcome &outcome) {
    const bool again = !ranges.empty() && ranges[0].again;
    decode_work work;
    work.ranges = &ranges;
    work.inputs = &inputs;
    work.plan = &plan;
    work.traces = &traces;
    work.next = 0;
    work.stop = SIZE_MAX;
    // Threads for the stretches after the first, which the first decoding
    // takes alone.
    const size_t shared = again ? ranges.size() : ranges.size() - std::min<size_t>(ranges.size(), 1);
    size_t helpers = shared > 1 ? std::min(static_cast<size_t>(std::max(threads, 1)), shared) - 1 : 0;
    std::vector<std::vector<trace_extremes>> extremes(helpers + 1,
                                                      std::vector<trace_extremes>(traces.size(), {false, 0.0, 0.0, 0}));
    std::vector<std::thread> pool;
    if (!ranges.empty() && !again) {  // settled by the first decoding
        work.stop = 0;
        decode_stretches(work, extremes[0]);
        work.next = work.failure.range == SIZE_MAX ? 1 : ranges.size();
        work.stop = work.failure.range == SIZE_MAX ? SIZE_MAX : 0;
    }
    for (size_t h = 1; h <= helpers && work.failure.range == SIZE_MAX; ++h)
        pool.emplace_back(decode_stretches, std::ref(work), std::ref(extremes[h]));
    decode_stretches(work, extremes[0]);
    for (std::thread &t : pool) t.join();
    if (work.failure.range != SIZE_MAX && !pool.empty()) {
        // libmseed words its diagnostics in one buffer for the process, which
        // threads failing at once can mix up: the stretch that failed first is
        // decoded again alone for the report.
        decode_range range = ranges[work.failure.range];
        range.again = false;
        std::vector<import_trace> none;
        std::vector<trace_extremes> no_extremes;
        walk_memory memory;
        record_plan no_plan;
        std::string problem;
        int err_code = 0;
        int64_t failed_at = -1;
        if (mseed_decode_range(range, no_plan, none, no_extremes, memory, problem, err_code, failed_at) != IMPORT_OK)
            work.failure.problem = file_problem(inputs[static_cast<size_t>(range.start.file)], err_code, problem);
    }
    if (work.failure.range != SIZE_MAX) return fail(outcome, IMPORT_DAMAGED, work.failure.problem);

    if (again) return IMPORT_OK;  // the extremes are those of the first decoding
    for (size_t i = 0; i < traces.size(); ++i)
        for (const std::vector<trace_extremes> &part : extremes) {
            const trace_extremes &e = part[i];
            import_trace &t = traces[i];
            if (!e.decoded) continue;
            t.lowest = t.decoded ? std::min(t.lowest, e.lowest) : e.lowest;
            t.highest = t.decoded ? std::max(t.highest, e.highest) : e.highest;
            t.integer_sum += e.integer_sum;
            t.decoded = true;
        }
    return IMPORT_OK;
}

// Holds the inputs in memory, in their order, while they fit the budget.
//   inputs: the inputs looked up.
void hold_inputs(const import_request &request, const std::vector<looked_up> &inputs, mseed_scan &scan) {
    scan.held.resize(request.inputs.size());
    int64_t held = 0;
    for (size_t i = 0; i < request.inputs.size(); ++i) {
        std::string path = inputs[i].host;
        if (dotted(request.inputs[i]) && dos_resolve(request.inputs[i].c_str(), path) != 0) continue;
        if (!hold_input(path, scan.held[i])) continue;
        held += scan.held[i].size;
        if (held > HELD_BUDGET) {
            scan.held[i] = held_input();
            return;
        }
    }
}

// Scans every input. A failure is reported only once the records before it
// are decoded and found whole: a damaged record is reported at the first
// damage of the files in their order, whether in a header or in the samples.
int scan_inputs(const import_request &request, int threads, mseed_scan &scan, import_outcome &outcome) {
    for (size_t i = 0; i < request.inputs.size(); ++i) {
        std::string problem;
        int err_code = 0;
        int64_t damaged_at = -1;
        if (mseed_scan_file(request.inputs[i].c_str(), static_cast<int32_t>(i), threads, scan, problem, err_code,
                            damaged_at) == IMPORT_OK)
            continue;
        // The records before the damage, decoded to be checked; a file that
        // cannot be read is reported before its records.
        std::vector<decode_range> ranges;
        decode_ranges(scan, request.inputs, ranges);
        std::vector<decode_range> before;
        for (decode_range r : ranges) {
            if (static_cast<size_t>(r.start.file) == i) {
                if (damaged_at < 0 || r.start.offset >= damaged_at) continue;
                if (r.stop_at < 0 || r.stop_at > damaged_at) r.stop_at = damaged_at;
            }
            before.push_back(r);
        }
        record_plan none;
        std::vector<import_trace> no_traces;
        if (decode_inputs(before, request.inputs, threads, none, no_traces, outcome) != IMPORT_OK)
            return IMPORT_DAMAGED;
        return fail(outcome, IMPORT_DAMAGED, file_problem(request.inputs[i], err_code, problem));
    }
    return IMPORT_OK;
}

// The traces of the selected channels, from the join to the write.
struct joined_traces {
    std::vector<decode_range> ranges;  // every stretch of the inputs, in file order
    std::vector<import_trace> traces;
    record_plan plan;                // where each chosen record's samples go
    std::vector<std::string> notes;  // gaps and overlaps
    bool none_chosen = false;        // no record of a chosen channel
};

// What stops the import once every sample is found whole.
struct refusal {
    std::string problem;  // empty: none
    size_t checked;       // traces whose length was checked
};

// The output is an input: the same file in another spelling or through a
// link, or the same name of a file that does not exist yet.
//   inputs: the inputs looked up.
bool output_is_input(const import_request &request, const std::vector<looked_up> &inputs) {
    const looked_up out = look_up(request.output);
    for (size_t i = 0; i < request.inputs.size(); ++i)
        if (inputs[i].host == out.host ||
            (out.kind != HOST_MISSING && dos_same_file(request.inputs[i].c_str(), request.output.c_str())))
            return true;
    return false;
}

// Keeps the records of the chosen channels (the scan's records are
// released) and joins them into traces.
void select_and_join(const import_request &request, mseed_scan &scan, joined_traces &joined) {
    decode_ranges(scan, request.inputs, joined.ranges);
    std::vector<char> selected(scan.channels.size());
    for (size_t c = 0; c < scan.channels.size(); ++c)
        selected[c] = channel_selected(request.settings.patterns, scan.channels[c]);
    // Kept in place: no fresh memory for a copy.
    std::vector<mseed_record> chosen;
    chosen.swap(scan.records);
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                [&](const mseed_record &r) { return !selected[static_cast<size_t>(r.channel)]; }),
                 chosen.end());
    join_records(chosen, scan.channels, request.settings.max_gap, joined.traces, joined.plan, joined.notes);
    joined.none_chosen = chosen.empty();
}

// Why the joined traces cannot be written, if they cannot.
refusal refusal_of(const import_request &request, const joined_traces &joined) {
    const std::vector<import_trace> &traces = joined.traces;
    refusal r = {"", traces.size()};
    // A trace block must fit the stream library's 32-bit lengths.
    const size_t most_samples = (static_cast<size_t>(INT32_MAX) - sizeof(descriptrace)) / 2;
    if (joined.none_chosen) {
        r.problem = "no channel matches '" + request.channel_list + "'";
    } else if (traces.empty()) {
        r.problem = "the chosen channels hold no samples";
    } else if (traces.size() > static_cast<size_t>(MAX_TRACES)) {
        r.problem = std::to_string(traces.size()) + " traces, but a ZEKO file for TREMOLIX holds at most " +
                    std::to_string(MAX_TRACES) + ";\nimport fewer files, or choose channels with --channels";
    } else {
        for (size_t i = 0; i < traces.size() && r.problem.empty(); ++i)
            if (static_cast<size_t>(traces[i].count) > most_samples) {
                r.problem = source_name(traces[i].id) + ": " + std::to_string(traces[i].count) +
                            " samples are more than a trace can hold (" + std::to_string(most_samples) + ")";
                r.checked = i;
            }
    }
    return r;
}

// A sampling rate far outside any recorder's is damaged timing: the trace
// is named and the import refused before anything is decoded.
//   returns IMPORT_OK or IMPORT_DAMAGED.
int implausible_rate(const joined_traces &joined, import_outcome &outcome) {
    for (const import_trace &t : joined.traces)
        if (!(t.rate >= IMPORT_RATE_LOWEST && t.rate <= IMPORT_RATE_HIGHEST))
            return fail(outcome, IMPORT_DAMAGED,
                        "damaged timing in " + source_name(t.id) + ": a sampling rate of " + rate_text(t.rate) +
                            " is outside " + rate_text(IMPORT_RATE_LOWEST) + " to " + rate_text(IMPORT_RATE_HIGHEST));
    return IMPORT_OK;
}

// Decodes every record, into the traces' blocks unless the traces are
// refused: then their records are decoded only to be checked.
//   returns IMPORT_OK, IMPORT_NO_MEMORY when the blocks cannot be had,
//   IMPORT_DAMAGED for a damaged or unreadable input.
// Integer traces are decoded for their extremes and sums, and into their
// blocks in 16 bits, which stay where they need no scale; the others are
// walked again (settle_integer_trace).
int decode_traces(const import_request &request, int threads, bool refused, joined_traces &joined,
                  import_outcome &outcome) {
    std::vector<import_trace> no_traces;
    record_plan no_plan;
    std::vector<import_trace> &traces = refused ? no_traces : joined.traces;
    // Fresh pages are cleared by the system; for a decoding in one thread a
    // helper thread has it done ahead (several decoding threads do better
    // without it).
    auto decode = [&](const std::vector<decode_range> &ranges, record_plan &plan) {
        if (!refused && (joined.plan.short_of_memory || !allocate_traces(joined.traces)))
            return fail(outcome, IMPORT_NO_MEMORY, "not enough memory for the samples of the traces");
        std::thread prefault;
        if (!refused && threads == 1 && large_traces(joined.traces))
            prefault = std::thread(prefault_traces, std::cref(joined.traces));
        int status = decode_inputs(ranges, request.inputs, threads, plan, traces, outcome);
        if (prefault.joinable()) prefault.join();
        return status;
    };
    bool twice = false;
    for (const import_trace &t : traces) twice = twice || decoded_twice(t);
    joined.plan.kept = twice;
    if (twice && !refused && !joined.ranges.empty())
        joined.plan.shifts.assign(static_cast<size_t>(joined.ranges.back().end_sequence), 0);
    int status = decode(joined.ranges, refused ? no_plan : joined.plan);
    if (status == IMPORT_OK && twice) {
        bool second = false;
        for (import_trace &t : traces)
            if (decoded_twice(t)) {
                settle_integer_trace(t);
                second = second || t.again;
            }
        std::vector<decode_range> again = joined.ranges;
        for (decode_range &r : again) r.again = true;
        joined.plan.kept = false;
        if (second) status = decode(again, joined.plan);
    }
    joined.plan.pieces.clear();
    std::vector<uint8_t>().swap(joined.plan.shifts);
    return status;
}

// Two channels that become the same station and component.
void report_shared_names(const import_request &request, const std::vector<import_trace> &traces, size_t checked) {
    std::map<std::string, std::string> names;  // station + component -> first channel
    for (size_t i = 0; i < checked; ++i) {
        const import_trace &t = traces[i];
        std::string name = source_name(t.id);
        size_t len = std::strlen(t.id.channel);
        char component = len > 0 ? t.id.channel[len - 1] : ST_NO_CHAR;
        std::string key = std::string(t.id.station).substr(0, 5) + " " + component;
        auto seen = names.find(key);
        if (seen == names.end()) names[key] = name;
        else if (seen->second != name)
            say(request.report, "%s and %s both become station %s; choose one with --channels\n", seen->second.c_str(),
                name.c_str(), key.c_str());
    }
}

// The refusal, once the samples are found whole; the notes of the join and
// clashing names are reported before it when there are traces to tell of.
int refuse(const import_request &request, const joined_traces &joined, const refusal &refused,
           import_outcome &outcome) {
    if (joined.none_chosen) return fail(outcome, IMPORT_USAGE, refused.problem);
    for (const std::string &n : joined.notes) say(request.report, "%s\n", n.c_str());
    if (joined.traces.empty() || joined.traces.size() > static_cast<size_t>(MAX_TRACES))
        return fail(outcome, IMPORT_USAGE, refused.problem);
    report_shared_names(request, joined.traces, refused.checked);
    return refused.problem.empty() ? IMPORT_OK : fail(outcome, IMPORT_USAGE, refused.problem);
}

// Scales each trace to 16 bits on its own; large traces in as many threads.
void scale_traces(std::vector<import_trace> &traces, int threads, std::vector<zeko_trace> &out) {
    out.resize(traces.size());
    std::atomic<size_t> next_trace(0);
    auto scale_some = [&]() {
        for (size_t i; (i = next_trace.fetch_add(1)) < traces.size();) make_zeko_trace(traces[i], out[i]);
    };
    std::vector<std::thread> scalers;
    bool large = large_traces(traces);
    for (int h = 1; large && h < threads && static_cast<size_t>(h) < traces.size(); ++h)
        scalers.emplace_back(scale_some);
    scale_some();
    for (std::thread &t : scalers) t.join();
}

// A line per trace written (quiet: the scale factors alone), then the count.
void report_traces(const import_request &request, const std::vector<import_trace> &traces,
                   const std::vector<zeko_trace> &out) {
    if (!request.quiet) {
        for (size_t i = 0; i < traces.size(); ++i) {
            const import_trace &t = traces[i];
            const zeko_trace &z = out[i];
            std::string name = source_name(t.id);
            say(request.report, "%-18s %-5.5s %c  %s  %s  %d samples", name.c_str(), t.id.station,
                z.descriptor.sta.component, format_time(t.start, 3).c_str(), rate_text(t.rate).c_str(),
                z.descriptor.number_of_samples);
            if (z.scale_exponent > 0) say(request.report, "  scaled down by %.0f", std::ldexp(1.0, z.scale_exponent));
            else if (z.scale_exponent < 0)
                say(request.report, "  scaled up by %.0f", std::ldexp(1.0, -z.scale_exponent));
            say(request.report, "\n");
        }
    } else {
        for (size_t i = 0; i < traces.size(); ++i)
            if (out[i].scale_exponent != 0)
                say(request.report, "%s: %s\n", source_name(traces[i].id).c_str(),
                    scale_comment(out[i].scale_exponent).c_str());
    }
    say(request.report, "%zu trace%s written to %s\n", traces.size(), traces.size() == 1 ? "" : "s",
        request.output.c_str());
}

}  // namespace

int import_files(const import_request &request, import_outcome &outcome) {
    outcome.traces.clear();
    outcome.problem.clear();
    outcome.usage_hint = false;
    std::vector<looked_up> inputs;
    for (const std::string &in : request.inputs) inputs.push_back(look_up(in));
    if (output_is_input(request, inputs)) {
        outcome.usage_hint = true;
        return fail(outcome, IMPORT_USAGE,
                    "the output " + request.output + " is also an input; choose another with -o");
    }
    // A FIFO or a device is refused before it is opened: the open alone
    // may wait for ever.
    for (size_t i = 0; i < request.inputs.size(); ++i)
        if (const int kind = inputs[i].kind; kind != HOST_MISSING && kind != HOST_FILE && kind != HOST_FOLDER)
            return fail(outcome, IMPORT_DAMAGED,
                        file_problem(request.inputs[i], EINVAL, "not a file (a FIFO, a device or a socket)"));

    // Everything is read and checked before the output is touched: the
    // headers first, for the joining, then the samples, decoded into the
    // traces' blocks.
    int threads = request.threads > 0
                      ? request.threads
                      : std::max(1, std::min(IMPORT_THREADS, static_cast<int>(std::thread::hardware_concurrency())));
    mseed_scan scan;
    hold_inputs(request, inputs, scan);
    int status = scan_inputs(request, threads, scan, outcome);
    if (status != IMPORT_OK) return status;
    joined_traces joined;
    select_and_join(request, scan, joined);
    // The work memory of a large scan and join goes back to the system
    // before the traces' blocks are had: the heap would keep much of it.
    if (!joined.ranges.empty() && joined.ranges.back().end_sequence >= LARGE_SCAN) malloc_trim(0);
    status = implausible_rate(joined, outcome);
    if (status != IMPORT_OK) return status;
    refusal refused = refusal_of(request, joined);
    // A large output's temporary file is made ready while the samples are
    // decoded; it is removed again if they fail.
    replacement prepared;
    std::thread preparing;
    int64_t samples = 0;
    for (const import_trace &t : joined.traces) samples += t.count;
    if (refused.problem.empty() && samples * 2 >= PREPARED_OUTPUT)
        preparing = std::thread(prepare_output, request.output.c_str(), samples * 2, std::ref(prepared));
    status = decode_traces(request, threads, !refused.problem.empty(), joined, outcome);
    if (preparing.joinable()) preparing.join();
    if (status == IMPORT_OK) status = refuse(request, joined, refused, outcome);
    if (status != IMPORT_OK) {
        replace_abandon(prepared);
        return status;
    }

    std::vector<zeko_trace> out;
    scale_traces(joined.traces, threads, out);
    std::string problem;
    if (write_zeko_file(request.output.c_str(), out, problem, &prepared) != IMPORT_OK)
        return fail(outcome, IMPORT_OUTPUT_FAILED, problem);

    report_traces(request, joined.traces, out);
    for (size_t i = 0; i < joined.traces.size(); ++i) {
        const import_trace &t = joined.traces[i];
        outcome.traces.push_back({t.id, t.start, t.rate, out[i].descriptor.number_of_samples, out[i].scale_exponent});
    }
    return IMPORT_OK;
}
