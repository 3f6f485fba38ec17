#include "driver.h"
#include "event_fixture.h"
#include "startup.h"
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The driver run in the test's own process, where the library's block
// limit can stand in for a machine short of memory.
class Driver : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        dir = make_temp_dir("driver");
        ASSERT_EQ(chdir(dir.c_str()), 0);
        write_file(dir + "/QUAKEKIT.INI", read_file(bin_path("QUAKEKIT.INI")));
        program = dir + "/tremolix";
        program_path = program.c_str();
    }
    void TearDown() override {
        st_set_block_limit(-1);
        st_reset_streams();
        program_path = nullptr;
        ASSERT_EQ(chdir(previous), 0);
        std::filesystem::remove_all(dir);
    }
    // Runs the driver in batch mode on ev.dmx; returns standard output.
    std::string run() {
        run_options options;
        default_options(options);
        snprintf(options.input_file, sizeof options.input_file, "%s/EV.DMX", dir.c_str());
        options.batch_state = 1;
        testing::internal::CaptureStdout();
        run_driver(options);
        return testing::internal::GetCapturedStdout();
    }

    std::string dir, program;
    char previous[4096];
};

fixture_trace event_trace(int32_t announced) {
    fixture_trace t;
    t.station = "AVN";
    t.start_time = date_to_seconds({1996, 3, 14, 2, 17, 5.0});
    t.samples = event_samples(3000, t.rate, 10.37, 5000, 0, 1);
    t.announced = announced;
    return t;
}

// A descriptor may announce more samples than its data holds; the visit
// takes the samples that are there and reads nothing beyond them.
TEST_F(Driver, SamplesAreTakenAsFarAsTheBlockHolds) {
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {event_trace(3000000)}));
    std::string out = run();
    EXPECT_NE(out.find("Station: AVN, Component: Z, P arrival: 03/14/96 02:17 15.3"), std::string::npos) << out;
    EXPECT_NE(read_file(dir + "/EV.PHA").find("AVNZ P"), std::string::npos);
}

// When the library skips a trace's data for want of memory the trace is
// visited without samples: no pick, and the run ends normally.
TEST_F(Driver, ATraceWhoseDataWasSkippedGetsNoPick) {
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {event_trace(-1)}));
    st_set_block_limit(1000);
    std::string out = run();
    EXPECT_NE(out.find("Could not allocate storage in st_get"), std::string::npos) << out;
    EXPECT_NE(out.find("Initial Sample Time = 03/14/96 02:17 05.000\n\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Station: "), std::string::npos) << out;
    EXPECT_EQ(read_file(dir + "/EV.PHA"), "");
}

// The record keeps a trace's stream position in 16 bits: a trace beyond
// structure 32767 could only be visited at a wrapped position, another
// structure's, so it is named and left out.
TEST_F(Driver, ATraceBeyondThe16BitPositionsIsLeftOut) {
    fixture_trace second = event_trace(-1);
    second.station = "BRSK";
    // After the first trace, 65535 placeholders: the second trace's wrapped
    // position would be the first trace's, whose pick it would take.
    ASSERT_TRUE(write_event_file(dir + "/a.dmx", {event_trace(-1)}, std::vector<int16_t>(65535, 21)));
    ASSERT_TRUE(write_event_file(dir + "/b.dmx", {second}));
    write_file(dir + "/ev.dmx", read_file(dir + "/a.dmx") + read_file(dir + "/b.dmx"));
    testing::internal::CaptureStderr();
    std::string out = run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING: Trace of station BRSK beyond structure 32767 ignored"), std::string::npos) << err;
    EXPECT_NE(out.find("Station: AVN"), std::string::npos) << out;
    EXPECT_EQ(out.find("Station: BRSK"), std::string::npos) << out;
    const std::string phase = read_file(dir + "/EV.PHA");
    EXPECT_NE(phase.find("AVNZ P"), std::string::npos) << phase;
    EXPECT_EQ(phase.find("BRSK"), std::string::npos) << phase;
}

}  // namespace
