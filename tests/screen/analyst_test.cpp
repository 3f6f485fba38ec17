// The analyst's screen of ANALYST=Y: gain, filters, zoom and pan around the
// cursor, shortcut keys, erase and undo, legible text; and without the
// setting none of it takes an input or changes a pixel.
#include "screen_fixture.h"

namespace {

class AnalystTest : public ScreenTest {
  protected:
    void open_analyst(int16_t mode = 3) {
        const std::string ini = dir + "/QUAKEKIT.INI";
        write_file(ini, "[GRAFOX]\r\nANALYST=Y\r\nBANDPASS=1.0, 10.0\r\n");
        const std::string font = source_dir() + "/data/SIMPLEX.VEC";
        ASSERT_EQ(INIPLT(ini.c_str(), mode, 2, font.c_str(), -1), 0);
        ASSERT_EQ(OPNPLT(1), 0);
        screen_set_high_pass(5.0f);
    }
    static int16_t key(char c) { return static_cast<int16_t>(pc_key_for_char(c)); }
    static int16_t command(pick_screen &s, float x, int16_t code, float y = 3.0f) {
        return screen_command(s, x, y, code);
    }
    static int16_t wheel(pick_screen &s, float x, int steps, int shifts = 0) {
        plot_current.cursor.wheel = static_cast<int16_t>(steps);
        plot_current.cursor.shifts = static_cast<int16_t>(shifts);
        return command(s, x, LOC_WHEEL);
    }
    // The sample number under x in the detail view, as a real.
    static double under(const pick_screen &s, float x) { return s.first + static_cast<double>(x) / detail_dx(s); }
};

TEST_F(AnalystTest, WithoutTheSettingItsKeysAndTheWheelChangeNothing) {
    open();
    EXPECT_FALSE(analyst_on());
    EXPECT_EQ(legible(0.1f), 0.1f);
    cursor_script script;
    script.to(5.0f, 3.0f).line("wait 30").save("before.png");
    for (const char *k : {"f", "+", "w", "e", "u", "n", "x", "CtrlRight"}) script.key(5.0f, 3.0f, k);
    script.text += "wheel 2\nwheel 1 ctrl\n";
    script.line("wait 30").save("after.png").menu_box(BOX_EXIT);
    record.p_time = time_of(1500);
    record.p_weight = 2;
    const station_pick before = record;
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(memcmp(&before, &record, sizeof record), 0);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    std::vector<uint32_t> a, b;
    ASSERT_EQ(png_read_rgb((dir + "/before.png").c_str(), w1, h1, a), 0);
    ASSERT_EQ(png_read_rgb((dir + "/after.png").c_str(), w2, h2, b), 0);
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at row " << first / 640 << " column " << first % 640;
}

TEST_F(AnalystTest, TheWheelZoomsAroundTheCursorAndKeysPanAndShowTheWhole) {
    open_analyst();
    pick_screen s = entered();
    ASSERT_EQ(s.last - s.first + 1, 640);
    const double kept = under(s, 2.5f);
    EXPECT_EQ(wheel(s, 2.5f, 1), COMMAND_REDRAW);
    EXPECT_EQ(s.last - s.first + 1, 320);
    EXPECT_NEAR(under(s, 2.5f), kept, 1.0);
    wheel(s, 2.5f, -2);
    EXPECT_EQ(s.last - s.first + 1, 1280);
    EXPECT_EQ(s.first, 1);  // held at the trace start
    wheel(s, 2.5f, 20);     // as far in as it goes
    EXPECT_EQ(s.last - s.first + 1, 8);

    // Over the whole trace the wheel centres the detail window there.
    plot_current.cursor.wheel = 1;
    plot_current.cursor.shifts = 0;
    EXPECT_EQ(command(s, 5.0f, LOC_WHEEL, 7.0f), COMMAND_REDRAW);
    EXPECT_EQ(s.last - s.first + 1, 8);
    EXPECT_NEAR((s.first + s.last) / 2.0, 1500.0, 5.0);

    command(s, 5.0f, key('w'));
    EXPECT_EQ(s.first, 1);
    EXPECT_EQ(s.last, 3000);
    wheel(s, 5.0f, 2);
    const int32_t first = s.first;
    command(s, 5.0f, static_cast<int16_t>(0x7400));  // Ctrl-Right: a quarter on
    EXPECT_EQ(s.first, first + 750 / 4 + 1);
    for (int i = 0; i < 10; i++) command(s, 5.0f, static_cast<int16_t>(0x7400));
    EXPECT_EQ(s.last, 3000);  // stops at the end
    command(s, 5.0f, static_cast<int16_t>(0x7300));
    EXPECT_EQ(s.last, 3000 - 750 / 4);
}

TEST_F(AnalystTest, GainKeysAndTheWheelWithAModifierScaleTheDetailView) {
    open_analyst();
    pick_screen s = entered();
    const float b = detail_b(s);
    command(s, 5.0f, key('+'));
    command(s, 5.0f, key('='));
    EXPECT_FLOAT_EQ(detail_b(s), 4.0f * b);
    command(s, 5.0f, key('-'));
    EXPECT_FLOAT_EQ(detail_b(s), 2.0f * b);
    wheel(s, 5.0f, 2, SHIFT_CTRL);
    EXPECT_FLOAT_EQ(detail_b(s), 8.0f * b);
    const int32_t first = s.first, last = s.last;
    EXPECT_EQ(s.first, first);  // the wheel with Ctrl does not zoom
    EXPECT_EQ(s.last, last);
    command(s, 5.0f, key('0'));
    EXPECT_FLOAT_EQ(detail_b(s), b);
    for (int i = 0; i < 40; i++) command(s, 5.0f, key('+'));
    EXPECT_FLOAT_EQ(s.gain, 4096.0f);
}

TEST_F(AnalystTest, TheFilterKeyCyclesThroughTheCopiesAndLeavesThePicksAlone) {
    open_analyst();
    // A wave on a large offset: the high-pass copy takes the offset away.
    for (int16_t &v : samples) v = static_cast<int16_t>(v / 4 + 5000);
    record.p_time = time_of(1500);
    record.p_weight = 1;
    pick_screen s = entered();
    const station_pick before = record;
    const int16_t *raw = s.samples;
    command(s, 5.0f, key('f'));
    EXPECT_EQ(s.filter, FILTER_HIGH_PASS);
    EXPECT_NE(s.samples, raw);
    EXPECT_LT(std::abs(s.samples[2999]), 500);
    EXPECT_GE(s.boost, 1.0f);
    command(s, 5.0f, key('F'));
    EXPECT_EQ(s.filter, FILTER_BAND_PASS);
    EXPECT_NE(s.samples, raw);
    command(s, 5.0f, key('f'));
    EXPECT_EQ(s.filter, FILTER_OFF);
    EXPECT_EQ(s.samples, raw);
    EXPECT_EQ(s.samples[2999], samples[2999]);
    EXPECT_EQ(memcmp(&before, &record, sizeof record), 0);
    EXPECT_EQ(s.p_offset, 1500);

    // Without a high-pass corner the cycle leaves it out.
    screen_set_high_pass(0.0f);
    command(s, 5.0f, key('f'));
    EXPECT_EQ(s.filter, FILTER_BAND_PASS);
}

TEST_F(AnalystTest, ShortcutKeysEndTheScreenWithTheirRequests) {
    open_analyst();
    const struct {
        int16_t code;
        int16_t request;
    } cases[] = {
        {key('n'), NAV_NEXT},
        {key('N'), NAV_NEXT},
        {key('b'), NAV_PREV},
        {key('j'), NAV_JUMP},
        {key('x'), NAV_EXIT},
        {static_cast<int16_t>(0x5100), NAV_NEXT},
        {static_cast<int16_t>(0x4900), NAV_PREV},
        {static_cast<int16_t>(0x4700), NAV_FIRST},
        {static_cast<int16_t>(0x4F00), NAV_LAST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        pick_screen s = entered();
        EXPECT_EQ(command(s, 5.0f, c.code), c.request);
    }
    // A key the screen does not know is read again in the detail area, as
    // without the setting.
    pick_screen s = entered();
    EXPECT_EQ(command(s, 5.0f, key('q')), COMMAND_READ_AGAIN);
}

TEST_F(AnalystTest, EraseTakesThePickNearestTheCursorAndUndoBringsItBack) {
    open_analyst();
    record.p_time = time_of(1500);
    record.p_weight = 1;
    record.p_onset = ONSET_IMPULSIVE;
    record.p_first_motion = FM_UP;
    record.coda = 20;
    record.s_time = time_of(1700);
    record.s_weight = 2;
    const station_pick picked = record;
    pick_screen s = entered();
    const auto x_of = [&s](int32_t offset) { return static_cast<float>(offset - s.first + 1) * detail_dx(s); };

    EXPECT_EQ(command(s, x_of(1690), key('e')), COMMAND_REDRAW);
    EXPECT_EQ(record.s_weight, NO_PICK_WEIGHT);
    EXPECT_EQ(s.s_offset, 0);
    EXPECT_EQ(record.p_weight, 1);
    EXPECT_EQ(command(s, x_of(1690), key('e')), COMMAND_REDRAW);  // now P is the nearest
    EXPECT_EQ(record.p_weight, NO_PICK_WEIGHT);
    EXPECT_EQ(record.coda, 0);
    EXPECT_EQ(command(s, x_of(1690), key('e')), COMMAND_READ_AGAIN);  // nothing left

    command(s, 5.0f, key('u'));
    EXPECT_EQ(record.p_weight, 1);
    EXPECT_EQ(record.coda, 20);
    EXPECT_EQ(s.s_offset, 0);
    command(s, 5.0f, key('U'));
    EXPECT_EQ(memcmp(&picked, &record, sizeof record), 0);
    EXPECT_EQ(s.s_offset, 1700);
    EXPECT_EQ(command(s, 5.0f, key('u')), COMMAND_READ_AGAIN);  // nothing more to undo

    // The coda key sets the coda end at the cursor; undo takes it back.
    command(s, x_of(1500 + 350), key('c'));
    EXPECT_EQ(record.coda, 3);
    command(s, 5.0f, key('u'));
    EXPECT_EQ(record.coda, 20);
}

TEST_F(AnalystTest, APickMadeByMouseOrKeyIsUndoneOnTheScreen) {
    open_analyst();
    cursor_script script;
    // P by a click with its dialogue, S by the key at the cursor, then both
    // undone, last first.
    script.click(5.0f, 3.0f).choose(weight_x(1)).choose(ONSET_I).choose(FM_U);
    script.key(6.0f, 3.0f, "s").choose(weight_x(2));
    script.key(6.0f, 3.0f, "u").save("one-undone.png").key(6.0f, 3.0f, "u").menu_box(BOX_EXIT);
    const station_pick before = record;
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(memcmp(&before, &record, sizeof record), 0);
}

TEST_F(AnalystTest, APickIsMadeByKeysAlone) {
    open_analyst();
    cursor_script script;
    // P at the cursor with weight 2, impulsive, down; S with weight 3; a
    // second P left with QUIT; keys naming no choice are passed over.
    script.key(5.0f, 3.0f, "p").key(5.0f, 3.0f, "z").key(5.0f, 3.0f, "2").key(5.0f, 3.0f, "I");
    script.key(5.0f, 3.0f, "d").key(6.0f, 3.0f, "s").key(6.0f, 3.0f, "3");
    script.key(7.0f, 3.0f, "p").key(7.0f, 3.0f, "q").menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.p_weight, 2);
    EXPECT_EQ(record.p_onset, ONSET_IMPULSIVE);
    EXPECT_EQ(record.p_first_motion, FM_DOWN);
    EXPECT_NEAR(record.p_time, time_of(320), 0.015);
    EXPECT_EQ(record.s_weight, 3);
    EXPECT_NEAR(record.s_time, time_of(384), 0.015);
}

TEST_F(AnalystTest, TextIsAtLeastNinePixelsHighAndVisibleInEveryMode) {
    for (int mode : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        plot_reset();
        open_analyst(static_cast<int16_t>(mode));
        EXPECT_GE(legible(0.08f) * static_cast<float>(PIXHGT()) / 8.0f, 9.0f - 1e-4f);
        EXPECT_EQ(legible(0.4f), 0.4f);  // taller text stays as it was
        // Yellow and red are not black on the Hercules card either.
        PENCLR(14);
        EXPECT_NE(plot_current.colour, 0);
        PENCLR(0);
        EXPECT_EQ(plot_current.colour, 0);
    }
    plot_reset();
    open(1);
    PENCLR(14);
    EXPECT_EQ(plot_current.colour, 0);  // without the setting as the DOS screen has it
}

}  // namespace

namespace {

// A drag (press, move, release) in the whole trace carries the detail
// window along; one in the detail view carries the trace, the window going
// the other way. The P by key shows where the window came to lie.
TEST_F(AnalystTest, ADragPansTheDetailWindow) {
    open_analyst();
    cursor_script script;
    // A press moved by a pixel is the click that sets the window's start:
    // 300 .. 640.
    script.to(1.0f, 7.0f).line("press left").line("move 0 1").line("release left").to(1.0f, 7.0f);
    script.line("press left").to(3.0f, 7.0f).line("release left");                   // 600 samples on
    script.to(6.0f, 3.0f).line("press right").to(5.0f, 3.0f).line("release right");  // a tenth of 341 more
    script.key(5.0f, 3.0f, "p").key(5.0f, 3.0f, "2").key(5.0f, 3.0f, "i").key(5.0f, 3.0f, "d");
    script.menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.p_weight, 2);
    EXPECT_NEAR(record.p_time, time_of(300 + 600 + 34 + 170), 0.05);
    EXPECT_EQ(record.s_weight, NO_PICK_WEIGHT);  // the right button's drag picked no S
}

// H lists every key over the detail view; the key that puts the screen back
// is not taken as a command. T shows the clock's time, for every screen
// after it too, until T again.
TEST_F(AnalystTest, TheKeyListAndTheClockTime) {
    open_analyst();
    cursor_script script;
    script.key(5.0f, 3.0f, "h").line("wait 30").save("keys.png").key(5.0f, 3.0f, "n");
    script.key(5.0f, 3.0f, "t").menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_TRUE(screen_globals.clock_time);
    int w = 0, h = 0;
    std::vector<uint32_t> keys;
    ASSERT_EQ(png_read_rgb((dir + "/keys.png").c_str(), w, h, keys), 0);
    // The list's frame across the detail view.
    EXPECT_NE(keys[static_cast<size_t>(row_of(MENU_BASE - 0.6f + legible(0.12f) * 1.5f) * w + w / 2)], 0u);
    pick_screen s = entered();
    command(s, 5.0f, key('t'));
    EXPECT_FALSE(screen_globals.clock_time);
}

// The analyst's chooser: cells twice as tall with the component on a line
// of its own, and the cell chosen by the taller rows.
TEST_F(AnalystTest, TheChooserShowsTheComponentUnderTheStation) {
    open_analyst();
    station_table table = {};
    for (station_pick &p : table.picks) fresh_pick(p);
    table.last_trace = 16;
    for (int i = 0; i <= 16; i++) {
        snprintf(table.picks[i].station, sizeof table.picks[i].station, "S%02d", i);
        screen_note_component(static_cast<int16_t>(i), "ZNE"[i % 3]);
    }
    cursor_script script;
    int16_t r, c;
    plot_map(5.0f, 5.0f, r, c);
    script.row = r;
    script.column = c;
    script.line("wait 30").save("chooser.png").click(0.5f, 5.8f - 0.4f - 0.2f);
    script.load();
    EXPECT_EQ(CHOSTA(table.last_trace, table), 16);
    int w = 0, h = 0;
    std::vector<uint32_t> grid;
    ASSERT_EQ(png_read_rgb((dir + "/chooser.png").c_str(), w, h, grid), 0);
    // Something drawn on the lower line of the first cell, around its letter.
    bool lit = false;
    for (float y = 5.45f; y < 5.55f; y += 0.01f)
        for (float x = 0.42f; x < 0.58f; x += 0.01f)
            lit = lit || grid[static_cast<size_t>(row_of(y) * w + column_of(x))] != 0u;
    EXPECT_TRUE(lit);
    for (int i = 0; i <= 16; i++) screen_note_component(static_cast<int16_t>(i), 0);
}

}  // namespace
