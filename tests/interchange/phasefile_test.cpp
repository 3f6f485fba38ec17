/*
 * Tests the phase file in both directions: WRTPHA writes a station table as fixed-column lines,
 * REDPHA and read_phase_pick turn a station's line back into a pick. The fixture gathers picks in
 * a table, writes them to a temporary directory and compares the file byte for byte, along with
 * the messages shown. The reading tests mostly write the file by hand, to reach lines the writer
 * does not produce. Times go through date_to_seconds, and a time of 0.0 stands for no pick
 * throughout.
 */
#include "phasefile.h"
#include "platform.h"
#include "run.h"
#include "timeconv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Takes plain ints so the tests can pass table values; the casts are needed because braces refuse
// to narrow an int variable to int16_t.
double at(int y, int mo, int d, int h, int mi, double s) {
    return date_to_seconds({static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d),
                            static_cast<int16_t>(h), static_cast<int16_t>(mi), s});
}

// Builds a pick from the fresh state, so whatever a test does not set means "not picked". The
// station is zeroed first and at most its size less one is copied, which keeps it terminated; a
// p_time of 0.0 gives a record without a P.
station_pick record(const char *station, double p_time, int16_t p_weight = 0) {
    station_pick pick{};
    fresh_pick(pick);
    pick.struct_kind = 7;
    memset(pick.station, 0, sizeof pick.station);
    memcpy(pick.station, station, strnlen(station, sizeof pick.station - 1));
    pick.p_time = p_time;
    pick.p_weight = p_weight;
    return pick;
}

// Each test fills table through add and calls write, which keeps the returned number of picks in
// written. Tests that go through several cases set last_trace back to -1 themselves, since the
// table otherwise keeps growing.
class PhaseFile : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("phase");
        input = dir + "/EV0012.DMX";
        // last_trace is an index, not a count: -1 is the empty table, and add raises it before
        // storing, so the first pick lands at 0.
        table.last_trace = -1;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void add(const station_pick &pick) { table.picks[++table.last_trace] = pick; }
    // Writes the table; returns what was shown on standard output.
    std::string write(int16_t batch_state = 1) {
        testing::internal::CaptureStdout();
        // The table is passed to be changed as well as read: WRTPHA stores the station codes as it
        // writes them.
        written = WRTPHA(table.last_trace, table, input.c_str(), batch_state);
        return testing::internal::GetCapturedStdout();
    }
    std::string file() { return read_file(dir + "/EV0012.PHA"); }

    std::string dir, input;
    station_table table;
    int16_t written = 0;
};

// The line that ends a phase file holding at least one pick; a file without picks does not get it.
const std::string closing = std::string(17, ' ') + "10\r\n";

// Both slash and backslash separate directories, and dots in a directory name do not count.
// EV.D.DMX loses everything from its first dot, and a name without a dot just gets .PHA.
TEST(PhaseFileName, CutAtTheFirstPointOfTheFileName) {
    struct Case {
        const char *input, *phase;
    } cases[] = {
        {"C:\\QUAKES\\EV0012.DMX", "C:\\QUAKES\\EV0012.PHA"},
        {"/DATA/V1.2/EV0012.DMX", "/DATA/V1.2/EV0012.PHA"},
        {"/DATA/EV.D.DMX", "/DATA/EV.PHA"},
        {"/D.E/X", "/D.E/X.PHA"},
    };
    for (const Case &c : cases) EXPECT_EQ(phase_file_name(c.input), c.phase) << c.input;
}

TEST_F(PhaseFile, FullLineLayout) {
    // The hundredths are cut, not rounded: 17.457 must come out as 17.45, where rounding would
    // give 17.46.
    station_pick pick = record("ABC", at(1999, 12, 23, 10, 30, 15.2349));
    pick.p_onset = ONSET_IMPULSIVE;
    pick.p_first_motion = FM_UP;
    pick.s_time = at(1999, 12, 23, 10, 30, 17.457);
    pick.s_weight = 2;
    pick.s_onset = ONSET_EMERGENT;
    pick.coda = 45;
    add(pick);
    EXPECT_EQ(write(), "  1 pick(s) written to: " + input.substr(0, input.size() - 3) + "PHA\n");
    EXPECT_EQ(written, 1);
    // The S seconds take columns 32-36, followed by onset, S and weight. The 30 blanks lead to the
    // coda in columns 71-75, five digits with leading zeros.
    EXPECT_EQ(file(), "ABCZIPU0 991223103015.23       17.45ES 2" + std::string(30, ' ') + "00045\r\n" + closing);
    // The Z added to a three-letter code is also put in the table, not just in the file.
    EXPECT_STREQ(table.picks[0].station, "ABCZ");
}

// A five-letter code runs into column 5, so its onset letter gives way. An onset without a letter,
// such as 7, becomes a blank, and a weight of two digits becomes an asterisk.
TEST_F(PhaseFile, StationCodesAndCodeLetters) {
    struct Case {
        const char *station;
        int16_t onset, motion, weight;
        const char *line;
    } cases[] = {
        {"ABCDE", ONSET_EMERGENT, FM_POOR_UP, 1, "ABCDEP+1"},
        {"XYZ", ONSET_NONE, FM_NOISE, 4, "XYZZ PN4"},
        {"KL", 7, FM_POOR_DOWN, 3, "KL\0Z P-3"},
        {"MNOP", ONSET_IMPULSIVE, FM_DOWN, 12, "MNOPIPD*"},
    };
    for (const Case &c : cases) {
        station_pick pick = record(c.station, at(1990, 3, 1, 12, 0, 5.0), c.weight);
        pick.p_onset = c.onset;
        pick.p_first_motion = c.motion;
        add(pick);
    }
    write();
    std::string tail = " 900301120005.00\r\n";
    // KL gets its Z in the fourth column and keeps the NUL in the third. The explicit length of 8
    // carries that NUL into the expected text, which would otherwise stop after KL.
    EXPECT_EQ(file(), std::string("ABCDEP+1") + tail + "XYZZ PN4" + tail + std::string("KL\0Z P-3", 8) + tail +
                          "MNOPIPD*" + tail + closing);
}

// All lines carry hour 10, and an arrival in the next hour adds 60 to its minute: 11:12 is written
// as 1072. Two columns end at 99, so 11:40, which would be 100, is dropped, and so are arrivals
// two or more hours on.
TEST_F(PhaseFile, MinutesCountFromTheReferenceHour) {
    add(record("AAA", at(1995, 6, 30, 10, 45, 1.0)));
    add(record("BBB", at(1995, 6, 30, 11, 12, 2.0)));
    add(record("CCC", at(1995, 6, 30, 10, 5, 3.0)));
    add(record("DDD", at(1995, 6, 30, 11, 40, 4.0)));  // shifted minute 100
    add(record("EEE", at(1995, 6, 30, 12, 0, 5.0)));   // two hours on
    add(record("KL", at(1995, 6, 30, 13, 0, 6.0)));    // the message keeps the NUL
    std::string shown = write();
    // Compares only what stands before the closing count. The length 37 takes in the NUL inside
    // the station name.
    EXPECT_EQ(shown.substr(0, shown.find("  3 pick(s)")),
              "Phase time out of range: Pmin: DDDZ\nPhase time out of range: Phour: EEEZ\n" +
                  std::string("Phase time out of range: Phour: KL\0Z\n", 37));
    EXPECT_EQ(file(), "AAAZ P 0 950630104501.00\r\n"
                      "BBBZ P 0 950630107202.00\r\n"
                      "CCCZ P 0 950630100503.00\r\n" +
                          closing);
    EXPECT_EQ(written, 3);
}

// S seconds count from the start of the minute the P is written in, not from the P itself. For
// SSS2 the P minute is 3:05 and the S comes at 3:06:38.5, hence 98.50. SSS3 would need 100.00 and
// SSS4 121.00, which do not fit.
TEST_F(PhaseFile, SSecondsFromTheLinesMinute) {
    struct Case {
        const char *station;
        double p, s;
    } cases[] = {
        {"SSS1", at(1990, 1, 2, 3, 5, 10.0), at(1990, 1, 2, 3, 5, 30.25)},
        {"SSS2", at(1990, 1, 2, 3, 5, 10.0), at(1990, 1, 2, 3, 6, 38.5)},
        {"SSS3", at(1990, 1, 2, 3, 5, 10.0), at(1990, 1, 2, 3, 6, 40.0)},  // 100.00
        {"SSS4", at(1990, 1, 2, 3, 5, 10.0), at(1990, 1, 2, 3, 7, 1.0)},   // two minutes on
        // The S of an arrival late in the hour falls in the next hour.
        {"SSS5", at(1990, 1, 2, 3, 59, 50.0), at(1990, 1, 2, 4, 0, 10.0)},
        {"SSS6", at(1990, 1, 2, 4, 1, 0.0), at(1990, 1, 2, 4, 1, 20.0)},
    };
    for (const Case &c : cases) {
        station_pick pick = record(c.station, c.p);
        pick.s_time = c.s;
        pick.s_weight = 3;
        add(pick);
    }
    // An S the line cannot hold is left out alone: its P stays.
    std::string shown = write();
    // The count is still 6, because losing the S does not cost a record its line.
    EXPECT_EQ(shown.substr(0, shown.find("  6 pick(s)")),
              "Phase time out of range: Ssec: SSS3\nPhase time out of range: Ssec: SSS4\n");
    std::string pad(7, ' ');
    EXPECT_EQ(file(), "SSS1 P 0 900102030510.00" + pad +
                          "30.25 S 3\r\n"
                          "SSS2 P 0 900102030510.00" +
                          pad +
                          "98.50 S 3\r\n"
                          "SSS3 P 0 900102030510.00\r\n"
                          "SSS4 P 0 900102030510.00\r\n"
                          "SSS5 P 0 900102035950.00" +
                          pad +
                          "70.00 S 3\r\n"
                          "SSS6 P 0 900102036100.00" +
                          pad + "20.00 S 3\r\n" + closing);
}

// The same table is written twice. With batch state 2 the weight 5 record gets a line, with 0 it
// does not; BBBB, without a P time, is left out both times. The second comparison also shows that
// the file is replaced, not added to.
TEST_F(PhaseFile, WeightFiveRecordsOnlyInBatchRuns) {
    add(record("AAAA", at(1990, 5, 5, 5, 5, 5.0), 5));
    add(record("BBBB", 0.0));
    add(record("CCCC", at(1990, 5, 5, 5, 6, 5.0), 2));
    write(2);
    EXPECT_EQ(file(), "AAAA P 5 900505050505.00\r\nCCCC P 2 900505050605.00\r\n" + closing);
    write(0);
    EXPECT_EQ(file(), "CCCC P 2 900505050605.00\r\n" + closing);
    EXPECT_EQ(written, 1);
}

TEST_F(PhaseFile, NoPickGivesAnEmptyFileAndNoMessage) {
    add(record("AAAA", 0.0));
    // Old content has to go even when there is nothing to write, or picks of an earlier run would
    // be read back as current.
    write_file(dir + "/EV0012.PHA", "old content");
    EXPECT_EQ(write(), "");
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(file_exists(dir + "/EV0012.PHA"));
    EXPECT_EQ(file(), "");
}

// Arrivals on both sides of a midnight: the reference hour is the last of
// the first day, the arrivals after midnight count their minutes from it
// (60 and up) under its date, and every line reads back to its time.
TEST_F(PhaseFile, ArrivalsAcrossMidnightKeepTheirLines) {
    const struct {
        const char *name;
        int year, month, day;  // the last day before the midnight
        int next_year, next_month, next_day;
        const char *date;  // columns 10-15 of every line
    } cases[] = {
        {"end of a day", 2026, 3, 14, 2026, 3, 15, "260314"},  {"end of a month", 2026, 4, 30, 2026, 5, 1, "260430"},
        {"end of a year", 2026, 12, 31, 2027, 1, 1, "261231"}, {"end of a leap day", 2024, 2, 29, 2024, 3, 1, "240229"},
        {"end of 2099", 2099, 12, 31, 2100, 1, 1, "991231"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an empty table, as the picks of the case before are still in it.
        table.last_trace = -1;
        station_pick before = record("AAAA", at(c.year, c.month, c.day, 23, 59, 59.9), 1);
        station_pick after = record("BBBB", at(c.next_year, c.next_month, c.next_day, 0, 0, 0.3), 0);
        after.s_time = at(c.next_year, c.next_month, c.next_day, 0, 0, 2.5);
        after.s_weight = 2;
        // 0:39 counts as minute 60 + 39 = 99, the last that fits; 0:40 in the next record would be
        // 100.
        station_pick later = record("CCCC", at(c.next_year, c.next_month, c.next_day, 0, 39, 1.0), 4);
        station_pick too_late = record("DDDD", at(c.next_year, c.next_month, c.next_day, 0, 40, 0.0), 4);
        for (const station_pick &p : {before, after, later, too_late}) add(p);
        std::string shown = write(0);
        // Only what the minute columns cannot hold is dropped, by name.
        EXPECT_EQ(shown.substr(0, shown.find("  3 pick(s)")), "Phase time out of range: Pmin: DDDD\n");
        EXPECT_EQ(file(), std::string("AAAA P 1 ") + c.date + "235959.90\r\n" + "BBBB P 0 " + c.date +
                              "236000.30       02.50 S 2\r\n" + "CCCC P 4 " + c.date + "239901.00\r\n" + closing);
        // The start lies in the last minute before midnight, so the lines with minutes of 60 and
        // up must be carried into the next day, month or year when read.
        const double start = at(c.year, c.month, c.day, 23, 59, 0.0);
        for (const station_pick &p : {before, after, later}) {
            station_pick back = record(p.station, 0.0);
            int32_t p_sample = 0;
            ASSERT_EQ(read_phase_pick(back, input.c_str(), start, p_sample, 100.0f), PHASE_LINE_READ);
            // The file holds hundredths, so a time may come back almost 0.01 off in general; the
            // times used here are whole hundredths, and the tolerance covers what cutting and
            // floating point leave.
            EXPECT_NEAR(back.p_time, p.p_time, 0.006) << p.station;
            EXPECT_NEAR(back.s_time, p.s_time, 0.006) << p.station;
        }
    }
}

// The year is written with its last two digits, so 2026 appears as 26.
TEST_F(PhaseFile, ThreeDigitYearsKeepTheirDate) {
    add(record("NEW", at(2026, 12, 23, 10, 30, 15.23)));
    write();
    EXPECT_EQ(file(), "NEWZ P 0 261223103015.23\r\n" + closing);
}

TEST_F(PhaseFile, ReadBackGivesTheSameRecord) {
    struct Case {
        int year;
    } cases[] = {{1999}, {2026}, {2000}};
    for (const Case &c : cases) {
        table.last_trace = -1;
        // 5.25 and 9.5 survive the cut to hundredths unchanged, which allows the exact comparisons
        // below. The S falls in the minute after the P and is thus written as 69.50.
        station_pick pick = record("ABC", at(c.year, 1, 1, 0, 0, 5.25));
        pick.p_onset = ONSET_EMERGENT;
        pick.p_first_motion = FM_POOR_DOWN;
        pick.p_weight = 1;
        pick.s_time = at(c.year, 1, 1, 0, 1, 9.5);
        pick.s_onset = ONSET_IMPULSIVE;
        pick.s_first_motion = FM_NOISE;
        pick.s_weight = 4;
        pick.coda = 45;
        add(pick);
        write();

        station_pick back = record("ABC", 0.0);
        back.p_time = 123.0;  // made fresh first
        int32_t p_sample = -7;
        // Neither 0 nor 1, so the check below shows that REDPHA set it.
        int16_t not_found = -1;
        // Two seconds before the new year, so the start lies in the year before the pick. For 2000
        // the start is in 1999, and the line's year 00 must still be taken as 2000.
        double start = at(c.year, 1, 1, 0, 0, 0.0) - 2.0;
        REDPHA(back, input.c_str(), start, p_sample, 100.0f, not_found);
        EXPECT_EQ(not_found, 0);
        EXPECT_DOUBLE_EQ(back.p_time, pick.p_time) << c.year;
        EXPECT_DOUBLE_EQ(back.s_time, pick.s_time) << c.year;
        // The P comes 7.25 s after the start, which at 100 samples a second is 725; the first
        // sample counts as 0.
        EXPECT_EQ(p_sample, 725);
        EXPECT_EQ(back.p_weight, 1);
        EXPECT_EQ(back.s_weight, 4);
        EXPECT_EQ(back.p_onset, ONSET_EMERGENT);
        EXPECT_EQ(back.s_onset, ONSET_IMPULSIVE);
        EXPECT_EQ(back.p_first_motion, FM_POOR_DOWN);
        EXPECT_EQ(back.s_first_motion, FM_NOISE);
        EXPECT_EQ(back.coda, 45);
    }
}

TEST_F(PhaseFile, CenturyOfTheNearestYear) {
    // Year 50 against a start in 2001 is 2050; against 1999, 1950; a tie
    // (76 against 2026) takes the earlier.
    struct Case {
        const char *year2;
        int start_year;
        int year;
    } cases[] = {
        {"50", 2001, 2050}, {"50", 1999, 1950}, {"76", 2026, 1976}, {"99", 2001, 1999}, {"01", 1999, 2001},
    };
    for (const Case &c : cases) {
        write_file(dir + "/EV0012.PHA", std::string("ABCD P 0 ") + c.year2 + "0101000000.00\r\n");
        station_pick back = record("ABCD", 0.0);
        int32_t p_sample = 0;
        int16_t not_found = 0;
        // One sample a second keeps p_sample within 32 bits: fifty years are about 1.6 billion
        // seconds, and at 100 samples a second the number would overflow.
        REDPHA(back, input.c_str(), at(c.start_year, 6, 1, 0, 0, 0.0), p_sample, 1.0f, not_found);
        EXPECT_DOUBLE_EQ(back.p_time, at(c.year, 1, 1, 0, 0, 0.0)) << c.year2 << " " << c.start_year;
    }
}

TEST_F(PhaseFile, ReadingRules) {
    // Columns decide, not the order of words: a line without P in column 6 gives no pick, the
    // first of two lines of a station is used, and a coda of asterisks reads as 0. The length 24
    // keeps the NUL in KL's code.
    write_file(dir + "/EV0012.PHA",
               "XYZZ S 0 900101000000.00\r\n"  // no P in column 6
               "ABCD P 3 900101000010.00\r\n"
               "ABCD P 1 900101000020.00\r\n"   // later line of the same station
               "SHRT P 2 900101000030.0\r\n" +  // a short line: blanks after it
                   std::string("KL\0Z P 0 900101000040.00", 24) +
                   std::string(46, ' ') + "*****\r\n" + closing);
    const double start = at(1990, 1, 1, 0, 0, 0.0);
    // A line that is found but has no P sets p_sample to 0, as XYZ shows, while a station without
    // a line leaves it at -5. Neither sets not_found, which here means that the file itself could
    // be read.
    struct Case {
        const char *station;
        double p_time;
        int16_t weight;
        int32_t p_sample;
    } cases[] = {
        {"XYZ", 0.0, NO_PICK_WEIGHT, 0}, {"ABCD", start + 10.0, 3, 1000},   {"SHRT", start + 30.0, 2, 3000},
        {"KL", start + 40.0, 0, 4000},   {"NONE", 0.0, NO_PICK_WEIGHT, -5},  // no line: p_sample untouched
    };
    for (const Case &c : cases) {
        station_pick back = record(c.station, 0.0);
        int32_t p_sample = -5;
        int16_t not_found = 1;
        REDPHA(back, input.c_str(), start, p_sample, 100.0f, not_found);
        EXPECT_EQ(not_found, 0);
        EXPECT_DOUBLE_EQ(back.p_time, c.p_time) << c.station;
        EXPECT_EQ(back.p_weight, c.weight) << c.station;
        EXPECT_EQ(back.s_time, 0.0) << c.station;
        EXPECT_EQ(back.coda, 0) << c.station;
        EXPECT_EQ(p_sample, c.p_sample) << c.station;
    }
}

// Components of one station share its code: with one line per component,
// the k-th trace of the code reads the k-th line; with fewer or more lines
// every trace reads the first, and one warning names the code.
TEST_F(PhaseFile, TracesSharingACodeReadTheirOwnLines) {
    std::vector<station_pick> traces = {record("PSM", 0.0), record("XYZ", 0.0), record("PSM", 0.0),
                                        record("PSMZ", 0.0)};  // "PSM" is written as PSMZ too
    std::vector<const station_pick *> picks;
    for (const station_pick &t : traces) picks.push_back(&t);
    // Pairs of occurrence, from 0, and number of traces sharing the code, both counted on the code
    // as written. The XYZ trace in between does not count, so the second PSM is {1, 3}.
    const int16_t places[][2] = {{0, 3}, {0, 1}, {1, 3}, {2, 3}};
    for (size_t i = 0; i < traces.size(); i++) {
        int16_t occurrence = -1, sharing = -1;
        shared_code_place(picks, i, occurrence, sharing);
        EXPECT_EQ(occurrence, places[i][0]) << i;
        EXPECT_EQ(sharing, places[i][1]) << i;
    }

    const double start = at(1990, 1, 1, 0, 0, 0.0);
    // The XYZZ line in the middle shows that k counts the lines of the code, not the lines of the
    // file.
    const std::string three = "PSMZ P 0 900101000010.00\r\n"
                              "XYZZ P 1 900101000011.00\r\n"
                              "PSMZ P 2 900101000020.00\r\n"
                              "PSMZ P 3 900101000030.00\r\n";
    const std::string two = "PSMZ P 0 900101000010.00\r\n"
                            "PSMZ P 2 900101000020.00\r\n";
    struct Case {
        const std::string *file;
        double seconds[3];
        bool warned;
    } cases[] = {
        {&three, {10.0, 20.0, 30.0}, false},
        {&two, {10.0, 10.0, 10.0}, true},
    };
    for (const Case &c : cases) {
        write_file(dir + "/EV0012.PHA", *c.file + closing);
        testing::internal::CaptureStderr();
        for (int16_t k = 0; k < 3; k++) {
            station_pick back = record("PSM", 0.0);
            int32_t p_sample = 0;
            int16_t not_found = 1;
            // The last two arguments are the trace's place among those sharing its code and how
            // many share it, as shared_code_place gives them.
            REDPHA(back, input.c_str(), start, p_sample, 100.0f, not_found, k, 3);
            EXPECT_DOUBLE_EQ(back.p_time, start + c.seconds[k]) << k;
        }
        std::string err = testing::internal::GetCapturedStderr();
        if (c.warned) {
            // Three calls met the same mismatch, and comparing the whole output proves that just
            // one of them warned.
            EXPECT_EQ(err, "\nWARNING: 3 traces share the station code PSMZ, the phase file holds 2 line(s) of it;"
                           " each takes the first: " +
                               dir + "/EV0012.PHA\n");
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

// The record is made fresh even without a file: the 5.0 it came with is gone, while p_sample keeps
// its value.
TEST_F(PhaseFile, NoFileIsReportedThroughNotFound) {
    station_pick back = record("ABCD", 5.0);
    int32_t p_sample = 3;
    int16_t not_found = 0;
    REDPHA(back, input.c_str(), 0.0, p_sample, 100.0f, not_found);
    EXPECT_EQ(not_found, 1);
    EXPECT_EQ(back.p_time, 0.0);
    EXPECT_EQ(back.p_weight, NO_PICK_WEIGHT);
    EXPECT_EQ(p_sample, 3);
}

TEST_F(PhaseFile, AnUnreadableLineIsNamedAndItsTracePickedAnew) {
    // Letters in a numeric column of the station's line: the line is named
    // by its number, the record stays fresh, and not_found asks for a pick.
    struct {
        const char *name;
        std::string line;
    } cases[] = {
        {"weight", "ABCD P X 900101000010.00"},
        {"P seconds", "ABCD P 0 9001010000xx.00"},
        {"S seconds", "ABCD P 0 900101000010.00       1x.00 S 1"},
        {"coda", "ABCD P 0 900101000010.00" + std::string(46, ' ') + "00x45"},
    };
    for (const auto &c : cases) {
        // A good line of another station comes first, so the line named in the warning must be 2.
        write_file(dir + "/EV0012.PHA", "WXYZ P 0 900101000010.00\r\n" + c.line + "\r\n" + closing);
        station_pick back = record("ABCD", 7.0);
        int32_t p_sample = 3;
        int16_t not_found = 0;
        testing::internal::CaptureStderr();
        REDPHA(back, input.c_str(), 0.0, p_sample, 100.0f, not_found);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "\nWARNING: Phase line 2 cannot be read, ignored: " + dir + "/EV0012.PHA\n") << c.name;
        EXPECT_EQ(not_found, 1) << c.name;
        // In the S and coda cases the P columns were readable, yet nothing of them may remain: a
        // line is taken whole or not at all.
        EXPECT_EQ(back.p_time, 0.0) << c.name;
        EXPECT_EQ(back.p_weight, NO_PICK_WEIGHT) << c.name;
        EXPECT_EQ(back.s_time, 0.0) << c.name;
        EXPECT_EQ(back.coda, 0) << c.name;
        EXPECT_EQ(p_sample, 3) << c.name;
    }
}

// A directory of that name exists but cannot be read as a file, so it must count as no phase file
// for the reader and end the program for the writer.
TEST_F(PhaseFile, AFolderNamedLikeThePhaseFileIsNone) {
    ASSERT_EQ(mkdir((dir + "/EV0012.PHA").c_str(), 0777), 0);
    station_pick back = record("ABCD", 5.0);
    int32_t p_sample = 3;
    int16_t not_found = 0;
    REDPHA(back, input.c_str(), 0.0, p_sample, 100.0f, not_found);
    EXPECT_EQ(not_found, 1);
    // Nor does the writer mistake it for its file.
    add(record("ABCD", at(1990, 1, 1, 0, 0, 1.0)));
    // EXPECT_EXIT runs the call in a child process, so the exit ends that child and not the test.
    // The pattern is matched against its standard error.
    EXPECT_EXIT(WRTPHA(table.last_trace, table, input.c_str(), 1), testing::ExitedWithCode(UNHANDLED_EXIT),
                "Bad file name: .*EV0012.PHA");
}

// The parent directory does not exist, so the file cannot be created; the message must name the
// phase file, not the input.
TEST_F(PhaseFile, AFileThatCannotBeWrittenEndsTheProgram) {
    add(record("ABCD", at(1990, 1, 1, 0, 0, 1.0)));
    std::string missing = dir + "/NO/SUCH/EV.DMX";
    EXPECT_EXIT(WRTPHA(table.last_trace, table, missing.c_str(), 1), testing::ExitedWithCode(UNHANDLED_EXIT),
                "Path not found: .*EV.PHA");
}

}  // namespace
