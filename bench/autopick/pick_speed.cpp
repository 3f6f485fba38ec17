// The automatic picker against two peers on the same traces, in one run:
// a classic STA/LTA (the textbook recursion, peers.c) and one plain pass
// over the samples (their sum of squares, peers.c), both built for the
// processor's 256-bit vectors where the picker takes them (and plainly where
// it does not), as the picker's own loops are.
//
//   pick_speed [--runs N] [FOLDER]
//
// FOLDER holds miniSEED recordings (default: data/real of the source tree);
// they are imported with the built mseed2zeko into a temporary folder and
// picked with the QUAKEKIT.INI beside the built tremolix. Then synthetic
// traces of 1 M to 64 M samples (a local event 60 s in) are picked with the
// same settings. Each figure is the best of N runs (default 5). The picker
// prepares the samples in place, so every call gets a fresh copy, not timed.
//
// Beside them, the least any preparation in place takes: the mean removed
// (the samples summed, then the average subtracted in place, peers.c),
// which moves every sample as often as the picker must (read for the sum,
// read and written for the result): not a target, the floor it is bound by
// once the trace no longer fits the caches.
//
// Targets: on the recordings at least twice the speed of the classic
// STA/LTA, at most four times the time of the plain pass (the recordings
// are short: 9,000 samples a trace), and the prepared pick (pick_prepared_trace
// with the same settings) at most three times the picker's time; on the long
// traces at most twice the time of the plain pass.
// The station stage (the S of P22 and the horizontals' P of P23, with the
// settings beside tremolix) on the three-component recordings: at most half
// the time of the prepared pick of the station's three traces.
// Exit status 0 when all are met, 1 when one is missed, 2 when the input
// could not be read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "autopick.h"
#include "lanes.h"
#include "peers.h"
#include "spick.h"
#include "wavelib.h"

namespace {

constexpr double TARGET_OVER_CLASSIC = 2.0;  // picker speed / classic STA/LTA speed, at least
constexpr double TARGET_OVER_PLAIN = 2.0;    // picker time / plain pass time, at most (long traces)
constexpr double TARGET_SHORT_PLAIN = 4.0;   // the same on the recordings, at most
constexpr double TARGET_PREPARED = 3.0;      // prepared pick time / picker time, at most
constexpr double TARGET_STATION = 0.5;       // station stage time / prepared pick time of its traces, at most

struct trace {
    std::vector<int16_t> samples;
    float rate = 0.0f;
    int16_t mean_level = 0;
    char component = ' ';
    double start_time = 0.0;
    int file = 0;  // the recording it came from
};

using seconds_clock = std::chrono::steady_clock;

double since(seconds_clock::time_point began) {
    return std::chrono::duration<double>(seconds_clock::now() - began).count();
}

// Runs a program with its output thrown away; true when it ends with 0.
bool run_quietly(const std::vector<std::string> &args) {
    fflush(stdout);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The mean level as the run driver hands it over: truncated, saturated.
int16_t level_of(float v) {
    if (!(v > -32768.0f)) return std::isnan(v) ? 0 : INT16_MIN;
    if (!(v < 32768.0f)) return INT16_MAX;
    return static_cast<int16_t>(v);
}

// The 16-bit traces of a ZEKO file.
bool read_traces(const std::string &path, std::vector<trace> &traces, int file) {
    FILE *in = st_open(path.c_str(), "rb");
    if (!in) return false;
    for (;;) {
        char *block;
        int16_t type;
        int32_t len_struct;
        int32_t got = st_get(block, type, len_struct, in);
        if (!block) break;
        if (type == ST_DESCRIPTRACE && len_struct >= static_cast<int32_t>(sizeof(descriptrace))) {
            descriptrace d;
            memcpy(&d, block, sizeof d);
            const int32_t offset = len_struct & ~1;
            const int32_t room = (got - offset) / 2;
            const int32_t n = std::min(d.number_of_samples, room);
            if (d.data_type == 's' && n > 0) {
                trace t;
                t.samples.resize(static_cast<size_t>(n));
                memcpy(t.samples.data(), block + offset, static_cast<size_t>(n) * 2);
                t.rate = d.samples_per_second + d.rate_correction;
                t.mean_level = level_of(d.average_noise);
                t.component = static_cast<char>(toupper(static_cast<unsigned char>(d.sta.component)));
                t.start_time = d.initial_sample_time + d.time_correction;
                t.file = file;
                traces.push_back(std::move(t));
            }
        }
        st_free(block);
    }
    st_close(in);
    return true;
}

// Imports every *.mseed of the folder, one event file each, and reads the traces.
bool import_folder(const std::string &folder, const std::string &work, std::vector<trace> &traces, int &files) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".mseed") == 0) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    files = 0;
    for (const std::string &name : names) {
        const std::string out = work + "/EVENT.DMX";
        if (!run_quietly({std::string(QK_BIN_DIR) + "/mseed2zeko", "-q", "-o", out, folder + "/" + name})) continue;
        if (!read_traces(out, traces, files)) return false;
        remove(out.c_str());
        files++;
    }
    return !traces.empty();
}

// The settings beside tremolix, read without their echo.
bool shipped_settings(picker_params &params) {
    default_picker_params(params);
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    if (saved < 0 || null < 0) return false;
    dup2(null, 1);
    int status = read_picker_params((std::string(QK_BIN_DIR) + "/QUAKEKIT.INI").c_str(), params);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    return status == 0;
}

// A local event in noise, 60 s in, at 100 samples per second.
trace synthetic(int32_t n) {
    trace t;
    t.rate = 100.0f;
    t.mean_level = 500;
    t.samples.resize(static_cast<size_t>(n));
    uint32_t state = 12345;
    const int32_t onset = 6000;
    for (int32_t i = 0; i < n; i++) {
        state = state * 1664525u + 1013904223u;
        float v = 500.0f + static_cast<float>(static_cast<int32_t>(state >> 24) - 128) / 4.0f;
        if (i >= onset) {
            const float s = static_cast<float>(i - onset) / t.rate;
            v += 2000.0f * std::exp(-s / 8.0f) * std::sin(2.0f * 3.14159265f * 5.0f * s);
        }
        t.samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return t;
}

struct figures {
    double picker = 0.0, classic = 0.0, plain = 0.0, prepared = 0.0, removal = 0.0;  // seconds, best run
    int64_t samples = 0;
    int picks = 0;
};

volatile int64_t sink;  // keeps the peers' results alive

void keep_best(double &best, double t) {
    if (best == 0.0 || t < best) best = t;
}

figures measure(const std::vector<trace> &traces, const picker_params &params, int runs, bool with_classic) {
    figures f;
    size_t longest = 0;
    for (const trace &t : traces) {
        f.samples += static_cast<int64_t>(t.samples.size());
        longest = std::max(longest, t.samples.size());
    }
    std::vector<int16_t> x(longest);
    std::vector<double> ratio(with_classic ? longest : 0);
    const int32_t L = static_cast<int32_t>(picker_param(params, P_LTA_LENGTH)),
                  S = static_cast<int32_t>(picker_param(params, P_STA_LENGTH));
    const int wide = autopick_wide_lanes() ? 1 : 0;
    // The time of one pass of a picking routine over fresh copies of the traces.
    auto time_picks = [&](decltype(autopick_trace) *pick_trace, int &picks) {
        double spent = 0.0;
        picks = 0;
        for (const trace &t : traces) {
            const int32_t n = static_cast<int32_t>(t.samples.size());
            memcpy(x.data(), t.samples.data(), t.samples.size() * 2);
            int32_t pick;
            int16_t weight, first_motion, coda;
            auto began = seconds_clock::now();
            pick_trace(n, pick, x.data(), params, weight, t.rate, first_motion, coda, t.mean_level, 1);
            spent += since(began);
            picks += pick > 0;
        }
        return spent;
    };
    for (int r = 0; r < runs; r++) {
        int prepared_picks = 0;
        keep_best(f.picker, time_picks(autopick_trace, f.picks));
        keep_best(f.prepared, time_picks(pick_prepared_trace, prepared_picks));
        if (with_classic) {
            auto began = seconds_clock::now();
            for (const trace &t : traces)
                sink =
                    classic_sta_lta(t.samples.data(), static_cast<int64_t>(t.samples.size()), S, L, ratio.data(), wide);
            keep_best(f.classic, since(began));
        }
        // A trace at a time, from a fresh copy, as the picker is timed.
        double plain = 0.0;
        for (const trace &t : traces) {
            memcpy(x.data(), t.samples.data(), t.samples.size() * 2);
            auto began = seconds_clock::now();
            sink = sum_of_squares(x.data(), static_cast<int64_t>(t.samples.size()), wide);
            plain += since(began);
        }
        keep_best(f.plain, plain);
        double removal = 0.0;
        for (const trace &t : traces) {
            memcpy(x.data(), t.samples.data(), t.samples.size() * 2);
            auto began = seconds_clock::now();
            sink = mean_removal(x.data(), static_cast<int64_t>(t.samples.size()), wide);
            removal += since(began);
        }
        keep_best(f.removal, removal);
    }
    return f;
}

double millions(int64_t samples, double seconds) { return static_cast<double>(samples) / seconds / 1e6; }

struct station_figures {
    double prepared = 0.0, stage = 0.0;  // seconds, best run
    int stations = 0, s_picks = 0;
};

// The prepared pick of the three traces of every three-component recording
// against the station stage after it.
station_figures measure_stations(const std::vector<trace> &traces, const picker_params &params, int runs) {
    station_figures f;
    for (int r = 0; r < runs; r++) {
        double prepared = 0.0, stage = 0.0;
        int stations_seen = 0, s_picks = 0;
        for (size_t first = 0; first < traces.size();) {
            size_t end = first;
            while (end < traces.size() && traces[end].file == traces[first].file) end++;
            const size_t count = end - first;
            if (count == 3) {
                std::vector<std::vector<int16_t>> x(3);
                std::vector<trace_view> views(3);
                std::vector<station_pick> picks(3);
                std::vector<station_trace> station(3);
                for (size_t c = 0; c < 3; c++) {
                    const trace &t = traces[first + c];
                    x[c] = t.samples;
                    fresh_pick(picks[c]);
                    views[c] = trace_view{x[c].data(),  static_cast<int32_t>(x[c].size()),
                                          t.rate,       t.start_time,
                                          t.component,  "STA",
                                          t.mean_level, 0};
                    station[c] = station_trace{&views[c], &picks[c], true};
                }
                auto began = seconds_clock::now();
                for (size_t c = 0; c < 3; c++) {
                    int32_t pick;
                    int16_t weight, first_motion, coda;
                    pick_prepared_trace(views[c].sample_count, pick, x[c].data(), params, weight, views[c].rate,
                                        first_motion, coda, views[c].mean_level, 1);
                    if (pick > 0) {
                        picks[c].p_time = offset_time(views[c], pick);
                        picks[c].p_weight = weight;
                    }
                }
                prepared += since(began);
                began = seconds_clock::now();
                pick_station_phases(station.data(), 3, params);
                stage += since(began);
                stations_seen++;
                for (const station_pick &p : picks) s_picks += p.s_time != 0.0;
            }
            first = end;
        }
        keep_best(f.prepared, prepared);
        keep_best(f.stage, stage);
        f.stations = stations_seen;
        f.s_picks = s_picks;
    }
    return f;
}

}  // namespace

int main(int argc, char **argv) {
    int runs = 5;
    std::string folder = QK_SOURCE_DIR "/data/real";
    for (int a = 1; a < argc; a++) {
        if (strcmp(argv[a], "--runs") == 0 && a + 1 < argc) {
            runs = std::max(1, atoi(argv[++a]));
        } else if (argv[a][0] != '-') {
            folder = argv[a];
        } else {
            fprintf(stderr, "usage: pick_speed [--runs N] [FOLDER]\n");
            return 2;
        }
    }
    picker_params params;
    if (!shipped_settings(params)) {
        fprintf(stderr, "pick_speed: cannot read %s/QUAKEKIT.INI\n", QK_BIN_DIR);
        return 2;
    }
    const char *tmp = getenv("TMPDIR");
    std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/pickspeed-XXXXXX";
    if (!mkdtemp(&work[0])) {
        perror("pick_speed: mkdtemp");
        return 2;
    }
    std::vector<trace> recordings;
    int files = 0;
    bool imported = import_folder(folder, work, recordings, files);
    rmdir(work.c_str());
    if (!imported) {
        fprintf(stderr, "pick_speed: no recordings imported from %s\n", folder.c_str());
        return 2;
    }

    printf("Automatic picker (P1 %.0f, P2 %.0f, P3 %.2f s, P12 %.0f windows), best of %d runs, %ld cores\n",
           picker_param(params, P_LTA_LENGTH), picker_param(params, P_STA_LENGTH), picker_param(params, P_WINDOW),
           picker_param(params, P_SCAN_WINDOWS), runs, sysconf(_SC_NPROCESSORS_ONLN));
    printf("Picker and peers built for %s\n", autopick_wide_lanes()
                                                  ? "256-bit vectors (taken at run time)"
                                                  : "128-bit vectors (QK_PICKER_LANES=8 or none wider)");
    figures real = measure(recordings, params, runs, true);
    const double over_classic = real.classic / real.picker;
    printf("\n%d recordings of %s: %zu traces, %.1f M samples, %d picked\n", files, folder.c_str(), recordings.size(),
           static_cast<double>(real.samples) / 1e6, real.picks);
    printf("  picker              %8.1f M samples/s\n", millions(real.samples, real.picker));
    printf("  classic STA/LTA     %8.1f M samples/s\n", millions(real.samples, real.classic));
    printf("  plain pass          %8.1f M samples/s\n", millions(real.samples, real.plain));
    printf("  mean removal        %8.1f M samples/s (sum, then the average off in place: %.2f x the plain pass)\n",
           millions(real.samples, real.removal), real.removal / real.plain);
    printf("  picker / classic    %8.2f x faster     target >= %.1f x   %s\n", over_classic, TARGET_OVER_CLASSIC,
           over_classic >= TARGET_OVER_CLASSIC ? "met" : "MISSED");
    const double short_plain = real.picker / real.plain;
    printf("  picker / plain pass %8.2f x the time   target <= %.1f x   %s\n", short_plain, TARGET_SHORT_PLAIN,
           short_plain <= TARGET_SHORT_PLAIN ? "met" : "MISSED");
    const double prepared = real.prepared / real.picker;
    printf("  prepared pick       %8.1f M samples/s (P14 %.0f, P15 %.1f Hz, P16 %.1f s)\n",
           millions(real.samples, real.prepared), picker_param(params, P_TRIM_RUN), picker_param(params, P_HIGH_PASS),
           picker_param(params, P_AIC_BEFORE));
    printf("  prepared / picker   %8.2f x the time   target <= %.1f x   %s\n", prepared, TARGET_PREPARED,
           prepared <= TARGET_PREPARED ? "met" : "MISSED");
    printf("  prepared / plain    %8.2f x the time\n", real.prepared / real.plain);

    const station_figures st = measure_stations(recordings, params, runs);
    const double stage = st.prepared > 0.0 ? st.stage / st.prepared : 0.0;
    printf("\n%d three-component stations, %d horizontals with an S (P22 %.1f s, P23 %.1f):\n", st.stations, st.s_picks,
           params.p[P_S_REACH - 1], params.p[P_P_AGREE - 1]);
    printf("  prepared pick of the station's three traces %8.1f us per station\n",
           st.stations ? 1e6 * st.prepared / st.stations : 0.0);
    printf("  station stage (S and horizontals' P)        %8.1f us per station\n",
           st.stations ? 1e6 * st.stage / st.stations : 0.0);
    printf("  stage / prepared pick %8.2f x the time   target <= %.1f x   %s\n", stage, TARGET_STATION,
           stage <= TARGET_STATION ? "met" : "MISSED");

    bool long_met = true;
    printf("\nLong traces, one local event 60 s in:\n");
    printf("  %10s %14s %14s %14s %14s   %s\n", "samples", "picker M/s", "plain M/s", "removal/plain", "picker/plain",
           "target <= 2.0 x");
    for (int32_t n : {1 << 20, 1 << 22, 1 << 24, 1 << 26}) {
        std::vector<trace> one;
        one.push_back(synthetic(n));
        figures f = measure(one, params, runs, false);
        const double over_plain = f.picker / f.plain;
        long_met = long_met && over_plain <= TARGET_OVER_PLAIN;
        printf("  %10d %14.1f %14.1f %12.2f x %12.2f x   %s\n", n, millions(f.samples, f.picker),
               millions(f.samples, f.plain), f.removal / f.plain, over_plain,
               over_plain <= TARGET_OVER_PLAIN ? "met" : "MISSED");
    }
    return over_classic >= TARGET_OVER_CLASSIC && short_plain <= TARGET_SHORT_PLAIN && prepared <= TARGET_PREPARED &&
                   stage <= TARGET_STATION && long_met
               ? 0
               : 1;
}
