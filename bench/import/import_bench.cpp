// mseed2zeko on big Steim-2 files against libmseed's own decoding of them.
//
// The samples of the real recordings (data/real), joined per component
// letter, are packed again with libmseed into three channels of 512-byte
// Steim-2 records, written in turns of a few hundred records each, until
// the file has the size asked for. Then, for each file:
//   decode: libmseed reads the file and unpacks every record, in this
//           process (the best of the runs);
//   import: the built mseed2zeko as a child process, wall time and peak
//           resident memory (wait4), and the event file's size; once with
//           its decoding threads (one a core, at most 4) and once with one
//           (-j 1), shown beside.
// Targets: import time at most 1.5 x decode time; peak memory at most the
// event file plus 64 MiB (the program, its libraries, the buffers of its
// threads, the plan of the records); the importer's system time growing no
// faster than the files: from one size to the next, its slope (seconds per
// GiB of input) at most twice that from the smallest size to the next.
//
//   import_bench [--sizes MB,MB,...] [--runs N] [--folder DIR] [--out DIR] [--program PATH] [--keep]
//     default sizes 32,128,384,1024;
//     the folder is made under the temporary directory unless given, and
//     removed unless --keep. The event files go to --out, by default
//     /dev/shm (memory): the importer syncs its file before renaming it,
//     which on a disk measures the disk. --program runs another build.
//   exit status 0 when every target is met, 1 when one is missed, 2 when a
//   file could not be made or a run failed.
#include <libmseed.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double TIME_TARGET = 1.5;       // x libmseed's decode
constexpr double MEMORY_TARGET = 1.0;     // x the event file
constexpr double MEMORY_CONSTANT = 64.0;  // MiB on top
constexpr double SLOPE_TARGET = 2.0;      // x the system time's first slope
constexpr int RECORD_LENGTH = 512;
constexpr int RECORDS_PER_TURN = 300;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The integer samples of the real recordings, joined per component letter.
bool real_samples(std::map<char, std::vector<int32_t>> &joined) {
    std::string folder = std::string(QK_SOURCE_DIR) + "/data/real";
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".mseed") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string &f : files) {
        MSRecord *msr = nullptr;
        MSFileParam *fp = nullptr;
        while (ms_readmsr_r(&fp, &msr, f.c_str(), 0, nullptr, nullptr, 1, 1, 0) == MS_NOERROR) {
            if (msr->sampletype != 'i' || msr->numsamples <= 0) continue;
            size_t len = std::strlen(msr->channel);
            char component = len ? msr->channel[len - 1] : 'Z';
            const int32_t *s = static_cast<const int32_t *>(msr->datasamples);
            joined[component].insert(joined[component].end(), s, s + msr->numsamples);
        }
        ms_readmsr_r(&fp, &msr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    }
    return !joined.empty();
}

struct pack_target {
    FILE *file;
    int64_t written;
};

void write_record(char *record, int length, void *out) {
    pack_target *t = static_cast<pack_target *>(out);
    t->written += static_cast<int64_t>(std::fwrite(record, 1, static_cast<size_t>(length), t->file));
}

// Packs the joined samples again, three channels in turns, to `bytes`.
bool make_file(const std::string &path, int64_t bytes, const std::map<char, std::vector<int32_t>> &joined) {
    pack_target target = {std::fopen(path.c_str(), "wb"), 0};
    if (!target.file) return false;
    const double rate = 100.0;
    const hptime_t start = static_cast<hptime_t>(1609459200) * HPTMODULUS;  // 2021-01-01
    std::vector<char> components;
    for (const auto &c : joined) components.push_back(c.first);
    std::vector<int64_t> done(components.size(), 0);  // samples packed per channel
    std::vector<int32_t> chunk;
    const size_t turn = RECORDS_PER_TURN * 450;  // about RECORDS_PER_TURN records
    while (target.written < bytes) {
        for (size_t c = 0; c < components.size() && target.written < bytes; ++c) {
            const std::vector<int32_t> &source = joined.at(components[c]);
            chunk.resize(turn);
            for (size_t i = 0; i < turn; ++i)
                chunk[i] = source[static_cast<size_t>((done[c] + static_cast<int64_t>(i)) %
                                                      static_cast<int64_t>(source.size()))];
            MSRecord *msr = msr_init(nullptr);
            std::snprintf(msr->network, sizeof msr->network, "XX");
            std::snprintf(msr->station, sizeof msr->station, "BIG");
            std::snprintf(msr->channel, sizeof msr->channel, "HH%c", components[c]);
            msr->starttime = start + static_cast<hptime_t>(static_cast<double>(done[c]) / rate * HPTMODULUS);
            msr->samprate = rate;
            msr->reclen = RECORD_LENGTH;
            msr->encoding = DE_STEIM2;
            msr->byteorder = 1;
            msr->dataquality = 'D';
            msr->datasamples = chunk.data();
            msr->numsamples = static_cast<int64_t>(chunk.size());
            msr->samplecnt = msr->numsamples;
            msr->sampletype = 'i';
            int64_t packed = 0;
            msr_pack(msr, write_record, &target, &packed, 1, 0);
            msr->datasamples = nullptr;
            msr_free(&msr);
            done[c] += packed;
        }
    }
    return std::fclose(target.file) == 0;
}

// libmseed reading the file and unpacking every record. returns seconds,
// or a negative value when the file does not read to its end.
double decode_seconds(const std::string &path, int64_t &samples) {
    double t0 = now();
    MSRecord *msr = nullptr;
    MSFileParam *fp = nullptr;
    samples = 0;
    int r;
    while ((r = ms_readmsr_r(&fp, &msr, path.c_str(), 0, nullptr, nullptr, 1, 1, 0)) == MS_NOERROR)
        samples += msr->numsamples;
    ms_readmsr_r(&fp, &msr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
    return r == MS_ENDOFFILE ? now() - t0 : -1.0;
}

struct child_figures {
    int status = -1;
    double seconds = 0.0;
    double system = 0.0;  // the child's system time
    long peak_kib = 0;
};

child_figures run_import(const std::string &program, const std::string &input, const std::string &output,
                         const char *jobs) {
    child_figures f;
    double t0 = now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        if (jobs)
            execl(program.c_str(), "mseed2zeko", "-q", "-j", jobs, "-o", output.c_str(), input.c_str(),
                  static_cast<char *>(nullptr));
        else
            execl(program.c_str(), "mseed2zeko", "-q", "-o", output.c_str(), input.c_str(),
                  static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return f;
    f.seconds = now() - t0;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    f.peak_kib = usage.ru_maxrss;
    f.system = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
    return f;
}

double file_mib(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / 1048576.0 : 0.0;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int64_t> sizes = {32, 128, 384, 1024};
    int runs = 3;
    std::string folder;
    bool keep = false;
    std::string program = std::string(QK_BIN_DIR) + "/mseed2zeko";
    // The event file is synced before it takes its name; on a disk that is
    // the disk's time, so it goes to memory unless asked otherwise.
    std::string out_folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            for (char *p = argv[++i]; *p;) {
                sizes.push_back(std::strtoll(p, &p, 10));
                if (*p == ',') ++p;
                else if (*p) break;
            }
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (a == "--out" && i + 1 < argc) {
            out_folder = argv[++i];
        } else if (a == "--program" && i + 1 < argc) {
            program = argv[++i];
        } else if (a == "--keep") {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: import_bench [--sizes MB,MB,...] [--runs N] [--folder DIR] [--out DIR] "
                                 "[--program PATH] [--keep]\n");
            return 2;
        }
    }
    bool own_folder = folder.empty();
    if (own_folder) {
        char name[] = "/tmp/qk-import-bench-XXXXXX";
        if (!mkdtemp(name)) return 2;
        folder = name;
    }
    ms_loginit(nullptr, nullptr, nullptr, nullptr);

    std::map<char, std::vector<int32_t>> joined;
    if (!real_samples(joined)) {
        std::fprintf(stderr, "import_bench: no real recordings in %s/data/real\n", QK_SOURCE_DIR);
        return 2;
    }
    std::printf("%ld cores; Steim-2 files of 512-byte records, 3 channels; best of %d runs; event files in %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), runs, out_folder.empty() ? folder.c_str() : out_folder.c_str());
    std::printf("%8s %10s %9s %9s %7s %6s %10s %10s %9s %10s %8s %7s %7s\n", "file MiB", "samples", "decode s",
                "import s", "ratio", "target", "event MiB", "peak MiB", "- event", "target", "-j 1 s", "ratio",
                "sys s");
    int result = 0;
    std::vector<double> file_sizes, system_times;  // MiB, seconds (the least of the runs)
    for (int64_t mb : sizes) {
        std::string input = folder + "/big" + std::to_string(mb) + ".mseed";
        std::string output = (out_folder.empty() ? folder : out_folder) + "/BIG" + std::to_string(mb) + ".DMX";
        if (file_mib(input) < static_cast<double>(mb) && !make_file(input, mb * 1048576, joined)) {
            std::fprintf(stderr, "import_bench: cannot write %s\n", input.c_str());
            return 2;
        }
        double decode = 1e30, import = 1e30, single = 1e30, system = 1e30;
        long peak = 0;
        int64_t samples = 0;
        for (int r = 0; r < runs; ++r) {
            double d = decode_seconds(input, samples);
            child_figures c = run_import(program, input, output, nullptr);
            child_figures one = run_import(program, input, output, "1");
            if (d < 0.0 || c.status != 0 || one.status != 0) {
                std::fprintf(stderr, "import_bench: %s: decode %s, mseed2zeko status %d, with -j 1 %d\n", input.c_str(),
                             d < 0.0 ? "failed" : "done", c.status, one.status);
                return 2;
            }
            decode = std::min(decode, d);
            import = std::min(import, c.seconds);
            single = std::min(single, one.seconds);
            system = std::min(system, c.system);
            peak = std::max(peak, c.peak_kib);
        }
        double event = file_mib(output);
        double peak_mib = static_cast<double>(peak) / 1024.0;
        bool time_ok = import <= TIME_TARGET * decode;
        bool memory_ok = peak_mib <= MEMORY_TARGET * event + MEMORY_CONSTANT;
        std::printf("%8.1f %10lld %9.3f %9.3f %6.2fx %5.1fx %10.1f %10.1f %8.1f %9s %8.3f %6.2fx %7.3f %s\n",
                    file_mib(input), static_cast<long long>(samples), decode, import, import / decode, TIME_TARGET,
                    event, peak_mib, peak_mib - event,
                    ("<= " + std::to_string(static_cast<int>(MEMORY_CONSTANT))).c_str(), single, single / decode,
                    system, time_ok && memory_ok ? "met" : "MISSED");
        if (!time_ok || !memory_ok) result = 1;
        file_sizes.push_back(file_mib(input));
        system_times.push_back(system);
        std::remove(output.c_str());
    }
    // The system time's slope from each size to the next, against the first.
    if (file_sizes.size() >= 3) {
        std::printf("system time, seconds per GiB of input, from one size to the next:\n");
        double first = 0.0;
        for (size_t i = 1; i < file_sizes.size(); ++i) {
            double slope = (system_times[i] - system_times[i - 1]) / (file_sizes[i] - file_sizes[i - 1]) * 1024.0;
            if (i == 1) first = slope;
            bool ok = i == 1 || slope <= SLOPE_TARGET * std::max(first, 0.0) + 0.05;
            std::printf("  %7.1f to %7.1f MiB %8.3f s/GiB", file_sizes[i - 1], file_sizes[i], slope);
            if (i == 1) std::printf("   (the first)\n");
            else std::printf("   target <= %.1f x the first   %s\n", SLOPE_TARGET, ok ? "met" : "MISSED");
            if (!ok) result = 1;
        }
    }
    if (own_folder && !keep) std::filesystem::remove_all(folder);
    else std::printf("files kept in %s\n", folder.c_str());
    return result;
}
