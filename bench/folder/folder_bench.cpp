// The folder runner end to end: the real recordings of data/real, given
// several times over, imported, picked and exported by pickfolder with 1,
// 2, 4 and 8 jobs. Prints the wall time of each run and its speed-up over
// one job against the target of at least 0.8 x the number of jobs (for job
// counts up to the machine's cores; measured on an idle machine).
//
//   folder_bench [--copies K] [--runs N] [--keep]
//     K times the 103 recordings per run (default 4); the best of N runs
//     per job count (default 2); --keep leaves the output folders in place.
//   exit status 0 when every target within the cores is met, 1 when one is
//   missed, 2 when a run failed.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"

namespace {

constexpr double TARGET_EFFICIENCY = 0.8;
const int job_counts[] = {1, 2, 4, 8};

int core_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

// One run of pickfolder; returns its exit status and sets the wall time.
int run_folder(const std::string &out, int jobs, int copies, const std::string &recordings, double &seconds) {
    std::vector<std::string> args = {"-j", std::to_string(jobs), "-o", out};
    for (int k = 0; k < copies; k++) args.push_back(recordings);
    auto start = std::chrono::steady_clock::now();
    long pid = 0;
    int status = child_start(std::string(QK_BIN_DIR) + "/pickfolder", args, "", "/dev/null", pid);
    if (status != 0) return 127;
    long ended = 0;
    child_wait(ended, status);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    int copies = 4, runs = 2;
    bool keep = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--copies") == 0 && i + 1 < argc) copies = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        else {
            std::fprintf(stderr, "usage: folder_bench [--copies K] [--runs N] [--keep]\n");
            return 2;
        }
    }
    if (copies < 1) copies = 1;
    if (runs < 1) runs = 1;
    const std::string recordings = std::string(QK_SOURCE_DIR) + "/data/real";
    std::vector<dos_find_entry> files;
    if (dos_find((recordings + "/*.mseed").c_str(), files) != 0 || files.empty()) {
        std::fprintf(stderr, "folder_bench: no recordings in %s\n", recordings.c_str());
        return 2;
    }
    std::string work = (std::filesystem::temp_directory_path() / ("folder_bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(work);

    const int cores = core_count();
    double load[1] = {0.0};
    if (getloadavg(load, 1) != 1) load[0] = -1.0;
    std::printf("folder_bench: %zu recordings x %d per run, best of %d, %d cores, load average %.1f at the start\n",
                files.size(), copies, runs, cores, load[0]);
    std::printf("%5s %9s %12s %9s %8s\n", "jobs", "seconds", "recordings/s", "speed-up", "target");
    double one_job = 0.0;
    bool missed = false;
    for (int jobs : job_counts) {
        double best = 0.0;
        for (int r = 0; r < runs; r++) {
            double seconds = 0.0;
            std::string out = work + "/j" + std::to_string(jobs);
            int status = run_folder(out, jobs, copies, recordings, seconds);
            if (status != 0) {
                std::fprintf(stderr, "folder_bench: pickfolder -j %d ended with status %d (see %s/summary.csv)\n", jobs,
                             status, out.c_str());
                return 2;
            }
            if (r == 0 || seconds < best) best = seconds;
        }
        if (jobs == 1) one_job = best;
        double speed_up = one_job / best, target = TARGET_EFFICIENCY * jobs;
        bool counted = jobs <= cores;
        bool met = !counted || speed_up >= target;
        missed = missed || !met;
        std::printf("%5d %9.2f %12.1f %9.2f %8.2f %s\n", jobs, best, static_cast<double>(files.size()) * copies / best,
                    speed_up, target,
                    !counted ? "(more jobs than cores)"
                    : met    ? "met"
                             : "MISSED");
    }
    if (keep) std::printf("outputs kept in %s\n", work.c_str());
    else std::filesystem::remove_all(work);
    return missed ? 1 : 0;
}
