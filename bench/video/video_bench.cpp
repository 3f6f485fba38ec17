// Throughput of the raster operations on the emulated adapters, and the
// presenter's decoding of the largest screens (target: under 4 ms, so the
// window follows the cursor without lag).
#include "pc.h"
#include "testcard.h"
#include "video.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

void set_mode(int mode) {
    setenv("QK_HEADLESS", "1", 1);
    pc_reset();
    video_reset();
    current_video.chipset = 2;
    set_video_mode((int16_t)mode);
}

// A whole-screen fill_rect, in pixels per second.
void BM_FillScreen(benchmark::State &state) {
    int mode = (int)state.range(0);
    set_mode(mode);
    int16_t colour = 1;
    for (auto _ : state) {
        fill_rect(0, 0, (int16_t)(current_video.height - 1), (int16_t)(current_video.width - 1), colour);
        colour = (int16_t)(colour % 15 + 1);
    }
    state.SetItemsProcessed(state.iterations() * current_video.width * current_video.height);
}
BENCHMARK(BM_FillScreen)->Arg(1)->Arg(3)->Arg(5)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond);

// A fan of lines across the screen, in pixels per second.
void BM_DrawLines(benchmark::State &state) {
    int mode = (int)state.range(0);
    set_mode(mode);
    int w = current_video.width, h = current_video.height;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) draw_line(0, 0, (int16_t)(i * (h - 1) / 64), (int16_t)(w - 1), (int16_t)(i & 15));
    }
    // Every line here is shallow: one pixel per column but the last.
    int64_t set = 64 * (int64_t)(w - 1);
    state.SetItemsProcessed(state.iterations() * set);
}
BENCHMARK(BM_DrawLines)->Arg(1)->Arg(3)->Arg(5)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond);

// The cursor shown and removed, as tracking does for every move.
void BM_XorCursorPair(benchmark::State &state) {
    set_mode((int)state.range(0));
    for (auto _ : state) {
        xor_cursor(300, 333, 15);
        xor_cursor(300, 333, 15);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_XorCursorPair)->Arg(3)->Arg(5)->Arg(10);

// The presenter's decoding into RGB, one whole screen per iteration.
void BM_DecodeRgb(benchmark::State &state) {
    set_mode((int)state.range(0));
    draw_test_card();
    pc_screen s = pc_screen_now();
    std::vector<uint32_t> rgb((size_t)s.width * s.height);
    for (auto _ : state) {
        pc_decode_rgb(s, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * s.width * s.height);
}
BENCHMARK(BM_DecodeRgb)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
