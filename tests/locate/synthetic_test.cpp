// Synthetic events with known hypocentres: exact times (cut to hundredths
// by the phase file) come back within 0.1 km and 0.3 km in depth, and with
// Gaussian pick noise the errors ERH and ERZ cover the true error in about
// 68 % of the events.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "locate.h"
#include "synthetic.h"

namespace {

struct located {
    loc_solution sol;
    double epicentre, depth;  // km off the truth
};

located locate(const loc_input &in, const synth_event &e) {
    loc_model m;
    loc_prepare_model(in.layers, m);
    loc_tables tables;
    located r;
    loc_locate(in, m, tables, r.sol);
    double az;
    loc_distance(e.lat, e.lon, r.sol.lat, r.sol.lon, r.epicentre, az);
    r.depth = r.sol.depth - e.depth;
    return r;
}

// Times as the phase file holds them: cut to hundredths.
void cut(loc_input &in) {
    for (loc_phase &ph : in.phases) {
        ph.pick.p_time = std::floor(ph.pick.p_time * 100.0) / 100.0;
        if (ph.pick.s_time != 0) ph.pick.s_time = std::floor(ph.pick.s_time * 100.0) / 100.0;
    }
}

synth_event event_at(double east, double north, double depth) {
    synth_event e;
    synth_offset(east, north, e.lat, e.lon);
    e.depth = depth;
    e.origin = SYNTH_ORIGIN;
    return e;
}

TEST(Synthetic, ExactTimesGiveTheHypocentre) {
    struct {
        double east, north, depth;
        bool with_s;
    } cases[] = {
        {0, 0, 8, false},  {5, -3, 2, false},   {-10, 12, 15, true}, {3, 4, 0.5, true},
        {0, 0, 22, false}, {-25, -5, 6, false}, {8, 8, 10, true},
    };
    std::mt19937 rng(1);
    for (auto c : cases) {
        loc_input in;
        in.layers = synth_layers();
        in.stations = synth_network(18, 35.0, 7);
        synth_event e = event_at(c.east, c.north, c.depth);
        synth_phases(in, e, c.with_s, 0.0, rng);
        cut(in);
        located r = locate(in, e);
        ASSERT_EQ(r.sol.status, LOC_OK) << r.sol.why;
        EXPECT_LT(r.epicentre, 0.1) << c.east << " " << c.north << " " << c.depth;
        EXPECT_LT(std::fabs(r.depth), 0.3) << c.east << " " << c.north << " " << c.depth;
        EXPECT_LT(r.sol.rms, 0.01);
        // The origin comes back too, within the cut's bias of 5 ms and a little.
        EXPECT_NEAR(r.sol.reference + r.sol.origin, e.origin, 0.03);
    }
}

TEST(Synthetic, FixedDepthHoldsTheDepthAndFindsTheEpicentre) {
    std::mt19937 rng(2);
    loc_input in;
    in.layers = synth_layers();
    in.stations = synth_network(12, 30.0, 11);
    synth_event e = event_at(4, -6, 9);
    synth_phases(in, e, false, 0.0, rng);
    cut(in);
    in.options.fix_depth = true;
    in.options.fixed_depth = 9.0;
    located r = locate(in, e);
    ASSERT_EQ(r.sol.status, LOC_OK);
    EXPECT_EQ(r.sol.depth, 9.0);
    EXPECT_EQ(r.sol.erz, 0.0);
    EXPECT_LT(r.epicentre, 0.1);
    // At a wrong fixed depth the epicentre still comes close.
    in.options.fixed_depth = 5.0;
    r = locate(in, e);
    ASSERT_EQ(r.sol.status, LOC_OK);
    EXPECT_EQ(r.sol.depth, 5.0);
    EXPECT_LT(r.epicentre, 1.5);
}

TEST(Synthetic, BadPickAndWeightFourTakeNoPart) {
    std::mt19937 rng(3);
    loc_input in;
    in.layers = synth_layers();
    in.stations = synth_network(16, 30.0, 5);
    synth_event e = event_at(-2, 3, 7);
    synth_phases(in, e, false, 0.0, rng);
    in.phases[3].pick.p_time += 3.0;  // a gross error
    in.phases[5].pick.p_time -= 2.0;
    in.phases[5].pick.p_weight = 4;  // weight 4: listed, not used
    located r = locate(in, e);
    ASSERT_EQ(r.sol.status, LOC_OK);
    EXPECT_LT(r.epicentre, 0.1);
    EXPECT_LT(std::fabs(r.depth), 0.3);
    for (const loc_obs &o : r.sol.obs) {
        if (o.phase == 3) {
            EXPECT_EQ(o.weight, 0.0);
            EXPECT_NEAR(o.residual, 3.0, 0.05);
        }
        if (o.phase == 5) {
            EXPECT_EQ(o.weight, 0.0);
        }
    }
    EXPECT_EQ(r.sol.used, 14);
}

TEST(Synthetic, FewPhasesAreNotLocated) {
    std::mt19937 rng(4);
    loc_input in;
    in.layers = synth_layers();
    in.stations = synth_network(3, 20.0, 5);
    synth_event e = event_at(0, 0, 5);
    synth_phases(in, e, false, 0.0, rng);
    located r = locate(in, e);
    EXPECT_EQ(r.sol.status, LOC_FEW_PHASES);
    EXPECT_NE(r.sol.why.find("FEWER THAN FOUR"), std::string::npos);
}

// Gaussian pick noise: the errors are calibrated when ERZ covers the true
// depth error and ERH the true epicentre error in about 68 % of the events.
TEST(Synthetic, ErrorsCoverTheTrueErrorAboutTwoThirdsOfTheTime) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int events = 300;
    int h_in = 0, z_in = 0, n = 0;
    for (int k = 0; k < events; k++) {
        loc_input in;
        in.layers = synth_layers();
        in.stations = synth_network(10 + k % 15, 30.0, static_cast<unsigned>(100 + k));
        synth_event e = event_at(10 * u(rng), 10 * u(rng), 8 + 5 * u(rng));
        synth_phases(in, e, k % 2 == 0, 0.05, rng);
        located r = locate(in, e);
        if (r.sol.status != LOC_OK) continue;
        n++;
        if (r.epicentre <= r.sol.erh) h_in++;
        if (std::fabs(r.depth) <= r.sol.erz) z_in++;
    }
    ASSERT_GT(n, events * 9 / 10);
    double h = static_cast<double>(h_in) / n, z = static_cast<double>(z_in) / n;
    printf("ERH covers %.0f %%, ERZ %.0f %% of %d events\n", 100 * h, 100 * z, n);
    EXPECT_GT(h, 0.60) << "ERH covers " << h;
    EXPECT_LT(h, 0.76) << "ERH covers " << h;
    EXPECT_GT(z, 0.60) << "ERZ covers " << z;
    EXPECT_LT(z, 0.76) << "ERZ covers " << z;
}

}  // namespace
