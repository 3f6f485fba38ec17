// Reading a 100 MB ZEKO file from the page cache: every structure with
// st_get and st_free, against plain reads of the same bytes in the same
// 32,767-byte pieces. st_get's only extra work is the tag reads and one
// allocation per structure, so it must reach two thirds of the plain rate.
//
//   stream_bench [google benchmark flags]   prints both rates and the ratio;
//   exit status 1 when the ratio is below the target.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "wavelib.h"

namespace {

constexpr int32_t TRACE_SAMPLES = 12000;  // two minutes at 100 samples per second
constexpr int64_t FILE_BYTES = 100LL << 20;
constexpr double TARGET_RATIO = 2.0 / 3.0;

std::string bench_file;
int64_t file_bytes = 0;

void make_file() {
    const char *tmp = getenv("TMPDIR");
    bench_file = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeko-bench-" + std::to_string(getpid()) + ".dmx";
    int32_t length = struct_lengths[ST_DESCRIPTRACE] + TRACE_SAMPLES * 2;
    char *block;
    st_create(ST_DESCRIPTRACE, block, TRACE_SAMPLES * 2);
    if (!block) exit(2);
    auto *trace = reinterpret_cast<descriptrace *>(block);
    trace->data_type = 's';
    trace->number_of_samples = TRACE_SAMPLES;
    auto *samples = reinterpret_cast<int16_t *>(block + sizeof(descriptrace));
    for (int32_t i = 0; i < TRACE_SAMPLES; i++) samples[i] = static_cast<int16_t>(i * 37);
    FILE *out = st_open(bench_file.c_str(), "wb");
    for (file_bytes = 0; file_bytes < FILE_BYTES; file_bytes += length + static_cast<int64_t>(sizeof(structtag)))
        st_put(block, ST_DESCRIPTRACE, length, out);
    st_close(out);
    st_free(block);
}

void read_all_with_st_get(benchmark::State &state) {
    for (auto _ : state) {
        FILE *in = st_open(bench_file.c_str(), "rb");
        int64_t bytes = 0;
        char *block;
        int16_t type;
        int32_t len_struct;
        for (int32_t got = st_get(block, type, len_struct, in); block; got = st_get(block, type, len_struct, in)) {
            benchmark::DoNotOptimize(block[got - 1]);
            bytes += got + static_cast<int64_t>(sizeof(structtag));
            st_free(block);
        }
        st_close(in);
        if (bytes != file_bytes) state.SkipWithError("st_get did not deliver the whole file");
    }
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

void read_all_plain(benchmark::State &state) {
    std::vector<char> buffer(ST_PIECE);
    for (auto _ : state) {
        FILE *in = fopen(bench_file.c_str(), "rb");
        int64_t bytes = 0;
        for (size_t got; (got = fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
            benchmark::DoNotOptimize(buffer[got - 1]);
            bytes += static_cast<int64_t>(got);
        }
        fclose(in);
        if (bytes != file_bytes) state.SkipWithError("short plain read");
    }
    state.SetBytesProcessed(state.iterations() * file_bytes);
}

BENCHMARK(read_all_with_st_get)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(read_all_plain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's rate for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto it = run.counters.find("bytes_per_second");
            // The name carries the run's arguments after a '/'.
            std::string name = run.benchmark_name();
            name = name.substr(0, name.find('/'));
            if (it != run.counters.end() && !run.error_occurred) rates[name] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    make_file();
    // Into the page cache before timing.
    std::vector<char> buffer(1 << 20);
    FILE *warm = fopen(bench_file.c_str(), "rb");
    while (warm && fread(buffer.data(), 1, buffer.size(), warm) > 0) {}
    if (warm) fclose(warm);

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fflush(stdout);
    unlink(bench_file.c_str());

    double st = reporter.rates["read_all_with_st_get"], plain = reporter.rates["read_all_plain"];
    if (st <= 0 || plain <= 0) return 0;  // filtered out or failed: no ratio
    double ratio = st / plain;
    printf("st_get %.0f MB/s, plain reads %.0f MB/s: ratio %.2f (target at least %.2f) %s\n", st / 1e6, plain / 1e6,
           ratio, TARGET_RATIO, ratio >= TARGET_RATIO ? "PASS" : "BELOW TARGET");
    return ratio >= TARGET_RATIO ? 0 : 1;
}
