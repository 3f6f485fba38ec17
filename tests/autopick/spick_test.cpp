#include "spick.h"

#include "lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using samples = std::vector<int16_t>;

constexpr double PI = 3.14159265358979;
constexpr float RATE = 100.0f;

picker_params shipped_like() {
    picker_params params = {{50.0f, 28.0f, 0.9f,  0.8f, 1.3f, 2.0f, 3.0f, 8.0f,  18.0f,  1.0f, 1.8f,
                             37.0f, 0.03f, 10.0f, 5.0f, 0.5f, 0.5f, 3.0f, 30.0f, 100.0f, 30.0f}};
    return params;
}

picker_params with_station_stage(float reach, float agree, float burst = 0.0f) {
    picker_params params = shipped_like();
    params.p[P_S_REACH - 1] = reach;
    params.p[P_P_AGREE - 1] = agree;
    params.p[P_BURST_FLOOR - 1] = burst;
    return params;
}

// Gaussian noise of `sigma` counts.
samples noise(int32_t n, double sigma, unsigned seed) {
    samples x(static_cast<size_t>(n));
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, sigma);
    for (int16_t &v : x) v = static_cast<int16_t>(std::lround(d(gen)));
    return x;
}

// Adds from `onset` (index from 0) a wavetrain of `hz` that rises within a
// few samples and decays over `decay` seconds.
void add_wave(samples &x, int32_t onset, double amplitude, double hz, double decay, double phase = 0.3) {
    for (int32_t i = onset; i < static_cast<int32_t>(x.size()); i++) {
        const double t = (i - onset) / static_cast<double>(RATE);
        const double v =
            x[static_cast<size_t>(i)] + amplitude * std::exp(-t / decay) * std::sin(2.0 * PI * hz * t + phase);
        x[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(std::fmax(-32767.0, std::fmin(32767.0, v))));
    }
}

struct station {
    samples z, n, e;
};

// A local event: the P at `p` on all components (strongest on the
// vertical), the S `s_minus_p` seconds later, strongest on the horizontals.
station local_event(int32_t length, int32_t p, double s_minus_p, unsigned seed) {
    station st{noise(length, 10.0, seed), noise(length, 10.0, seed + 1), noise(length, 10.0, seed + 2)};
    const int32_t s = p + static_cast<int32_t>(std::lround(s_minus_p * RATE));
    add_wave(st.z, p, 1500.0, 8.0, 1.0);
    add_wave(st.n, p, 400.0, 8.0, 1.0, 1.1);
    add_wave(st.e, p, 300.0, 8.0, 1.0, 2.0);
    add_wave(st.z, s, 1200.0, 4.0, 2.0);
    add_wave(st.n, s, 5000.0, 4.0, 2.0, 0.7);
    add_wave(st.e, s, 4000.0, 4.0, 2.0, 1.9);
    return st;
}

TEST(SPick, OnsetOnTheHorizontalsAfterTheP) {
    const picker_params params = with_station_stage(15.0f, 0.0f);
    struct {
        double s_minus_p;
        int count;
    } cases[] = {{0.5, 2}, {2.5, 2}, {9.0, 2}, {2.5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s_minus_p);
        const int32_t p = 3000;
        station st = local_event(9000, p, c.s_minus_p, 7);
        const int16_t *h[2] = {st.n.data(), st.e.data()};
        int32_t s = -9;
        int16_t weight = -9;
        ASSERT_EQ(pick_s_onset(h, c.count, 9000, RATE, p, params, s, weight), 0);
        const int32_t want = p + static_cast<int32_t>(std::lround(c.s_minus_p * RATE));
        EXPECT_NEAR(s, want, 5);
        EXPECT_LE(weight, 1);
    }
}

TEST(SPick, NoSWhenOffOrNothingToJudge) {
    station st = local_event(9000, 3000, 2.5, 7);
    const int16_t *h[2] = {st.n.data(), st.e.data()};
    struct {
        float reach;
        int count;
        int32_t n, p;
    } cases[] = {
        {0.0f, 2, 9000, 3000},                           // P22 off
        {15.0f, 0, 9000, 3000},                          // no horizontal
        {15.0f, 3, 9000, 3000},                          // more than two
        {15.0f, 2, 9000, -1},                            // the P outside the trace
        {15.0f, 2, 9000, 9000}, {15.0f, 2, 3010, 3000},  // the trace ends right after the P
        {-1.0f, 2, 9000, 3000}, {NAN, 2, 9000, 3000},
    };
    for (const auto &c : cases) {
        int32_t s = -9;
        int16_t weight = -9;
        EXPECT_EQ(pick_s_onset(h, c.count, c.n, RATE, c.p, with_station_stage(c.reach, 0.0f), s, weight), 0);
        EXPECT_EQ(s, -1);
        EXPECT_EQ(weight, NO_PICK_WEIGHT);
    }
    // A reach past the end of the trace is cut to it.
    int32_t s = -9;
    int16_t weight = -9;
    EXPECT_EQ(pick_s_onset(h, 2, 9000, RATE, 3000, with_station_stage(1e9f, 0.0f), s, weight), 0);
    EXPECT_NEAR(s, 3250, 5);
}

// A short box-shaped burst far before the event, in noise that stands
// above a quiet start (so that the whole stretch counts as signal): the
// picker takes the burst, with a weight that promises 0.03 s.
samples burst_before_event() {
    samples x = noise(9000, 15.0, 3);
    for (int32_t i = 0; i < 300; i++) x[static_cast<size_t>(i)] /= 5;
    for (int32_t i = 740; i < 760; i++) x[static_cast<size_t>(i)] = static_cast<int16_t>((i / 2) % 2 ? 3000 : -3000);
    // The event emerges over a second, 22.6 s later.
    for (int32_t i = 3000; i < 9000; i++) {
        const double t = (i - 3000) / static_cast<double>(RATE);
        const double v =
            x[static_cast<size_t>(i)] + 6000.0 * std::fmin(1.0, t) * std::exp(-t / 4.0) * std::sin(2.0 * PI * 6.0 * t);
        x[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return x;
}

TEST(BurstGuard, BurstFarBeforeTheEventGetsNoBestWeight) {
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared);
        picker_params params =
            prepared
                ? shipped_like()
                : picker_params{{50.0f, 28.0f, 0.9f, 0.8f, 1.3f, 2.0f, 3.0f, 8.0f, 18.0f, 1.0f, 1.8f, 37.0f, 0.03f}};
        auto pick_of = [&](float floor, int32_t &pick, int16_t &weight) {
            samples x = burst_before_event();
            params.p[P_BURST_FLOOR - 1] = floor;
            int16_t first_motion, coda;
            pick_prepared_trace(9000, pick, x.data(), params, weight, RATE, first_motion, coda, 0, 1);
        };
        int32_t pick = 0;
        int16_t weight = 5;
        pick_of(0.0f, pick, weight);  // the fault without the guard
        ASSERT_NEAR(pick, 741, 10);
        ASSERT_LE(weight, 1);
        pick_of(2.0f, pick, weight);
        EXPECT_NEAR(pick, 741, 10);
        EXPECT_GE(weight, 2);
    }
}

TEST(BurstGuard, KeepsTheWeightOfAnEvent) {
    station st = local_event(9000, 3000, 2.5, 11);
    int32_t pick = 0;
    int16_t weight = 5, first_motion, coda;
    pick_prepared_trace(9000, pick, st.z.data(), with_station_stage(0.0f, 0.0f, 2.0f), weight, RATE, first_motion, coda,
                        0, 1);
    EXPECT_NEAR(pick, 3001, 5);
    EXPECT_LE(weight, 1);
    // Directly: a pick at the very start or end, or without a window, is left as it is.
    const picker_params params = with_station_stage(0.0f, 0.0f, 2.0f);
    EXPECT_EQ(burst_checked_weight(st.z.data(), 9000, RATE, 10, 0, params), 0);
    EXPECT_EQ(burst_checked_weight(st.z.data(), 9000, RATE, 8999, 1, params), 1);
    EXPECT_EQ(burst_checked_weight(st.z.data(), 9000, 0.0f, 3000, 0, params), 0);
    EXPECT_EQ(burst_checked_weight(st.z.data(), 9000, RATE, 3000, 3, params), 3);
}

// The guard's window sums count every sample of a window: those the vector
// loops leave to the last, partly filled vector, those of a last window too
// close to the end for a whole vector, and a sample of -32768. Windows of
// 90 samples after a pick at 1000; the window before the pick holds the
// noise, each window after it the filler from its sample 40 on unless the
// case sets it.
TEST(BurstGuard, WindowSumsCountEverySample) {
    constexpr int32_t W = 90, PICK = 1000;
    const picker_params params = with_station_stage(0.0f, 0.0f, 2.0f);
    struct sample_at {
        int32_t window, offset;  // window 0 is the pick's, -1 the one before
        int16_t value;
    };
    struct sum_case {
        const char *name;
        int32_t n;
        std::vector<int16_t> filler;
        std::vector<sample_at> samples;
        int16_t weight;  // of a weight-0 pick
    } cases[] = {
        // Quiet exactly at twice the noise, by a sample in the last lanes: a burst.
        {"quiet by the last lanes", 4000, {300}, {{-1, 5, 100}, {1, 85, 200}, {5, 3, 5000}}, 2},
        {"one count above quiet", 4000, {300}, {{-1, 5, 100}, {1, 85, 201}, {5, 3, 5000}}, 0},
        {"the window's last sample", 4000, {300}, {{-1, 5, 100}, {1, 2, 100}, {1, 89, -101}, {5, 3, 5000}}, 0},
        // The strongest window is the last, by a sample a whole vector cannot reach.
        {"the last window's end",
         PICK + 20 * W + 93,
         {300},
         {{-1, 5, 100}, {1, 3, 5000}, {5, 3, 10}, {20, 85, 9000}},
         2},
        // Noise of 32768: no window after the pick is quiet.
        {"-32768 in the noise",
         4000,
         {32767, 32767, 10},
         {{-1, 5, -32768}, {5, 0, 32767}, {5, 1, 32767}, {5, 2, 32767}},
         0},
    };
    for (const sum_case &c : cases) {
        SCOPED_TRACE(c.name);
        samples x(static_cast<size_t>(c.n), 0);
        for (int32_t from = PICK + W; from + W <= c.n; from += W)
            for (size_t k = 0; k < c.filler.size(); k++) x[static_cast<size_t>(from + 40) + k] = c.filler[k];
        for (const sample_at &a : c.samples) {
            const int32_t from = PICK + a.window * W;
            if (a.window > 0)
                for (size_t k = 0; k < c.filler.size(); k++) x[static_cast<size_t>(from + 40) + k] = 0;
            x[static_cast<size_t>(from + a.offset)] = a.value;
        }
        EXPECT_EQ(burst_checked_weight(x.data(), c.n, RATE, PICK, 0, params), c.weight);
    }
}

// Bounded by the picker's window sums, the guard decides as it does
// without them: windows of a few levels, so that the strongest is often
// equalled and quiet windows lie before and after it, at window lengths
// equal to the picker's and one sample longer (P3 of 0.9 s at 55 samples
// per second: the picker's window 49 samples, the guard's 50).
TEST(BurstGuard, KnownWindowSumsChangeNothing) {
    std::mt19937 gen(8);
    int bursts = 0, kept = 0;
    for (int round = 0; round < 400; round++) {
        const float rate = round % 2 ? 55.0f : 100.0f;
        const picker_params params = with_station_stage(0.0f, 0.0f, 2.0f);
        const int32_t W = autopick_window_length(params, rate), n = 2000 + static_cast<int32_t>(gen() % 3000);
        samples x(static_cast<size_t>(n));
        const int16_t levels[] = {0, 3, 40, 40, 300, 2000, -32767};
        for (int32_t from = 0; from < n; from += 37) {  // stretches that do not follow the windows
            const int16_t level = levels[gen() % 7];
            for (int32_t i = from; i < from + 37 && i < n; i++)
                x[static_cast<size_t>(i)] = static_cast<int16_t>(gen() % 2 ? level : -level);
        }
        std::vector<int32_t> sums(static_cast<size_t>(n / W) + 1), changes(sums.size());
        for (int32_t i = 0; i < n / W * W; i++)
            sums[static_cast<size_t>(i / W + 1)] += std::abs(x[static_cast<size_t>(i)]);
        const known_windows known{W, sums.data(), changes.data()};
        const int32_t pick = 100 + static_cast<int32_t>(gen() % static_cast<unsigned>(n - 200));
        const int16_t weight = static_cast<int16_t>(gen() % 2);
        SCOPED_TRACE(round);
        const int16_t want = burst_checked_weight(x.data(), n, rate, pick, weight, params);
        EXPECT_EQ(burst_checked_weight(x.data(), n, rate, pick, weight, params, &known), want);
        (want == 2 ? bursts : kept)++;
    }
    EXPECT_GT(bursts, 40);
    EXPECT_GT(kept, 40);
    // Windows that are the picker's: a window one count stronger than the
    // strongest before it, with a quiet one between, is the strongest.
    const picker_params params = with_station_stage(0.0f, 0.0f, 2.0f);
    samples x(3000, 0);
    for (int32_t from = 1080; from + 90 <= 3000; from += 90) x[static_cast<size_t>(from + 7)] = 500;
    x[900] = 100;   // the noise before the pick at 990
    x[1087] = 800;  // strong, ...
    x[1177] = 0;    // ... quiet, ...
    x[1267] = 801;  // ... one count stronger
    std::vector<int32_t> sums(3000 / 90 + 1), changes(sums.size());
    for (size_t i = 0; i < 3000 / 90 * 90; i++) sums[i / 90 + 1] += std::abs(x[i]);
    const known_windows known{90, sums.data(), changes.data()};
    EXPECT_EQ(burst_checked_weight(x.data(), 3000, RATE, 990, 0, params), 2);
    EXPECT_EQ(burst_checked_weight(x.data(), 3000, RATE, 990, 0, params, &known), 2);
}

// The station stage over a station of three traces (E, N, Z) starting at
// `start`, picked beforehand with the given P times.
struct staged {
    station st;
    trace_view views[3];
    station_pick picks[3];
    station_trace traces[3];
};

void set_up(staged &g, double start, const double p_time[3], const int16_t p_weight[3]) {
    g.st = local_event(9000, 3000, 2.5, 5);
    int16_t *x[3] = {g.st.e.data(), g.st.n.data(), g.st.z.data()};
    const char comps[3] = {'E', 'N', 'Z'};
    for (int c = 0; c < 3; c++) {
        g.views[c] = trace_view{x[c], 9000, RATE, start, comps[c], "ABC", 0, 0};
        fresh_pick(g.picks[c]);
        g.picks[c].p_time = p_time[c];
        g.picks[c].p_weight = p_weight[c];
        g.picks[c].p_first_motion = 1;
        g.traces[c] = station_trace{&g.views[c], &g.picks[c], true};
    }
}

TEST(StationStage, HorizontalsTakeTheVerticalPAndGetTheS) {
    const double start = 1000.0, p = start + 3001 / 100.0;  // sample 3001 counted from 1
    const double p_time[3] = {p + 5.0, 0.0, p};             // E far off, N without a P
    const int16_t p_weight[3] = {1, NO_PICK_WEIGHT, 0};
    staged g;
    set_up(g, start, p_time, p_weight);
    ASSERT_EQ(pick_station_phases(g.traces, 3, with_station_stage(15.0f, 1.0f)), 0);
    for (int c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        EXPECT_DOUBLE_EQ(g.picks[c].p_time, p);
        EXPECT_EQ(g.picks[c].p_weight, 0);
        EXPECT_EQ(g.picks[c].p_first_motion, 0);
        EXPECT_NEAR(g.picks[c].s_time, p + 2.5, 0.05);
        EXPECT_LE(g.picks[c].s_weight, 1);
        EXPECT_EQ(g.picks[c].s_onset, 0);
        EXPECT_EQ(g.picks[c].s_first_motion, 0);
    }
    EXPECT_EQ(g.picks[2].s_time, 0.0);  // the vertical keeps its P only
    EXPECT_EQ(g.picks[2].p_first_motion, 1);
}

TEST(StationStage, LeavesAloneWhatItMayNotChange) {
    const double start = 1000.0, p = start + 30.01;
    const int16_t weights[3] = {0, 1, 0};
    {  // both off: nothing changes
        const double p_time[3] = {p + 5.0, p, p};
        staged g;
        set_up(g, start, p_time, weights);
        ASSERT_EQ(pick_station_phases(g.traces, 3, with_station_stage(0.0f, 0.0f)), 0);
        EXPECT_DOUBLE_EQ(g.picks[0].p_time, p + 5.0);
        for (const station_pick &pick : g.picks) EXPECT_EQ(pick.s_time, 0.0);
    }
    {  // P within the uncertainties stays; S only, and not on a line whose P follows it
        const double p_time[3] = {p + 0.05, p + 5.0, p};
        staged g;
        set_up(g, start, p_time, weights);
        ASSERT_EQ(pick_station_phases(g.traces, 3, with_station_stage(15.0f, 0.0f)), 0);
        EXPECT_DOUBLE_EQ(g.picks[0].p_time, p + 0.05);
        EXPECT_NEAR(g.picks[0].s_time, p + 2.5, 0.05);
        EXPECT_EQ(g.picks[1].s_time, 0.0);
        EXPECT_EQ(g.picks[1].s_weight, NO_PICK_WEIGHT);
    }
    {  // a vertical read from the phase file, or without a P, or another station
        const double p_time[3] = {0.0, 0.0, p};
        for (int variant = 0; variant < 3; variant++) {
            SCOPED_TRACE(variant);
            staged g;
            set_up(g, start, p_time, weights);
            if (variant == 0) g.traces[2].picked = false;
            if (variant == 1) g.picks[2].p_time = 0.0;
            if (variant == 2) g.views[2].station[2] = 'D';
            ASSERT_EQ(pick_station_phases(g.traces, 3, with_station_stage(15.0f, 1.0f)), 0);
            for (int c = 0; c < 2; c++) EXPECT_EQ(g.picks[c].p_time, 0.0);
            for (int c = 0; c < 2; c++) EXPECT_EQ(g.picks[c].s_time, 0.0);
        }
    }
}

TEST(StationStage, HorizontalsOfAnotherStartShareTheS) {
    // N starts 2 s later than E: its samples are aligned on the common stretch.
    const double start = 1000.0, p = start + 30.01;
    const double p_time[3] = {p, p, p};
    const int16_t weights[3] = {0, 0, 0};
    staged g;
    set_up(g, start, p_time, weights);
    g.views[1].samples += 200;
    g.views[1].sample_count -= 200;
    g.views[1].start_time += 2.0;
    ASSERT_EQ(pick_station_phases(g.traces, 3, with_station_stage(15.0f, 0.0f)), 0);
    EXPECT_NEAR(g.picks[0].s_time, p + 2.5, 0.05);
    EXPECT_DOUBLE_EQ(g.picks[1].s_time, g.picks[0].s_time);
    // Horizontals without a common stretch, or times far off the traces: no S.
    for (double later : {100.0, 1e12, -1e12}) {
        SCOPED_TRACE(later);
        staged far;
        set_up(far, start, p_time, weights);
        far.views[1].start_time += later;
        ASSERT_EQ(pick_station_phases(far.traces, 3, with_station_stage(15.0f, 0.0f)), 0);
        for (const station_pick &pick : far.picks) EXPECT_EQ(pick.s_time, 0.0);
    }
}

}  // namespace
