// The main menu, the dispatch by cursor position and the navigation
// requests, driven through scripted input.
#include "screen_fixture.h"

namespace {

class CommandsTest : public ScreenTest {};

TEST_F(CommandsTest, EveryMenuBoxEndsWithItsRequestByClickOrKey) {
    struct box_case {
        const char *name;
        int box;
        const char *key;  // null: a left click
        int16_t request;
    } cases[] = {
        {"FIRST", BOX_FIRST, nullptr, NAV_FIRST},        {"PREV", BOX_PREV, nullptr, NAV_PREV},
        {"NEXT", BOX_NEXT, nullptr, NAV_NEXT},           {"LAST", BOX_LAST, nullptr, NAV_LAST},
        {"JUMP", BOX_JUMP, nullptr, NAV_JUMP},           {"EXIT", BOX_EXIT, nullptr, NAV_EXIT},
        {"Enter on NEXT", BOX_NEXT, "Enter", NAV_NEXT},  {"a letter on EXIT", BOX_EXIT, "q", NAV_EXIT},
        {"right click on PREV", BOX_PREV, "", NAV_PREV},
    };
    open();
    for (const box_case &c : cases) {
        SCOPED_TRACE(c.name);
        cursor_script script;
        // Boxes are 0.75 wide and the first begins at x 0.5, so this is the middle of the box: box
        // 3 lies at 2.375.
        const float x = 0.875f + 0.75f * static_cast<float>(c.box - 1);
        // The null pointer is tested before the first character is read; an empty string stands
        // for a right click.
        if (!c.key) script.click(x, MENU_BASE + 0.25f);
        else if (!c.key[0]) script.click(x, MENU_BASE + 0.25f, "right");
        else script.key(x, MENU_BASE + 0.25f, c.key);
        // Leaving through a navigation box must not alter the pick record, so it is compared byte
        // for byte with a copy.
        const station_pick before = record;
        EXPECT_EQ(show(script), c.request);
        EXPECT_EQ(memcmp(&before, &record, sizeof record), 0);
    }
}

TEST_F(CommandsTest, InputsOutsideTheBoxesAreReadAgain) {
    open();
    cursor_script script;
    script
        .key(5.0f, 3.0f, "Enter")          // Enter in the detail area
        .key(5.0f, 7.0f, "Enter")          // a key in the overview
        .click(3.875f, MENU_BASE + 0.25f)  // blank box 5
        .click(2.375f, MENU_BASE + 0.05f)  // below the row, over NEXT
        .click(2.375f, MENU_BASE + 0.45f)  // above the row
        .click(2.375f, 5.8f)
        .click(0.3f, MENU_BASE + 0.25f)  // left of the frame
        .menu_box(BOX_EXIT);
    const station_pick before = record;
    // If one of the stray inputs were taken as a request, the show would end before the click on
    // EXIT, and a stray pick would show up in the record.
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(memcmp(&before, &record, sizeof record), 0);

    // No pixel column of this mode lies on a separator.
    pick_screen s = entered();
    // The positions are passed straight to screen_command, because a scripted click lands on a
    // pixel column. 2.0 is the border between boxes 2 and 3, and 9.5 is the right end of box 12.
    EXPECT_EQ(screen_command(s, 2.0f, MENU_BASE + 0.25f, 1), COMMAND_READ_AGAIN);
    EXPECT_EQ(screen_command(s, 9.5f, MENU_BASE + 0.25f, 1), COMMAND_READ_AGAIN);
    // The lower edge of the row belongs to the box, and anything below it does not.
    EXPECT_EQ(screen_command(s, 2.1f, ROW_LOW, 1), NAV_NEXT);
    EXPECT_EQ(screen_command(s, 2.1f, ROW_LOW - 0.001f, 1), COMMAND_READ_AGAIN);
}

TEST_F(CommandsTest, OverviewClicksSetTheWindowBounds) {
    wave(4096);
    open();
    pick_screen s = entered();
    // The overview spreads the whole trace over 10 units, so x 2.5 is 2.5 / 10 * 4096 = sample
    // 1024. A left click sets the first sample and a right click the last.
    EXPECT_EQ(screen_command(s, 2.5f, 7.0f, 1), COMMAND_REDRAW);
    EXPECT_EQ(s.first, 1024);
    EXPECT_EQ(screen_command(s, 5.0f, 7.0f, 2), COMMAND_REDRAW);
    EXPECT_EQ(s.last, 2048);
    // Both bounds belong to the window, hence the added 1, and detail_dx divides the 10 units by
    // that count.
    EXPECT_EQ(s.last - s.first + 1, 1025);
    EXPECT_FLOAT_EQ(detail_dx(s), 10.0f / 1025);
    // A key in the overview changes nothing.
    EXPECT_EQ(screen_command(s, 8.0f, 7.0f, 0x1C0D), COMMAND_READ_AGAIN);
    EXPECT_EQ(s.first, 1024);
}

TEST_F(CommandsTest, WindowStaysWithinTheTraceWhenClicksCrossItsBounds) {
    // A click that crosses the other bound moves the whole window and keeps last - first. With 100
    // to 200, a left click at 5.0 gives 2048 to 2148; at 9.9 it gives 4055, and the end 4155 is
    // cut to 4096. Bounds stay within 1 and the trace length, so x 0 gives sample 1.
    struct window_case {
        const char *name;
        int first, last;
        float x;
        int16_t code;
        int want_first, want_last;
    } cases[] = {
        {"left click beyond the end takes the window along", 100, 200, 5.0f, 1, 2048, 2148},
        {"... cut at the trace end", 100, 200, 9.9f, 1, 4055, 4096},
        {"right click before the start takes it along", 3000, 3100, 5.0f, 2, 1948, 2048},
        {"... cut at the trace start", 1000, 2000, 1.0f, 2, 1, 409},
        {"left click at x 0 is the first sample", 100, 200, 0.0f, 1, 1, 200},
        {"right click at x 10 is the last sample", 100, 200, 10.0f, 2, 100, 4096},
        {"right click beyond x 10", 100, 200, 10.5f, 2, 100, 4096},
        {"left click on the end: one sample", 100, 2048, 5.0f, 1, 2048, 2048},
    };
    wave(4096);
    open();
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.name);
        pick_screen s = entered();
        // Every case sets its own window on a newly entered screen, so no case depends on the one
        // before it.
        s.first = c.first;
        s.last = c.last;
        EXPECT_EQ(screen_command(s, c.x, 7.0f, c.code), COMMAND_REDRAW);
        EXPECT_EQ(s.first, c.want_first);
        EXPECT_EQ(s.last, c.want_last);
    }
}

TEST_F(CommandsTest, WindowOfATraceLongerThan16BitsReachesItsEnd) {
    wave(1000000);
    open();
    pick_screen s = entered();
    // The end is set first: 250000 then lies before 750000 and the left click has no need to move
    // the window. Neither number fits in 16 bits.
    EXPECT_EQ(screen_command(s, 7.5f, 7.0f, 2), COMMAND_REDRAW);
    EXPECT_EQ(s.last, 750000);
    EXPECT_EQ(screen_command(s, 2.5f, 7.0f, 1), COMMAND_REDRAW);
    EXPECT_EQ(s.first, 250000);
}

}  // namespace
