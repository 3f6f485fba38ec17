// Interactive runs of the built tremolix, headless, driven by scripted input:
// the walk between the traces, the station chooser, the picks made on the
// screen in the phase file after EXIT, and the end by a closed window, a
// lost window or a signal with the picks kept; under a virtual X server the
// real pointer's clicks and its motion during a scripted run.
#include "event_fixture.h"
#include "pickrecord.h"
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

const double start = date_to_seconds({2026, 3, 14, 2, 17, 5.0});

// The pixels of display mode 3 (640 x 480) under the world window 10 x 8.
constexpr float XS = 10.0f / 639.0f, YS = 8.0f / 479.0f;
int column_of(float x) { return static_cast<int>(x / XS); }
int row_of(float y) { return 479 - static_cast<int>(y / YS); }

// Scripted input that walks the cursor to world points. The cursor starts
// at (5.0, 4.0) and keeps its place from one screen to the next; the station
// chooser starts its own at (5.0, 5.0).
struct walk {
    int row = row_of(4.0f), column = column_of(5.0f);
    std::string text;

    walk &to(float x, float y) {
        int r = row_of(y), c = column_of(x);
        text += "move " + std::to_string(r - row) + " " + std::to_string(c - column) + "\n";
        row = r;
        column = c;
        return *this;
    }
    walk &click(float x, float y, const char *button = "left") {
        to(x, y);
        text += std::string("click ") + button + "\n";
        return *this;
    }
    walk &box(int k) { return click(0.875f + 0.75f * static_cast<float>(k - 1), 5.25f); }
    walk &first() { return box(1); }
    walk &prev() { return box(2); }
    walk &next() { return box(3); }
    walk &last() { return box(4); }
    walk &exit() { return box(12); }
    // JUMP, then the chooser's cell (row, column), after a click beside the
    // grid when asked.
    walk &jump(int r, int c, bool miss = false) {
        box(6);
        int keep_row = row, keep_column = column;
        row = row_of(5.0f);
        column = column_of(5.0f);
        if (miss) click(5.0f, 4.5f);
        click(0.5f + 0.6f * static_cast<float>(c), 5.7f - 0.2f * static_cast<float>(r));
        row = keep_row;
        column = keep_column;
        return *this;
    }
    // A P pick by a left click in the detail area at x: weight, impulsive,
    // up.
    walk &pick_p(float x, int weight) {
        click(x, 3.0f);
        click(3.75f + 0.5f * static_cast<float>(weight), 5.25f);
        click(5.25f, 5.25f);
        return click(4.25f, 5.25f);
    }
    walk &line(const std::string &directive) {
        text += directive + "\n";
        return *this;
    }
    walk &key(float x, float y, const char *name) {
        to(x, y);
        return line(std::string("key ") + name);
    }
    // An S pick by a right click in the detail area at x, with its weight.
    walk &pick_s(float x, int weight) {
        click(x, 3.0f, "right");
        return click(3.75f + 0.5f * static_cast<float>(weight), 5.25f);
    }
};

fixture_trace quiet_trace(const std::string &station) {
    fixture_trace t;
    t.station = station;
    t.start_time = start;
    t.samples = noise_samples(2000, 200, 0, 3);
    return t;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0, next;
    while ((next = text.find("\r\n", at)) != std::string::npos) {
        lines.push_back(text.substr(at, next - at));
        at = next + 2;
    }
    return lines;
}

// The P seconds of a phase line (columns 20-24).
double p_seconds(const std::string &line) { return atof(line.substr(19, 5).c_str()); }

// A P pick made in the middle of the detail window of a trace without
// picks: the window starts at the first sample and shows 640, so x 5.0
// stands near offset 320, 3.2 s after the start.
constexpr float MIDDLE = 5.0f;
constexpr double MIDDLE_SECONDS = 5.0 + 3.2;

class InteractiveRun : public testing::Test {
  protected:
    void SetUp() override { dir = make_temp_dir("interactive"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write_event(const std::vector<std::string> &stations) {
        std::vector<fixture_trace> traces;
        for (const std::string &s : stations) traces.push_back(quiet_trace(s));
        ASSERT_TRUE(write_event_file(dir + "/ev.dmx", traces));
        std::filesystem::remove(dir + "/EV.PHA");
    }
    std::vector<std::string> env(const walk &w) {
        write_file(dir + "/input.txt", w.text);
        return {"QK_HEADLESS=1", "QK_INPUT_SCRIPT=" + dir + "/input.txt"};
    }
    // An interactive run without automatic picks.
    run_result run(const walk &w) { return run_program("tremolix", {"/n", "ev.dmx"}, dir, "", env(w)); }
    std::vector<std::string> phase_lines() { return lines_of(read_file(dir + "/EV.PHA")); }
    // The record beside the phase file holds the analyst's P pick on the
    // first trace and nothing on the second (a run ended early).
    void expect_record_of_an_early_end() {
        phase_stamp stamp;
        std::vector<pick_record_row> rows;
        std::string problem;
        ASSERT_EQ(parse_pick_record(read_file(dir + "/EV.PIK"), stamp, rows, problem), RECORD_OK) << problem;
        EXPECT_EQ(stamp.size, static_cast<int64_t>(read_file(dir + "/EV.PHA").size()));
        ASSERT_GE(rows.size(), 2u);
        EXPECT_NEAR(rows[0].pick.p_time, start + MIDDLE_SECONDS - 5.0, 0.021);  // the trace starts at 5 s
        EXPECT_EQ(rows[0].pick.p_by, PICK_BY_ANALYST);
        EXPECT_TRUE(rows[0].phase_line);
        EXPECT_EQ(rows[1].pick.p_time, 0.0);
        EXPECT_FALSE(rows[1].phase_line);
    }

    std::string dir;
};

TEST_F(InteractiveRun, NavigationRequestsChooseTheTraceShownNext) {
    const std::vector<std::string> three = {"AAA", "BBBB", "CCC"};
    const struct {
        const char *name;
        std::vector<std::string> stations;
        walk steps;
        const char *picked;  // the station code that gets the P pick
    } cases[] = {
        {"NEXT on the last trace stays there", three, walk().last().next(), "CCCZ"},
        {"PREV on the first trace stays there", three, walk().prev(), "AAAZ"},
        {"NEXT, PREV and FIRST", three, walk().next().next().prev().first().next(), "BBBB"},
        {"JUMP to a trace", three, walk().jump(0, 2), "CCCZ"},
        {"JUMP beyond the traces gives trace 0", three, walk().last().jump(0, 5), "AAAZ"},
        {"JUMP: a click beside the grid is not taken", three, walk().last().jump(0, 1, true), "BBBB"},
        {"one trace: every request shows it again",
         {"ONLY"},
         walk().first().prev().next().last().jump(0, 5).jump(0, 0),
         "ONLY"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_event(c.stations);
        walk w = c.steps;
        w.pick_p(MIDDLE, 1).exit();
        run_result r = run(w);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = phase_lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, 9), std::string(c.picked) + "IPU1 ");
        EXPECT_NEAR(p_seconds(lines[0]), MIDDLE_SECONDS, 0.021) << lines[0];
        EXPECT_EQ(lines[1], "                 10");
        EXPECT_NE(r.out.find("  1 pick(s) written to: "), std::string::npos) << r.out;
    }
}

TEST_F(InteractiveRun, PicksOfTracesLeftBehindAreWrittenAfterExit) {
    write_event({"AAA", "BBBB", "CCC"});
    walk w;
    w.pick_p(MIDDLE, 0).next().pick_p(2.5f, 3).next().exit();
    run_result r = run(w);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = phase_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU0 ");
    EXPECT_NEAR(p_seconds(lines[0]), MIDDLE_SECONDS, 0.021);
    EXPECT_EQ(lines[1].substr(0, 9), "BBBBIPU3 ");
    EXPECT_NEAR(p_seconds(lines[1]), 5.0 + 1.6, 0.021);
}

TEST_F(InteractiveRun, AnEarlierPhaseFileIsWrittenAgainUnchanged) {
    write_event({"AAA", "BBBB", "CCC"});
    // P, S and coda on the first trace, P only on the third; written as
    // the writer writes them.
    const std::string earlier = "AAAZIPU1 260314021706.25       08.50ES 2" + std::string(30, ' ') + "00045\r\n" +
                                "CCCZ P 3 260314021712.00\r\n" + std::string(17, ' ') + "10\r\n";
    write_file(dir + "/EV.PHA", earlier);
    walk w;
    w.next().next().prev().exit();
    run_result r = run(w);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/EV.PHA"), earlier);
}

// A three-component station picked in a pattern, then opened and left by
// EXIT ten times (walking over its traces on some): the phase file stays
// byte for byte and the record keeps every pick on its own trace, though
// the phase file's three lines share one code.
TEST_F(InteractiveRun, PicksOfAThreeComponentStationSurviveTenReopenings) {
    const std::vector<std::pair<std::string, char>> zne = {{"ABC", 'z'}, {"ABC", 'n'}, {"ABC", 'e'}};
    // Two stations whose codes are one (ABCD), the first with two components.
    const std::vector<std::pair<std::string, char>> shared = {{"ABCDE", 'z'}, {"ABCDF", 'z'}, {"ABCDE", 'n'}};
    const struct {
        const char *name;
        walk steps;
        int picked[3][2];  // per trace: has P, has S
        std::vector<std::pair<std::string, char>> traces;
    } cases[] = {
        {"P, S and coda on Z, P on N, E picked and erased",
         walk()
             .pick_p(MIDDLE, 1)
             .pick_s(MIDDLE + 1.0f, 2)
             .key(MIDDLE + 3.0f, 3.0f, "c")
             .next()
             .pick_p(2.5f, 2)
             .next()
             .pick_p(MIDDLE, 3)
             .key(MIDDLE, 3.0f, "e")
             .exit(),
         {{1, 1}, {1, 0}, {0, 0}},
         zne},
        {"E alone", walk().last().pick_p(2.5f, 0).pick_s(MIDDLE, 3).exit(), {{0, 0}, {0, 0}, {1, 1}}, zne},
        {"N and E, Z's P erased",
         walk().pick_p(MIDDLE, 1).key(MIDDLE, 3.0f, "e").next().pick_p(MIDDLE, 2).next().pick_p(2.5f, 4).exit(),
         {{0, 0}, {1, 0}, {1, 0}},
         zne},
        {"S alone on N", walk().next().pick_s(MIDDLE, 2).exit(), {{0, 0}, {0, 1}, {0, 0}}, zne},
        {"the coda key alone on Z, P and S on E",
         walk().key(MIDDLE, 3.0f, "c").last().pick_p(2.5f, 1).pick_s(MIDDLE, 2).exit(),
         {{0, 0}, {0, 0}, {1, 1}},
         zne},
        {"picks erased then made again",
         walk()
             .pick_p(MIDDLE, 1)
             .key(MIDDLE, 3.0f, "e")
             .pick_p(2.5f, 3)
             .next()
             .next()
             .pick_s(MIDDLE, 2)
             .key(MIDDLE, 3.0f, "e")
             .pick_s(MIDDLE + 1.0f, 4)
             .exit(),
         {{1, 0}, {0, 0}, {0, 1}},
         zne},
        {"two stations sharing a code, the first trace unpicked",
         walk().next().pick_p(MIDDLE, 1).next().pick_p(2.5f, 2).pick_s(MIDDLE, 3).exit(),
         {{0, 0}, {1, 0}, {1, 1}},
         shared},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<fixture_trace> traces;
        for (const auto &station : c.traces) {
            fixture_trace t = quiet_trace(station.first);
            t.component = station.second;
            traces.push_back(t);
        }
        ASSERT_TRUE(write_event_file(dir + "/ev.dmx", traces));
        std::filesystem::remove(dir + "/EV.PHA");
        std::filesystem::remove(dir + "/EV.PIK");
        run_result r = run(c.steps);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string phase = read_file(dir + "/EV.PHA");
        phase_stamp stamp;
        std::vector<pick_record_row> first;
        std::string problem;
        ASSERT_EQ(parse_pick_record(read_file(dir + "/EV.PIK"), stamp, first, problem), RECORD_OK) << problem;
        ASSERT_EQ(first.size(), 3u);
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            const station_pick &p = first[static_cast<size_t>(k)].pick;
            EXPECT_EQ(first[static_cast<size_t>(k)].component,
                      std::toupper(static_cast<unsigned char>(c.traces[static_cast<size_t>(k)].second)));
            EXPECT_EQ(p.p_time != 0.0, c.picked[k][0] != 0);
            EXPECT_EQ(p.s_time != 0.0, c.picked[k][1] != 0);
            EXPECT_EQ(p.p_by, c.picked[k][0] ? PICK_BY_ANALYST : PICK_BY_NONE);
            EXPECT_EQ(p.s_by, c.picked[k][1] ? PICK_BY_ANALYST : PICK_BY_NONE);
        }
        for (int again = 0; again < 10; again++) {
            SCOPED_TRACE(again);
            walk w;
            if (again % 2) w.next().next().first().last();
            r = run(w.exit());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(dir + "/EV.PHA"), phase);
            std::vector<pick_record_row> now;
            ASSERT_EQ(parse_pick_record(read_file(dir + "/EV.PIK"), stamp, now, problem), RECORD_OK) << problem;
            ASSERT_EQ(now.size(), 3u);
            for (size_t k = 0; k < 3; k++) {
                const station_pick &a = first[k].pick, &b = now[k].pick;
                EXPECT_NEAR(a.p_time, b.p_time, 1e-6);
                EXPECT_NEAR(a.s_time, b.s_time, 1e-6);
                EXPECT_EQ(a.p_weight, b.p_weight);
                EXPECT_EQ(a.s_weight, b.s_weight);
                EXPECT_EQ(a.p_onset, b.p_onset);
                EXPECT_EQ(a.p_first_motion, b.p_first_motion);
                EXPECT_EQ(a.coda, b.coda);
                EXPECT_EQ(a.p_by, b.p_by);
                EXPECT_EQ(a.s_by, b.s_by);
            }
        }
    }
}

// The real three-component event picked automatically, then edited by hand
// (a P moved on Z, an S added on N), then opened and left ten times: every
// pick stays with its trace and its maker.
TEST_F(InteractiveRun, AutomaticPicksEditedByHandSurviveTenReopenings) {
    const std::string name = "NC_PSM_2007120702123974";
    write_file(dir + "/ev.dmx", read_file(source_dir() + "/data/" + name + ".DMX"));
    run_result r = run_program("tremolix", {"ev.dmx"}, dir, "", env(walk().exit()));
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(walk().pick_p(2.5f, 2).next().pick_s(MIDDLE, 1).exit());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string phase = read_file(dir + "/EV.PHA"), record = read_file(dir + "/EV.PIK");
    phase_stamp stamp;
    std::vector<pick_record_row> rows;
    std::string problem;
    ASSERT_EQ(parse_pick_record(record, stamp, rows, problem), RECORD_OK) << problem;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].pick.p_by, PICK_BY_ANALYST);
    EXPECT_EQ(rows[1].pick.s_by, PICK_BY_ANALYST);
    EXPECT_EQ(rows[2].pick.p_by, PICK_BY_PICKER);
    for (int again = 0; again < 10; again++) {
        SCOPED_TRACE(again);
        walk w;
        if (again % 2) w.next().next().first().last();
        r = run(w.exit());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir + "/EV.PHA"), phase);
        EXPECT_EQ(read_file(dir + "/EV.PIK"), record);
    }
}

// Picks on both sides of a midnight (a year's end, the century's):
// written, opened and left again, every pick stays, and the phase file
// counts the new day's minutes from the old day's last hour.
TEST_F(InteractiveRun, PicksAcrossMidnightSurviveReopening) {
    const struct {
        int year;
        const char *date;  // columns 10-15 of both lines
    } cases[] = {{2026, "261231"}, {2099, "991231"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.year);
        const double eve = date_to_seconds({static_cast<int16_t>(c.year), 12, 31, 23, 59, 50.0});
        std::vector<fixture_trace> traces = {quiet_trace("AAA"), quiet_trace("BBB")};
        traces[0].start_time = eve;        // its P at 23:59:58.2
        traces[1].start_time = eve + 7.0;  // its P at 00:00:00.2, its S at 00:00:00.84
        ASSERT_TRUE(write_event_file(dir + "/ev.dmx", traces));
        std::filesystem::remove(dir + "/EV.PHA");
        std::filesystem::remove(dir + "/EV.PIK");
        run_result r = run(walk().pick_p(MIDDLE, 1).next().pick_p(MIDDLE, 2).pick_s(MIDDLE + 1.0f, 3).exit());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("out of range"), std::string::npos) << r.out;
        const std::string phase = read_file(dir + "/EV.PHA");
        std::vector<std::string> lines = phase_lines();
        ASSERT_EQ(lines.size(), 3u) << phase;
        EXPECT_EQ(lines[0].substr(9, 8), std::string(c.date) + "23") << lines[0];
        EXPECT_EQ(lines[1].substr(9, 10), std::string(c.date) + "2360") << lines[1];
        EXPECT_NEAR(p_seconds(lines[1]), 0.2, 0.021) << lines[1];
        EXPECT_EQ(lines[1].substr(36, 4), " S 3") << lines[1];
        const std::string record = read_file(dir + "/EV.PIK");
        for (int again = 0; again < 3; again++) {
            r = run(walk().next().exit());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(dir + "/EV.PHA"), phase);
            EXPECT_EQ(read_file(dir + "/EV.PIK"), record);
        }
        phase_stamp stamp;
        std::vector<pick_record_row> rows;
        std::string problem;
        ASSERT_EQ(parse_pick_record(record, stamp, rows, problem), RECORD_OK) << problem;
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NEAR(rows[0].pick.p_time, eve + 3.2, 0.021);
        EXPECT_NEAR(rows[1].pick.p_time, eve + 10.2, 0.021);
        EXPECT_NEAR(rows[1].pick.s_time, eve + 10.84, 0.021);
    }
}

TEST_F(InteractiveRun, AClosedWindowEndsThePassWithThePicksKept) {
    write_event({"AAA", "BBBB", "CCC"});
    walk w;
    // Two picks made, the third left in its weight menu when the window
    // closes.
    w.pick_p(MIDDLE, 1).next().pick_p(MIDDLE, 2).next().click(MIDDLE, 3.0f).line("close");
    run_result r = run(w);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Picking ended early (the screen window was closed); the picks made so far are written.\n"
                         "  2 pick(s) written to: "),
              std::string::npos)
        << r.out;
    std::vector<std::string> lines = phase_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU1 ");
    EXPECT_EQ(lines[1].substr(0, 9), "BBBBIPU2 ");
}

TEST_F(InteractiveRun, SigtermSighupAndSigintEndThePassWithThePicksKept) {
    for (const char *signal : {"TERM", "HUP", "INT"}) {
        SCOPED_TRACE(signal);
        write_event({"AAA", "BBBB"});
        std::filesystem::remove(dir + "/waiting.png");
        walk w;
        w.pick_p(MIDDLE, 1).next().line("save waiting.png").line("wait 30000");
        std::vector<std::string> e = env(w);
        // The signal comes from outside once the run waits on the second trace.
        // Job control on, so that the run in the background takes SIGINT.
        std::string command = "set -m; '" + bin_path("tremolix") +
                              "' /n ev.dmx & pid=$!; "
                              "while [ ! -f waiting.png ]; do sleep 0.05; done; kill -" +
                              signal + " $pid; wait $pid";
        run_result r = run_program("/bin/sh", {"-c", command}, dir, "", e);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string said = strcmp(signal, "INT") == 0 ? "(Ctrl-C)" : std::string("(SIG") + signal + ")";
        EXPECT_NE(r.out.find("Picking ended early " + said), std::string::npos) << r.out;
        std::vector<std::string> lines = phase_lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU1 ");
        expect_record_of_an_early_end();
    }
}

// The terminal itself goes away (a closed terminal window, a dropped ssh
// session): the run gets SIGHUP and its output fails; it still writes the
// picks and ends with status 0.
TEST_F(InteractiveRun, AClosedTerminalEndsThePassWithThePicksKept) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 for the terminal";
    write_event({"AAA", "BBBB"});
    walk w;
    w.pick_p(MIDDLE, 1).next().line("save waiting.png").line("wait 30000");
    std::vector<std::string> e = env(w);
    const char *terminal = "import os, pty, sys, time\n"
                           "pid, fd = pty.fork()\n"
                           "if pid == 0:\n"
                           "    os.execv(sys.argv[1], sys.argv[1:])\n"
                           "os.set_blocking(fd, False)\n"
                           "for _ in range(300):\n"
                           "    try: os.read(fd, 65536)\n"
                           "    except OSError: pass\n"
                           "    if os.path.exists('waiting.png'): break\n"
                           "    time.sleep(0.1)\n"
                           "os.close(fd)\n"
                           "sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))\n";
    run_result r = run_program("/usr/bin/python3", {"-c", terminal, bin_path("tremolix"), "/n", "ev.dmx"}, dir, "", e);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = phase_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU1 ");
    expect_record_of_an_early_end();
}

// ---------------------------------------------------------------- the analyst's screen

// The shipped settings turn the analyst's screen on: picks by key at the
// cursor, erase and undo, the coda key and the view keys, the shortcuts
// between the traces.
TEST_F(InteractiveRun, TheAnalystsKeysPickEraseAndUndo) {
    write_event({"AAA", "BBBB", "CCC"});
    walk w;
    w.key(MIDDLE, 3.0f, "p").click(3.75f + 0.5f, 5.25f).click(5.25f, 5.25f).click(4.25f, 5.25f);  // P 1, I, U
    w.key(MIDDLE + 1.0f, 3.0f, "s").click(3.75f + 1.0f, 5.25f);                                   // S 2
    w.key(MIDDLE + 1.0f, 3.0f, "e").key(MIDDLE + 1.0f, 3.0f, "u");                                // S erased and back
    w.key(MIDDLE + 3.0f, 3.0f, "c");  // the coda end 1.92 s after P
    w.key(MIDDLE, 3.0f, "f").key(MIDDLE, 3.0f, "+").line("wheel 2").key(MIDDLE, 3.0f, "CtrlRight");
    w.key(MIDDLE, 3.0f, "n");
    w.key(2.5f, 3.0f, "p").click(3.75f + 1.5f, 5.25f).click(4.25f, 5.25f).click(5.25f, 5.25f);  // P 3 on BBBB
    w.key(2.5f, 3.0f, "u");                                                                     // and gone
    w.key(2.5f, 3.0f, "n").key(2.5f, 3.0f, "b").key(2.5f, 3.0f, "x");
    run_result r = run(w);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = phase_lines();
    ASSERT_EQ(lines.size(), 2u) << read_file(dir + "/EV.PHA");
    EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU1 ");
    EXPECT_NEAR(p_seconds(lines[0]), MIDDLE_SECONDS, 0.021) << lines[0];
    EXPECT_EQ(lines[0].substr(36, 4), " S 2") << lines[0];
    EXPECT_NEAR(atof(lines[0].substr(31, 5).c_str()), MIDDLE_SECONDS + 0.64, 0.021) << lines[0];
    EXPECT_EQ(lines[0].substr(70, 5), "00001") << lines[0];
}

// The analyst's chooser tells the components of a station apart: the same
// station recorded as Z and as N gives two different grids.
TEST_F(InteractiveRun, TheAnalystsChooserShowsTheComponent) {
    std::string screens[2];
    for (int k = 0; k < 2; k++) {
        fixture_trace t = quiet_trace("AAA");
        t.component = "zn"[k];
        ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {t}));
        std::filesystem::remove(dir + "/EV.PHA");
        walk w;
        w.key(MIDDLE, 3.0f, "j").line("wait 50").line("save chooser.png");
        w.row = row_of(5.0f);
        w.column = column_of(5.0f);
        w.click(0.5f, 5.7f).key(MIDDLE, 3.0f, "x");
        run_result r = run(w);
        ASSERT_EQ(r.status, 0) << r.err;
        screens[k] = read_file(dir + "/chooser.png");
    }
    ASSERT_FALSE(screens[0].empty());
    EXPECT_FALSE(screens[0] == screens[1]);
}

// Without the setting the same keys, the wheel and Ctrl-arrows are not
// taken: the screen shows what the walk without them shows, pixel for
// pixel, and the picks are those of the clicks alone.
TEST_F(InteractiveRun, WithoutTheAnalystSettingItsKeysAreNotTaken) {
    const std::string bin = dir + "/bin";
    std::filesystem::create_directory(bin);
    for (const char *f : {"tremolix", "SIMPLEX.VEC"}) std::filesystem::copy_file(bin_path(f), bin + "/" + f);
    std::string ini = read_file(bin_path("QUAKEKIT.INI"));
    for (const char *key : {"ANALYST=", "BANDPASS="}) ini.replace(ini.find(key), 1, ";");
    write_file(bin + "/QUAKEKIT.INI", ini);
    write_event({"AAA", "BBBB"});
    std::string screens[2];
    for (int keys = 0; keys < 2; keys++) {
        std::filesystem::remove(dir + "/EV.PHA");
        walk w;
        if (keys) {
            for (const char *k : {"p", "s", "e", "u", "c", "f", "+", "w", "i", "n", "x", "CtrlRight", "PgDn"})
                w.key(MIDDLE, 3.0f, k);
            w.line("wheel 2").line("wheel -1 ctrl");
        }
        w.pick_p(MIDDLE, 1).to(MIDDLE, 3.0f).line("wait 50").line("save screen.png").exit();
        write_file(dir + "/input.txt", w.text);
        run_result r = run_program(bin + "/tremolix", {"/n", "ev.dmx"}, dir, "",
                                   {"QK_HEADLESS=1", "QK_INPUT_SCRIPT=" + dir + "/input.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> lines = phase_lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU1 ");
        screens[keys] = read_file(dir + "/screen.png");
    }
    ASSERT_FALSE(screens[0].empty());
    EXPECT_TRUE(screens[0] == screens[1]);
}

// ---------------------------------------------------------------- in a real window

bool have(const char *program) { return access(program, X_OK) == 0; }

// A shell script run with a virtual X server of its own (DISPLAY set,
// $xserver its pid) and the window unscaled; the script's status is the
// result. $tremolix names the program.
run_result on_xvfb(const std::string &dir, const std::string &body, int timeout_seconds = 60) {
    std::string script = "tremolix='" + bin_path("tremolix") +
                         "'\n"
                         "Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>display.txt >/dev/null 2>&1 &\n"
                         "xserver=$!\n"
                         "trap 'kill $xserver 2>/dev/null' EXIT\n"
                         // a loaded machine may take many seconds to start the server
                         "for i in $(seq 600); do [ -s display.txt ] && break; sleep 0.05; done\n"
                         "[ -s display.txt ] || { echo 'the virtual X server did not start' >&2; exit 3; }\n"
                         "export DISPLAY=:$(head -1 display.txt) QK_HEADLESS=0 QK_SCALE=1\n"
                         // built with the sanitizers, the window's libraries (loaded and unloaded at run time)
                         // leave blocks that are not ours; the headless runs check our own for leaks
                         "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                         "window() { timeout 20 xdotool search --sync --name 'QUAKEKIT screen' | head -1; }\n"
                         // the end of $pid, at most 30 s on
                         "finish() { for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done;"
                         " kill -9 $pid 2>/dev/null; wait $pid; }\n"
                         "until_file() { for i in $(seq 300); do [ -f $1 ] && break; sleep 0.1; done; }\n" +
                         body;
    // One virtual server at a time across the test processes: several at once,
    // with many clients each, lose connections on a loaded machine. The wait
    // for the others is not the script's own time.
    // The lock is not passed on (-o): a server left by a killed run must
    // not hold it.
    const int others = 240;
    return run_program("/usr/bin/flock", {"-o", "/tmp/quakekit-xvfb.lock", "/bin/sh", "-c", script}, dir, "", {},
                       timeout_seconds + others);
}

TEST_F(InteractiveRun, ALostWindowEndsThePassWithThePicksKept) {
    if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xkill") || !have("/usr/bin/xdotool"))
        GTEST_SKIP() << "no Xvfb, xkill or xdotool";
    const struct {
        const char *name, *how;
    } cases[] = {
        {"the window killed from outside", "xkill -id $(window) >/dev/null"},
        {"the window destroyed by another client", "xdotool windowclose $(window)"},
        {"the X server gone", "kill $xserver"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_event({"AAA", "BBBB"});
        std::filesystem::remove(dir + "/waiting.png");
        walk w;
        w.pick_p(MIDDLE, 1).next().line("save waiting.png").line("wait 30000");
        write_file(dir + "/input.txt", w.text);
        run_result r = on_xvfb(dir, "QK_INPUT_SCRIPT=input.txt \"$tremolix\" /n ev.dmx & pid=$!\n"
                                    "until_file waiting.png\n" +
                                        std::string(c.how) + "\nfinish\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Picking ended early (the screen window was lost); the picks made so far are written."),
                  std::string::npos)
            << r.out;
        std::vector<std::string> lines = phase_lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU1 ");
        expect_record_of_an_early_end();
    }
}

// Clicks as a person (or a remote desktop) gives them: press and release at
// once, each at a pixel of the window; they land under the arrow, also
// after the station chooser has put the cursor at its own place.
TEST_F(InteractiveRun, ShortClicksOfTheRealPointerLandUnderTheArrow) {
    if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    write_event({"AAA", "BBBB", "CCC"});
    std::string clicks;
    auto click = [&clicks](float x, float y, int button = 1) {
        clicks += "xdotool mousemove --window $w " + std::to_string(column_of(x)) + " " + std::to_string(row_of(y)) +
                  "; sleep 0.3; xdotool click " + std::to_string(button) + "; sleep 0.7\n";
    };
    auto box = [&click](int k) { click(0.875f + 0.75f * static_cast<float>(k - 1), 5.25f); };
    box(6);                             // JUMP
    click(0.5f + 0.6f * 1.0f, 5.7f);    // the chooser's second cell: BBBB
    click(MIDDLE, 3.0f);                // a P pick in the detail area
    click(3.75f + 0.5f * 2.0f, 5.25f);  // weight 2
    click(5.25f, 5.25f);                // impulsive
    click(5.25f, 5.25f);                // down
    click(MIDDLE + 1.0f, 3.0f, 3);      // an S pick by the right button
    click(3.75f + 0.5f * 3.0f, 5.25f);  // weight 3
    box(12);                            // EXIT
    run_result r = on_xvfb(dir, "\"$tremolix\" /n ev.dmx & pid=$!\nw=$(window)\nsleep 1\n" + clicks + "finish\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::vector<std::string> lines = phase_lines();
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 9), "BBBBIPD2 ");
    EXPECT_NEAR(p_seconds(lines[0]), MIDDLE_SECONDS, 0.021) << lines[0];
    EXPECT_EQ(lines[0].substr(37, 3), "S 3") << lines[0];
}

// The analyst's keys and the wheel from a real keyboard and mouse: the
// wheel zooms in around the cursor, then a P is picked by keys alone.
TEST_F(InteractiveRun, TheRealWheelAndKeysReachTheAnalystsScreen) {
    if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    write_event({"AAA", "BBBB"});
    auto at = [](float x, float y) {
        return "xdotool mousemove --window $w " + std::to_string(column_of(x)) + " " + std::to_string(row_of(y)) +
               "; sleep 0.3\n";
    };
    std::string steps = at(2.5f, 3.0f) + "xdotool click 4; sleep 0.7\n" + at(MIDDLE, 3.0f);
    for (const char *k : {"p", "1", "i", "u", "x"}) steps += std::string("xdotool key ") + k + "; sleep 0.5\n";
    run_result r = on_xvfb(dir, "\"$tremolix\" /n ev.dmx & pid=$!\nw=$(window)\nsleep 1\n" + steps + "finish\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    std::vector<std::string> lines = phase_lines();
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 9), "AAAZIPU1 ");
    // Zoomed in twice around x 2.5 (sample 161 of the first 640), x 5.0
    // stands at sample 241: 2.40 s after the trace start.
    EXPECT_NEAR(p_seconds(lines[0]), 5.0 + 2.40, 0.021) << lines[0];
}

// The demo's scripted walk gives the same picks with the real pointer
// resting over the window and moving there as without a window.
TEST_F(InteractiveRun, TheDemoTakesNoRealPointerMotion) {
    if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
    std::string build = std::filesystem::path(bin_path("tremolix")).parent_path().parent_path().string();
    std::string demo = source_dir() + "/scripts/demo";
    run_result quiet = run_program(demo, {build, dir + "/headless"}, dir, "", {"QK_HEADLESS=1"}, 120);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    run_result r =
        on_xvfb(dir,
                "xdotool mousemove 640 512\n"
                "(while :; do xdotool mousemove_relative 7 5; sleep 0.05; xdotool mousemove_relative -- -7 -5;"
                " sleep 0.05; done) & jiggle=$!\n"
                "'" +
                    demo + "' '" + build + "' '" + dir +
                    "/windowed' >/dev/null; status=$?\n"
                    "kill $jiggle\nexit $status\n",
                120);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = read_file(dir + "/headless/NC_PSM_2007120702123974.PHA");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read_file(dir + "/windowed/NC_PSM_2007120702123974.PHA"), expected);
}

}  // namespace
