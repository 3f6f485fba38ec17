#include "autopick.h"
#include "lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using samples = std::vector<int16_t>;

struct outcome {
    int32_t pick;
    int16_t weight, first_motion, coda;
    samples x;  // the samples as the call left them
};

outcome prepared_pick(samples x, const picker_params &params, float rate = 100.0f, int16_t mean_level = 0) {
    outcome o{-9, -9, -9, -9, {}};
    pick_prepared_trace(static_cast<int32_t>(x.size()), o.pick, x.data(), params, o.weight, rate, o.first_motion,
                        o.coda, mean_level, 1);
    o.x = x;
    return o;
}

outcome plain_pick(samples x, const picker_params &params, float rate = 100.0f, int16_t mean_level = 0,
                   int16_t wanted = 1) {
    outcome o{-9, -9, -9, -9, {}};
    autopick_trace(static_cast<int32_t>(x.size()), o.pick, x.data(), params, o.weight, rate, o.first_motion, o.coda,
                   mean_level, wanted);
    o.x = x;
    return o;
}

picker_params shipped_like() {  // the picker's values of the shipped settings
    picker_params params = {{50.0f, 28.0f, 0.9f, 0.8f, 1.3f, 2.0f, 3.0f, 8.0f, 18.0f, 1.0f, 1.8f, 37.0f, 0.03f}};
    return params;
}

picker_params with_prepared_input(float trim, float high_pass, float aic_before = 0.0f) {
    picker_params params = shipped_like();
    params.p[P_TRIM_RUN - 1] = trim;
    params.p[P_HIGH_PASS - 1] = high_pass;
    params.p[P_AIC_BEFORE - 1] = aic_before;
    params.p[P_AIC_AFTER - 1] = aic_before > 0.0f ? 0.5f : 0.0f;
    params.p[P_AIC_LOW - 1] = 3.0f;
    params.p[P_AIC_HIGH - 1] = 30.0f;
    return params;
}

constexpr double PI = 3.14159265358979;

// Noise, a level and optionally a microseism (period 4 s), and from
// `onset` (index from 0) a 10 Hz wavetrain rising within two samples.
samples recording(int32_t n, int32_t onset, double amplitude, double microseism, unsigned seed) {
    samples x(static_cast<size_t>(n));
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 15.0);
    for (int32_t i = 0; i < n; i++) {
        double v = 200.0 + noise(gen) + microseism * std::sin(2.0 * PI * 0.25 * i / 100.0);
        if (i >= onset) {
            const double t = (i - onset) / 100.0;
            v += amplitude * std::exp(-t / 3.0) * std::sin(2.0 * PI * 10.0 * t + 0.5);
        }
        x[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v));
    }
    return x;
}

// Ends padded with a constant value.
samples padded(samples x, size_t front, size_t back, int16_t value) {
    x.insert(x.begin(), front, value);
    x.insert(x.end(), back, value);
    return x;
}

// The samples on the screen are the prepared trace as the picker alone
// leaves it, whatever copy the pick was found on.
TEST(PreparedInput, TheTraceIsPreparedAsByThePickerAlone) {
    const samples x = padded(recording(6000, 3000, 3000.0, 2000.0, 1), 700, 300, 0);
    const outcome alone = plain_pick(x, shipped_like(), 100.0f, 150, 0);
    const outcome prepared = prepared_pick(x, with_prepared_input(10.0f, 5.0f, 1.0f), 100.0f, 150);
    EXPECT_GT(prepared.pick, 0);
    EXPECT_EQ(prepared.x, alone.x);
}

// Constant ends are left out of the search, a run shorter than the setting
// is not; the pick counts in the whole trace.
TEST(PreparedInput, ConstantEndsAreLeftOut) {
    const samples event = recording(9000, 5000, 3000.0, 0.0, 2);
    const outcome reference = plain_pick(event, shipped_like());
    ASSERT_NEAR(reference.pick, 5001, 10);
    const samples long_runs = padded(event, 2500, 1500, 200);
    // Padding at the trace's level makes the quietest window silent, every noise window a
    // signal window: the scan starts after the padding and ends before the event.
    EXPECT_GT(std::abs(plain_pick(long_runs, shipped_like()).pick - (reference.pick + 2500)), 100);

    struct trim_case {
        const char *name;
        samples x;
        float least;
        int32_t shift;  // where the event's pick moves to
    } cases[] = {
        {"long runs at both ends", long_runs, 10.0f, 2500},
        {"a run of exactly the least length", padded(event, 10, 10, -400), 10.0f, 10},
        {"two runs one after the other", padded(padded(event, 1200, 0, 7), 1300, 0, -3), 10.0f, 2500},
    };
    for (const trim_case &c : cases) {
        SCOPED_TRACE(c.name);
        const outcome o = prepared_pick(c.x, with_prepared_input(c.least, 0.0f));
        EXPECT_EQ(o.pick, reference.pick + c.shift);
        EXPECT_EQ(o.weight, reference.weight);
    }
    // A run shorter than the least length stays: the same as without trimming.
    const samples short_runs = padded(event, 9, 9, 0);
    const outcome kept = prepared_pick(short_runs, with_prepared_input(10.0f, 0.0f));
    EXPECT_EQ(kept.pick, plain_pick(short_runs, shipped_like()).pick);
    // Nothing left after trimming: no pick.
    EXPECT_EQ(prepared_pick(samples(3000, 77), with_prepared_input(10.0f, 5.0f, 1.0f)).pick, 0);
}

// The high-pass copy is the 2nd-order causal Butterworth section, started
// at rest, rounded to counts: the pick on it is the picker's pick on such a
// copy made here step by step, at several corners and rates.
samples butterworth_high_pass(const samples &x, double corner, double rate) {
    const double k = std::tan(PI * corner / rate), norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - std::sqrt(2.0) * k + k * k) * norm;
    samples out(x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < x.size(); i++) {
        const double y = norm * (x[i] - 2.0 * x1 + x2) - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x[i], y2 = y1, y1 = y;
        out[i] = static_cast<int16_t>(std::lround(std::max(-32767.0, std::min(32767.0, y))));
    }
    return out;
}

TEST(PreparedInput, HighPassCopyIsTheButterworthSection) {
    struct filter_case {
        float corner, rate;
        unsigned seed;
    } cases[] = {{5.0f, 100.0f, 5}, {2.0f, 100.0f, 6}, {8.0f, 200.0f, 7}, {3.0f, 50.0f, 8}, {20.0f, 100.0f, 9}};
    for (const filter_case &c : cases) {
        SCOPED_TRACE(c.seed);
        const samples x = recording(7000, 3500, 1500.0, 3000.0, c.seed);
        // The copy as the prepared pick makes it: the prepared trace, high-passed.
        const samples prepared = plain_pick(x, shipped_like(), c.rate, 0, 0).x;
        const outcome want = plain_pick(butterworth_high_pass(prepared, c.corner, c.rate), shipped_like(), c.rate);
        const outcome got = prepared_pick(x, with_prepared_input(0.0f, c.corner), c.rate);
        ASSERT_GT(want.pick, 0);
        EXPECT_EQ(got.pick, want.pick);
        EXPECT_EQ(got.weight, want.weight);
        EXPECT_EQ(got.first_motion, want.first_motion);
        EXPECT_EQ(got.coda, want.coda);
    }
}

// A microseism of 4 s defeats the window tests; the high-pass copy finds
// the event. A low event the high-pass copy rounds away is found on the
// unfiltered trace.
TEST(PreparedInput, HighPassCopyAndItsFallback) {
    const samples stormy = recording(9000, 4000, 400.0, 6000.0, 3);
    EXPECT_GT(std::abs(plain_pick(stormy, shipped_like()).pick - 4001), 50);
    const outcome filtered = prepared_pick(stormy, with_prepared_input(0.0f, 5.0f));
    EXPECT_NEAR(filtered.pick, 4001, 5);
    EXPECT_LE(filtered.weight, 2);

    // A 1 Hz event of 20 counts over silence: 5 Hz high-passed, it is less
    // than a count.
    samples low(6000, 0);
    for (int i = 3000; i < 4500; i++)
        low[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(20.0 * std::sin(2.0 * PI * (i - 3000) / 100.0)));
    for (int i = 0; i < 6000; i += 7)
        low[static_cast<size_t>(i)] = static_cast<int16_t>(low[static_cast<size_t>(i)] + 1);
    picker_params slow = with_prepared_input(0.0f, 5.0f);
    picker_params slow_alone = shipped_like();
    slow.p[P_PERIOD_BELOW - 1] = slow_alone.p[P_PERIOD_BELOW - 1] = 2.0f;  // periods up to 2 s are signal
    const outcome unfiltered = plain_pick(low, slow_alone);
    ASSERT_GT(unfiltered.pick, 0);
    const outcome fallback = prepared_pick(low, slow);
    EXPECT_EQ(fallback.pick, unfiltered.pick);
    EXPECT_EQ(fallback.weight, unfiltered.weight);
}

// The AIC refinement moves the onset to where the variance changes, within
// its search stretch, also at the very start of the trace and at rates
// whose Nyquist frequency lies below the band's upper corner.
TEST(PreparedInput, AicRefinementFindsTheOnset) {
    struct aic_case {
        const char *name;
        int32_t n, onset;
        float rate;
    } cases[] = {
        {"100 samples per second", 8000, 3500, 100.0f},
        {"onset 0.3 s in", 6000, 30, 100.0f},
        {"50 samples per second", 8000, 3500, 50.0f},
    };
    for (const aic_case &c : cases) {
        SCOPED_TRACE(c.name);
        picker_params params = with_prepared_input(10.0f, 5.0f, 1.0f);
        params.p[P_LENGTHS_RATE - 1] = 100.0f;
        const outcome o = prepared_pick(recording(c.n, c.onset, 3000.0, 0.0, 4), params, c.rate);
        ASSERT_GT(o.pick, 0);
        EXPECT_NEAR(o.pick, c.onset + 1, 3);
    }
}

// The copy's window sums taken while it is made are the picker's: the |x|
// of each whole window and its samples' sign changes against the sample
// after (none after the trace's last), at window lengths that do and do
// not fill the vectors, traces ending with a whole window or just after.
struct window_table_sums {
    std::vector<int32_t> magnitudes, crossings;  // entries 1 .. n / W
};

window_table_sums reference_sums(const samples &c, int32_t W) {
    const int32_t n = static_cast<int32_t>(c.size()), count = n / W;
    window_table_sums t{std::vector<int32_t>(static_cast<size_t>(count) + 1),
                        std::vector<int32_t>(static_cast<size_t>(count) + 1)};
    for (int32_t i = 0; i < count * W; i++) {
        const size_t j = static_cast<size_t>(i / W + 1);
        const size_t k = static_cast<size_t>(i);
        t.magnitudes[j] += std::abs(c[k]);
        if (i + 1 < n) t.crossings[j] += (c[k] < 0) != (c[k + 1] < 0);
    }
    return t;
}

TEST(PreparedInput, CopyWindowSumsAreThePickersSums) {
    std::mt19937 gen(21);
    for (const int32_t W : {16, 17, 31, 90, 513}) {
        for (const int32_t n : {W, W + 1, 5 * W, 5 * W + 15, 5 * W + 16, 5 * W + 17, 1500, 1536, 7000}) {
            SCOPED_TRACE(testing::Message() << "W " << W << ", n " << n);
            samples c(static_cast<size_t>(n));
            // Runs of zeros, small values around zero and the extremes.
            for (int16_t &v : c) {
                const unsigned kind = gen() % 4;
                v = kind == 0   ? 0
                    : kind == 1 ? static_cast<int16_t>(gen() % 5) - 2
                                : static_cast<int16_t>(gen() % 65535 - 32767);
            }
            window_table_sums got{std::vector<int32_t>(static_cast<size_t>(n / W) + 1),
                                  std::vector<int32_t>(static_cast<size_t>(n / W) + 1)};
            ASSERT_TRUE(autopick_copy_window_sums(c.data(), n, W, got.magnitudes.data(), got.crossings.data()));
            const window_table_sums want = reference_sums(c, W);
            for (size_t j = 1; j < want.magnitudes.size(); j++) {
                EXPECT_EQ(got.magnitudes[j], want.magnitudes[j]) << "window " << j;
                EXPECT_EQ(got.crossings[j], want.crossings[j]) << "window " << j;
            }
        }
    }
    int32_t m[2], z[2];
    EXPECT_FALSE(autopick_copy_window_sums(samples(200).data(), 200, 15, m, z));  // windows below 16 samples
    EXPECT_FALSE(autopick_copy_window_sums(samples(89).data(), 89, 90, m, z));    // no whole window
}

// A long trace's copy made in parts, each started at rest a warm-up before
// it and made again from the part before when it did not start where that
// one ended, is the single chain's bit for bit: the counts, their sum and
// the window sums (windows within a part, across its ends and longer than
// a part), at corners and rates whose poles lie far in and close to the
// unit circle, at lengths around the blocks' and the parts' ends.
struct copy_made {
    samples out;
    int64_t sum = 0;
    window_table_sums windows;
    int32_t redone = 0;
};

copy_made copy_in_parts(const samples &x, float corner, float rate, int32_t W, const copy_split &split) {
    const int32_t n = static_cast<int32_t>(x.size());
    copy_made m{
        samples(x.size()),
        0,
        {std::vector<int32_t>(static_cast<size_t>(n / W) + 1), std::vector<int32_t>(static_cast<size_t>(n / W) + 1)},
        0};
    m.redone = autopick_high_pass_copy(x.data(), n, corner, rate, split, m.out.data(), m.sum, W,
                                       m.windows.magnitudes.data(), m.windows.crossings.data());
    return m;
}

// A recording with a silent stretch and a clipped burst in it.
samples rough_recording(int32_t n, unsigned seed) {
    samples x = recording(n, n / 2, 3000.0, 2500.0, seed);
    for (int32_t i = n / 5; i < n / 5 + n / 9; i++) x[static_cast<size_t>(i)] = 0;
    for (int32_t i = 3 * n / 4; i < 3 * n / 4 + n / 20; i++)
        x[static_cast<size_t>(i)] = static_cast<int16_t>(i / 7 % 2 ? 32767 : -32767);
    return x;
}

TEST(PreparedInput, HighPassCopyInPartsIsTheSingleChain) {
    struct filter_case {
        float corner, rate;
    } filters[] = {{5.0f, 100.0f}, {2.0f, 100.0f}, {8.0f, 200.0f}, {3.0f, 50.0f}, {20.0f, 100.0f}, {0.05f, 100.0f}};
    const copy_split splits[] = {{1, 1, false}, {2, 1, true}, {3, 2, true}, {5, 3, false}};
    const int32_t lengths[] = {5 * 512 - 1, 5 * 512, 5 * 512 + 1, 7 * 512 + 16, 7 * 512 + 17, 12 * 512 + 300, 40000};
    int32_t low_corner_redone = 0;
    for (const filter_case &f : filters) {
        for (const int32_t n : lengths) {
            const samples x = rough_recording(n, static_cast<unsigned>(n)), silence(x.size(), 0);
            for (const int32_t W : {90, 17, 1500}) {
                const copy_made single = copy_in_parts(x, f.corner, f.rate, W, copy_split{});
                ASSERT_EQ(single.redone, 0);
                int64_t sum = 0;
                for (const int16_t v : single.out) sum += v;
                ASSERT_EQ(single.sum, sum);
                for (const copy_split &split : splits) {
                    SCOPED_TRACE(testing::Message() << f.corner << " Hz at " << f.rate << ", n " << n << ", W " << W
                                                    << ", parts of " << split.part_blocks << " blocks, warm-up "
                                                    << split.warm_blocks << (split.pooled ? ", pooled" : ""));
                    // Work room kept from the call before holds other sums: none is left as it was.
                    copy_in_parts(silence, f.corner, f.rate, W, copy_split{});
                    const copy_made parts = copy_in_parts(x, f.corner, f.rate, W, split);
                    ASSERT_EQ(parts.out, single.out);
                    EXPECT_EQ(parts.sum, single.sum);
                    // The sums the picker is handed are those of the copy.
                    const window_table_sums want = reference_sums(parts.out, W);
                    for (size_t j = 1; j < want.magnitudes.size(); j++) {
                        ASSERT_EQ(parts.windows.magnitudes[j], want.magnitudes[j]) << "window " << j;
                        ASSERT_EQ(parts.windows.crossings[j], want.crossings[j]) << "window " << j;
                    }
                    if (f.corner < 1.0f) low_corner_redone += parts.redone;
                }
            }
        }
    }
    // The poles at 0.05 Hz lie so close to the circle that a warm-up of a
    // few blocks is too short: the parts were made again.
    if (autopick_wide_lanes()) {
        EXPECT_GT(low_corner_redone, 0);
    }

    // A long trace in the parts the pick makes, with a warm-up as long as
    // the poles need: no part is made again.
    const samples x = recording(300000, 150000, 3000.0, 2500.0, 31);
    const copy_made single = copy_in_parts(x, 5.0f, 100.0f, 90, copy_split{});
    const copy_made parts = copy_in_parts(x, 5.0f, 100.0f, 90, copy_split{32, 2, true});
    EXPECT_EQ(parts.out, single.out);
    EXPECT_EQ(parts.sum, single.sum);
    EXPECT_EQ(parts.windows.magnitudes, reference_sums(parts.out, 90).magnitudes);
    EXPECT_EQ(parts.redone, 0);
    EXPECT_EQ(copy_in_parts(x, 0.0f, 100.0f, 90, copy_split{}).redone, -1);  // no section
}

// The picker given the window sums of samples whose average is 0 picks as
// it does on its own; with any other average it forms its own sums.
TEST(PreparedInput, PickerTakesKnownWindowsOnlyAtAnAverageOf0) {
    const picker_params params = shipped_like();
    const int32_t W = autopick_window_length(params, 100.0f);
    ASSERT_EQ(W, 90);
    struct known_case {
        const char *name;
        int16_t offset;  // added to every sample
    } cases[] = {{"average 0", 0}, {"average 40", 40}};
    for (const known_case &k : cases) {
        SCOPED_TRACE(k.name);
        for (const int32_t n : {9000, 9045, 9090}) {
            samples c = recording(n, 4000, 3000.0, 0.0, static_cast<unsigned>(n));
            int64_t sum = 0;
            for (int16_t &v : c) sum += v;
            const int16_t mean = static_cast<int16_t>(sum / n);
            sum = 0;
            for (int16_t &v : c) {
                v = static_cast<int16_t>(v - mean + k.offset);
                sum += v;
            }
            window_table_sums sums = reference_sums(c, W);
            if (k.offset != 0) std::fill(sums.magnitudes.begin(), sums.magnitudes.end(), 0);  // not to be used
            const known_windows windows{W, sums.magnitudes.data(), sums.crossings.data()};
            outcome got{-9, -9, -9, -9, c};
            autopick_trace_summed(n, got.pick, got.x.data(), params, got.weight, 100.0f, got.first_motion, got.coda,
                                  sum, &windows);
            const outcome want = plain_pick(c, params);
            ASSERT_GT(want.pick, 0);
            EXPECT_EQ(got.pick, want.pick);
            EXPECT_EQ(got.weight, want.weight);
            EXPECT_EQ(got.first_motion, want.first_motion);
            EXPECT_EQ(got.coda, want.coda);
            EXPECT_EQ(got.x, want.x);
        }
    }
}

// Absurd settings of the prepared input never make it read or write
// outside the trace (the sanitizer build checks that); outputs stay in range.
TEST(PreparedInput, RandomSettings) {
    const float values[] = {0.0f,
                            -1.0f,
                            0.5f,
                            1.0f,
                            3.0f,
                            5.0f,
                            10.0f,
                            30.0f,
                            49.9f,
                            100.0f,
                            1e9f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 gen(15);
    for (int round = 0; round < 300; round++) {
        picker_params params = shipped_like();
        for (int k = P_TRIM_RUN; k <= P_SIGNAL_REACH; k++) params.p[k - 1] = values[gen() % 13];
        const int32_t n = static_cast<int32_t>(gen() % 4000) + 1;
        samples x = recording(n, static_cast<int32_t>(gen() % static_cast<unsigned>(n)),
                              static_cast<double>(gen() % 8000), 0.0, static_cast<unsigned>(gen()));
        if (gen() % 2) x = padded(x, gen() % 300, gen() % 300, static_cast<int16_t>(gen()));
        const float rate = 20.0f + static_cast<float>(gen() % 200);
        SCOPED_TRACE(round);
        const outcome o = prepared_pick(x, params, rate, static_cast<int16_t>(gen()));
        EXPECT_GE(o.pick, 0);
        EXPECT_LE(o.pick, static_cast<int32_t>(x.size()));
        EXPECT_EQ(o.weight == 5, o.pick == 0);
        EXPECT_GE(o.first_motion, -1);
        EXPECT_LE(o.first_motion, 1);
    }
}

}  // namespace
