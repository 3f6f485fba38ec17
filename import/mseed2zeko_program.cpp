// mseed2zeko: miniSEED files to one demultiplexed ZEKO waveform file. The
// main body is a function of the importer's library, for a runner that
// starts the importer without executing it.
#include "mseed2zeko.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mseed_import.h"
#include "platform.h"
#include "report.h"
#include "stream.h"
#include "usage.h"

namespace {

// The limits and defaults quoted here are literal text, so they must be changed together with the
// code that sets them: the gap default and range in parse_options, the default thread cap in
// IMPORT_THREADS, and the exit statuses in the IMPORT_ constants.
const char *const usage_text = "Usage: mseed2zeko [options] FILE.mseed [FILE.mseed ...]\n"
                               "\n"
                               "Reads miniSEED files and writes one demultiplexed ZEKO waveform file for\n"
                               "TREMOLIX: one trace per channel (at most 128), samples as 16-bit integers.\n"
                               "\n"
                               "Options:\n"
                               "  -o, --output NAME      the ZEKO file to write; default: the first input's\n"
                               "                         name with the extension .DMX (other dots in the\n"
                               "                         name become '_', as the phase file name is cut at\n"
                               "                         the first dot)\n"
                               "  -c, --channels LIST    only the channels matching one of the comma-separated\n"
                               "                         patterns; '*' stands for any text, '?' for one\n"
                               "                         character. CHA matches the channel code (HHZ, HH?,\n"
                               "                         ??Z), STA.CHA, NET.STA.CHA and NET.STA.LOC.CHA match\n"
                               "                         those parts (CMB.HH?, BK.*.00.EH?)\n"
                               "  -g, --max-gap SECONDS  gaps up to this length are filled with the trace's\n"
                               "                         mean level (default 60, at most 3600); after a longer\n"
                               "                         gap the channel goes on in a new trace (0: after any)\n"
                               "  -q, --quiet            no line per trace; gaps, overlaps, scale factors and\n"
                               "                         errors are still reported\n"
                               "  -j, --jobs N           decode with N threads (default: one a core, at most 4)\n"
                               "  -h, --help             this text\n"
                               "\n"
                               "Each trace gets the station name (5 characters), the network, the last letter\n"
                               "of the channel code as component, the start time, the rate, the number of\n"
                               "samples, their minimum, maximum and mean (which the picker removes), and no\n"
                               "time or rate correction. Records of a channel are joined in time order;\n"
                               "where records overlap, the one that starts earlier keeps its samples (at the\n"
                               "same start, the one read first). Every gap and overlap is reported. A trace\n"
                               "whose samples exceed the 16-bit range is divided by the smallest power of\n"
                               "two that makes it fit; floating-point samples that use less than half the\n"
                               "range are multiplied by the largest power of two that keeps them within it.\n"
                               "The factor is printed and recorded in a comment structure after the trace;\n"
                               "another one records the channel's whole name, SEED NET.STA.LOC.CHA.\n"
                               "\n"
                               "Exit status: 0 done; 1 wrong usage, no channel chosen, or more than 128\n"
                               "traces; 9 an input file is missing, unreadable or damaged; 10 not enough\n"
                               "memory for the traces; 11 the output could not be created or written.\n"
                               "Nothing is written on a failure; an earlier output file stays as it was.\n";

void try_help() { std::fprintf(stderr, "Try 'mseed2zeko --help' for more information.\n"); }

// Callers rely on this not returning: parse_options has no error path of its own and, after its
// checks, uses the values as good, such as inputs[0].
[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "mseed2zeko: %s\n", message.c_str());
    try_help();
    std::exit(IMPORT_USAGE);
}

// A fatal stream report (only the writing side is used) ends the run with
// our status for output trouble, leaving no temporary file behind.
[[noreturn]] void stream_failed() {
    // The removal has to come first, as std::exit does not return and does not run the destructors
    // of objects still on the stack.
    remove_pending_temps();
    std::exit(IMPORT_OUTPUT_FAILED);
}

// Appends to out without clearing it, and drops empty items: "HHZ,,EH?" adds two patterns, while
// "," or an empty list adds none.
void split_list(const std::string &list, std::vector<std::string> &out) {
    size_t from = 0;
    // A trailing comma leaves from equal to the size, where substr is still valid and gives an
    // empty item: for "HHZ," the second turn starts at 4, finds no comma and breaks.
    while (from <= list.size()) {
        size_t comma = list.find(',', from);
        std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
}

// The value of an option given as "-x VALUE", "--name VALUE" or "--name=VALUE".
bool option_value(int argc, char **argv, int &i, const char *short_name, const char *long_name, std::string &value) {
    // On a match in two arguments i is moved onto the value, so the caller's loop steps past it;
    // without a match i and value stay untouched and the caller can try the next option.
    const char *arg = argv[i];
    size_t long_len = std::strlen(long_name);
    if (std::strcmp(arg, short_name) == 0 || std::strcmp(arg, long_name) == 0) {
        // Whatever follows is taken as the value, even if it begins with a dash: "-o -q" names the
        // output "-q".
        if (i + 1 >= argc) usage_error(std::string("option ") + arg + " needs a value");
        value = argv[++i];
        return true;
    }
    // Equal first long_len characters mean arg is at least that long, so arg[long_len] is at worst
    // its terminator. "--output=A.DMX" has '=' at index 8 and its value from 9; "--outputs" is no
    // match, and "--output=" gives an empty value that the caller must judge.
    if (std::strncmp(arg, long_name, long_len) == 0 && arg[long_len] == '=') {
        value = arg + long_len + 1;
        return true;
    }
    return false;
}

void parse_options(int argc, char **argv, import_request &opt) {
    opt.quiet = false;
    opt.report = stdout;
    // import_settings gives max_gap no initial value, so it must be set before the options are
    // read.
    opt.settings.max_gap = 60.0;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        std::string value;
        // A lone "-" and an empty argument count as file names, as does everything after "--".
        // arg[1] is read only when arg[0] is a dash, so it never lies beyond the terminator.
        if (only_files || arg[0] != '-' || arg[1] == '\0') {
            opt.inputs.push_back(arg);
        } else if (std::strcmp(arg, "--") == 0) {
            only_files = true;
        } else if (is_help_argument(arg)) {
            std::fputs(usage_text, stdout);
            std::exit(finish_output(IMPORT_OK));  // help that cannot be shown is a failure
        } else if (std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "--quiet") == 0) {
            opt.quiet = true;
        } else if (option_value(argc, argv, i, "-o", "--output", value)) {
            // An empty name would otherwise pass for no -o at all and silently select the default
            // name below.
            if (value.empty()) usage_error("the output name is empty");
            opt.output = value;
        } else if (option_value(argc, argv, i, "-c", "--channels", value)) {
            opt.channel_list = value;
            split_list(value, opt.settings.patterns);
            // An empty pattern list chooses every channel, so "-c ," would import everything
            // instead of nothing.
            if (opt.settings.patterns.empty()) usage_error("no channel pattern in '" + value + "'");
        } else if (option_value(argc, argv, i, "-g", "--max-gap", value)) {
            char *end = nullptr;
            double g = std::strtod(value.c_str(), &end);
            // strtod accepts an empty string as 0 with *end at the terminator, hence the separate
            // test; "60s" stops at the 's'. The range is written as a negation so that "nan", for
            // which every comparison is false, is refused too.
            if (value.empty() || *end != '\0' || !(g >= 0.0 && g <= 3600.0))
                usage_error("--max-gap needs seconds from 0 to 3600, not '" + value + "'");
            opt.settings.max_gap = g;
        } else if (option_value(argc, argv, i, "-j", "--jobs", value)) {
            char *end = nullptr;
            long n = std::strtol(value.c_str(), &end, 10);
            // A number too large for long comes back as LONG_MAX or LONG_MIN and fails the range,
            // which also makes the cast to int lossless.
            if (value.empty() || *end != '\0' || n < 1 || n > 64)
                usage_error("--jobs needs a number of threads from 1 to 64, not '" + value + "'");
            opt.threads = static_cast<int>(n);
        } else {
            usage_error(std::string("unknown option ") + arg);
        }
    }
    if (opt.inputs.empty()) usage_error("no miniSEED file given");
    // Done after the loop, since -o may follow the files, and after the check above, which
    // guarantees that inputs[0] exists.
    if (opt.output.empty()) opt.output = default_output_name(opt.inputs[0]);
}

}  // namespace

int mseed2zeko_program(int argc, char **argv) {
    st_set_program("mseed2zeko");
    // Installed before import_files, whose writing goes through the stream library; once the hook
    // runs, the process ends and this function does not return to its caller.
    st_set_fatal_hook(stream_failed);

    import_request request;
    parse_options(argc, argv, request);

    import_outcome outcome;
    int status = import_files(request, outcome);
    if (status != IMPORT_OK) {
        // Later lines of a report stand under the first one's text.
        std::string text = outcome.problem;
        // The 12 spaces match the length of "mseed2zeko: ". Searching on from at + 1 begins in the
        // inserted spaces, which hold no newline, so each line is indented once and the loop ends.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, "            ");
        std::fprintf(stderr, "mseed2zeko: %s\n", text.c_str());
        if (outcome.usage_hint) try_help();
    }
    // Trace lines and notes went to stdout through request.report, so the status passes through
    // finish_output here just as it does after the help text.
    return finish_output(status);
}
