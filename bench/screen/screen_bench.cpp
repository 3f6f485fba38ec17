// A full redraw of the picking screen for a one-million-sample trace in
// display mode 10 (1024 x 768, 256 colours): with the detail window as the
// screen opens it (one sample per pixel column) and widened to the whole
// trace. Target: under 16 ms (one frame) each. A cursor move, which must
// not depend on the trace's length, is timed beside them.
#include "pc.h"
#include "plot.h"
#include "screen.h"
#include "screen_internal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A local event: a noise floor, then from the middle on a P wave that
// rises fast and dies away slowly.
std::vector<int16_t> make_event(size_t n) {
    std::vector<int16_t> s(n);
    uint32_t noise = 2463534242u;
    const size_t onset = n / 2;
    for (size_t i = 0; i < n; i++) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        double v = static_cast<double>(noise % 301) - 150.0;
        if (i >= onset) {
            const double t = static_cast<double>(i - onset) / 100.0;  // seconds at 100 per second
            v += 12000.0 * (1.0 - std::exp(-t * 4.0)) * std::exp(-t / 60.0) * std::sin(t * 31.4);
        }
        s[i] = static_cast<int16_t>(v);
    }
    return s;
}

struct bench_screen {
    std::vector<int16_t> samples;
    station_pick record;
    char location[NAME_TEXT] = "";
    char input_file[NAME_TEXT] = "BENCH.DMX";
    pick_screen s;
};

void open_mode10(bench_screen &b, size_t n) {
    setenv("QK_HEADLESS", "1", 1);
    // An event folder of its own, where the location panel looks for its
    // listing (there is none).
    static char folder[] = "/tmp/qk-screen-bench-XXXXXX";
    static bool made = false;
    if (!made && mkdtemp(folder)) made = true;
    if (made && chdir(folder) != 0) perror(folder);
    plot_reset();
    pc_reset();
    video_reset();
    FILE *f = fopen("/tmp/qk-screen-bench.ini", "w");
    if (f) {
        fputs("[GRAFOX]\n", f);
        fclose(f);
    }
    INIPLT("/tmp/qk-screen-bench.ini", 10, 2, QK_FONT, -1);  // ET4000: 1 MiB
    OPNPLT(PLOT_SCREEN);
    b.samples = make_event(n);
    fresh_pick(b.record);
    snprintf(b.record.station, sizeof b.record.station, "BENCH");
    b.record.p_time = 1000.0 + 5000.0;  // offset 500000 at 100 per second
    b.record.p_weight = 1;
    b.record.coda = 60;
    screen_enter(b.s, b.location, b.record, 8000, 1000.0, 100.0f, 'Z', b.input_file, b.samples.data(),
                 static_cast<int32_t>(n));
}

void redraw(benchmark::State &state, bool whole) {
    bench_screen b;
    open_mode10(b, 1000000);
    if (whole) {
        b.s.first = 1;
        b.s.last = b.s.sample_count;
    }
    for (auto _ : state) {
        screen_redraw(b.s);
        benchmark::ClobberMemory();
    }
    PLTPEN(0.0f, 0.0f, PEN_CLOSE);
    state.SetLabel("target 16 ms");
}

void BM_RedrawWindowOneSamplePerColumn(benchmark::State &state) { redraw(state, false); }
BENCHMARK(BM_RedrawWindowOneSamplePerColumn)->Unit(benchmark::kMillisecond);

void BM_RedrawWindowWholeTrace(benchmark::State &state) { redraw(state, true); }
BENCHMARK(BM_RedrawWindowWholeTrace)->Unit(benchmark::kMillisecond);

// One cursor read of a step right and Enter, over the drawn screen of a
// trace of the given length.
void BM_CursorStep(benchmark::State &state) {
    bench_screen b;
    open_mode10(b, static_cast<size_t>(state.range(0)));
    pc_mouse_install(0);
    screen_redraw(b.s);
    std::string error;
    for (auto _ : state) {
        pc_script_load("key Right\nkey Enter\n", "bench", error);
        float x = 5.0f, y = 3.0f;
        benchmark::DoNotOptimize(GETLOC(x, y));
    }
    PLTPEN(0.0f, 0.0f, PEN_CLOSE);
    state.SetLabel("independent of the trace length");
}
BENCHMARK(BM_CursorStep)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
