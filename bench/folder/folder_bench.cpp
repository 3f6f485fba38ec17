// The folder runner end to end: the real recordings of data/real, given
// several times over, imported, picked and exported by pickfolder, whose
// workers call each step's body, against pickfolder_exec, the same runner
// executing each step's program (the earlier way), in pairs of runs
// one right after the other, and with one job against a floor: the same
// files read and written in one process, without a child. Prints for each job count the recordings per
// second of both (the median of the pairs) and the processor time per
// recording (user and system, of every process of the run), against the
// targets: at least 1,200 recordings/s with one job, at least 8 x that
// with 15 jobs (on an idle machine with 15 cores).
//
//   folder_bench [--copies K] [--runs N] [--jobs LIST] [--folder DIR] [--keep]
//     K times the 103 recordings per run (default 4); N pairs of runs per
//     job count (default 3); the job counts (default 1,2,4,8,15); the
//     output folders under DIR (default: the temporary folder; its file
//     system's cost of making files is part of the figure); --keep leaves
//     them in place.
//   exit status 0 when every target is met, 1 when one is missed, 2 when a
//   run failed.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"

namespace {

constexpr double TARGET_ONE_JOB = 1200.0;  // recordings per second
constexpr double TARGET_ALL_JOBS = 8.0 * TARGET_ONE_JOB;
constexpr int ALL_JOBS = 15;

struct measured {
    double seconds = 0.0;
    double cpu = 0.0;  // processor seconds of the run's processes
};

double cpu_of_children() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// One run of the runner; returns its exit status.
int run_folder(const std::string &program, const std::string &out, int jobs, int copies, const std::string &recordings,
               measured &m) {
    std::vector<std::string> args = {"-j", std::to_string(jobs), "-o", out};
    for (int k = 0; k < copies; k++) args.push_back(recordings);
    std::filesystem::remove_all(out);  // each run makes every file afresh
    double cpu = cpu_of_children();
    auto start = std::chrono::steady_clock::now();
    long pid = 0;
    int status = child_start(std::string(QK_BIN_DIR) + "/" + program, args, "", "/dev/null", pid);
    if (status != 0) return 127;
    long ended = 0;
    child_wait(ended, status);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = cpu_of_children() - cpu;
    return status;
}

double cpu_of_self() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::string read_whole(const std::string &path) {
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
        std::fclose(f);
    }
    return text;
}

// The floor: what a run cannot do without, in this process and with no
// child: each recording read, its event folder made, and every file the
// runner left there (in the run in `done`) written as the programs write
// theirs under the runner, a temporary file renamed over the name, the
// file system synced once at the end.
//   returns 0, or an errno value.
int write_floor(const std::string &done, const std::string &out, const std::vector<std::string> &inputs, measured &m) {
    std::filesystem::remove_all(out);
    std::vector<std::filesystem::path> folders;
    for (const auto &e : std::filesystem::directory_iterator(done))
        if (e.is_directory()) folders.push_back(e.path());
    std::sort(folders.begin(), folders.end());
    std::vector<std::vector<std::pair<std::string, std::string>>> files(folders.size());
    for (size_t i = 0; i < folders.size(); i++)
        for (const auto &e : std::filesystem::directory_iterator(folders[i]))
            files[i].push_back({e.path().filename().string(), read_whole(e.path().string())});
    double cpu = cpu_of_self();
    auto start = std::chrono::steady_clock::now();
    int err = make_folders(out);
    for (size_t i = 0; i < folders.size() && err == 0; i++) {
        if (read_whole(inputs[i % inputs.size()]).empty()) return EIO;
        std::string folder = out + "/" + folders[i].filename().string();
        err = make_folders(folder);
        for (const auto &f : files[i]) {
            if (err != 0) break;
            std::string temp = folder + "/" + f.first + ".XXXXXX";
            int fd = mkstemp(temp.data());
            if (fd < 0) return errno;
            bool written = write(fd, f.second.data(), f.second.size()) == static_cast<ssize_t>(f.second.size());
            if (close(fd) != 0 || !written || std::rename(temp.c_str(), (folder + "/" + f.first).c_str()) != 0)
                err = errno ? errno : EIO;
        }
    }
    // One sync at the end, as the runner does.
    if (err == 0) err = sync_file_system(out.c_str());
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = cpu_of_self() - cpu;
    return err;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char **argv) {
    int copies = 4, runs = 3;
    bool keep = false;
    std::vector<int> job_counts = {1, 2, 4, 8, ALL_JOBS};
    std::string folder = std::filesystem::temp_directory_path().string();
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--copies") == 0 && i + 1 < argc) copies = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) folder = argv[++i];
        else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc) {
            job_counts.clear();
            for (const char *p = argv[++i]; *p;) {
                char *end = nullptr;
                long n = std::strtol(p, &end, 10);
                if (end == p || n < 1) break;
                job_counts.push_back(static_cast<int>(n));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        else {
            std::fprintf(stderr, "usage: folder_bench [--copies K] [--runs N] [--jobs LIST] [--folder DIR] [--keep]\n");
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
    const double count = static_cast<double>(files.size()) * copies;
    std::vector<std::string> inputs;
    for (const dos_find_entry &f : files) inputs.push_back(recordings + "/" + f.name);
    std::sort(inputs.begin(), inputs.end());
    std::string work = folder + "/folder_bench-" + std::to_string(getpid());
    std::filesystem::create_directories(work);

    double load[1] = {0.0};
    if (getloadavg(load, 1) != 1) load[0] = -1.0;
    std::printf("folder_bench: %zu recordings x %d per run in %s, medians of %d pairs, %ld cores, load average %.1f at "
                "the start\n",
                files.size(), copies, folder.c_str(), runs, sysconf(_SC_NPROCESSORS_ONLN), load[0]);
    std::printf("%5s %14s %14s %7s %16s %16s %9s\n", "jobs", "recordings/s", "exec: rec/s", "ratio", "cpu ms/recording",
                "exec: cpu ms/rec", "target");
    bool missed = false;
    for (int jobs : job_counts) {
        std::vector<double> ours, peer, ours_cpu, peer_cpu, floor, floor_cpu;
        for (int r = 0; r < runs; r++) {
            // The pair's order alternates: neither side always meets the
            // machine as the other left it.
            for (int side = 0; side < 2; side++) {
                bool exec = (side == 0) == (r % 2 == 0);
                measured m;
                std::string out = work + (exec ? "/exec" : "/called");
                int status = run_folder(exec ? "pickfolder_exec" : "pickfolder", out, jobs, copies, recordings, m);
                if (status != 0) {
                    std::fprintf(stderr, "folder_bench: %s -j %d ended with status %d (see %s/summary.csv)\n",
                                 exec ? "pickfolder_exec" : "pickfolder", jobs, status, out.c_str());
                    return 2;
                }
                (exec ? peer : ours).push_back(count / m.seconds);
                (exec ? peer_cpu : ours_cpu).push_back(m.cpu / count * 1e3);
            }
            measured m;
            if (jobs == 1) {
                int err = write_floor(work + "/called", work + "/floor", inputs, m);
                if (err != 0) {
                    std::fprintf(stderr, "folder_bench: the floor failed: %s\n", std::strerror(err));
                    return 2;
                }
                floor.push_back(count / m.seconds);
                floor_cpu.push_back(m.cpu / count * 1e3);
            }
        }
        double rate = median(ours), peer_rate = median(peer);
        double target = jobs == 1 ? TARGET_ONE_JOB : jobs == ALL_JOBS ? TARGET_ALL_JOBS : 0.0;
        bool met = target == 0.0 || rate >= target;
        missed = missed || !met;
        char target_text[32] = "-";
        if (target > 0.0) std::snprintf(target_text, sizeof target_text, "%.0f %s", target, met ? "met" : "MISSED");
        std::printf("%5d %14.1f %14.1f %6.2fx %16.3f %16.3f %s\n", jobs, rate, peer_rate, rate / peer_rate,
                    median(ours_cpu), median(peer_cpu), target_text);
        if (!floor.empty())
            std::printf("%5s %14.1f %14s %6.2fx %16.3f %16s   the floor: the files read and written, no child\n", "",
                        median(floor), "", rate / median(floor), median(floor_cpu), "");
        std::fflush(stdout);
    }
    if (keep) std::printf("outputs kept in %s\n", work.c_str());
    else std::filesystem::remove_all(work);
    return missed ? 1 : 0;
}
