// First arrivals in the flat layered model against closed forms and
// against their own derivatives.
#include <cmath>

#include <gtest/gtest.h>

#include "locate.h"
#include "synthetic.h"

namespace {

loc_model prepared(const std::vector<loc_layer> &layers) {
    loc_model m;
    loc_prepare_model(layers, m);
    return m;
}

loc_travel at(const loc_model &m, int wave, double dist, double zs, double zr = 0.0) {
    loc_travel r;
    double p = 0;
    loc_travel_time(m, wave, dist, zs, zr, r, p);
    return r;
}

TEST(TravelTime, HalfSpaceIsTheStraightLine) {
    loc_model m = prepared({{0.0, 6.0, 3.5}});
    struct {
        double dist, zs, zr;
    } cases[] = {{0, 10, 0}, {30, 10, 0}, {100, 3, -1}, {5, 0, 0}, {20, 2, 8}};
    for (auto c : cases) {
        double path = std::hypot(c.dist, c.zs - c.zr);
        EXPECT_NEAR(at(m, LOC_P, c.dist, c.zs, c.zr).t, path / 6.0, 1e-6) << c.dist << " " << c.zs;
        EXPECT_NEAR(at(m, LOC_S, c.dist, c.zs, c.zr).t, path / 3.5, 1e-6);
    }
    // The source above the receiver: the ray leaves downwards.
    EXPECT_LT(at(m, LOC_P, 20, 2, 8).takeoff, 90.0);
    EXPECT_GT(at(m, LOC_P, 20, 8, 2).takeoff, 90.0);
}

TEST(TravelTime, HeadWaveOfTwoLayersTakesOverBeyondTheCrossover) {
    // 5 km of 5 km/s over 8 km/s, source at 2 km: the head wave's time is
    // x / v2 + (2 h - z) sqrt(1/v1^2 - 1/v2^2).
    loc_model m = prepared({{0.0, 5.0, 2.9}, {5.0, 8.0, 4.6}});
    double eta = std::sqrt(1.0 / 25 - 1.0 / 64);
    for (double x : {40.0, 80.0, 150.0}) {
        loc_travel r = at(m, LOC_P, x, 2.0);
        EXPECT_TRUE(r.head) << x;
        EXPECT_NEAR(r.t, x / 8.0 + (10.0 - 2.0) * eta, 1e-9);
        EXPECT_NEAR(r.dtdd, 1.0 / 8.0, 1e-12);
        EXPECT_NEAR(r.dtdz, -eta, 1e-12);
    }
    loc_travel near = at(m, LOC_P, 10.0, 2.0);
    EXPECT_FALSE(near.head);
    EXPECT_NEAR(near.t, std::hypot(10.0, 2.0) / 5.0, 1e-9);
    // A slower layer below gives no head wave.
    loc_model slow = prepared({{0.0, 6.0, 3.5}, {5.0, 5.0, 2.9}});
    EXPECT_FALSE(at(slow, LOC_P, 150.0, 2.0).head);
}

// The derivatives against central differences, over direct and head
// waves, sources in several layers and on a layer top.
TEST(TravelTime, DerivativesMatchDifferences) {
    std::vector<loc_layer> layers = synth_layers();
    loc_model m = prepared(layers);
    const double h = 1e-5;
    int heads = 0, directs = 0;
    for (int wave : {LOC_P, LOC_S})
        for (double z : {0.5, 3.0, 7.0, 12.0, 24.0, 30.0})
            for (double x : {0.5, 5.0, 20.0, 60.0, 120.0, 190.0}) {
                loc_travel r = at(m, wave, x, z, -0.1);
                (r.head ? heads : directs)++;
                double dd = (at(m, wave, x + h, z, -0.1).t - at(m, wave, x - h, z, -0.1).t) / (2 * h);
                double dz = (at(m, wave, x, z + h, -0.1).t - at(m, wave, x, z - h, -0.1).t) / (2 * h);
                EXPECT_NEAR(r.dtdd, dd, 1e-5) << "wave " << wave << " x " << x << " z " << z;
                if (z != 3.0) {
                    EXPECT_NEAR(r.dtdz, dz, 1e-5) << "wave " << wave << " x " << x << " z " << z;
                }
            }
    EXPECT_GT(heads, 5);
    EXPECT_GT(directs, 5);
}

// The direct wave's ray parameter gives back its distance and time when
// summed over the layers it crosses.
TEST(TravelTime, DirectWaveRayParameterGivesItsDistance) {
    loc_model m = prepared(synth_layers());
    for (double x : {1.0, 15.0, 45.0})
        for (double z : {4.0, 13.0}) {
            loc_travel r;
            double p = 0;
            loc_travel_time(m, LOC_P, x, z, 0.0, r, p);
            if (r.head) continue;
            // x(p) and t(p) summed over the layers crossed give back x and t.
            double xs = 0, ts = 0;
            std::vector<loc_layer> l = synth_layers();
            for (size_t i = 0; i < l.size(); i++) {
                double top = l[i].top, bottom = i + 1 < l.size() ? l[i + 1].top : 1e9;
                double d = std::fmax(0.0, std::fmin(z, bottom) - top);
                if (d <= 0) continue;
                double v = l[i].vp, c = std::sqrt(1 - p * p * v * v);
                xs += d * p * v / c;
                ts += d / (v * c);
            }
            EXPECT_NEAR(xs, x, 1e-6);
            EXPECT_NEAR(ts, r.t, 1e-6);
        }
}

}  // namespace
