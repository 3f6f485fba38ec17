// The batch run end to end: a 128-trace event of one million 16-bit samples
// per trace, written with the test fixture's writer into a temporary folder,
// and the built `tremolix /B` run on it as a child process. Measures the
// wall time and the child's peak resident memory (wait4), and the same for a
// tiny event, whose peak is what the program itself needs.
//
// The run is measured with the picker's own settings: a copy of tremolix in
// the temporary folder beside a QUAKEKIT.INI made from the shipped one with
// the prepared-input parameters (P14 and up) left out. The built tremolix,
// with the shipped file, is measured as well, against the prepared pick's
// own target: at most 1.5 times the run without the prepared input.
//
// The same file is then copied to /dev/null with `cat`, the floor of any
// program that reads it.
//
// Targets: at least 200 million samples per second end to end, and at most
// three times the time of `cat`; a peak below the tiny event's (the program
// itself) plus twice one trace's block, so that memory is bounded by the
// longest trace and nothing grows with the number of traces.
//
//   batch_bench [--runs N] [--keep]
//     N runs of the large event with each settings file (default 3, taken
//     in turns), the best time and the highest peak reported; --keep leaves
//     the temporary folder in place.
//   exit status 0 when the targets are met, 1 when one is missed, 2 when
//   the event could not be written or a run failed.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "event_fixture.h"
#include "part_pool.h"
#include "wavelib.h"

namespace {

constexpr int TRACES = 128;
constexpr int32_t SAMPLES = 1000000;
constexpr int TINY_TRACES = 2;
constexpr int32_t TINY_SAMPLES = 6000;
constexpr double TARGET_RATE = 200e6;       // samples per second
constexpr double TARGET_OVER_CAT = 3.0;     // tremolix time / cat time, at most
constexpr double TARGET_PREPARED = 1.5;     // shipped settings' time / the picker's own, at most
constexpr int FIRST_PREPARED = 14;          // the first parameter of the prepared input
constexpr const char *ASKED_THREADS = "8";  // QK_PICKER_THREADS of the run with threads

struct run_figures {
    int status = -1;  // exit status; 128 + signal when killed
    double seconds = 0.0;
    long peak_kib = 0;  // ru_maxrss of the child
    int picks = 0;      // report lines of picked traces
    bool phase_written = false;
};

// Appends the whole of `from` to `to`.
bool append_file(const std::string &from, FILE *to) {
    FILE *in = fopen(from.c_str(), "rb");
    if (!in) return false;
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (size_t got; (got = fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        ok = ok && fwrite(buffer.data(), 1, got, to) == got;
    ok = ok && !ferror(in);
    fclose(in);
    return ok;
}

// A copy of `from` at `to` with the given mode.
bool copy_file(const std::string &from, const std::string &to, mode_t mode) {
    FILE *out = fopen(to.c_str(), "wb");
    if (!out) return false;
    bool ok = append_file(from, out);
    ok = fclose(out) == 0 && ok;
    return ok && chmod(to.c_str(), mode) == 0;
}

// The shipped QUAKEKIT.INI without the lines of the prepared input's
// parameters (a "P" and a number from FIRST_PREPARED up).
bool write_plain_settings(const std::string &from, const std::string &to) {
    FILE *in = fopen(from.c_str(), "r");
    if (!in) return false;
    FILE *out = fopen(to.c_str(), "w");
    bool ok = out != nullptr;
    char line[1024];
    while (ok && fgets(line, sizeof line, in)) {
        const bool prepared =
            line[0] == 'P' && isdigit(static_cast<unsigned char>(line[1])) && atoi(line + 1) >= FIRST_PREPARED;
        if (!prepared) ok = fputs(line, out) >= 0;
    }
    ok = ok && !ferror(in);
    fclose(in);
    if (out) ok = fclose(out) == 0 && ok;
    return ok;
}

// folder/plain: a copy of the built tremolix and the settings without the
// prepared input, which it finds beside itself. Returns the program's path,
// empty when it could not be made.
std::string make_plain_program(const std::string &folder) {
    const std::string dir = folder + "/plain";
    if (mkdir(dir.c_str(), 0755) != 0) return "";
    const std::string program = dir + "/tremolix";
    if (!copy_file(std::string(QK_BIN_DIR) + "/tremolix", program, 0755) ||
        !write_plain_settings(std::string(QK_BIN_DIR) + "/QUAKEKIT.INI", dir + "/QUAKEKIT.INI"))
        return "";
    return program;
}

// An event of `traces` vertical traces, each with a local event at its own
// onset. A file of structures is the structures one after the other, so the
// traces are written one at a time with the fixture's writer and joined:
// no more than one trace is ever held in memory.
bool write_event(const std::string &folder, const std::string &path, int traces, int32_t samples) {
    const std::string part = folder + "/PART.DMX";
    FILE *out = fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = true;
    const double start = date_to_seconds({2026, 3, 14, 2, 17, 5.0});
    for (int k = 0; k < traces && ok; k++) {
        fixture_trace t;
        char name[8];
        snprintf(name, sizeof name, "S%03d", k);
        t.station = name;
        t.start_time = start;
        t.average_noise = static_cast<float>(k % 7 * 10);
        t.samples = event_samples(samples, t.rate, 20.0 + k % 16, 3000 + 40 * (k % 10), k % 7 * 10,
                                  static_cast<unsigned>(k + 1));
        ok = write_event_file(part, {t}) && append_file(part, out);
    }
    ok = fclose(out) == 0 && ok;
    remove(part.c_str());
    return ok;
}

// Writes the event in a child process, so that this process stays small:
// a forked child starts with its parent's resident pages in its peak.
bool write_event_apart(const std::string &folder, const std::string &path, int traces, int32_t samples) {
    fflush(stdout);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(write_event(folder, path, traces, samples) ? 0 : 1);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int count_lines_with(const std::string &path, const char *text, bool &seen_written) {
    FILE *in = fopen(path.c_str(), "r");
    if (!in) return 0;
    int count = 0;
    char line[512];
    while (fgets(line, sizeof line, in)) {
        if (strncmp(line, text, strlen(text)) == 0) count++;
        if (strstr(line, "pick(s) written to:")) seen_written = true;
    }
    fclose(in);
    return count;
}

// One `program /B event` in the folder, its output into a file there. An
// earlier phase file and pick record are removed first: with their picks
// the run would not pick.
run_figures run_tremolix(const std::string &program, const std::string &folder, const std::string &event) {
    run_figures figures;
    const std::string base = event.substr(0, event.rfind('.'));
    remove((base + ".PHA").c_str());
    remove((base + ".PIK").c_str());
    const std::string output = folder + "/RUN.TXT";
    fflush(stdout);
    auto began = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return figures;
    if (child == 0) {
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0 || chdir(folder.c_str()) != 0) _exit(127);
        close(fd);
        char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("/B"),
                        const_cast<char *>(event.c_str()), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    if (wait4(child, &status, 0, &usage) != child) return figures;
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    figures.peak_kib = usage.ru_maxrss;
    figures.picks = count_lines_with(output, "Station: ", figures.phase_written);
    return figures;
}

// Seconds of `cat file > /dev/null`, or a negative value when it fails.
double run_cat(const std::string &file) {
    fflush(stdout);
    auto began = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) return -1.0;
    if (child == 0) {
        int fd = open("/dev/null", O_WRONLY);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        close(fd);
        execlp("cat", "cat", file.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

bool run_ok(const run_figures &f, const char *what, const std::string &folder) {
    if (f.status == 0 && f.phase_written) return true;
    fprintf(stderr, "batch_bench: the run on the %s event failed (status %d, %s); output in %s/RUN.TXT\n", what,
            f.status, f.phase_written ? "phase file written" : "no phase file written", folder.c_str());
    return false;
}

// The best time of the runs so far, the highest peak of all of them.
void keep_best(run_figures &best, const run_figures &f, bool first) {
    const long peak = first ? f.peak_kib : std::max(best.peak_kib, f.peak_kib);
    if (first || f.seconds < best.seconds) best = f;
    best.peak_kib = peak;
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// The folder with all in it (whatever the runs left there: phase files,
// pick records, lock files), a folder within it too.
bool remove_folder(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) return false;
    bool ok = true;
    for (struct dirent *entry; (entry = readdir(dir)) != nullptr;) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) ok = false;
        else if (S_ISDIR(info.st_mode)) ok = remove_folder(path) && ok;
        else ok = unlink(path.c_str()) == 0 && ok;
    }
    closedir(dir);
    return rmdir(folder.c_str()) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 3;
    bool keep = false;
    for (int a = 1; a < argc; a++) {
        if (strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
            runs = atoi(argv[++a]);
        } else if (strcmp(argv[a], "--keep") == 0) {
            keep = true;
        } else {
            fprintf(stderr, "usage: batch_bench [--runs N] [--keep]\n");
            return 2;
        }
    }
    if (runs < 1) runs = 1;

    const char *tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/batchbench-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        perror("batch_bench: mkdtemp");
        return 2;
    }
    const std::string tiny = folder + "/TINY.DMX";
    const std::string large = folder + "/LARGE.DMX";
    printf("Writing %d traces of %d samples into %s ...\n", TRACES, SAMPLES, folder.c_str());
    if (!write_event_apart(folder, tiny, TINY_TRACES, TINY_SAMPLES) ||
        !write_event_apart(folder, large, TRACES, SAMPLES)) {
        fprintf(stderr, "batch_bench: could not write the events in %s\n", folder.c_str());
        return 2;
    }

    const std::string plain = make_plain_program(folder);
    if (plain.empty()) {
        fprintf(stderr, "batch_bench: could not copy tremolix and its settings into %s/plain\n", folder.c_str());
        return 2;
    }
    const std::string shipped = std::string(QK_BIN_DIR) + "/tremolix";
    run_figures base = run_tremolix(plain, folder, tiny);
    if (!run_ok(base, "tiny", folder)) return 2;
    run_figures best, best_shipped, best_threads;
    for (int r = 0; r < runs; r++) {
        run_figures f = run_tremolix(plain, folder, large);
        if (!run_ok(f, "large", folder)) return 2;
        keep_best(best, f, r == 0);
        f = run_tremolix(shipped, folder, large);
        if (!run_ok(f, "large", folder)) return 2;
        keep_best(best_shipped, f, r == 0);
        // The same with the copy's threads the user may ask for.
        setenv(PICKER_THREADS_VARIABLE, ASKED_THREADS, 1);
        f = run_tremolix(shipped, folder, large);
        unsetenv(PICKER_THREADS_VARIABLE);
        if (!run_ok(f, "large", folder)) return 2;
        keep_best(best_threads, f, r == 0);
    }

    double cat = -1.0;
    for (int r = 0; r < runs; r++) {
        const double t = run_cat(large);
        if (t < 0.0) {
            fprintf(stderr, "batch_bench: cat %s failed\n", large.c_str());
            return 2;
        }
        if (cat < 0.0 || t < cat) cat = t;
    }

    const double total = static_cast<double>(TRACES) * SAMPLES;
    const double rate = total / best.seconds;
    const double block = struct_lengths[ST_DESCRIPTRACE] + 2.0 * SAMPLES;
    const double peak = static_cast<double>(best.peak_kib) * 1024.0;
    const double program = static_cast<double>(base.peak_kib) * 1024.0;
    const double budget = program + 2.0 * block;
    const double over_cat = best.seconds / cat;
    const double prepared = best_shipped.seconds / best.seconds;
    const bool fast = rate >= TARGET_RATE && over_cat <= TARGET_OVER_CAT;
    const bool small = peak < budget;
    const bool prepared_met = prepared <= TARGET_PREPARED;

    printf("tremolix /B, %d traces of %d samples (%.0f MiB of samples), best of %d runs, %ld cores\n", TRACES, SAMPLES,
           mib(total * 2), runs, sysconf(_SC_NPROCESSORS_ONLN));
    printf("QUAKEKIT.INI without the prepared input (P%d and up left out):\n", FIRST_PREPARED);
    printf("  wall time            %8.3f s\n", best.seconds);
    printf("  samples per second   %8.1f million   target >= %.0f million   %s\n", rate / 1e6, TARGET_RATE / 1e6,
           rate >= TARGET_RATE ? "met" : "MISSED");
    printf("  cat of the file      %8.3f s\n", cat);
    printf("  tremolix / cat       %8.2f x          target <= %.1f x          %s\n", over_cat, TARGET_OVER_CAT,
           over_cat <= TARGET_OVER_CAT ? "met" : "MISSED");
    printf("  peak resident memory %8.1f MiB       target <  %.1f MiB       %s\n", mib(peak), mib(budget),
           small ? "met" : "MISSED");
    printf("    (budget: the program itself, %.1f MiB, plus twice one trace's block, %.1f MiB)\n", mib(program),
           mib(2 * block));
    printf("  tiny event (%d traces of %d samples): peak %.1f MiB, the program itself\n", TINY_TRACES, TINY_SAMPLES,
           mib(program));
    printf("  peak above the tiny event's: %.1f MiB; picks reported: %d of %d traces\n", mib(peak - program),
           best.picks, TRACES);
    printf("The shipped QUAKEKIT.INI (prepared input):\n");
    printf("  wall time            %8.3f s          %.2f x cat; picks reported: %d of %d traces\n",
           best_shipped.seconds, best_shipped.seconds / cat, best_shipped.picks, TRACES);
    printf("  shipped / without    %8.2f x the time target <= %.1f x          %s\n", prepared, TARGET_PREPARED,
           prepared_met ? "met" : "MISSED");
    printf("  peak resident memory %8.1f MiB       (the copies the prepared input makes of a trace)\n",
           mib(static_cast<double>(best_shipped.peak_kib) * 1024.0));
    printf("The shipped QUAKEKIT.INI, %s=%s (the copy of a long trace in parts on threads, when asked):\n",
           PICKER_THREADS_VARIABLE, ASKED_THREADS);
    printf("  wall time            %8.3f s          %.2f x cat; picks reported: %d of %d traces\n",
           best_threads.seconds, best_threads.seconds / cat, best_threads.picks, TRACES);
    printf("  threads / without    %8.2f x the time (the target is for the programs as they run by default)\n",
           best_threads.seconds / best.seconds);

    if (!keep && !remove_folder(folder)) fprintf(stderr, "batch_bench: could not remove %s\n", folder.c_str());
    return fast && small && prepared_met ? 0 : 1;
}
