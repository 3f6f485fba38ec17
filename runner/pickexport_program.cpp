// pickexport: the picks of one event in the formats of the export table.
// The main body is a function of a library, for a runner that starts the
// exporter without executing it.
#include "pickexport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "event_read.h"
#include "export.h"
#include "formats.h"
#include "listing.h"
#include "phasefile.h"
#include "platform.h"
#include "report.h"
#include "usage.h"

namespace {

// "quakeml, nll, csv"
std::string format_names() {
    // The separator depends on names still being empty, so the first name gets none and no
    // trailing comma has to be cut off.
    std::string names;
    for (const export_format &f : EXPORT_FORMATS) names += std::string(names.empty() ? "" : ", ") + f.name;
    return names;
}

// The usage text, its lists from the format table.
std::string usage_text() {
    // One pass over the table fills both lists: described for the opening sentence, files for the
    // help of -o. A row added to the table therefore shows up in both.
    std::vector<std::string> described;
    std::string files;
    for (const export_format &f : EXPORT_FORMATS) {
        described.push_back(std::string(f.full_title) + " (BASE" + f.extension + ")");
        files += std::string(files.empty() ? "" : ", ") + "BASE" + f.extension;
    }
    return "Usage: pickexport [options] [--] EVENT.DMX\n"
           "\n" +
           wrap_words("",
                      "Writes the picks of one event, as the phase file beside its ZEKO waveform file holds them, in "
                      "formats other programs read: " +
                          spoken_list(described) +
                          ", times in UTC as ISO~8601. Each pick names the miniSEED network, station, location and "
                          "channel its trace was imported from.",
                      USAGE_TEXT_WIDTH, "") +
           "\n"
           "Options:\n" +
           wrap_words("  -o, --output BASE    ", "the files written are " + files + ";", USAGE_OPTION_WIDTH,
                      USAGE_OPTION_INDENT) +
           USAGE_OPTION_INDENT + "default: the event file's name up to its first dot\n" +
           wrap_words("  -f, --formats LIST   ", "comma-separated: " + format_names() + " (default: all)",
                      USAGE_OPTION_WIDTH, USAGE_OPTION_INDENT) +
           "  -m, --manual         mark every pick manual (default: a P without an\n"
           "                       onset is automatic, S picks and P picks with an\n"
           "                       onset are manual)\n"
           "  -q, --quiet          no summary line\n"
           "  -h, --help           this text\n"
           "\n"
           "The time uncertainty of a pick is its weight's half-width: 0.03 s (0),\n"
           "0.04 s (1), 0.08 s (2), 0.10 s (3), 0.20 s (4). The summary line gives the\n"
           "traces and the P picks by weight:\n"
           "  EV0001: 3 traces, P picks by weight 0-4: 1 0 1 0 0, 0 S picks\n"
           "\n"
           "When the location listing of the suite's location program stands beside\n"
           "the event (EVENT.PRT), the QuakeML holds the location too: the origin\n"
           "with its uncertainties and quality, the duration magnitude Md and an\n"
           "arrival with its residual for each pick the location gave one.\n"
           "\n"
           "Exit status: 0 written; 1 the event, its phase file or an output could not\n"
           "be read or written; 2 wrong usage.\n";
}

// These values are also spelled out in the last paragraph of usage_text, so the two must change
// together.
constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Ends the whole process, not just pickexport_program. The callers rely on it not returning:
// parse_formats uses its index right after the check, and the value lambda reads the next
// argument.
[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "pickexport: %s\nTry 'pickexport --help' for more information.\n", message.c_str());
    std::exit(EXIT_USAGE);
}

// formats has no initial value of its own; parse_options must fill it before anything reads it.
struct options {
    std::string input;
    std::string base;
    bool formats[EXPORT_FORMAT_COUNT];  // by the table's index: written
    bool manual = false;
    bool quiet = false;
};

// The list replaces the selection instead of adding to it, so of several -f options the last one
// counts. A format named twice is simply set twice.
void parse_formats(const std::string &list, options &opt) {
    for (bool &f : opt.formats) f = false;
    size_t from = 0;
    // The bound includes list.size() so that an empty list, or the empty name after a trailing
    // comma, is still looked up rather than dropped. For "nll,csv" the first comma is at 3, from
    // becomes 4, and "csv" ends the loop because no comma follows.
    while (from <= list.size()) {
        size_t comma = list.find(',', from);
        std::string f = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        int format = find_export_format(f);
        if (format < 0) usage_error("unknown format '" + f + "' (" + format_names() + ")");
        opt.formats[format] = true;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
}

void parse_options(int argc, char **argv, options &opt) {
    // Every format is on until a -f clears the selection in parse_formats.
    for (bool &f : opt.formats) f = true;
    bool only_input = false;  // after "--"
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Takes the next argument whatever it looks like, so "-o -q" makes "-q" the base name.
        // Advancing i here keeps the loop from reading the value again as an option or a file.
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) usage_error(std::string("option ") + name + " needs a value");
            return argv[++i];
        };
        if (!only_input && std::strcmp(a, "--") == 0) {
            only_input = true;
        } else if (only_input || a[0] != '-' || a[1] == '\0') {
            // A lone "-" lands here as a file name, and so does anything after "--", a second "--"
            // included.
            if (!opt.input.empty()) usage_error("more than one event file given");
            opt.input = a;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            // Help acts as soon as it is reached: a mistake earlier on the command line is
            // reported first, and arguments after it are not looked at.
            std::fputs(usage_text().c_str(), stdout);
            std::exit(finish_output(EXIT_WRITTEN));  // help that cannot be shown is a failure
        } else if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
            opt.base = value(a);
            // Refused here because an empty base means "not given" below and would silently become
            // the default name.
            if (opt.base.empty()) usage_error("the output name is empty");
        } else if (std::strcmp(a, "-f") == 0 || std::strcmp(a, "--formats") == 0) {
            parse_formats(value(a), opt);
        } else if (std::strcmp(a, "-m") == 0 || std::strcmp(a, "--manual") == 0) {
            opt.manual = true;
        } else if (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0) {
            opt.quiet = true;
        } else {
            usage_error(std::string("unknown option ") + a);
        }
    }
    if (opt.input.empty()) usage_error("no event file given");
    // Done after the loop, since -o may follow the event file. The search for the dot starts
    // behind the last slash or backslash, so a dot in a folder name does not cut the path:
    // "data/EV0001.DMX" has its slash at 4 and its dot at 11, which gives "data/EV0001".
    if (opt.base.empty()) {
        size_t slash = opt.input.find_last_of("/\\");
        size_t dot = opt.input.find('.', slash == std::string::npos ? 0 : slash + 1);
        opt.base = dot == std::string::npos ? opt.input : opt.input.substr(0, dot);
    }
}

// Reports its own failure, so the caller only has to remember that one happened.
bool write_output(const std::string &name, const std::string &bytes) {
    std::string problem;
    if (write_whole_file(name.c_str(), bytes, problem) == EXPORT_OK) return true;
    std::fprintf(stderr, "pickexport: %s\n", problem.c_str());
    return false;
}

}  // namespace

static int run(int argc, char **argv) {
    st_set_program("pickexport");
    options opt;
    parse_options(argc, argv, opt);

    event_file event;
    std::string problem;
    if (load_event(opt.input.c_str(), 0, event, problem) != EVENT_OK) {
        std::fprintf(stderr, "pickexport: %s\n", problem.c_str());
        return EXIT_FAILED;
    }
    // A line that cannot be read costs only its trace (named on standard
    // error); the others are exported.
    if (!event.phase_file) {
        // load_event can succeed without a phase file, so this case needs its own check and
        // message.
        std::fprintf(stderr, "pickexport: no phase file %s; pick the event first\n",
                     phase_file_name(opt.input.c_str()).c_str());
        return EXIT_FAILED;
    }
    // Filled in two stages, the picks here and the location below; the format writers then all
    // work from this one structure.
    export_event out;
    event_picks(event, opt.manual, out);
    // The location joins the export when its listing stands beside the event.
    std::string listing = event_listing_name(opt.input);
    // Any other result is no error: the export goes on, and only the "located in" line is left
    // out.
    bool listed = event_location(listing, out) == LISTING_FOUND;

    bool ok = true;
    for (int f = 0; f < EXPORT_FORMAT_COUNT; f++) {
        if (!opt.formats[f]) continue;
        std::string bytes;
        if (export_document(f, out, bytes, problem) != EXPORT_OK) {
            std::fprintf(stderr, "pickexport: %s\n", problem.c_str());
            // A format that fails does not stop the ones after it; it only settles the exit
            // status.
            ok = false;
        } else {
            // The call stands left of && so that the file is written even when an earlier format
            // failed; the other way round it would be skipped.
            ok = write_output(opt.base + EXPORT_FORMATS[f].extension, bytes) && ok;
        }
    }

    // The lines of success only once every file is written: a run that
    // failed claims nothing.
    if (!opt.quiet && ok) {
        if (listed)
            std::printf("%s: located in %s: quality %c, %zu arrivals\n", out.name.c_str(), listing.c_str(),
                        out.origin.quality, out.origin.arrivals.size());
        // Every phase but 'S' counts as P. A P weight outside 0 to 4 is counted nowhere, which
        // keeps the index in range. P picks of weight 0 and 2 and one S pick print as "1 0 1 0 0,
        // 1 S picks".
        int by_weight[5] = {0, 0, 0, 0, 0};
        int s_picks = 0;
        for (const export_pick &p : out.picks) {
            if (p.phase == 'S') s_picks++;
            else if (p.weight >= 0 && p.weight <= 4) by_weight[p.weight]++;
        }
        // pickfolder reads these counts back from the step's log and fails a recording whose log
        // lacks the line, so its wording is an interface between the two programs.
        std::printf("%s: %zu traces, P picks by weight 0-4: %d %d %d %d %d, %d S picks\n", out.name.c_str(),
                    event.traces.size(), by_weight[0], by_weight[1], by_weight[2], by_weight[3], by_weight[4], s_picks);
    }
    // A failed status does not mean that nothing was written: files of the formats that succeeded
    // stay.
    return ok ? EXIT_WRITTEN : EXIT_FAILED;
}

// Standard output that could not be written is a failure, not a success.
int pickexport_program(int argc, char **argv) { return finish_output(run(argc, argv)); }
