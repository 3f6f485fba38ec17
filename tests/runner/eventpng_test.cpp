/*
 * Runs the eventpng program on a made-up event of two stations and judges the pictures by their
 * pixels. The fixture writes EV.DMX into a fresh directory, each drawing test adds the pick files
 * it needs, and the PNG is read back into a picture. Marks are found as columns that hold enough
 * pixels of one exact colour, and these are compared with the column worked out from the pick
 * time. The files in the directory steer the program, so the order in which a test writes, renames
 * and removes them is part of what it checks.
 */
#include "event_fixture.h"
#include "pc.h"
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// All expected positions are seconds after this moment: a pick at 02:12:40.00 is 10 s in, which
// column_of turns into 128 + 10 / 30 * 882 = 422.
const double start = date_to_seconds({2007, 12, 7, 2, 12, 30.0});

// Where the picture puts a time: the traces span 30 s between the columns
// 128 and 1010.
int column_of(double seconds_after_start) { return static_cast<int>(128 + seconds_after_start / 30.0 * (1010 - 128)); }

constexpr uint32_t RED = 0xAA0000, BLUE = 0x0000AA, GREEN = 0x00AA00, MAGENTA = 0xAA00AA;

// Pixels lie row after row, so column c of row r is element r * width + c. Colours are compared
// exactly, so a blended or slightly different shade does not count towards a mark.
struct picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    // Columns holding at least `least` pixels of the colour.
    std::vector<int> columns_of(uint32_t colour, int least = 40) const {
        std::vector<int> out;
        for (int c = 0; c < width; c++) {
            int n = 0;
            for (int r = 0; r < height; r++) n += rgb[static_cast<size_t>(r * width + c)] == colour;
            // The threshold separates a vertical mark from scattered pixels. Solid marks pass the
            // default of 40; callers lower it to 20 for the dashed ones.
            if (n >= least) out.push_back(c);
        }
        return out;
    }
};

// Allows 3 columns either way for rounding and line width. At 29.4 columns a second that is about
// 0.1 s, so marks one second apart cannot be taken for each other.
bool near_one_of(const std::vector<int> &columns, int want) {
    for (int c : columns)
        if (c >= want - 3 && c <= want + 3) return true;
    return false;
}

class EventPng : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("eventpng");
        std::vector<fixture_trace> traces(2);
        traces[0].station = "PSM";
        traces[1].station = "KHMB";
        for (fixture_trace &t : traces) {
            t.start_time = start;
            t.samples = event_samples(3000, t.rate, 10.0, 3000, 0, 5);
        }
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without
        // its event file.
        ASSERT_TRUE(write_event_file(dir + "/EV.DMX", traces));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    picture read(const std::string &name) {
        picture p;
        EXPECT_EQ(png_read_rgb((dir + "/" + name).c_str(), p.width, p.height, p.rgb), 0) << name;
        return p;
    }
    std::string dir;
};

}  // namespace

TEST_F(EventPng, MarksStandAtTheirTimesInTheirColours) {
    // P at 10 s with a 12 s coda and S at 18 s on PSM; P at 11 s on KHMB.
    write_file(dir + "/EV.PHA", std::string("PSMZIPU1 071207021240.00       48.00ES 2") + std::string(30, ' ') +
                                    "00012\r\nKHMB PD0 071207021241.00\r\n                 10\r\n");
    // Two rows tell whether picks are matched by recording: the one for other.mseed lies at 3 s
    // and must not be drawn, while EV.mseed belongs to EV.DMX, whose name is the same up to the
    // extension, and lies at 15 s.
    write_file(dir + "/picks.csv", "file,network,station,channels,p_time,s_time\n"
                                   "other.mseed,XX,ZZZ,HHZ,2007-12-07T02:12:33.000Z,\n"
                                   "EV.mseed,NC,PSM,EHZ,2007-12-07T02:12:45.000Z,2007-12-07T02:12:54.000Z\n");
    run_result r = run_program("eventpng", {"EV.DMX"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    picture p = read("EV.png");
    ASSERT_EQ(p.width, 1024);
    ASSERT_EQ(p.height, 768);
    std::vector<int> red = p.columns_of(RED);
    EXPECT_TRUE(near_one_of(red, column_of(10.0))) << "P of PSM";
    EXPECT_TRUE(near_one_of(red, column_of(11.0))) << "P of KHMB";
    EXPECT_TRUE(near_one_of(p.columns_of(BLUE), column_of(18.0))) << "S";
    // The coda length counts from the P pick: 10 s plus 12 s puts its end at 22 s, column 774.
    EXPECT_TRUE(near_one_of(p.columns_of(GREEN), column_of(22.0))) << "coda end";
    // The analyst's row of this recording, dashed: fewer pixels per column.
    std::vector<int> analyst = p.columns_of(MAGENTA, 20);
    EXPECT_TRUE(near_one_of(analyst, column_of(15.0)));
    EXPECT_FALSE(near_one_of(analyst, column_of(3.0))) << "another recording's row was drawn";

    // The shipped events keep their analyst's picks as NAME_PICKS.CSV.
    std::filesystem::rename(dir + "/picks.csv", dir + "/EV_PICKS.CSV");
    // No option names the renamed file, so the mark can only appear if the program finds
    // EV_PICKS.CSV by itself.
    ASSERT_EQ(run_program("eventpng", {"-o", "named.png", "EV.DMX"}, dir).status, 0);
    EXPECT_TRUE(near_one_of(read("named.png").columns_of(MAGENTA, 20), column_of(15.0)));
    // The old name is put back so that the --no-picks run has a file it could have drawn;
    // otherwise the missing marks would prove nothing.
    std::filesystem::rename(dir + "/EV_PICKS.CSV", dir + "/picks.csv");

    // Without the analyst's picks, and without a phase file: no marks at all.
    ASSERT_EQ(run_program("eventpng", {"--no-picks", "-o", "plain.png", "EV.DMX"}, dir).status, 0);
    EXPECT_TRUE(read("plain.png").columns_of(MAGENTA, 20).empty());
    std::filesystem::remove(dir + "/EV.PHA");
    std::filesystem::remove(dir + "/picks.csv");
    ASSERT_EQ(run_program("eventpng", {"-o", "bare.png", "EV.DMX"}, dir).status, 0);
    picture bare = read("bare.png");
    EXPECT_TRUE(bare.columns_of(RED).empty());
    // An empty picture would pass the checks for missing marks too, so some black trace pixels are
    // required.
    EXPECT_FALSE(bare.columns_of(0x000000, 10).empty()) << "the traces are drawn";
}

// The window opens a quarter of its length before the earliest P: 10 - 10 / 4 = 7.5 s, and so ends
// at 17.5 s. P at 10 s falls on column 348 and P at 11 s on 436, while S at 18 s lies just outside
// and must leave no blue column.
TEST_F(EventPng, AWindowShowsItsSecondsFromAQuarterBeforeTheFirstPick) {
    write_file(dir + "/EV.PHA", std::string("PSMZIPU1 071207021240.00       48.00ES 2\r\n"
                                            "KHMB PD0 071207021241.00\r\n                 10\r\n"));
    ASSERT_EQ(run_program("eventpng", {"-w", "10", "--no-picks", "EV.DMX"}, dir).status, 0);
    picture p = read("EV.png");
    // 10 s from 7.5 s on: P at 10 s a quarter in, P at 11 s, S at 18 s outside.
    auto column_in_window = [](double seconds) { return static_cast<int>(128 + (seconds - 7.5) / 10.0 * 882); };
    std::vector<int> red = p.columns_of(RED);
    EXPECT_TRUE(near_one_of(red, column_in_window(10.0)));
    EXPECT_TRUE(near_one_of(red, column_in_window(11.0)));
    EXPECT_TRUE(p.columns_of(BLUE).empty());
    // A window of no length is refused as a usage error; it would leave no time span to divide by.
    EXPECT_EQ(run_program("eventpng", {"-w", "0", "EV.DMX"}, dir).status, 2);
}

// Status 2 means the command line itself is wrong, status 1 that a file could not be read or
// written. A picks file named with --picks must exist, whereas the tests above run without one
// when none is named.
TEST_F(EventPng, StatusTellsUsageFromWhatCannotBeRead) {
    struct {
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {{}, 2, "no event file given"},
        {{"--frame", "EV.DMX"}, 2, "unknown option"},
        {{"MISSING.DMX"}, 1, "cannot read MISSING.DMX"},
        {{"--picks", "none.csv", "EV.DMX"}, 1, "cannot read the analyst's picks none.csv"},
        {{"-o", "no/such/folder.png", "EV.DMX"}, 1, "cannot write no/such/folder.png"},
    };
    for (const auto &c : cases) {
        run_result r = run_program("eventpng", c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
