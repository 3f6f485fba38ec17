#include "autopick.h"
#include "lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using trace = std::vector<int16_t>;

constexpr float RATE = 100.0f;

struct result {
    int32_t pick;
    int16_t weight, first_motion, coda;
};

// Runs the picker on a copy of x (it prepares the samples in place).
result run(trace x, const picker_params &params, float rate = RATE, int16_t mean_level = 0) {
    result r{-9, -9, -9, -9};
    autopick_trace(static_cast<int32_t>(x.size()), r.pick, x.data(), params, r.weight, rate, r.first_motion, r.coda,
                   mean_level, 1);
    return r;
}

picker_params defaults() {
    picker_params params;
    default_picker_params(params);
    return params;
}

// The parameters the hand-followed event below is worked out with.
picker_params hand_params() {
    picker_params params = {{300.0f, 20.0f, 2.0f, 1.0f, 3.0f, 5.0f, 8.0f, 12.0f, 20.0f, 1.0f, 3.0f, 10.0f, 0.05f}};
    return params;
}

// Square wave over samples from .. from+count-1 (counted from 1): half
// periods of `half` samples, the first one of sign `amplitude`.
void square(trace &x, int from, int count, int amplitude, int half) {
    for (int k = 0; k < count; k++)
        x[static_cast<size_t>(from - 1 + k)] = static_cast<int16_t>((k / half) % 2 == 0 ? amplitude : -amplitude);
}

// A trace whose every number the method's steps can be followed by hand
// (windows of 200 samples at 100 samples per second):
//   windows 1-10    +-1, period 0.04 s: the quietest window, 1
//   to sample 6050  +-50, period 0.04 s: too short a period for a signal window
//   6051-6200       +-2000, period 0.5 s: the onset; window 31 is the strongest
//   6201-7200       +-60, period 0.5 s: windows 32-36 flagged, yet below the
//                   coda level 2 x 50
//   to the end      +-50 again
// With hand_params: ratio maximum at 6050 = onset - 1, the
// refinement's short fit reaches the onset at i = 6049, so the pick is 6047;
// peak 2000 over noise 50 gives weight 0; the coda starts at window 32,
// three windows after pick div 200 = 30: 6 seconds.
constexpr int ONSET = 6051;

trace hand_event(int polarity = 1) {
    trace x(10000);
    square(x, 1, 2000, 1, 2);
    square(x, 2001, ONSET - 2001, 50, 2);
    square(x, ONSET, 150, 2000 * polarity, 25);
    square(x, 6201, 1000, 60, 25);
    square(x, 7201, 2800, 50, 2);
    return x;
}

// A local event in Gaussian noise: an oscillation of 6 Hz growing within
// 0.1 s and decaying over 4 s, starting at `onset` (counted from 1).
trace noisy_event(int32_t n, int32_t onset, float amplitude, float noise_rms, int polarity, unsigned seed) {
    trace x(static_cast<size_t>(n));
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, noise_rms);
    for (int32_t i = 1; i <= n; i++) {
        float v = 300.0f + noise(gen);
        if (i >= onset) {
            float t = static_cast<float>(i - onset) / RATE;
            float envelope = std::min(1.0f, t / 0.1f) * std::exp(-t / 4.0f);
            v += static_cast<float>(polarity) * amplitude * envelope * std::sin(2.0f * 3.14159265f * 6.0f * t);
        }
        x[static_cast<size_t>(i - 1)] = static_cast<int16_t>(std::lround(std::max(-32768.0f, std::min(32767.0f, v))));
    }
    return x;
}

trace repeated(const trace &part, int times) {
    trace x;
    for (int k = 0; k < times; k++) x.insert(x.end(), part.begin(), part.end());
    return x;
}

TEST(Preparation, MeanLevelWrapAverageAndClip) {
    struct prep_case {
        const char *name;
        trace in;
        int16_t mean_level;
        trace out;
    } cases[] = {
        // 30000 - (-10000) wraps to -25536; the average is then -10536.
        {"wrapping first subtraction", {30000, -5536}, -10000, {-15000, 15000}},
        // Average -1000 after the first subtraction: 32000 + 1000 is clipped.
        {"clip above", {32000, -12000, -12000, -12000}, 0, {32767, -11000, -11000, -11000}},
        // Average -0.5 rounds away from zero to -1.
        {"clip below, half rounded away from zero", {-32768, 32767}, 0, {-32767, 32767}},
        {"constant trace", {-400, -400, -400}, 100, {0, 0, 0}},
        {"one sample", {7}, 2, {0}},
        // 80000 x 30000 is beyond 32 bits: the average is still 30000.
        {"long full-scale trace", trace(80000, 30000), 0, trace(80000, 0)},
        // The same rules over runs long enough to be taken eight at a time.
        {"wrapping, every sample", repeated({30000, -5536}, 9), -10000, repeated({-15000, 15000}, 9)},
        {"clip above, every sample", repeated({32000, -12000, -12000, -12000}, 5), 0,
         repeated({32767, -11000, -11000, -11000}, 5)},
        {"clip below, every sample", repeated({-32768, 32767, 1}, 6), 0, repeated({-32767, 32767, 1}, 6)},
    };
    for (const prep_case &c : cases) {
        SCOPED_TRACE(c.name);
        trace x = c.in;
        int32_t pick = 99;
        int16_t weight = 0, first_motion = 3, coda = 7;
        autopick_trace(static_cast<int32_t>(x.size()), pick, x.data(), defaults(), weight, RATE, first_motion, coda,
                       c.mean_level, 0);
        EXPECT_EQ(x, c.out);
        EXPECT_EQ(pick, 0);
        EXPECT_EQ(weight, 5);
        EXPECT_EQ(first_motion, 0);
        EXPECT_EQ(coda, 0);
    }
}

// The window sums the preparation takes on the way, against their
// definition on the prepared samples: lengths that end on a window's last
// sample, one after it or within a window, windows shorter and longer
// than a vector, signs that change at every sample, samples at the
// average (zero counts as positive) and samples clipped.
TEST(Preparation, WindowSumsFollowTheirDefinition) {
    std::mt19937 gen(11);
    auto samples = [&gen](int32_t n, int kind) {
        trace x(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; i++) {
            int v = 0;
            if (kind == 0) v = static_cast<int>(gen() % 65536) - 32768;  // full scale, clipped
            if (kind == 1) v = i % 2 ? 3 : -3;                           // a change after every sample
            if (kind == 2) v = static_cast<int>(gen() % 3) - 1;          // -1, 0 and 1 about an average of 0
            x[static_cast<size_t>(i)] = static_cast<int16_t>(v);
        }
        return x;
    };
    struct sums_case {
        int32_t n, W;
    } cases[] = {{16, 16},   {32, 16},   {33, 16}, {47, 16}, {85, 17}, {86, 17},    {100, 17}, {9000, 90},
                 {9001, 90}, {9089, 90}, {7, 8},   {64, 8},  {65, 9},  {1000, 300}, {31, 1},   {70000, 32767}};
    std::vector<sums_case> all(std::begin(cases), std::end(cases));
    for (int k = 0; k < 100; k++) {
        const int32_t W = 1 + static_cast<int32_t>(gen() % 120);
        all.push_back({W * static_cast<int32_t>(1 + gen() % 40) + static_cast<int32_t>(gen() % 3), W});
    }
    for (const sums_case &c : all)
        for (int kind = 0; kind < 3; kind++) {
            SCOPED_TRACE("n " + std::to_string(c.n) + ", W " + std::to_string(c.W) + ", kind " + std::to_string(kind));
            const trace in = samples(c.n, kind);
            const int16_t level = kind == 0 ? 0 : static_cast<int16_t>(gen() % 2);
            trace p = in;  // the prepared samples, as autopick_trace leaves them
            int32_t pick;
            int16_t weight, first_motion, coda;
            autopick_trace(c.n, pick, p.data(), defaults(), weight, RATE, first_motion, coda, level, 0);
            const int32_t count = c.n / c.W;
            std::vector<int32_t> sums(static_cast<size_t>(count)), changes(static_cast<size_t>(count));
            trace x = in;
            ASSERT_TRUE(autopick_window_sums(c.n, x.data(), level, c.W, sums.data(), changes.data()));
            EXPECT_EQ(x, p);
            for (int32_t j = 0; j < count; j++) {
                int32_t sum = 0, changed = 0;
                for (int32_t i = j * c.W; i < (j + 1) * c.W; i++) {
                    sum += std::abs(p[static_cast<size_t>(i)]);
                    if (i + 1 < c.n) changed += (p[static_cast<size_t>(i)] < 0) != (p[static_cast<size_t>(i) + 1] < 0);
                }
                EXPECT_EQ(sums[static_cast<size_t>(j)], sum) << "window " << j + 1;
                EXPECT_EQ(changes[static_cast<size_t>(j)], changed) << "window " << j + 1;
            }
        }
}

TEST(Picker, HandEventFollowsTheSteps) {
    picker_params base = hand_params();
    picker_params unrefined = hand_params();  // any ratio: first weight 3
    unrefined.p[P_RATIO_PICK - 1] = 0.0f;
    unrefined.p[P_RATIO_WEIGHT3 - 1] = 0.0f;
    unrefined.p[P_RATIO_WEIGHT2 - 1] = 1e9f;
    picker_params exact_half = hand_params();  // first weight 2, peak / noise = 40 = P9 / 2
    exact_half.p[P_RATIO_WEIGHT2 - 1] = 30.0f;
    exact_half.p[P_RATIO_WEIGHT1 - 1] = 80.0f;
    exact_half.p[P_RATIO_WEIGHT0 - 1] = 80.0f;
    picker_params below_half = exact_half;  // peak / noise just below P9 / 2
    below_half.p[P_RATIO_WEIGHT0 - 1] = 80.5f;
    picker_params ratio_low = hand_params();  // Rn = 15 x 2.53 = 37.9 below P5
    ratio_low.p[P_RATIO_PICK - 1] = 50.0f;
    picker_params second = hand_params();  // one second windows at 200 samples per second
    second.p[P_WINDOW - 1] = 1.0f;
    second.p[P_PERIOD_BELOW - 1] = 0.5f;
    second.p[P_PERIOD_FROM - 1] = 0.025f;

    struct pick_case {
        const char *name;
        picker_params params;
        float rate;
        int polarity;
        result expected;
    } cases[] = {
        {"refined pick, weight 0, up, coda 6 s", base, RATE, 1, {ONSET - 4, 0, 1, 6}},
        {"first motion down", base, RATE, -1, {ONSET - 4, 0, -1, 6}},
        {"weight 3: the ratio maximum, unrefined", unrefined, RATE, 1, {ONSET - 1, 3, 0, 0}},
        {"weights 2 and 0 give 1: coda searched", exact_half, RATE, 1, {ONSET - 4, 1, 1, 6}},
        {"weights 2 and 1 give 2: no coda", below_half, RATE, 1, {ONSET - 4, 2, 1, 0}},
        {"coda of 3 windows of 1 s is dropped", second, 200.0f, 1, {ONSET - 4, 0, 1, 0}},
        {"ratio below P5", ratio_low, RATE, 1, {0, 5, 0, 0}},
    };
    for (const pick_case &c : cases) {
        SCOPED_TRACE(c.name);
        result r = run(hand_event(c.polarity), c.params, c.rate);
        EXPECT_EQ(r.pick, c.expected.pick);
        EXPECT_EQ(r.weight, c.expected.weight);
        EXPECT_EQ(r.first_motion, c.expected.first_motion);
        EXPECT_EQ(r.coda, c.expected.coda);
    }
}

TEST(Picker, EqualStrongestWindowsTakeTheEarlier) {
    // The same event twice, 42 windows apart, the later one in an earlier
    // lane of the windows taken eight at a time: the scan follows the first.
    trace x = hand_event();
    trace later = hand_event();
    x.resize(20000);
    for (size_t i = 2000; i < 10000; i++) x[i + 8400] = later[i];
    result r = run(x, hand_params());
    EXPECT_EQ(r.pick, ONSET - 4);
}

// The scan's work buffer is kept from call to call: nothing of an earlier,
// longer scan may show in a later one.
TEST(Picker, NothingCarriesOverFromCallToCall) {
    const result first = run(hand_event(), hand_params());
    picker_params wide = defaults();
    wide.p[P_SCAN_WINDOWS - 1] = 90.0f;  // a scan over 90 windows
    const result longer = run(noisy_event(12000, 3001, 2000.0f, 20.0f, 1, 1), wide, RATE, 300);
    EXPECT_GT(longer.pick, 0);
    const result again = run(hand_event(), hand_params());
    EXPECT_EQ(again.pick, first.pick);
    EXPECT_EQ(again.weight, first.weight);
    EXPECT_EQ(again.first_motion, first.first_motion);
    EXPECT_EQ(again.coda, first.coda);
}

TEST(Picker, NoisyEventsArePickedNearTheOnset) {
    struct noisy_case {
        int32_t onset;
        float amplitude;
        int polarity;
        unsigned seed;
    } cases[] = {
        {3001, 2000.0f, 1, 1},
        {4537, 2000.0f, -1, 2},
        {5210, 600.0f, 1, 3},
        {6999, 5000.0f, -1, 4},
    };
    for (const noisy_case &c : cases) {
        SCOPED_TRACE(c.seed);
        result r = run(noisy_event(12000, c.onset, c.amplitude, 20.0f, c.polarity, c.seed), defaults(), RATE, 300);
        EXPECT_NEAR(r.pick, c.onset, 10);
        EXPECT_LE(r.weight, 2);
        EXPECT_EQ(r.first_motion, c.polarity);
    }
}

TEST(Picker, TracesWithoutAClearOnsetGetNoPick) {
    std::mt19937 gen(11);
    std::normal_distribution<float> normal(0.0f, 30.0f);
    trace noise(12000);
    for (int16_t &v : noise) v = static_cast<int16_t>(std::lround(normal(gen)));
    trace quiet = noisy_event(12000, 5000, 6.0f, 0.2f, 1, 5);  // after rounding: below P10
    trace short_periods = hand_event();                        // the signal changes sign at every sample
    square(short_periods, ONSET, 150, 2000, 1);
    square(short_periods, 6201, 1000, 60, 1);
    trace three_windows = hand_event();  // windows 34-36 back to noise
    square(three_windows, 6601, 600, 50, 2);

    struct quiet_case {
        const char *name;
        trace x;
    } cases[] = {
        {"constant", trace(5000, 1234)},
        {"too quiet", quiet},
        {"noise only", noise},
        {"no signal window: every period too short", short_periods},
        {"three signal windows after the start", three_windows},
    };
    for (const quiet_case &c : cases) {
        SCOPED_TRACE(c.name);
        result r = run(c.x, hand_params());
        EXPECT_EQ(r.pick, 0);
        EXPECT_EQ(r.weight, 5);
        EXPECT_EQ(r.first_motion, 0);
        EXPECT_EQ(r.coda, 0);
    }
}

// Every output stays in its range and a pick lies inside the trace.
void expect_sane(const result &r, size_t n) {
    EXPECT_GE(r.pick, 0);
    EXPECT_LE(r.pick, static_cast<int32_t>(n));
    EXPECT_GE(r.weight, 0);
    EXPECT_LE(r.weight, 5);
    EXPECT_EQ(r.weight == 5, r.pick == 0);
    EXPECT_GE(r.first_motion, -1);
    EXPECT_LE(r.first_motion, 1);
    EXPECT_GE(r.coda, 0);
}

TEST(Picker, DegenerateParametersGiveNoPickOrASanePick) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct param_case {
        const char *name;
        int number;  // parameter changed, 0 = the rate
        float value;
        bool no_pick;  // else any sane result
    } cases[] = {
        {"window of 0 samples", 3, 0.0f, true},
        {"window of 0.9 samples", 3, 0.009f, true},
        {"window beyond 16 bits", 3, 400.0f, true},
        {"rate 0", 0, 0.0f, true},
        {"negative rate", 0, -100.0f, true},
        {"rate NaN", 0, nan, true},
        {"LTA of 0", 1, 0.0f, true},
        {"LTA of 0.5", 1, 0.5f, true},
        {"LTA longer than the trace", 1, 1e9f, true},
        {"LTA infinite", 1, inf, true},
        {"LTA of 1", 1, 1.0f, false},
        {"STA of 0", 2, 0.0f, true},
        {"STA negative", 2, -20.0f, true},
        {"STA longer than the trace", 2, 20000.0f, true},
        {"STA of 1", 2, 1.0f, false},
        {"STA of 3000", 2, 3000.0f, false},
        {"scan extent 0", 12, 0.0f, false},
        {"scan extent negative", 12, -5.0f, false},
        {"scan extent huge", 12, 1e30f, false},
        {"level test huge", 10, 1e30f, true},
        {"level test NaN", 10, nan, false},
        {"signal factor NaN", 11, nan, true},
        {"signal factor 0", 11, 0.0f, false},
        {"period band empty", 4, 0.0f, true},
        {"thresholds NaN", 5, nan, false},
        {"thresholds negative", 9, -inf, false},
    };
    for (const param_case &c : cases) {
        SCOPED_TRACE(c.name);
        picker_params params = hand_params();
        float rate = RATE;
        if (c.number == 0) rate = c.value;
        else params.p[c.number - 1] = c.value;
        const trace x = hand_event();
        result r = run(x, params, rate);
        expect_sane(r, x.size());
        if (c.no_pick) {
            EXPECT_EQ(r.pick, 0);
        }
    }
}

TEST(Picker, ShortTracesAndOnsetsAtTheEdges) {
    picker_params small = defaults();  // windows of 10 samples, LTA 30, STA 4
    small.p[P_LTA_LENGTH - 1] = 30.0f;
    small.p[P_STA_LENGTH - 1] = 4.0f;
    small.p[P_WINDOW - 1] = 0.1f;
    small.p[P_PERIOD_BELOW - 1] = 100.0f;
    small.p[P_PERIOD_FROM - 1] = 0.0f;

    // Onset right after the start, and close to the end.
    trace early(400);
    square(early, 1, 400, 1, 1);
    square(early, 25, 100, 1000, 3);
    trace late(10000);
    square(late, 1, 10000, 1, 2);
    square(late, 9995, 6, 3000, 3);
    trace longer = hand_event();  // more than 100 windows: the event lies beyond them
    longer.insert(longer.begin(), 20000, 0);
    square(longer, 1, 20000, 50, 2);

    struct edge_case {
        const char *name;
        trace x;
        picker_params params;
    } cases[] = {
        {"one sample", trace(1, 500), small},
        {"two samples", {100, -100}, small},
        {"shorter than a window", {5, -5, 700, -700, 5}, small},
        {"exactly one window", trace(10, 300), small},
        {"onset after the start", early, small},
        {"onset before the end", late, defaults()},
        {"onset past the 100th window", longer, defaults()},
    };
    for (const edge_case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_sane(run(c.x, c.params), c.x.size());
    }

    // No samples at all: nothing is read.
    result r{-9, -9, -9, -9};
    autopick_trace(0, r.pick, nullptr, defaults(), r.weight, RATE, r.first_motion, r.coda, 0, 1);
    EXPECT_EQ(r.pick, 0);
    EXPECT_EQ(r.weight, 5);
}

// The window tables hold every window of the trace: an event 150 windows
// in is picked as it is 50 windows in.
TEST(Picker, EventsBeyondTheHundredthWindowArePicked) {
    const result near = run(hand_event(), hand_params());
    trace x = hand_event();
    trace lead(20000);  // 100 windows of +-50 at 0.04 s, as before the onset
    square(lead, 1, 20000, 50, 2);
    x.insert(x.begin(), lead.begin(), lead.end());
    const result far = run(x, hand_params());
    EXPECT_EQ(far.pick, near.pick + 20000);
    EXPECT_EQ(far.weight, near.weight);
    EXPECT_EQ(far.first_motion, near.first_motion);
    EXPECT_EQ(far.coda, near.coda);
}

// Noise whose windows are signal windows two in three, up to the
// event: the start of the signal is looked for back to the start of the
// trace, and a scan of P12 windows from there ends long before the event,
// unless P21 bounds how far back it looks.
TEST(Picker, SignalStartLooksBackAtMostP21Windows) {
    trace x(30000);
    for (int w = 0; w < 130; w++)  // +-50 at 0.2 s twice, then +-1 at 0.04 s
        square(x, w * 200 + 1, 200, w % 3 == 2 ? 1 : 50, w % 3 == 2 ? 2 : 10);
    const trace event = hand_event();
    std::copy(event.begin() + (ONSET - 1), event.end(), x.begin() + 26000 + (ONSET - 6001));
    const int32_t onset = 26000 + (ONSET - 6000);
    EXPECT_GT(std::abs(run(x, hand_params()).pick - onset), 1000);
    picker_params reach = hand_params();
    reach.p[P_SIGNAL_REACH - 1] = 5.0f;
    const result bounded = run(x, reach);
    EXPECT_NEAR(bounded.pick, onset, 5);
    EXPECT_LE(bounded.weight, 2);
    // Back to the start of the trace within reach: as without the bound.
    const result near = run(event, hand_params());
    reach.p[P_SIGNAL_REACH - 1] = 40.0f;
    EXPECT_EQ(run(event, reach).pick, near.pick);
}

// Every sample of x twice: the same trace at twice the rate.
trace doubled(const trace &x) {
    trace out;
    for (int16_t v : x) out.insert(out.end(), {v, v});
    return out;
}

// P1 and P2 given for 100 samples per second follow the trace's rate; at
// that rate itself the picks are those of unscaled lengths.
TEST(Picker, SampleLengthsFollowTheRate) {
    picker_params given_for_100 = hand_params();
    given_for_100.p[P_LENGTHS_RATE - 1] = 100.0f;
    const result plain = run(hand_event(), hand_params());
    const result same_rate = run(hand_event(), given_for_100);
    EXPECT_EQ(same_rate.pick, plain.pick);
    EXPECT_EQ(same_rate.weight, plain.weight);
    EXPECT_EQ(same_rate.coda, plain.coda);

    const result twice = run(doubled(hand_event()), given_for_100, 200.0f);
    EXPECT_NEAR(twice.pick, 2 * plain.pick, 4);
    EXPECT_EQ(twice.weight, plain.weight);
    EXPECT_EQ(twice.first_motion, plain.first_motion);
    EXPECT_EQ(twice.coda, plain.coda);
}

// Every second sample of x: the same trace at half the rate.
trace halved(const trace &x) {
    trace out;
    for (size_t i = 1; i < x.size(); i += 2) out.push_back(x[i]);
    return out;
}

// With P20 set the onset steps' own sample counts (the fits, the search
// around the maximum, the fall, the first peak) follow the rate too: the
// same event at half and twice the rate is picked at the same time, to a
// sample, with the same weight and first motion (with the counts of
// 100 Hz the 50 Hz pick comes two samples early).
TEST(Picker, OnsetStepsFollowTheRate) {
    picker_params given_for_100 = hand_params();
    given_for_100.p[P_LENGTHS_RATE - 1] = 100.0f;
    const result plain = run(hand_event(), hand_params());
    const double at = (plain.pick - 1) / 100.0;
    struct variant {
        const char *name;
        trace x;
        float rate;
    };
    const variant variants[] = {{"50 Hz", halved(hand_event()), 50.0f}, {"200 Hz", doubled(hand_event()), 200.0f}};
    for (const variant &v : variants) {
        SCOPED_TRACE(v.name);
        const result r = run(v.x, given_for_100, v.rate);
        EXPECT_NEAR(static_cast<float>(r.pick - 1) / v.rate, at, 1.01 / v.rate);
        EXPECT_EQ(r.weight, plain.weight);
        EXPECT_EQ(r.first_motion, plain.first_motion);
    }
}

// Random traces under random, partly absurd parameters: whatever happens,
// nothing is read or written outside the trace (the sanitizer build checks
// that) and the outputs stay in range.
TEST(Picker, RandomTracesAndParameters) {
    const float values[] = {0.0f,
                            -1.0f,
                            0.3f,
                            1.0f,
                            2.0f,
                            3.0f,
                            5.0f,
                            20.0f,
                            300.0f,
                            1e9f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    const size_t value_count = sizeof values / sizeof values[0];
    std::mt19937 gen(2026);
    for (int round = 0; round < 400; round++) {
        picker_params params = defaults();
        const int changes = static_cast<int>(gen() % 4);
        // one of P1 to P13, the method's own
        for (int k = 0; k < changes; k++) params.p[gen() % 13] = values[gen() % value_count];
        float rate = gen() % 5 == 0 ? values[gen() % value_count] : 20.0f + static_cast<float>(gen() % 200);
        const int32_t n = static_cast<int32_t>(gen() % 3000) + 1;
        const int32_t onset = static_cast<int32_t>(gen() % static_cast<unsigned>(n)) + 1;
        trace x = noisy_event(n, onset, static_cast<float>(gen() % 20000), 30.0f, 1, static_cast<unsigned>(gen()));
        SCOPED_TRACE(round);
        expect_sane(run(x, params, rate, static_cast<int16_t>(gen())), x.size());
    }
}

TEST(LineFit, SlopeAndPlainSumOfSquares) {
    const int16_t x[] = {9, 5, 8, 11, 14, 17, 20, -3, 3, -3, 3};
    struct fit_case {
        int32_t first, count;
        float slope, sum_squares;
    } cases[] = {
        {2, 6, 3.0f, 25.0f + 64 + 121 + 196 + 289 + 400},  // 5 + 3t on t = 0 ..
        {8, 4, 1.2f, 36.0f},                               // -3 3 -3 3
        {1, 1, 0.0f, 81.0f},
        {1, 0, 0.0f, 0.0f},
    };
    for (const fit_case &c : cases) {
        float slope = -1.0f, sum_squares = -1.0f;
        line_fit(x, c.first, c.count, slope, sum_squares);
        EXPECT_FLOAT_EQ(slope, c.slope) << c.first << " " << c.count;
        EXPECT_FLOAT_EQ(sum_squares, c.sum_squares) << c.first << " " << c.count;
    }
}

}  // namespace
