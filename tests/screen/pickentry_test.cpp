// P, S and coda picks entered through the dialogues with scripted input.
#include "screen_fixture.h"

namespace {

class PickEntryTest : public ScreenTest {
  protected:
    // The x of a pixel column's middle. With the window at samples 1 .. 640
    // on 640 columns, column c of the detail area chooses offset c.
    static float column_x(int column) { return (static_cast<float>(column) + 0.5f) * plot_current.xs; }

    // An earlier P pick at an offset, weight 1, emergent, up.
    void earlier_p(int32_t offset, int16_t coda) {
        record.p_time = time_of(offset);
        record.p_weight = 1;
        record.p_onset = ONSET_EMERGENT;
        record.p_first_motion = FM_UP;
        record.coda = coda;
    }
};

TEST_F(PickEntryTest, PickByLeftClickSetsWeightOnsetAndFirstMotion) {
    open();
    cursor_script script;
    // The click gives the position, and the menus then follow in a fixed order: weight, onset,
    // first motion.
    script.click(column_x(300), 3.0f).choose(weight_x(2)).choose(ONSET_I).choose(FM_D).menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.p_weight, 2);
    EXPECT_EQ(record.p_onset, ONSET_IMPULSIVE);
    EXPECT_EQ(record.p_first_motion, FM_DOWN);
    EXPECT_DOUBLE_EQ(record.p_time, time_of(300));
    // A P pick must leave the S side at its "no pick" values.
    EXPECT_EQ(record.s_weight, NO_PICK_WEIGHT);
    EXPECT_EQ(record.s_time, 0.0);
}

TEST_F(PickEntryTest, PickFromTheMenuBoxTakesThePositionWhereverTheCursorIs) {
    open();
    cursor_script script;
    // The position is read once, here over the overview; the choices read
    // again until they fall in a range.
    script.menu_box(BOX_P)
        .click(column_x(200), 7.0f, "right")
        .choose(3.1f)
        .click(4.25f, 3.0f)
        .choose(weight_x(4))
        .choose(weight_x(0))
        .choose(ONSET_E)
        .choose(FM_N)
        .menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.p_weight, 4);
    EXPECT_EQ(record.p_onset, ONSET_EMERGENT);
    EXPECT_EQ(record.p_first_motion, FM_NOISE);
    EXPECT_DOUBLE_EQ(record.p_time, time_of(200));
}

TEST_F(PickEntryTest, ChoiceRangesOfTheMenus) {
    struct choice_case {
        const char *name;
        float x;
        // The value -9 marks an x that the onset menu refuses. The first-motion menu accepts all
        // six positions.
        int onset, motion;  // what the choice gives in the onset and first-motion menus
    } cases[] = {
        {"first box", 3.75f, -9, FM_POOR_UP},  {"E / U", 4.25f, ONSET_EMERGENT, FM_UP},
        {"0 / 0", 4.75f, ONSET_NONE, FM_NONE}, {"I / D", 5.25f, ONSET_IMPULSIVE, FM_DOWN},
        {"- ", 5.75f, -9, FM_POOR_DOWN},       {"N", 6.25f, -9, FM_NOISE},
    };
    open();
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset screen and a fresh record, so an onset or motion left by
        // the case before cannot pass for a result.
        screen_reset();
        fresh_pick(record);
        pick_screen s = entered();
        cursor_script script;
        // Outside a menu's ranges the choice is read again: 3.75 and beyond
        // 5.5 choose nothing in the onset menu, which then takes 4.75.
        script.choose(weight_x(1)).choose(c.x);
        // After a refused x the onset menu is still waiting, so it gets a valid choice. Without it
        // the second c.x would be refused there as well and never reach the first-motion menu.
        if (c.onset == -9) script.choose(ONSET_0);
        script.choose(c.x);
        script.load();
        ASSERT_EQ(pick_p(s, false, 3.0f), 0);
        EXPECT_EQ(record.p_onset, c.onset == -9 ? ONSET_NONE : c.onset);
        EXPECT_EQ(record.p_first_motion, c.motion);
    }
}

TEST_F(PickEntryTest, MovingPKeepsTheCodaEnd) {
    // The coda is a length in seconds from P, so its end stays put only if the length changes by
    // the shift. From 500 to 700 is 2.0 s, and 30 becomes 28. Moving 40 s passes the end and gives
    // 0, not -10. Moving 1.5 s back gives 31.5, cut to 31. A coda of 0 means none and stays 0.
    struct coda_case {
        const char *name;
        int32_t from, to;
        int16_t coda, want;
    } cases[] = {
        {"2.0 s later", 500, 700, 30, 28},
        {"40 s later", 500, 4500, 30, 0},
        {"1.5 s earlier", 700, 550, 30, 31},
        {"no coda stays none", 500, 900, 0, 0},
    };
    wave(6000);
    open();
    for (const coda_case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_pick(record);
        earlier_p(c.from, c.coda);
        pick_screen s = entered();
        // The window is widened to 5000 samples so that offset 4500 can be reached in the detail
        // area.
        s.first = 1;
        s.last = 5000;
        cursor_script script;
        script.choose(weight_x(0)).choose(ONSET_I).choose(FM_U);
        script.load();
        ASSERT_EQ(pick_p(s, false, static_cast<float>(c.to) * detail_dx(s)), 0);
        EXPECT_EQ(record.coda, c.want);
        screen_leave(s);
        // The position went through a float x, so the time is compared with a small tolerance.
        EXPECT_NEAR(record.p_time, time_of(c.to), 1e-6);
    }
}

TEST_F(PickEntryTest, EraseClearsThePickAndItsCoda) {
    earlier_p(400, 45);
    record.s_time = time_of(900);
    record.s_weight = 2;
    open();
    cursor_script script;
    // ERAS by its box, and by x 6.3, left of the box but in the P range.
    script.click(column_x(300), 3.0f).choose(ERAS_X).menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.p_time, 0.0);
    EXPECT_EQ(record.p_weight, NO_PICK_WEIGHT);
    EXPECT_EQ(record.p_onset, ONSET_NONE);
    EXPECT_EQ(record.p_first_motion, FM_NONE);
    EXPECT_EQ(record.coda, 0);
    // Erasing P takes the coda with it, since that is counted from P, but the S pick stays.
    EXPECT_DOUBLE_EQ(record.s_time, time_of(900));

    // The record is filled again, because the first run left nothing to erase.
    earlier_p(400, 45);
    cursor_script again;
    again.click(column_x(300), 3.0f).choose(6.3f).menu_box(BOX_EXIT);
    EXPECT_EQ(show(again), NAV_EXIT);
    EXPECT_EQ(record.p_time, 0.0);
    EXPECT_EQ(record.p_weight, NO_PICK_WEIGHT);
}

TEST_F(PickEntryTest, SWeightMenuIgnoresTheWiderPRanges) {
    record.s_onset = ONSET_IMPULSIVE;  // from an earlier phase file
    record.s_first_motion = FM_DOWN;
    open();
    // If the S menu took 6.3 or 8.2, the pick would be erased or abandoned before weight 3 was
    // read.
    cursor_script script;
    // 6.3 and 8.2 erase and quit in the P menu only.
    script.click(column_x(250), 3.0f, "right").choose(6.3f).choose(8.2f).choose(weight_x(3)).menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.s_weight, 3);
    EXPECT_DOUBLE_EQ(record.s_time, time_of(250));
    // Setting an S weight keeps the onset and first motion already in the record; only erasing,
    // tested below, resets them.
    EXPECT_EQ(record.s_onset, ONSET_IMPULSIVE);
    EXPECT_EQ(record.s_first_motion, FM_DOWN);
    EXPECT_EQ(record.p_weight, NO_PICK_WEIGHT);

    cursor_script erase;
    erase.menu_box(BOX_S).click(column_x(100), 2.0f).choose(ERAS_X).menu_box(BOX_EXIT);
    EXPECT_EQ(show(erase), NAV_EXIT);
    EXPECT_EQ(record.s_weight, NO_PICK_WEIGHT);
    EXPECT_EQ(record.s_time, 0.0);
    EXPECT_EQ(record.s_onset, ONSET_NONE);
    EXPECT_EQ(record.s_first_motion, FM_NONE);
}

TEST_F(PickEntryTest, QuitLeavesTheEarlierPickAsItWas) {
    earlier_p(400, 20);
    record.s_time = time_of(800);
    record.s_weight = 3;
    const station_pick before = record;
    open();
    cursor_script script;
    // Three ways to quit: P by click, S by right click, and P through its menu box. Each has
    // already given a new position by then, and that must be dropped.
    script.click(column_x(100), 3.0f)
        .choose(QUIT_X)
        .click(column_x(200), 3.0f, "right")
        .choose(QUIT_X)
        .menu_box(BOX_P)
        .click(column_x(50), 3.0f)
        .choose(8.3f)  // the wider P quit range
        .menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.p_weight, before.p_weight);
    EXPECT_EQ(record.p_onset, before.p_onset);
    EXPECT_EQ(record.p_first_motion, before.p_first_motion);
    EXPECT_EQ(record.coda, before.coda);
    EXPECT_EQ(record.s_weight, before.s_weight);
    // The times are compared with a tolerance, unlike the whole-number fields, which must match
    // exactly.
    EXPECT_NEAR(record.p_time, before.p_time, 1e-9);
    EXPECT_NEAR(record.s_time, before.s_time, 1e-9);
}

TEST_F(PickEntryTest, CodaCountsWholeSecondsFromP) {
    // The result is cut to whole seconds and is never negative. Without a P pick the count runs
    // from the trace start: 250 samples are 2.5 s and give 2. In the overview, sample 2000 less P
    // at 100 is 1900 samples, which is 19 s.
    struct coda_case {
        const char *name;
        int32_t p;   // P offset, 0 = none
        float x, y;  // the coda point
        int16_t want;
    } cases[] = {
        {"detail, 4.01 s after P", 100, 500 * 10.0f / 640, 3.0f, 4},
        {"left of P", 300, 100 * 10.0f / 640, 3.0f, 0},
        {"no P: from the trace start", 0, 250 * 10.0f / 640, 3.0f, 2},
        {"overview: sample 2000", 100, 2000 * 10.0f / 3000, 7.0f, 19},
    };
    open();
    for (const coda_case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_pick(record);
        if (c.p) earlier_p(c.p, 0);
        // A value that no case expects, so a coda of 0 must have been written and not merely left
        // over.
        record.coda = 77;
        pick_screen s = entered();
        // The detail cases work out x for a window that begins at sample 1.
        ASSERT_EQ(s.first, 1);
        cursor_script script;
        script.click(c.x + plot_current.xs / 2, c.y);
        script.load();
        ASSERT_EQ(pick_coda(s), 0);
        EXPECT_EQ(record.coda, c.want);
    }
}

TEST_F(PickEntryTest, WeightAidSpansTheTimesOfTheWeights) {
    // 640 samples at 100 per second: weight 3 (1 s) reaches 100 * 10 / 639 / 2
    // to each side, about 0.78.
    for (size_t k = 0; k < samples.size(); k++) samples[k] = 0;
    open();
    pick_screen s = entered();
    cursor_script script;
    // The picture is saved while the weight menu is waiting, when the aid is on the screen; the
    // quit then ends the dialogue.
    script.save(dir + "/aid.png").choose(QUIT_X);
    script.load();
    ASSERT_EQ(pick_p(s, false, 5.0f), 0);
    int width, height;
    std::vector<uint32_t> rgb;
    ASSERT_EQ(png_read_rgb((dir + "/aid.png").c_str(), width, height, rgb), 0);
    int palette_count;
    const uint32_t magenta = pc_palette(SCREEN_PLANAR, palette_count)[13];
    // A flat trace at 2.885 puts the aid's base at 2.125, weight 3's line there.
    const int row = row_of(2.885f - 0.76f);
    // Finds the outermost magenta pixels in the row. If there are none, both stay at -1 and the
    // comparisons below fail.
    int left = -1, right = -1;
    for (int c = 0; c < width; c++)
        if (rgb[static_cast<size_t>(row) * width + c] == magenta) {
            if (left < 0) left = c;
            right = c;
        }
    // 100 samples out of 639 intervals over 10 units are about 1.565 wide, half of it on each side
    // of the pick. One pixel of rounding is allowed.
    const float half = 100.0f * 10.0f / 639.0f / 2.0f;
    EXPECT_NEAR(left, column_of(5.0f - half), 1);
    EXPECT_NEAR(right, column_of(5.0f + half), 1);
}

TEST_F(PickEntryTest, APickOnTheFirstSampleIsKept) {
    open();
    pick_screen s = entered();
    cursor_script script;
    script.choose(weight_x(2)).choose(ONSET_0).choose(FM_0);
    script.load();
    // x 0 is the lower edge of the window. It must give offset 1, the first sample, because an
    // offset of 0 would mean that there is no pick.
    ASSERT_EQ(pick_p(s, false, 0.0f), 0);
    screen_leave(s);
    EXPECT_EQ(record.p_weight, 2);
    EXPECT_DOUBLE_EQ(record.p_time, time_of(1));
}

}  // namespace
