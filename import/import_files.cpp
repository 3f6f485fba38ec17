// The whole import: read and check every input, join, scale, write.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mseed_import.h"
#include "platform.h"

namespace {

void say(FILE *report, const char *format, ...) __attribute__((format(printf, 2, 3)));
void say(FILE *report, const char *format, ...) {
    if (!report) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(report, format, args);
    va_end(args);
}

std::string host_path(const std::string &name) {
    char full[DOS_PATH_MAX];
    std::string resolved;
    dos_resolve(dos_full_path(name.c_str(), full) == 0 ? full : name.c_str(), resolved);
    return resolved;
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

// Scans every input. A failure is reported only once the records before it
// are decoded and found whole: a damaged record is reported at the first
// damage of the files in their order, whether in a header or in the samples.
int scan_inputs(const import_request &request, mseed_scan &scan, std::vector<int32_t> &first_sequence,
                import_outcome &outcome) {
    for (size_t i = 0; i < request.inputs.size(); ++i) {
        first_sequence.push_back(static_cast<int32_t>(scan.records.size()));
        std::string problem;
        int err_code = 0;
        int64_t damaged_at = -1;
        if (mseed_scan_file(request.inputs[i].c_str(), scan, problem, err_code, damaged_at) == IMPORT_OK) continue;
        record_plan none;
        std::vector<import_trace> no_traces;
        for (size_t j = 0; j <= i; ++j) {
            // A file that cannot be read is reported before its records.
            if (j == i && damaged_at < 0) break;
            std::string earlier;
            int earlier_code = 0;
            if (mseed_decode_file(request.inputs[j].c_str(), first_sequence[j], j == i ? damaged_at : -1, none,
                                  no_traces, earlier, earlier_code) != IMPORT_OK)
                return fail(outcome, IMPORT_DAMAGED, file_problem(request.inputs[j], earlier_code, earlier));
        }
        return fail(outcome, IMPORT_DAMAGED, file_problem(request.inputs[i], err_code, problem));
    }
    return IMPORT_OK;
}

// Decodes every input into the traces (none when traces is empty).
int decode_inputs(const import_request &request, const std::vector<int32_t> &first_sequence, record_plan &plan,
                  std::vector<import_trace> &traces, import_outcome &outcome) {
    for (size_t i = 0; i < request.inputs.size(); ++i) {
        std::string problem;
        int err_code = 0;
        if (mseed_decode_file(request.inputs[i].c_str(), first_sequence[i], -1, plan, traces, problem, err_code) !=
            IMPORT_OK)
            return fail(outcome, IMPORT_DAMAGED, file_problem(request.inputs[i], err_code, problem));
    }
    return IMPORT_OK;
}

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
            if (z.scale_exponent > 0)
                say(request.report, "  scaled down by %.0f", std::ldexp(1.0, z.scale_exponent));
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

    // The same file in another spelling or through a link, or the same
    // name of a file that does not exist yet.
    std::string out_host = host_path(request.output);
    for (const std::string &in : request.inputs)
        if (host_path(in) == out_host || dos_same_file(in.c_str(), request.output.c_str())) {
            outcome.usage_hint = true;
            return fail(outcome, IMPORT_USAGE,
                        "the output " + request.output + " is also an input; choose another with -o");
        }

    // Everything is read and checked before the output is touched: the
    // headers first, for the joining, then the samples, decoded into the
    // traces' blocks.
    mseed_scan scan;
    std::vector<int32_t> first_sequence;
    int status = scan_inputs(request, scan, first_sequence, outcome);
    if (status != IMPORT_OK) return status;

    std::vector<mseed_record> chosen;
    std::vector<char> selected(scan.channels.size());
    for (size_t c = 0; c < scan.channels.size(); ++c)
        selected[c] = channel_selected(request.settings.patterns, scan.channels[c]);
    for (const mseed_record &r : scan.records)
        if (selected[static_cast<size_t>(r.channel)]) chosen.push_back(r);
    std::vector<mseed_record>().swap(scan.records);

    std::vector<import_trace> traces;
    record_plan plan;
    std::vector<std::string> notes;
    join_records(chosen, scan.channels, request.settings.max_gap, traces, plan, notes);
    bool none_chosen = chosen.empty();
    std::vector<mseed_record>().swap(chosen);

    // What stops the import once every sample is found whole.
    std::string refusal;
    // A trace block must fit the stream library's 32-bit lengths.
    const size_t most_samples = (static_cast<size_t>(INT32_MAX) - sizeof(descriptrace)) / 2;
    size_t checked = traces.size();   // traces whose length is checked
    if (none_chosen) {
        refusal = "no channel matches '" + request.channel_list + "'";
    } else if (traces.empty()) {
        refusal = "the chosen channels hold no samples";
    } else if (traces.size() > static_cast<size_t>(MAX_TRACES)) {
        refusal = std::to_string(traces.size()) + " traces, but a ZEKO file for TREMOLIX holds at most " +
                  std::to_string(MAX_TRACES) + ";\nimport fewer files, or choose channels with --channels";
    } else {
        for (size_t i = 0; i < traces.size() && refusal.empty(); ++i)
            if (static_cast<size_t>(traces[i].count) > most_samples) {
                refusal = source_name(traces[i].id) + ": " + std::to_string(traces[i].count) +
                          " samples are more than a trace can hold (" + std::to_string(most_samples) + ")";
                checked = i;
            }
    }
    // Refused traces get no blocks: their records are decoded to be checked.
    std::vector<import_trace> no_traces;
    record_plan no_plan;
    if (refusal.empty() && !allocate_traces(traces))
        return fail(outcome, IMPORT_DAMAGED, "not enough memory for the samples of the traces");
    status = decode_inputs(request, first_sequence, refusal.empty() ? plan : no_plan,
                           refusal.empty() ? traces : no_traces, outcome);
    plan.pieces.clear();
    if (status != IMPORT_OK) return status;
    if (none_chosen) return fail(outcome, IMPORT_USAGE, refusal);

    for (const std::string &n : notes) say(request.report, "%s\n", n.c_str());
    if (traces.empty() || traces.size() > static_cast<size_t>(MAX_TRACES)) return fail(outcome, IMPORT_USAGE, refusal);

    std::vector<zeko_trace> out(traces.size());
    std::map<std::string, std::string> names;   // station + component -> first channel
    for (size_t i = 0; i < checked; ++i) {
        const import_trace &t = traces[i];
        std::string name = source_name(t.id);
        size_t len = std::strlen(t.id.channel);
        char component = len > 0 ? t.id.channel[len - 1] : ST_NO_CHAR;
        std::string key = std::string(t.id.station).substr(0, 5) + " " + component;
        auto seen = names.find(key);
        if (seen == names.end())
            names[key] = name;
        else if (seen->second != name)
            say(request.report, "%s and %s both become station %s; choose one with --channels\n",
                seen->second.c_str(), name.c_str(), key.c_str());
    }
    if (!refusal.empty()) return fail(outcome, IMPORT_USAGE, refusal);
    for (size_t i = 0; i < traces.size(); ++i) make_zeko_trace(traces[i], out[i]);

    std::string problem;
    if (write_zeko_file(request.output.c_str(), out, problem) != IMPORT_OK)
        return fail(outcome, IMPORT_DAMAGED, problem);

    report_traces(request, traces, out);
    for (size_t i = 0; i < traces.size(); ++i)
        outcome.traces.push_back({traces[i].id, traces[i].start, traces[i].rate,
                                  out[i].descriptor.number_of_samples, out[i].scale_exponent});
    return IMPORT_OK;
}
