// DRWTRC of a one-million-sample trace across the full width of display
// mode 3 (640 x 480, 16 colours): the dense path reads each sample once and
// draws one span per pixel column. Target: under 2 ms per trace.
#include "pc.h"
#include "plot.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A recording-like trace: a slow oscillation with noise and a burst.
std::vector<int16_t> make_trace(size_t n) {
    std::vector<int16_t> s(n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        double noise = static_cast<double>((seed >> 16) % 201) - 100.0;
        double burst = i > n / 2 && i < n / 2 + n / 10 ? 8000.0 * std::sin(static_cast<double>(i) * 0.01) : 0.0;
        s[i] = static_cast<int16_t>(300.0 * std::sin(static_cast<double>(i) * 0.0005) + noise + burst);
    }
    return s;
}

void open_mode3() {
    setenv("QK_HEADLESS", "1", 1);
    plot_reset();
    pc_reset();
    video_reset();
    FILE *f = fopen("/tmp/qk-plot-bench.ini", "w");
    if (f) {
        fputs("[GRAFOX]\n", f);
        fclose(f);
    }
    INIPLT("/tmp/qk-plot-bench.ini", 3, 0, QK_FONT, -1);
    OPNPLT(PLOT_SCREEN);
}

void BM_DrawTraceMillionSamplesMode3(benchmark::State &state) {
    const std::vector<int16_t> trace = make_trace(1000000);
    open_mode3();
    for (auto _ : state) {
        FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
        DRWTRC(0.0f, 0.5f, 10.0f, 7.5f, 0, static_cast<int32_t>(trace.size()), trace.data());
        benchmark::ClobberMemory();
    }
    PLTPEN(0.0f, 0.0f, PEN_CLOSE);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000000);
    state.counters["target_ms"] = 2.0;  // the time column must stay below it
}
BENCHMARK(BM_DrawTraceMillionSamplesMode3)->Unit(benchmark::kMillisecond);

// The trace alone, without clearing the box first (spans overdraw).
void BM_DrawTraceOnly(benchmark::State &state) {
    const std::vector<int16_t> trace = make_trace(1000000);
    open_mode3();
    for (auto _ : state) {
        DRWTRC(0.0f, 0.5f, 10.0f, 7.5f, 0, static_cast<int32_t>(trace.size()), trace.data());
        benchmark::ClobberMemory();
    }
    PLTPEN(0.0f, 0.0f, PEN_CLOSE);
}
BENCHMARK(BM_DrawTraceOnly)->Unit(benchmark::kMillisecond);

}  // namespace
