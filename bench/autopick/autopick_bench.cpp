// Speed of the automatic picker on a long trace: a local event in noise,
// one million samples at 100 samples per second. The picker prepares the
// samples in place, so each run starts from a fresh copy; the copy is not
// timed. Reports samples per second (target: 500 million or more).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "autopick.h"

namespace {

std::vector<int16_t> long_trace(int32_t n, float rate) {
    std::vector<int16_t> x(static_cast<size_t>(n));
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0.0f, 20.0f);
    const int32_t onset = static_cast<int32_t>(60.0f * rate);
    for (int32_t i = 0; i < n; i++) {
        float v = 500.0f + noise(gen);
        if (i >= onset) {
            float t = static_cast<float>(i - onset) / rate;
            v += 2000.0f * std::exp(-t / 8.0f) * std::sin(2.0f * 3.14159265f * 5.0f * t);
        }
        x[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return x;
}

void BM_autopick_trace(benchmark::State &state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const float rate = 100.0f;
    const std::vector<int16_t> original = long_trace(n, rate);
    std::vector<int16_t> x(original.size());
    picker_params params;
    default_picker_params(params);
    int32_t pick = 0;
    int16_t weight = 0, first_motion = 0, coda = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(x.data(), original.data(), original.size() * sizeof(int16_t));
        state.ResumeTiming();
        autopick_trace(n, pick, x.data(), params, weight, rate, first_motion, coda, 500, 1);
        benchmark::DoNotOptimize(pick);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["pick"] = pick;
    state.counters["weight"] = weight;
}
BENCHMARK(BM_autopick_trace)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

}  // namespace
