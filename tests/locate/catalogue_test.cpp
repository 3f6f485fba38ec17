// The 308 shipped events against the catalogue: with the station
// corrections and the default options the epicentres lie within 0.5 km
// (median) and 1.5 km (90 %) and the depths within 1.0 km (median);
// without the corrections the median epicentre is within 3.5 km.
#include <gtest/gtest.h>

#include "catalogue.h"
#include "run.h"

namespace {

std::string calaveras() { return source_dir() + "/data/locate/calaveras"; }

TEST(Catalogue, WithCorrections) {
    catalogue_figures f;
    std::string message;
    ASSERT_TRUE(catalogue_run(calaveras(), "E", f, message)) << message;
    EXPECT_EQ(f.events, 308);
    EXPECT_EQ(f.located, 308);
    EXPECT_LE(f.epicentre[0], 0.5);
    EXPECT_LE(f.epicentre[1], 1.5);
    EXPECT_LE(f.depth[0], 1.0);
    printf("epicentre %.2f %.2f %.2f km, depth %.2f %.2f %.2f km (median, 90 %%, worst)\n", f.epicentre[0],
           f.epicentre[1], f.epicentre[2], f.depth[0], f.depth[1], f.depth[2]);
}

TEST(Catalogue, WithoutCorrections) {
    catalogue_figures f;
    std::string message;
    ASSERT_TRUE(catalogue_run(calaveras(), "N", f, message)) << message;
    EXPECT_EQ(f.located, 308);
    EXPECT_LE(f.epicentre[0], 3.5);
    printf("epicentre %.2f %.2f %.2f km, depth %.2f %.2f %.2f km (median, 90 %%, worst)\n", f.epicentre[0],
           f.epicentre[1], f.epicentre[2], f.depth[0], f.depth[1], f.depth[2]);
}

}  // namespace
