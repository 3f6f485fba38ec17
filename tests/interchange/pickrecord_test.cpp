// The pick record: its text read back as written, damaged records refused,
// and the event reader's choice between the record and the phase file.
#include "event_fixture.h"
#include "eventfile.h"
#include "phasefile.h"
#include "pickrecord.h"
#include "run.h"
#include "timeconv.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const double start = date_to_seconds({2026, 3, 14, 2, 17, 5.0});

pick_record_row row(int16_t structure, const char *station, char component) {
    pick_record_row r{};
    r.structure = structure;
    snprintf(r.station, sizeof r.station, "%s", station);
    r.component = component;
    snprintf(r.id.network, sizeof r.id.network, "XX");
    snprintf(r.id.station, sizeof r.id.station, "%s", station);
    snprintf(r.id.channel, sizeof r.id.channel, "HH%c", component);
    fresh_pick(r.pick);
    r.pick.struct_kind = 7;
    return r;
}

// Every field of a pick set, to values off the phase file's hundredths.
station_pick full_pick() {
    station_pick p{};
    fresh_pick(p);
    p.struct_kind = 7;
    p.p_time = start + 1.234567;
    p.p_weight = 1;
    p.p_onset = ONSET_IMPULSIVE;
    p.p_first_motion = FM_POOR_DOWN;
    p.p_by = PICK_BY_ANALYST;
    p.s_time = start + 3.005;
    p.s_weight = 4;
    p.s_onset = ONSET_EMERGENT;
    p.s_first_motion = FM_NOISE;
    p.s_by = PICK_BY_PICKER;
    p.coda = 45;
    return p;
}

void expect_same_pick(const station_pick &a, const station_pick &b) {
    EXPECT_NEAR(a.p_time, b.p_time, 1e-6);
    EXPECT_NEAR(a.s_time, b.s_time, 1e-6);
    EXPECT_EQ(a.p_weight, b.p_weight);
    EXPECT_EQ(a.s_weight, b.s_weight);
    EXPECT_EQ(a.p_onset, b.p_onset);
    EXPECT_EQ(a.s_onset, b.s_onset);
    EXPECT_EQ(a.p_first_motion, b.p_first_motion);
    EXPECT_EQ(a.s_first_motion, b.s_first_motion);
    EXPECT_EQ(a.coda, b.coda);
    EXPECT_EQ(a.p_by, b.p_by);
    EXPECT_EQ(a.s_by, b.s_by);
}

TEST(PickRecord, TextReadsBackAsWritten) {
    std::vector<pick_record_row> rows = {row(0, "ABC", 'Z'), row(2, "ABC", 'N'), row(4, "LONGS", 'E'), row(6, "", 'Z')};
    rows[0].pick = full_pick();
    rows[1].pick.p_time = start + 0.005;  // P alone, one sample at 200 Hz on
    rows[1].pick.p_weight = 0;
    rows[1].pick.p_by = PICK_BY_PHASE_LINE;
    rows[3].pick.coda = -3;
    rows[0].phase_line = rows[1].phase_line = true;
    phase_stamp stamp{79, 0x9C3A0E5B71D2F648ull};
    const std::string text = pick_record_text(stamp, rows);
    EXPECT_EQ(text.substr(0, 51), "QUAKEKIT PICK RECORD 1\r\nPHASE 79 9C3A0E5B71D2F648\r\n");

    phase_stamp back;
    std::vector<pick_record_row> read;
    std::string problem;
    ASSERT_EQ(parse_pick_record(text, back, read, problem), RECORD_OK) << problem << "\n" << text;
    EXPECT_EQ(back.size, stamp.size);
    EXPECT_EQ(back.hash, stamp.hash);
    ASSERT_EQ(read.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].structure, rows[i].structure);
        EXPECT_STREQ(read[i].station, rows[i].station);
        EXPECT_EQ(read[i].component, rows[i].component);
        EXPECT_EQ(source_name(read[i].id), source_name(rows[i].id));
        EXPECT_EQ(read[i].phase_line, rows[i].phase_line);
        expect_same_pick(read[i].pick, rows[i].pick);
    }
    // Written again from what was read, the text is the same.
    EXPECT_EQ(pick_record_text(back, read), text);
}

// A trace's line, byte for byte, where the columns cut, pad and replace:
// a time wider than its column, a tie at the last decimal, bytes that are
// not printable, codes out of their range.
TEST(PickRecord, ALineKeepsItsColumns) {
    pick_record_row r = row(12, "A\001B", 'Z');
    r.pick.p_time = 1e20;
    r.pick.p_weight = -1;
    r.pick.p_onset = 0;
    r.pick.p_first_motion = -3;
    r.pick.p_by = 9;
    r.pick.s_time = 0.0078125;
    r.pick.s_weight = 5;
    r.pick.s_onset = 1;
    r.pick.s_first_motion = 2;
    r.pick.s_by = PICK_BY_PICKER;
    r.pick.coda = -12345;
    r.phase_line = false;
    EXPECT_EQ(pick_record_row_text(r),
              "   12 A?B   Z 100000000000000000     -1      0     -3 -              0.007812      5      1      2 A  "
              "  -12345 N    XX.A?B..HHZ");
    r.pick.p_time = 1773454626.255;
    r.pick.s_time = -0.5;
    r.phase_line = true;
    EXPECT_EQ(pick_record_row_text(r),
              "   12 A?B   Z  1773454626.255000     -1      0     -3 -             -0.500000      5      1      2 A  "
              "  -12345 Y    XX.A?B..HHZ");
}

TEST(PickRecord, ADamagedRecordIsRefused) {
    std::vector<pick_record_row> rows = {row(0, "ABC", 'Z'), row(2, "ABC", 'N')};
    rows[0].pick = full_pick();
    const std::string good = pick_record_text({10, 1}, rows);
    auto replaced = [&good](const std::string &from, const std::string &to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string heading =
        good.substr(good.find("INDEX"), good.find("\r\n", good.find("INDEX")) - good.find("INDEX"));
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another version", replaced("RECORD 1", "RECORD 2")},
        {"no stamp", replaced("PHASE 10", "PHASE ten")},
        {"other columns", replaced(heading, heading + " X")},
        {"cut before its end", good.substr(0, good.find("END"))},
        {"a count that does not match", replaced("END 2", "END 3")},
        {"letters in a weight", replaced("     1     -1", "     x     -1")},
        {"a time that is no number", replaced(good.substr(good.find("  177"), 18), "   not-a-time     ")},
        {"an unknown maker", replaced(" H    ", " Q    ")},
        {"text after the end", good + "more\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phase_stamp stamp;
        std::vector<pick_record_row> read;
        std::string problem;
        EXPECT_EQ(parse_pick_record(c.text, stamp, read, problem), RECORD_DAMAGED) << c.text;
        EXPECT_FALSE(problem.empty());
    }
}

// ---------------------------------------------------------------- the event reader's choice

// The one warning that a phase file changed after its record is read
// instead of the record.
void expect_one_changed_warning(const std::string &err) {
    const std::string warning = "WARNING: Phase file changed after its pick record, its lines are used: ";
    ASSERT_NE(err.find(warning), std::string::npos) << err;
    EXPECT_EQ(err.find(warning), err.rfind(warning)) << "one warning: " << err;
}

class RecordOrPhaseFile : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("pickrecord");
        name = dir + "/EV.DMX";
        std::vector<fixture_trace> traces;
        for (char c : {'z', 'n', 'e'}) {
            fixture_trace t;
            t.station = "ABC";
            t.component = c;
            t.start_time = start;
            t.rate = 200.0f;
            t.samples = noise_samples(2000, 20, 0, 1);
            traces.push_back(t);
        }
        ASSERT_TRUE(write_event_file(name, traces));
    }
    void TearDown() override {
        st_reset_streams();
        std::filesystem::remove_all(dir);
    }
    event_file read(std::string &err) {
        event_file event;
        EXPECT_EQ(read_event_file(name.c_str(), 0, event), EVENT_OK);
        testing::internal::CaptureStderr();
        read_event_picks(event);
        err = testing::internal::GetCapturedStderr();
        return event;
    }
    // Writes the phase file and the record of these picks, as the picker
    // ends a run.
    void write_picks(const std::vector<station_pick> &picks) {
        event_file event;
        ASSERT_EQ(read_event_file(name.c_str(), 0, event), EVENT_OK);
        std::vector<pick_record_row> rows;
        event_record_rows(event, picks.data(), rows);
        station_table table{};
        for (size_t i = 0; i < picks.size(); i++) table.picks[i] = picks[i];
        for (size_t i = 0; i < picks.size(); i++) memcpy(table.picks[i].station, event.traces[i].station, 6);
        testing::internal::CaptureStdout();
        bool written[MAX_TRACES] = {};
        WRTPHA(static_cast<int16_t>(picks.size() - 1), table, name.c_str(), 0, written);
        testing::internal::GetCapturedStdout();
        for (size_t i = 0; i < rows.size(); i++) rows[i].phase_line = written[i];
        write_pick_record(name.c_str(), rows);
    }
    std::string dir, name;
};

// Z: P, S and coda; N: P; E unpicked. The phase file holds three ABCZ
// lines it cannot tell apart; the record keeps each on its own trace.
std::vector<station_pick> three_components() {
    std::vector<station_pick> picks(3);
    for (station_pick &p : picks) fresh_pick(p);
    picks[0] = full_pick();
    picks[1].p_time = start + 1.3;
    picks[1].p_weight = 2;
    picks[1].p_by = PICK_BY_ANALYST;
    return picks;
}

TEST_F(RecordOrPhaseFile, TheRecordWinsWhileThePhaseFileIsItsOwn) {
    const std::vector<station_pick> picks = three_components();
    write_picks(picks);
    ASSERT_TRUE(file_exists(dir + "/EV.PIK"));
    std::string err;
    event_file event = read(err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(event.picks_from, PICKS_RECORD);
    ASSERT_EQ(event.traces.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        expect_same_pick(event.traces[i].pick, picks[i]);
        EXPECT_EQ(event.traces[i].found, PHASE_LINE_READ);
        EXPECT_STREQ(event.traces[i].pick.station, "ABC");
        EXPECT_EQ(event.traces[i].pick.file_position, event.traces[i].file_position);
    }
}

TEST_F(RecordOrPhaseFile, AChangedPhaseFileWinsWithOneWarning) {
    write_picks(three_components());
    // N's line changed by hand: the record says which traces the code's
    // two lines belong to, so Z and N take their own and E stays unpicked.
    std::string phase = read_file(dir + "/EV.PHA");
    const size_t second = phase.find("\r\n") + 2;
    phase.replace(second + 19, 5, "07.75");  // columns 20-24
    write_file(dir + "/EV.PHA", phase);
    std::string err;
    event_file event = read(err);
    EXPECT_EQ(event.picks_from, PICKS_PHASE_LINES);
    ASSERT_NO_FATAL_FAILURE(expect_one_changed_warning(err));
    EXPECT_EQ(err.find("share the station code"), std::string::npos) << err;
    EXPECT_NEAR(event.traces[0].pick.p_time, start + 1.23, 1e-6);
    EXPECT_NEAR(event.traces[0].pick.s_time, start + 3.00, 1e-6);
    EXPECT_NEAR(event.traces[1].pick.p_time, start + 2.75, 1e-6);
    EXPECT_EQ(event.traces[1].pick.p_by, PICK_BY_PHASE_LINE);
    EXPECT_EQ(event.traces[2].pick.p_time, 0.0);
    EXPECT_EQ(event.traces[2].found, PHASE_NO_LINE);
}

TEST_F(RecordOrPhaseFile, APhaseFileWithOtherLinesOfACodeIsReadAsAlone) {
    write_picks(three_components());
    // One line of the code left, changed by hand: the traces that had a
    // line take it, as the phase file alone gives it; E, which had none,
    // stays unpicked (a line removed gives no trace a pick).
    write_file(dir + "/EV.PHA", "ABCZ P 3 260314021709.00\r\n" + std::string(17, ' ') + "10\r\n");
    std::string err;
    event_file event = read(err);
    EXPECT_EQ(event.picks_from, PICKS_PHASE_LINES);
    ASSERT_NO_FATAL_FAILURE(expect_one_changed_warning(err));
    EXPECT_NE(err.find("EV.PHA"), std::string::npos) << err;
    ASSERT_EQ(event.traces.size(), 3u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_NEAR(event.traces[i].pick.p_time, start + 4.0, 1e-6);
        EXPECT_EQ(event.traces[i].pick.p_by, PICK_BY_PHASE_LINE);
    }
    EXPECT_EQ(event.traces[2].pick.p_time, 0.0);
    EXPECT_EQ(event.traces[2].found, PHASE_NO_LINE);
    // A line added by hand for E: every trace of the code shares the lines
    // again, as the phase file alone gives them.
    write_file(dir + "/EV.PHA", "ABCZ P 3 260314021709.00\r\nABCZ P 1 260314021710.00\r\nABCZ P 2 260314021711.00\r\n" +
                                    std::string(17, ' ') + "10\r\n");
    event = read(err);
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(event.traces[i].pick.p_time, start + 4.0 + static_cast<double>(i), 1e-6);
}

TEST_F(RecordOrPhaseFile, WithoutItsPhaseFileTheRecordCountsForNothing) {
    write_picks(three_components());
    std::filesystem::remove(dir + "/EV.PHA");
    std::string err;
    event_file event = read(err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(event.picks_from, PICKS_NONE);
    EXPECT_FALSE(event.phase_file);
    for (const event_trace &t : event.traces) {
        EXPECT_EQ(t.pick.p_time, 0.0);
        EXPECT_EQ(t.found, PHASE_NO_FILE);
    }
}

TEST_F(RecordOrPhaseFile, ARecordOfOtherTracesOrDamagedGivesWayToThePhaseFile) {
    const struct {
        const char *name;
        std::string (*change)(const std::string &);
        const char *warning;
    } cases[] = {
        {"another trace's station",
         [](const std::string &t) {
             std::string c = t;
             c.replace(c.find("ABC   N"), 7, "ABD   N");
             return c;
         },
         "WARNING: Pick record not of these traces, the phase file's lines are used: "},
        {"a trace fewer",
         [](const std::string &t) {
             std::string c = t;
             size_t e = c.find("ABC   E");
             c.erase(c.rfind("\r\n", e) + 2, c.find("\r\n", e) - c.rfind("\r\n", e));
             c.replace(c.find("END 3"), 5, "END 2");
             return c;
         },
         "WARNING: Pick record not of these traces, the phase file's lines are used: "},
        {"damaged", [](const std::string &t) { return t.substr(0, t.size() / 2); },
         "WARNING: Pick record not read (a trace's line cannot be read, line 4), the phase file's lines are used: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_picks(three_components());
        write_file(dir + "/EV.PIK", c.change(read_file(dir + "/EV.PIK")));
        std::string err;
        event_file event = read(err);
        EXPECT_EQ(event.picks_from, PICKS_PHASE_LINES);
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        // The phase file's two lines of the code for three traces: each
        // takes the first, to the hundredth.
        for (const event_trace &t : event.traces) EXPECT_NEAR(t.pick.p_time, start + 1.23, 1e-6);
    }
}

}  // namespace
