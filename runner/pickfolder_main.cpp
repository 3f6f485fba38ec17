// pickfolder: a folder of miniSEED recordings imported, picked and
// exported in one command, one event per recording, on all cores.
//
// Each recording runs as a chain of steps, each a program's main body
// (mseed2zeko, tremolix /B, pickexport, eventpng) called as the program
// itself would run it, in one of `jobs` workers forked once from the
// runner. The picker ends its process on a damaged input: such a step
// ends only its worker, its recording fails with the status the worker
// ended with, and a fresh worker takes the next step. Each step is a
// command anyone can run by hand.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <deque>
#include <strings.h>
#include <string>
#include <vector>

#include "folder_run.h"
#include "formats.h"
#include "inprocess.h"
#include "step_worker.h"
#include "platform.h"
#include "usage.h"

namespace {

// The usage text, the formats written and their files from the export table.
std::string usage_text() {
    std::vector<std::string> titles;
    std::string files;
    for (const export_format &f : EXPORT_FORMATS) {
        titles.push_back(f.title);
        files += std::string("NAME") + f.extension + ", ";
    }
    return "Usage: pickfolder [options] FOLDER|FILE.mseed ...\n"
           "\n"
           "Imports every miniSEED recording (the files of each FOLDER ending in .mseed,\n"
           ".miniseed or .ms, and each FILE given) into an event file of its own, picks\n" +
           wrap_words("",
                      "it with 'tremolix /B', and writes its picks as " + spoken_list(titles) +
                          ", several recordings at once. A recording that cannot be imported or picked is reported "
                          "and the others go on.",
                      USAGE_TEXT_WIDTH, "") +
           "\n"
           "Options:\n" +
           wrap_words("  -o, --output DIR     ",
                      "where everything is written (default: picked): per recording a folder DIR/NAME with "
                      "NAME.DMX, NAME.PHA, NAME.PIK (the pick record), " +
                          files +
                          "NAME.log (what the steps printed), NAME.run (the files the run made) and with --png "
                          "NAME.png; NAME is the file name without its extension, upper case, with dots, blanks, "
                          "colons, slashes, wildcards, quotes, control characters and a leading '-' as '_'",
                      USAGE_OPTION_WIDTH, USAGE_OPTION_INDENT) +
           "  -j, --jobs N         recordings at once (default: the number of cores)\n"
           "  -p, --png            also draw each event as NAME.png\n"
           "  -w, --window SECONDS the pictures show SECONDS from a quarter of them\n"
           "                       before the first pick (default: the whole traces)\n"
           "      --picks FILE     the analyst's picks for the pictures (default: the\n"
           "                       picks.csv beside each recording, when there is one)\n"
           "  -s, --summary FILE   the summary table (default: DIR/summary.csv)\n"
           "      --resume         leave alone the events an earlier run finished whose\n"
           "                       recording has not changed since (a run stopped or\n"
           "                       killed half way goes on where it was)\n"
           "      --repick         pick again the events whose picks were changed by\n"
           "                       hand after the run that made them\n"
           "  -q, --quiet          no progress, only the failures and the totals\n"
           "  -v, --verbose        also each step of each recording as it starts\n"
           "  -h, --help           this text\n"
           "\n"
           "On a terminal a progress bar shows the events done, the rate and the time\n"
           "left; otherwise one line is printed per recording. The summary table has a\n"
           "row per recording: recording, event, traces, P picks by weight 0 to 4, S\n"
           "picks, unpicked traces, status (picked, failed, skipped, running or not\n"
           "run) and the reason. It is written when the run starts and again as it\n"
           "goes, so that a run killed half way leaves a table that claims no more\n"
           "than is there. A totals line ends the run. An entry under a recording's\n"
           "name that is no file (a FIFO, a device, a link to nothing) is skipped\n"
           "and listed so.\n"
           "\n"
           "One run at a time per output folder: a second one waits a few seconds,\n"
           "then stops and changes nothing. Each event folder holds NAME.run, the\n"
           "files the run made there; a later run removes only those, and leaves a\n"
           "recording alone (failed, with the reason) when its folder is a link or\n"
           "holds a file of the same name that no run made. An event whose phase file\n"
           "(or pick record) was changed after the run that made it, by the analyst\n"
           "picking it in tremolix for one, is not picked again: its picks are\n"
           "exported as they stand and its status is 'kept'; --repick picks it again.\n"
           "\n"
           "Ctrl-C (or SIGTERM) starts no further recording; the summary is still\n"
           "written, the recordings not run marked so.\n"
           "\n"
           "Exit status: 0 every recording picked; 1 at least one failed, was skipped\n"
           "or was not run; 2 wrong usage, no recording found, an output that is an\n"
           "input, the programs or the output folder missing, or the output folder in\n"
           "use by another run.\n";
}

[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "pickfolder: %s\nTry 'pickfolder --help' for more information.\n", message.c_str());
    std::exit(FOLDER_USAGE);
}

struct options {
    std::vector<std::string> inputs;
    std::string output = "picked";
    std::string summary;
    std::string picks;
    std::string window;  // for the pictures; empty = the whole traces
    int jobs = 0;
    bool png = false;
    bool quiet = false, verbose = false;
    bool repick = false;  // hand picks too are picked again
    bool resume = false;  // events done by an earlier run, their input unchanged, are not run again
};

int core_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

void parse_options(int argc, char **argv, options &opt) {
    bool only_inputs = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(std::string("option ") + a + " needs a value");
            return argv[++i];
        };
        if (only_inputs || a[0] != '-' || a[1] == '\0') {
            opt.inputs.push_back(a);
        } else if (std::strcmp(a, "--") == 0) {
            only_inputs = true;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            std::fputs(usage_text().c_str(), stdout);
            std::exit(finish_output(FOLDER_OK));  // help that cannot be shown is a failure
        } else if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
            opt.output = value();
            if (opt.output.empty()) usage_error("the output folder is empty");
        } else if (std::strcmp(a, "-s") == 0 || std::strcmp(a, "--summary") == 0) {
            opt.summary = value();
        } else if (std::strcmp(a, "--picks") == 0) {
            opt.picks = value();
        } else if (std::strcmp(a, "--repick") == 0) {
            opt.repick = true;
        } else if (std::strcmp(a, "--resume") == 0) {
            opt.resume = true;
        } else if (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0) {
            opt.quiet = true;
            opt.verbose = false;
        } else if (std::strcmp(a, "-v") == 0 || std::strcmp(a, "--verbose") == 0) {
            opt.verbose = true;
            opt.quiet = false;
        } else if (std::strcmp(a, "-p") == 0 || std::strcmp(a, "--png") == 0) {
            opt.png = true;
        } else if (std::strcmp(a, "-w") == 0 || std::strcmp(a, "--window") == 0) {
            opt.window = value();
            char *end = nullptr;
            double w = std::strtod(opt.window.c_str(), &end);
            if (opt.window.empty() || *end != '\0' || !(w >= 1.0 && w <= 86400.0))
                usage_error("--window needs seconds from 1 to 86400, not '" + opt.window + "'");
        } else if (std::strcmp(a, "-j") == 0 || std::strcmp(a, "--jobs") == 0 || std::strncmp(a, "-j", 2) == 0) {
            std::string v = a[1] == 'j' && a[2] ? std::string(a + 2) : value();
            char *end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < 1 || n > 1024)
                usage_error("-j needs a number from 1 to 1024, not '" + v + "'");
            opt.jobs = static_cast<int>(n);
        } else {
            usage_error(std::string("unknown option ") + a);
        }
    }
    if (opt.inputs.empty()) usage_error("no folder or recording given");
    if (opt.jobs == 0) opt.jobs = core_count();
}

// The steps of one recording, in order.
enum { STEP_IMPORT = 0, STEP_PICK = 1, STEP_EXPORT = 2, STEP_PICTURE = 3 };
const char *const step_names[] = {"import", "pick", "export", "picture"};

struct runner {
    options opt;
    std::string bin;                 // folder of the programs
    std::string out;                 // the output folder, absolute
    std::string summary;             // the summary table's name
    bool summary_as_it_goes = true;  // false for a device or a pipe: written once, at the end
    std::vector<recording_run> runs;
    std::vector<host_identity> inputs;  // every file the run reads, by device and inode
    std::vector<worker_link> workers;   // `jobs` of them, each started when first needed
    // The recordings each worker was sent, in order: the first runs, the
    // one behind it waits in the channel, so that the worker never waits
    // for the runner.
    std::vector<std::deque<size_t>> orders;
    int finished = 0, failed = 0;
    size_t taken_back = 0;  // orders a stop took back before they began
    int columns = 0;        // terminal width; 0 = plain lines
    std::chrono::steady_clock::time_point started, summary_written;
};

// The run, for the work its workers do on its recordings.
runner *the_runner = nullptr;

double elapsed(const runner &r) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
}

// The folder of a recording's files: one per event keeps every folder
// small, so that looking a name up in it stays cheap.
std::string event_folder(const runner &r, const recording_run &run) { return r.out + "/" + run.name; }

std::string log_of(const runner &r, const recording_run &run) { return event_folder(r, run) + "/" + run.name + ".log"; }

std::string state_of(const runner &r, const recording_run &run) {
    return event_folder(r, run) + "/" + run.name + ".run";
}

// A host file's bytes, read by its exact name; empty when it cannot be.
std::string read_text(const std::string &path) {
    std::string text;
    host_read_file(path, true, text);
    return text;
}

// The recording by its absolute name: a worker runs in its event folders.
std::string input_of(const recording_run &run) { return run.absolute.empty() ? host_absolute(run.path) : run.absolute; }

// The text replaced whole under the name. returns 0 or an errno value.
int write_whole(const std::string &path, const std::string &text, bool user_output) {
    replacement file;
    int err = user_output ? output_open(path.c_str(), file) : replace_open(path.c_str(), file);
    if (err != 0) return err;
    if (std::fwrite(text.data(), 1, text.size(), file.file) != text.size()) {
        err = errno ? errno : EIO;
        replace_abandon(file);
        return err;
    }
    return replace_commit(file);
}

bool is_input(const runner &r, const host_identity &id) {
    for (const host_identity &in : r.inputs)
        if (in.device == id.device && in.inode == id.inode) return true;
    return false;
}

// The analyst's picks for a recording's picture.
std::string picks_for(const runner &r, const recording_run &run) {
    if (!r.opt.picks.empty()) return host_absolute(r.opt.picks);
    std::string path = input_of(run);
    std::string beside = path.substr(0, path.rfind('/') + 1) + "picks.csv";
    return host_kind(beside, true) == HOST_FILE ? beside : "";
}

// The names a recording's steps may write in its folder, its state file
// aside: the chain's own files (the picker's phase file, its pick record
// and its lock), the exports, the picture and the log.
std::vector<std::string> outputs_of(const recording_run &run) {
    std::vector<std::string> names = {run.name + ".DMX", run.name + ".PHA", run.name + ".PIK", run.name + ".PHA.LCK"};
    for (const export_format &f : EXPORT_FORMATS) names.push_back(run.name + f.extension);
    names.push_back(run.name + ".png");
    names.push_back(run.name + ".log");
    return names;
}

// The command of a recording's step, every name relative to the event
// folder: no limit of a path field applies, however deep the output
// folder lies.
void step_command(const runner &r, const recording_run &run, int step, std::string &program,
                  std::vector<std::string> &args) {
    const std::string dmx = run.name + ".DMX";
    switch (step) {
    case STEP_IMPORT:
        program = r.bin + "mseed2zeko";
        // One thread: the runner keeps a core busy per job already.
        args = {"-q", "-j", "1", "-o", dmx, "--", input_of(run)};
        break;
    case STEP_PICK:
        // Relative: a name beginning with "/" may be taken for a switch.
        program = r.bin + "tremolix";
        args = {"/B", dmx};
        break;
    case STEP_EXPORT:
        program = r.bin + "pickexport";
        args = {dmx};
        break;
    default: {
        program = r.bin + "eventpng";
        args = {"-o", run.name + ".png", dmx};
        std::string picks = picks_for(r, run);
        if (!picks.empty()) args.insert(args.begin(), {"--picks", picks});
        if (!r.opt.window.empty()) args.insert(args.begin(), {"--window", r.opt.window});
    }
    }
}

void show(runner &r, const recording_run &run) {
    if (r.opt.quiet) {
        if (run.failed) std::printf("%s: failed: %s\n", run.name.c_str(), run.reason.c_str());
    } else if (r.columns > 0) {
        if (run.failed) std::printf("\r\033[K%s: failed: %s\n", run.name.c_str(), run.reason.c_str());
        std::printf(
            "\r%s\033[K",
            progress_bar(r.finished, static_cast<int>(r.runs.size()), r.failed, elapsed(r), r.columns - 1).c_str());
    } else {
        int width = static_cast<int>(std::to_string(r.runs.size()).size());
        if (run.failed)
            std::printf("[%*d/%zu] %s: failed: %s\n", width, r.finished, r.runs.size(), run.name.c_str(),
                        run.reason.c_str());
        else
            std::printf("[%*d/%zu] %s: %d traces, P picks by weight 0-4: %d %d %d %d %d%s\n", width, r.finished,
                        r.runs.size(), run.name.c_str(), run.traces, run.p_by_weight[0], run.p_by_weight[1],
                        run.p_by_weight[2], run.p_by_weight[3], run.p_by_weight[4],
                        run.kept      ? " (hand picks kept)"
                        : run.earlier ? " (done by an earlier run)"
                                      : "");
    }
    std::fflush(stdout);
}

// The summary table replaced whole.
//   returns 0, or an errno value.
int write_summary(runner &r) {
    r.summary_written = std::chrono::steady_clock::now();
    return write_whole(r.summary, summary_csv(r.runs), true);
}

// As the run goes, the table is rewritten at most once a second, so that
// a run killed on the way leaves a table that says what is done.
void summary_as_it_goes(runner &r) {
    if (!r.summary_as_it_goes) return;
    if (std::chrono::steady_clock::now() - r.summary_written < std::chrono::seconds(1)) return;
    write_summary(r);  // a failure shows in the last write, at the end
}

// The size and hash of a file of the event folder; false when it is none.
bool file_stamp(const std::string &path, uint64_t &size, uint64_t &hash) {
    std::string bytes;
    if (host_read_file(path, false, bytes) != 0) return false;
    size = bytes.size();
    hash = content_hash(bytes);
    return true;
}

// What the run leaves in the event folder about the recording: its input,
// the files it made, and once it ended (or from the start, for picks kept
// as the analyst left them), the phase file and the pick record as they are.
//   also_made: files an earlier run made that are owned too until removed.
//   fresh: the event folder was just made, empty: the state is written
//   directly, with no earlier one to keep whole.
void write_state(const runner &r, const recording_run &run, bool ended, const std::vector<std::string> &also_made = {},
                 bool fresh = false) {
    event_state state;
    state.made = outputs_of(run);
    for (const std::string &name : also_made)
        if (std::find(state.made.begin(), state.made.end(), name) == state.made.end()) state.made.push_back(name);
    host_identity id;
    if (host_identity_of(input_of(run), id) == 0) {
        state.input_device = id.device;
        state.input_inode = id.inode;
        state.input_size = id.size;
        state.input_mtime_ns = id.mtime_ns;
    }
    if (ended || run.kept) {
        const std::string base = event_folder(r, run) + "/" + run.name;
        state.phase_known = file_stamp(base + ".PHA", state.phase_size, state.phase_hash);
        state.record_known = file_stamp(base + ".PIK", state.record_size, state.record_hash);
    }
    state.kept = run.kept;
    state.done = ended && run.done;
    const std::string text = event_state_text(state);
    if (!fresh || host_create_file(state_of(r, run), text) != 0) write_whole(state_of(r, run), text, false);
}

// The recording has ended, as it failed or not.
//   tally: the exporter's summary line read into it, null when there is none.
void finish(runner &r, size_t i, bool failed, const std::string &reason, const recording_run *tally = nullptr) {
    recording_run &run = r.runs[i];
    run.failed = failed;
    if (failed || !reason.empty() || !run.kept) run.reason = reason;
    run.done = !failed;
    run.running = false;
    if (!failed && tally) {
        run.traces = tally->traces;
        for (int k = 0; k < 5; k++) run.p_by_weight[k] = tally->p_by_weight[k];
        run.s_picks = tally->s_picks;
    } else if (!failed) {
        run.failed = true;
        run.done = false;
        run.reason = "export: no summary line in " + run.name + ".log";
    }
    r.finished++;
    if (run.failed) r.failed++;
    show(r, run);
    summary_as_it_goes(r);
}

// How a recording begins, after what an earlier run left in its folder.
enum { BEGIN_AFRESH, BEGIN_AT_EXPORT, BEGIN_DONE };

// Hand picks are kept: a phase file or pick record changed after the run
// that made it (or kept so by an earlier run) is exported as it stands,
// never picked again but by --repick. With --resume, an event done by an
// earlier run whose recording is the same file, unchanged, is not run.
int begin_of(const runner &r, const recording_run &run, const event_state &earlier) {
    const std::string base = event_folder(r, run) + "/" + run.name;
    uint64_t size = 0, hash = 0;
    bool phase = file_stamp(base + ".PHA", size, hash);
    bool changed =
        phase && (earlier.kept || (earlier.phase_known && (size != earlier.phase_size || hash != earlier.phase_hash)));
    bool record = file_stamp(base + ".PIK", size, hash);
    if (phase && earlier.record_known && (!record || size != earlier.record_size || hash != earlier.record_hash))
        changed = true;
    if (changed && !r.opt.repick && host_kind(base + ".DMX", false) == HOST_FILE) return BEGIN_AT_EXPORT;
    host_identity id;
    if (r.opt.resume && !changed && earlier.done && host_identity_of(input_of(run), id) == 0 &&
        id.device == earlier.input_device && id.inode == earlier.input_inode && id.size == earlier.input_size &&
        id.mtime_ns == earlier.input_mtime_ns)
        return BEGIN_DONE;
    return BEGIN_AFRESH;
}

// Whatever an earlier run left would be read back (a phase file is taken
// instead of picking): a recording begun afresh starts from nothing, one
// whose hand picks are kept loses only its exports and picture. Only the
// files an earlier run made are removed, each by its exact name; the
// folder is left as it is when it is not a folder of its own (a link is
// never followed out of the output folder), or when it holds a file that
// no run made under one of the names of the chain in any letter case (the
// programs of the chain would take it for theirs).
//   begin: set to BEGIN_*.
//   returns "" when the folder is ready, else why the recording is refused.
std::string clear_outputs(const runner &r, recording_run &run, int &begin) {
    begin = BEGIN_AFRESH;
    const std::string folder = event_folder(r, run);
    bool fresh = false;
    int err = host_make_folder(folder, &fresh);
    if (err == EEXIST)
        return run.name + " in the output folder is " + host_kind_text(host_kind(folder, false)) +
               ", not a folder of its own; left as it is";
    if (err != 0) return "cannot make the folder " + folder + ": " + failure_name(err, folder.c_str());
    if (fresh) {
        // Nothing of an earlier run: the event starts afresh, tracked before
        // any step runs.
        run.kept = false;
        write_state(r, run, false, {}, true);
        return "";
    }

    event_state earlier;
    const std::string state_path = state_of(r, run);
    int state_kind = host_kind(state_path, false);
    if (state_kind != HOST_MISSING && state_kind != HOST_FILE)
        return run.name + "/" + run.name + ".run is " + host_kind_text(state_kind) + "; left as it is";
    read_event_state(read_text(state_path), earlier);

    std::vector<std::string> ours = outputs_of(run);
    std::vector<host_entry> entries;
    err = host_list(folder, entries);
    if (err != 0) return "cannot read the folder " + folder + ": " + failure_name(err, folder.c_str());
    std::vector<std::string> remove;
    for (const host_entry &e : entries) {
        bool clashes = false;
        for (const std::string &name : ours) clashes = clashes || strcasecmp(name.c_str(), e.name.c_str()) == 0;
        if (!clashes) continue;
        const std::string path = folder + "/" + e.name;
        const int kind = host_kind(path, false);
        host_identity id;
        if (kind == HOST_FILE && host_identity_of(path, id) == 0 && is_input(r, id))
            return run.name + "/" + e.name + " is an input of this run; left as it is";
        bool made = false;
        for (const std::string &name : earlier.made) made = made || name == e.name;
        if (kind != HOST_FILE) return run.name + "/" + e.name + " is " + host_kind_text(kind) + "; left as it is";
        if (!made) return run.name + "/" + e.name + " was not made by a run of pickfolder; left as it is";
        remove.push_back(e.name);
    }
    begin = begin_of(r, run, earlier);
    if (begin == BEGIN_DONE) return "";
    run.kept = begin == BEGIN_AT_EXPORT;
    // Kept picks keep the files they stand on, and the log of the steps
    // that made them, which the export adds to.
    const std::vector<std::string> stay = {run.name + ".DMX", run.name + ".PHA", run.name + ".PIK",
                                           run.name + ".PHA.LCK", run.name + ".log"};
    // Before anything goes: a run killed while it clears the folder must
    // not leave the earlier state claiming the event done. (With nothing
    // to remove, the state written below is that one.)
    if (!remove.empty()) write_state(r, run, false, earlier.made);
    for (const std::string &name : remove) {
        if (run.kept && std::find(stay.begin(), stay.end(), name) != stay.end()) continue;
        const std::string path = folder + "/" + name;
        err = host_remove_file(path);
        if (err != 0) return "cannot remove " + path + ": " + failure_name(err, path.c_str());
    }
    // Tracked before any step runs: a run killed half way still leaves
    // the next one knowing which files are its own, and which picks are
    // the analyst's.
    write_state(r, run, false);
    return "";
}

// Every output the user named against every input, by device and inode:
// an output over an input would destroy what the run reads.
//   returns "" or the meeting named.
std::string outputs_over_inputs(runner &r) {
    r.inputs.clear();
    struct named {
        const char *what;
        std::string path;
    } outputs[] = {{"the summary", r.summary}, {"the output folder", r.out}};
    bool any = false;
    for (const named &o : outputs) {
        host_identity id;
        any = any || host_identity_of(o.path, id) == 0;
    }
    // Neither there yet: no output is an input, and every event folder is
    // made afresh by this run, so that no file in one can be an input
    // either (the identities are needed for nothing).
    if (!any) return "";
    std::vector<std::string> read;
    for (const recording_run &run : r.runs)
        if (!run.skipped) read.push_back(run.path);
    if (!r.opt.picks.empty()) read.push_back(r.opt.picks);
    for (const std::string &path : read) {
        host_identity id;
        if (host_identity_of(path, id) == 0) r.inputs.push_back(id);
    }
    std::vector<host_identity> folders;  // the folders named as inputs
    for (const std::string &a : r.opt.inputs) {
        host_identity id;
        if (host_kind(a, true) == HOST_FOLDER && host_identity_of(a, id) == 0) folders.push_back(id);
    }
    for (const named &o : outputs) {
        host_identity id;
        if (host_identity_of(o.path, id) != 0) continue;  // not there yet: new
        if (is_input(r, id)) return o.what + std::string(" ") + o.path + " is an input of this run";
        for (const host_identity &f : folders)
            if (f.device == id.device && f.inode == id.inode)
                return o.what + std::string(" ") + o.path + " is a folder of recordings of this run";
    }
    if (host_kind(r.summary, true) == HOST_FOLDER) return "the summary " + r.summary + " is a folder";
    return "";
}

// The recordings of the command line, the programs of their chain and the
// output folder: the run only starts when all are there, no output is an
// input, and the output folder is this run's alone.
//   returns FOLDER_OK, or FOLDER_USAGE with the message written.
int prepare(runner &r, const char *argv0) {
    std::string problem;
    if (list_recordings(r.opt.inputs, r.runs, problem) != FOLDER_OK) {
        std::fprintf(stderr, "pickfolder: %s\n", problem.c_str());
        return FOLDER_USAGE;
    }
    if (r.runs.empty()) {
        std::fprintf(stderr, "pickfolder: no miniSEED recording (.mseed, .miniseed, .ms) found\n");
        return FOLDER_USAGE;
    }
    r.bin = program_directory(argv0);
    std::vector<std::string> needed = {"mseed2zeko", "tremolix", "pickexport"};
    if (r.opt.png) needed.push_back("eventpng");
    for (const std::string &p : needed)
        if (!child_runnable(r.bin + p)) {
            std::fprintf(stderr, "pickfolder: %s%s is missing; it is run for every recording\n", r.bin.c_str(),
                         p.c_str());
            return FOLDER_USAGE;
        }
    r.out = host_absolute(r.opt.output);
    r.summary = r.opt.summary.empty() ? r.out + "/summary.csv" : r.opt.summary;
    problem = outputs_over_inputs(r);
    if (!problem.empty()) {
        std::fprintf(stderr, "pickfolder: %s; nothing was done\n", problem.c_str());
        return FOLDER_USAGE;
    }
    if (make_folders(r.out) != 0) {
        std::fprintf(stderr, "pickfolder: cannot make the output folder %s\n", r.opt.output.c_str());
        return FOLDER_USAGE;
    }
    // One run per output folder. A lock that cannot be taken for any
    // reason stops the run: it never goes on unlocked.
    const std::string lock = r.out + "/" + FOLDER_LOCK_NAME;
    int err = dos_lock(lock.c_str(), LOCK_WAIT_SECONDS);
    if (err == FAIL_IN_USE) {
        std::fprintf(stderr,
                     "pickfolder: the output folder %s is in use by another run (waited %d s); nothing was done\n",
                     r.opt.output.c_str(), LOCK_WAIT_SECONDS);
        return FOLDER_USAGE;
    }
    if (err != 0) {
        std::fprintf(stderr, "pickfolder: cannot lock the output folder %s: %s: %s; nothing was done\n",
                     r.opt.output.c_str(), failure_name(err, lock.c_str()), lock.c_str());
        return FOLDER_USAGE;
    }
    // Written before any event is touched: the table of an earlier run
    // would otherwise go on claiming events that this run clears.
    r.summary_as_it_goes = !dos_special_file(r.summary.c_str());
    if (r.summary_as_it_goes && (err = write_summary(r)) != 0) {
        std::fprintf(stderr, "pickfolder: cannot write the summary %s: %s; nothing was done\n", r.summary.c_str(),
                     failure_name(err, r.summary.c_str()));
        return FOLDER_USAGE;
    }
    return FOLDER_OK;
}

// What a worker notes of the chain it runs, in the page it shares with
// the runner: read when the worker has ended in the middle of a chain,
// which then fails with the step that ended it. The runner notes there
// when a stop was asked for, so that no order waiting begins.
enum { PHASE_CLEARING, PHASE_STEP, PHASE_ENDED };

struct chain_note {
    std::atomic<int> stop;         // set by the runner: begin no further recording
    std::atomic<long> taken;       // the recording begun, plus 1; 0 for none
    std::atomic<int> phase;        // PHASE_*
    std::atomic<int> step;         // the step running
    std::atomic<int> kept;         // its hand picks are kept
    std::atomic<long> import_end;  // the log's size after the import, -1 before
};
static_assert(sizeof(chain_note) <= WORKER_NOTE_SIZE, "the note fits its page");
static_assert(std::atomic<long>::is_always_lock_free, "shared between processes");

chain_note &note_of(void *page) { return *static_cast<chain_note *>(page); }

// A chain's reply: "C" BEGIN (-1: refused) STEP STATUS START_ERROR TRACES
// TALLY T W0 W1 W2 W3 W4 S, a line feed, and the text (the refusal, or the
// last line of the failed step). "N": not begun, a stop was asked for.
struct chain_result {
    int begin = BEGIN_AFRESH;
    int step = STEP_IMPORT;  // the step that failed, or the last one run
    int status = 0, start_error = 0;
    int traces = 0;  // as the import counted them
    bool tally = false;
    recording_run counts;  // the exporter's summary line, when tally
    std::string text;
};

std::string chain_result_text(const chain_result &c) {
    char head[256];
    const recording_run &t = c.counts;
    std::snprintf(head, sizeof head, "C%d %d %d %d %d %d %d %d %d %d %d %d %d\n", c.begin, c.step, c.status,
                  c.start_error, c.traces, c.tally ? 1 : 0, t.traces, t.p_by_weight[0], t.p_by_weight[1],
                  t.p_by_weight[2], t.p_by_weight[3], t.p_by_weight[4], t.s_picks);
    return head + c.text;
}

bool read_chain_result(const std::string &text, chain_result &c) {
    c = chain_result();
    size_t feed = text.find('\n');
    if (text.empty() || text[0] != 'C' || feed == std::string::npos) return false;
    int tally = 0;
    recording_run &t = c.counts;
    if (std::sscanf(text.c_str() + 1, "%d %d %d %d %d %d %d %d %d %d %d %d %d", &c.begin, &c.step, &c.status,
                    &c.start_error, &c.traces, &tally, &t.traces, &t.p_by_weight[0], &t.p_by_weight[1],
                    &t.p_by_weight[2], &t.p_by_weight[3], &t.p_by_weight[4], &t.s_picks) != 13 ||
        c.step < STEP_IMPORT || c.step > STEP_PICTURE)
        return false;
    c.tally = tally != 0;
    c.text = text.substr(feed + 1);
    return true;
}

// The log's text up to a size, for the import's count of the traces.
int imported_up_to(const std::string &log, long size) {
    if (size < 0) return 0;
    return imported_traces(log.substr(0, std::min(log.size(), static_cast<size_t>(size))));
}

// In a worker: a recording's whole chain, from one order. Its folder is
// cleared, its steps run one after another (the first that fails ends the
// chain), its state written, and the runner told once what became of it.
std::string run_chain(const std::string &order, int channel) {
    runner &r = *the_runner;
    chain_note &note = note_of(worker_own_note());
    char *end = nullptr;
    const size_t i = std::strtoul(order.c_str(), &end, 10);
    if (*end != '\0' || i >= r.runs.size()) return "N";
    note.taken = static_cast<long>(i) + 1;
    note.phase = PHASE_CLEARING;
    note.kept = 0;
    note.import_end = -1;
    if (note.stop) return "N";
    recording_run &run = r.runs[i];
    chain_result c;
    // Files of the runner's are written whole or not at all.
    stop_signals_held(true);
    c.text = clear_outputs(r, run, c.begin);
    stop_signals_held(false);
    if (!c.text.empty()) c.begin = -1;
    const std::string log = log_of(r, run);
    if (c.begin == BEGIN_DONE) c.tally = read_tally(read_text(log), c.counts);
    if (c.begin == -1 || c.begin == BEGIN_DONE) return chain_result_text(c);

    note.kept = run.kept ? 1 : 0;
    const int last = r.opt.png ? STEP_PICTURE : STEP_EXPORT;
    long import_end = -1;
    for (c.step = run.kept ? STEP_EXPORT : STEP_IMPORT;; c.step++) {
        note.step = c.step;
        note.phase = PHASE_STEP;
        std::string program;
        std::vector<std::string> args;
        step_command(r, run, c.step, program, args);
        if (r.opt.verbose) {
            std::string line = "V" + run.name + ": " + step_names[c.step] + ": " + program;
            for (const std::string &a : args) line += " " + a;
            worker_send(channel, line);
        }
        c.start_error = step_run(program, args, event_folder(r, run), log, c.status);
        if (c.start_error != 0 || c.status != 0) break;
        if (c.step == STEP_IMPORT) {
            host_identity id;
            import_end = host_identity_of(log, id) == 0 ? static_cast<long>(id.size) : 0;
            note.import_end = import_end;
        }
        if (c.step == last) break;
    }
    steps_done();
    note.phase = PHASE_ENDED;
    // A step that could not start leaves the recording as it stands.
    if (c.start_error != 0) return chain_result_text(c);
    const std::string text = read_text(log);
    c.traces = imported_up_to(text, import_end);
    if (c.status != 0) c.text = last_line(text);
    else c.tally = read_tally(text, c.counts);
    run.done = c.status == 0 && c.tally;
    stop_signals_held(true);
    write_state(r, run, true);
    // Told before a stop can end the worker: the state is written.
    worker_send(channel, chain_result_text(c));
    stop_signals_held(false);
    return "";
}

// The reason of hand picks kept, the recording's until it fails.
void keep_hand_picks(recording_run &run) {
    run.kept = true;
    run.reason = "hand picks: " + run.name +
                 ".PHA was changed after the run that made it; its picks exported as they stand (--repick "
                 "picks it again)";
}

// A recording's chain has ended in its worker: the reply said so.
void chain_ended(runner &r, size_t i, const std::string &reply) {
    recording_run &run = r.runs[i];
    chain_result c;
    if (reply == "N") {
        run.running = false;
        r.taken_back++;
        return;
    }
    if (!read_chain_result(reply, c)) {
        finish(r, i, true, "the worker's reply is not understood");
    } else if (c.begin == -1) {
        finish(r, i, true, c.text);
    } else if (c.begin == BEGIN_DONE) {
        run.earlier = true;
        finish(r, i, false, "done by an earlier run; its recording unchanged", c.tally ? &c.counts : nullptr);
    } else {
        if (c.begin == BEGIN_AT_EXPORT) keep_hand_picks(run);
        // The import's count stands unless the exporter's summary line
        // replaces it, so that a recording failing later shows its traces.
        run.traces = c.traces;
        if (c.start_error != 0)
            finish(r, i, true,
                   std::string(step_names[c.step]) +
                       ": cannot start: " + failure_name(c.start_error, log_of(r, run).c_str()));
        else if (c.status != 0)
            finish(r, i, true,
                   std::string(step_names[c.step]) + " status " + std::to_string(c.status) +
                       (c.text.empty() ? "" : ": " + c.text));
        else finish(r, i, false, "", c.tally ? &c.counts : nullptr);
    }
}

// A step has ended its worker in the middle of a recording's chain (a
// fatal error, a signal): the recording fails with the worker's status and
// the last line the step printed, and its state is written here.
void chain_broken(runner &r, size_t i, const chain_note &note, int status) {
    recording_run &run = r.runs[i];
    if (note.phase == PHASE_CLEARING) {
        finish(r, i, true, "its folder could not be cleared: the worker ended");
        return;
    }
    if (note.kept) keep_hand_picks(run);
    const std::string text = read_text(log_of(r, run));
    run.traces = imported_up_to(text, note.import_end);
    const std::string line = last_line(text);
    finish(r, i, true,
           std::string(step_names[note.step]) + " status " + std::to_string(status) +
               (line.empty() ? "" : ": " + line));
    write_state(r, run, true);
}

// The recording's order sent to worker w, which is started first when
// there is none (the first time, or after a step ended the last one); an
// idle one found gone since its last reply is replaced.
//   returns 0, or an errno value.
int send_order(runner &r, size_t w, size_t i) {
    for (int attempt = 0;; attempt++) {
        worker_link &worker = r.workers[w];
        int err = worker.pid == 0 ? worker_start(serve_orders, worker) : 0;
        if (err == 0) err = worker_send(worker.channel, std::to_string(i));
        if (err == 0) {
            if (r.orders[w].empty()) r.runs[i].running = true;
            r.orders[w].push_back(i);
            return 0;
        }
        // One with orders still to answer is seen to when they are.
        if (attempt == 1 || !r.orders[w].empty()) return err;
        int status = 0;
        worker_end(worker, status);
    }
}

// Orders out to worker w until it has one running and one waiting behind
// it; only one once no more recordings are left than workers, so that the
// last ones wait behind no other while a worker is free.
void fill_worker(runner &r, size_t w, size_t &next) {
    const size_t n = r.runs.size();
    auto depth = [&] { return n - next > r.workers.size() ? size_t(2) : size_t(1); };
    while (r.orders[w].size() < depth() && next < n && !stop_requested()) {
        if (r.runs[next].skipped) {
            next++;
            continue;
        }
        int err = send_order(r, w, next);
        if (err != 0 && !r.orders[w].empty()) break;  // gone: its end says more
        if (err != 0) finish(r, next, true, std::string("cannot start: ") + failure_name(err, ""));
        next++;
    }
}

// Orders out to every worker running, then to one more started, while
// there are recordings for it: the workers are forked one at a time
// (each a copy of the runner's address space, the better part of a
// millisecond), and the replies of those already running are seen to
// between the forks, so that none waits for the last one to start.
//   returns true when a worker is still to be started.
bool hand_out(runner &r, size_t &next) {
    for (size_t w = 0; w < r.workers.size(); w++)
        if (r.workers[w].pid != 0 || !r.orders[w].empty()) fill_worker(r, w, next);
    for (size_t w = 0; w < r.workers.size(); w++)
        if (r.workers[w].pid == 0 && r.orders[w].empty()) {
            if (next >= r.runs.size() || stop_requested()) return false;
            fill_worker(r, w, next);
            return true;
        }
    return false;
}

// No order waiting in a worker begins once a stop was asked for.
void stop_workers(runner &r) {
    for (worker_link &w : r.workers)
        if (w.note) note_of(w.note).stop = 1;
}

// Worker w has ended: the recording it was running fails, and the orders
// it had not begun go to a fresh one (none once a stop was asked for).
void worker_gone(runner &r, size_t w) {
    chain_note note;
    const chain_note &shared = note_of(r.workers[w].note);
    note.taken = shared.taken.load();
    note.phase = shared.phase.load();
    note.step = shared.step.load();
    note.kept = shared.kept.load();
    note.import_end = shared.import_end.load();
    int status = 0;
    worker_end(r.workers[w], status);
    if (status == 0) status = 1;  // gone without a word: never a success
    std::deque<size_t> waiting;
    waiting.swap(r.orders[w]);
    if (!waiting.empty() && note.taken == static_cast<long>(waiting.front()) + 1) {
        chain_broken(r, waiting.front(), note, status);
        waiting.pop_front();
    }
    for (size_t i : waiting) {
        r.runs[i].running = false;
        if (stop_requested()) {
            r.taken_back++;
            continue;
        }
        int err = send_order(r, w, i);
        if (err != 0) finish(r, i, true, std::string("cannot start: ") + failure_name(err, ""));
    }
}

// Every recording through its chain, each in one of `jobs` workers, until
// all have finished or a stop is asked for.
//   returns the recordings started.
size_t run_recordings(runner &r) {
    const size_t n = r.runs.size();
    // Made absolute here, against the folder asked for once: a worker runs
    // in the event folders.
    const std::string here = host_absolute(".");
    // The recordings of a folder share its absolute name, made once.
    std::string folder = "\n", absolute_folder;  // "\n": none yet
    for (recording_run &run : r.runs) {
        const std::string path = !run.path.empty() && run.path[0] == '/' ? run.path : here + "/" + run.path;
        const size_t slash = path.rfind('/');
        const std::string name = path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") {
            run.absolute = host_absolute(path);
            continue;
        }
        if (path.compare(0, slash, folder) != 0 || folder.size() != slash) {
            folder = path.substr(0, slash);
            absolute_folder = host_absolute(folder.empty() ? "/" : folder);
        }
        run.absolute = (absolute_folder == "/" ? "" : absolute_folder) + "/" + name;
    }
    r.workers.assign(static_cast<size_t>(r.opt.jobs), worker_link());
    r.orders.assign(static_cast<size_t>(r.opt.jobs), std::deque<size_t>());
    r.columns = r.opt.quiet || r.opt.verbose ? 0 : console_columns();
    r.started = std::chrono::steady_clock::now();
    for (const recording_run &run : r.runs) {
        if (!run.skipped) continue;
        r.finished++;
        std::printf("%s: skipped: %s\n", run.path.c_str(), run.reason.c_str());
    }

    if (r.columns > 0) {
        std::printf("%s", progress_bar(r.finished, static_cast<int>(n), 0, 0.0, r.columns - 1).c_str());
        std::fflush(stdout);
    }
    // Ctrl-C or SIGTERM: no further recording is started, the running ones
    // end (the programs take Ctrl-C themselves), the summary is written.
    stop_watch();
    size_t next = 0;
    for (;;) {
        const bool starting = hand_out(r, next);
        std::vector<int> channels;
        std::vector<size_t> busy;
        for (size_t w = 0; w < r.workers.size(); w++)
            if (!r.orders[w].empty()) {
                channels.push_back(r.workers[w].channel);
                busy.push_back(w);
            }
        if (channels.empty()) break;  // all done, stopped, or nothing could be started
        size_t which = 0;
        int err = worker_wait(channels, which, starting ? 0 : -1);
        if (err == ETIMEDOUT) continue;  // none to see to: the next worker starts
        if (err == EINTR) {
            stop_workers(r);
            continue;
        }
        if (err != 0) break;  // nothing more can finish
        const size_t w = busy[which];
        std::string reply;
        if (worker_receive(r.workers[w].channel, reply) != 0) {
            worker_gone(r, w);
        } else if (reply[0] == 'V') {
            std::printf("%s\n", reply.c_str() + 1);
            std::fflush(stdout);
        } else {
            const size_t i = r.orders[w].front();
            r.orders[w].pop_front();
            if (!r.orders[w].empty()) r.runs[r.orders[w].front()].running = true;
            chain_ended(r, i, reply);
        }
        if (stop_requested()) stop_workers(r);
    }
    // The workers end as their orders do: every channel closed at once, so
    // that their ends (each a whole address space let go) overlap, and
    // with the summary's writing (reap_workers).
    for (worker_link &w : r.workers)
        if (w.channel >= 0) {
            close(w.channel);
            w.channel = -1;
        }
    if (r.columns > 0) std::printf("\n");
    return next - r.taken_back;
}

// The workers waited for, once they were told to end.
void reap_workers(runner &r) {
    for (worker_link &w : r.workers) {
        int status = 0;
        worker_end(w, status);
    }
}

// The summary table at the end, and the syncs deferred by the chain: the
// output folder's file system and the table's.
//   returns 0, or an errno value.
int end_summary(runner &r) {
    int err = write_summary(r);
    int synced = sync_file_system(r.out.c_str());
    if (synced == 0 && r.summary.find('/') != std::string::npos)
        synced = sync_file_system(r.summary.substr(0, r.summary.rfind('/') + 1).c_str());
    else if (synced == 0) synced = sync_file_system(".");
    if (err == 0 && synced != 0) err = synced;
    return err;
}

}  // namespace

static int run(int argc, char **argv) {
    runner r;
    the_runner = &r;
    worker_order = run_chain;
    parse_options(argc, argv, r.opt);
    if (prepare(r, argv[0]) != FOLDER_OK) return FOLDER_USAGE;

    // Every program of the chain replaces its files whole; the syncs, which
    // would queue one behind another on the disk, are done once at the end.
    defer_child_syncs();

    const size_t n = r.runs.size();
    const size_t started = run_recordings(r);
    if (stop_requested())
        std::fprintf(stderr, "pickfolder: stopped by %s; %zu recording%s not run\n", stop_reason_text(stop_requested()),
                     n - started, n - started == 1 ? "" : "s");

    int err = end_summary(r);
    reap_workers(r);
    std::printf("%s\n", totals_line(r.runs, elapsed(r)).c_str());
    if (err != 0) {
        std::fprintf(stderr, "pickfolder: cannot write the summary %s: %s\n", r.summary.c_str(),
                     failure_name(err, r.summary.c_str()));
        return FOLDER_SOME_FAILED;
    }
    if (!r.opt.quiet) std::printf("summary: %s\n", r.summary.c_str());
    bool skipped = false;
    for (const recording_run &run : r.runs) skipped = skipped || run.skipped;
    return r.failed > 0 || skipped || r.finished < static_cast<int>(n) ? FOLDER_SOME_FAILED : FOLDER_OK;
}

// Standard output that could not be written is a failure, not a success.
int main(int argc, char **argv) { return finish_output(run(argc, argv)); }
