// The whole import: read and check every input, join, scale, write.
#include <cmath>
#include <cstdarg>
#include <cstdio>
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

// Reads every input and keeps the chosen channels' records.
int read_inputs(const import_request &request, std::vector<mseed_record> &records,
                import_outcome &outcome) {
    for (const std::string &in : request.inputs) {
        std::string problem;
        int err_code = 0;
        std::vector<mseed_record> file_records;
        if (mseed_read_file(in.c_str(), file_records, problem, err_code) != IMPORT_OK)
            return fail(outcome, IMPORT_DAMAGED,
                        (err_code != 0 ? "cannot read " : "damaged miniSEED in ") + in + ": " + problem);
        for (mseed_record &r : file_records)
            if (channel_selected(request.settings.patterns, r.id)) records.push_back(std::move(r));
    }
    if (records.empty())
        return fail(outcome, IMPORT_USAGE, "no channel matches '" + request.channel_list + "'");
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

    // Everything is read and checked before the output is touched.
    std::vector<mseed_record> records;
    int status = read_inputs(request, records, outcome);
    if (status != IMPORT_OK) return status;

    std::vector<import_trace> traces;
    std::vector<std::string> notes;
    join_records(records, request.settings.max_gap, traces, notes);
    for (const std::string &n : notes) say(request.report, "%s\n", n.c_str());
    if (traces.empty()) return fail(outcome, IMPORT_USAGE, "the chosen channels hold no samples");
    if (traces.size() > static_cast<size_t>(MAX_TRACES))
        return fail(outcome, IMPORT_USAGE,
                    std::to_string(traces.size()) + " traces, but a ZEKO file for TREMOLIX holds at most " +
                        std::to_string(MAX_TRACES) +
                        ";\nimport fewer files, or choose channels with --channels");

    // A trace block must fit the stream library's 32-bit lengths.
    const size_t most_samples = (static_cast<size_t>(INT32_MAX) - sizeof(descriptrace)) / 2;
    std::vector<zeko_trace> out(traces.size());
    std::map<std::string, std::string> names;   // station + component -> first channel
    for (size_t i = 0; i < traces.size(); ++i) {
        const import_trace &t = traces[i];
        std::string name = source_name(t.id);
        if (t.samples.size() > most_samples)
            return fail(outcome, IMPORT_USAGE,
                        name + ": " + std::to_string(t.samples.size()) +
                            " samples are more than a trace can hold (" + std::to_string(most_samples) + ")");
        make_zeko_trace(t, out[i]);
        std::string key = std::string(t.id.station).substr(0, 5) + " " + out[i].descriptor.sta.component;
        auto seen = names.find(key);
        if (seen == names.end())
            names[key] = name;
        else if (seen->second != name)
            say(request.report, "%s and %s both become station %s; choose one with --channels\n",
                seen->second.c_str(), name.c_str(), key.c_str());
    }

    std::string problem;
    if (write_zeko_file(request.output.c_str(), out, problem) != IMPORT_OK)
        return fail(outcome, IMPORT_DAMAGED, problem);

    report_traces(request, traces, out);
    for (size_t i = 0; i < traces.size(); ++i)
        outcome.traces.push_back({traces[i].id, traces[i].start, traces[i].rate,
                                  out[i].descriptor.number_of_samples, out[i].scale_exponent});
    return IMPORT_OK;
}
