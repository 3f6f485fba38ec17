// Keyboard, mouse and the cursor tracking loop, fed through the input queue
// by scripts and by direct pushes.
#include "screen.h"

#include <csignal>
#include <string>

namespace {

class LocatorTest : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        pc_mouse_install(1);
        ASSERT_EQ(set_video_mode(3), 1);
    }

    // A cursor record on the whole 640 x 480 screen.
    static locator at(int row, int column) {
        locator loc = {};
        loc.row = (int16_t)row;
        loc.column = (int16_t)column;
        loc.colour = 15;
        loc.coarse_row = loc.coarse_column = 10;
        loc.fine_row = loc.fine_column = 1;
        loc.row_limit = 480;
        loc.column_limit = 640;
        return loc;
    }

    static void script(const std::string &text) {
        std::string error;
        ASSERT_EQ(pc_script_load(text, "test script", error), 0) << error;
    }

    // Tracks from the record's position with the cursor drawn there first,
    // as the locator does.
    static void track(locator &loc) {
        xor_cursor(loc.row, loc.column, loc.colour);
        track_cursor(loc);
    }
};

// The expected record after one tracking. A left button is reported as 1 and a right one as 2; key
// holds the scan code in the high byte and the character in the low byte, or 0 when a button ended
// the tracking.
struct tracking_case {
    const char *name;
    int row, column;
    const char *script;
    int end_row, end_column, left, right, key;
};

TEST_F(LocatorTest, TrackCursorFollowsKeysMouseAndBounds) {
    const tracking_case cases[] = {
        {"coarse keys", 100, 100, "key Down Down Right Up Left Left Enter\n", 110, 90, 0, 0, 0x1C0D},
        {"keypad digits with NumLock move by one", 100, 100, "key KP2 KP2 KP6 KP8 KP4 KP4 KP4 Esc\n", 101, 98, 0, 0,
         0x011B},
        {"keypad 8 without and with NumLock", 100, 100, "key 4800h 4838h Enter\n", 89, 100, 0, 0, 0x1C0D},
        {"up at the top row does not end", 0, 50, "key Up Up\nkey Enter\n", 0, 50, 0, 0, 0x1C0D},
        {"right at W - 8 stays", 200, 632, "key Right KP6 Enter\n", 200, 632, 0, 0, 0x1C0D},
        {"bounds at the bottom and left", 470, 3, "key Down Left KP4 Enter\n", 472, 0, 0, 0, 0x1C0D},
        {"mouse motion then a left click", 100, 100, "move 7 -20\nmove -2 5\nclick left\n", 105, 85, 1, 0, 0},
        // point puts the cursor at the pixel, wherever it and the mouse
        // driver's pointer stood (the mode set put that at the centre).
        {"both buttons", 50, 60, "point 300 400\npress both\n", 300, 400, 1, 2, 0},
        {"point after keys", 50, 60, "key Right Down\npoint 200 201\nclick left\n", 200, 201, 1, 0, 0},
        {"point beyond the bounds", 50, 60, "point 479 639\npoint 100 100\nclick left\n", 100, 100, 1, 0, 0},
        {"mouse clamped", 10, 10, "move -50 1000\npress right\n", 0, 632, 0, 2, 0},
        {"other key ends, mouse moved before", 100, 100, "move 3 3\nkey a\n", 103, 103, 0, 0, 0x1E61},
    };
    for (const tracking_case &c : cases) {
        SCOPED_TRACE(c.name);
        pc_reset();
        pc_mouse_install(1);
        ASSERT_EQ(set_video_mode(3), 1);
        script(c.script);
        locator loc = at(c.row, c.column);
        track(loc);
        EXPECT_EQ(loc.row, c.end_row);
        EXPECT_EQ(loc.column, c.end_column);
        EXPECT_EQ(loc.left_button, c.left);
        EXPECT_EQ(loc.right_button, c.right);
        EXPECT_EQ((uint16_t)loc.key, c.key);
        // Only the cursor at the final position is left on the screen.
        xor_cursor(loc.row, loc.column, loc.colour);
        std::vector<uint8_t> px = screen_indices();
        EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t p) { return p == 0; }));
    }
}

TEST_F(LocatorTest, APassThatFindsAKeyDoesNotReadTheMouse) {
    pc_mouse_move(5, 6);
    pc_mouse_set_buttons(1);
    pc_push_key(KEY_ENTER);
    locator loc = at(100, 100);
    track(loc);
    EXPECT_EQ(loc.key, (int16_t)KEY_ENTER);
    EXPECT_EQ(loc.left_button, 0);
    EXPECT_EQ(loc.right_button, 0);
    EXPECT_EQ(loc.row, 100);
    EXPECT_EQ(loc.column, 100);
    int16_t rows = 0, columns = 0;
    mouse_motion(rows, columns);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(columns, 6);
}

TEST_F(LocatorTest, APressIsNotLostWhenReleasedBeforeThePoll) {
    for (int bits : {1, 2}) {
        pc_mouse_set_buttons(bits);
        pc_mouse_set_buttons(0);
        locator loc = at(100, 100);
        track(loc);
        EXPECT_EQ(loc.left_button, bits & 1);
        EXPECT_EQ(loc.right_button, bits & 2);
        wait_buttons_up();  // the release is seen at the next poll
        xor_cursor(loc.row, loc.column, loc.colour);
    }
}

TEST_F(LocatorTest, TheWheelAndMovesEndTheTrackingOnlyWhenAskedFor) {
    // Without the request the wheel is not felt and a move does not end it.
    script("wheel 3\nmove 2 2\nkey Enter\n");
    locator loc = at(100, 100);
    track(loc);
    EXPECT_EQ(loc.key, (int16_t)KEY_ENTER);
    EXPECT_EQ(loc.wheel, 0);
    EXPECT_EQ(loc.row, 102);
    xor_cursor(loc.row, loc.column, loc.colour);

    pc_reset();
    pc_mouse_install(1);
    ASSERT_EQ(set_video_mode(3), 1);
    script("move 4 0\nwait 20\nwheel -2 ctrl\nkey Enter\n");
    loc = at(100, 100);
    loc.report = 1;
    track(loc);
    EXPECT_EQ(loc.moved, 1);
    EXPECT_EQ(loc.row, 104);
    xor_cursor(loc.row, loc.column, loc.colour);
    track(loc);
    EXPECT_EQ(loc.moved, 0);
    EXPECT_EQ(loc.wheel, -2);
    EXPECT_EQ(loc.shifts, SHIFT_CTRL);
    EXPECT_EQ(loc.key, 0);
    xor_cursor(loc.row, loc.column, loc.colour);
    track(loc);
    EXPECT_EQ(loc.key, (int16_t)KEY_ENTER);
    EXPECT_EQ(loc.wheel, 0);
}

TEST_F(LocatorTest, TheMousePointerFollowsTheCursor) {
    // Keys and the bounds move the cursor; the driver's pointer goes along,
    // so that the user's pointer stays on the arrow.
    script("key Right Right Down\nmove 0 600\nkey Enter\n");
    locator loc = at(100, 100);
    track(loc);
    ASSERT_EQ(loc.key, (int16_t)KEY_ENTER);
    pc_regs r = {};
    r.ax = MOUSE_STATUS;
    pc_interrupt(INT_MOUSE, r);
    EXPECT_EQ(loc.row, 110);
    EXPECT_EQ(loc.column, 632);
    EXPECT_EQ(r.dx, 110);
    EXPECT_EQ(r.cx, 632);
}

TEST_F(LocatorTest, WithoutAMouseOnlyKeysMoveAndEnd) {
    pc_mouse_install(0);
    ASSERT_EQ(set_video_mode(3), 1);
    EXPECT_EQ(mouse_present, 0);
    pc_mouse_move(40, 40);
    pc_mouse_set_buttons(3);
    pc_push_key(KEY_DOWN);
    pc_push_key(KEY_PAD6);
    pc_push_key(KEY_ESC);
    locator loc = at(100, 100);
    track(loc);
    EXPECT_EQ(loc.row, 110);
    EXPECT_EQ(loc.column, 101);
    EXPECT_EQ(loc.key, (int16_t)KEY_ESC);
    EXPECT_EQ(loc.left_button, 0);
    wait_buttons_up();  // returns at once without a driver
}

TEST_F(LocatorTest, WaitButtonsUpDiscardsTheMotionOfTheRelease) {
    script("press left\nrelease left\nkey Enter\n");
    locator loc = at(100, 100);
    track(loc);
    EXPECT_EQ(loc.left_button, 1);
    pc_mouse_move(9, 9);  // while letting go
    wait_buttons_up();
    xor_cursor(loc.row, loc.column, loc.colour);
    track(loc);
    EXPECT_EQ(loc.key, (int16_t)KEY_ENTER);
    EXPECT_EQ(loc.row, 100);
    EXPECT_EQ(loc.column, 100);
}

TEST_F(LocatorTest, ScriptedMotionAfterAClickIsNotTakenForTheRelease) {
    script("move 5 5\nclick left\nmove 7 7\nclick left\n");
    locator loc = at(100, 100);
    track(loc);
    wait_buttons_up();
    track(loc);
    EXPECT_EQ(loc.left_button, 1);
    EXPECT_EQ(loc.row, 112);
    EXPECT_EQ(loc.column, 112);
}

TEST_F(LocatorTest, ScriptedInputAfterAKeyReachesTheNextTracking) {
    // The locator's wait for the buttons and its dropped motion come between
    // two trackings; what the script has next is not lost in them.
    const struct {
        const char *name, *script;
        int row, column, left, right;
    } cases[] = {
        {"a move after a key", "key Enter\nmove 7 7\nclick left\n", 107, 107, 1, 0},
        {"a click after a key", "key Enter\nclick left\n", 100, 100, 1, 0},
        {"a click after arrow keys and a key", "key Right Enter\nclick right\n", 100, 110, 0, 2},
        {"a click after a click", "click left\nclick right\n", 100, 100, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pc_reset();
        pc_mouse_install(1);
        ASSERT_EQ(set_video_mode(3), 1);
        script(c.script);
        locator loc = at(100, 100);
        track(loc);
        wait_buttons_up();
        xor_cursor(loc.row, loc.column, loc.colour);
        track(loc);
        EXPECT_EQ(loc.row, c.row);
        EXPECT_EQ(loc.column, c.column);
        EXPECT_EQ(loc.left_button, c.left);
        EXPECT_EQ(loc.right_button, c.right);
        EXPECT_EQ(loc.key, 0);
    }
}

TEST_F(LocatorTest, PollKeyNeverWaits) {
    EXPECT_EQ(poll_key(), 0);
    pc_push_key(0x1E61);
    pc_push_key(KEY_UP);
    EXPECT_EQ(poll_key(), 0x1E61);
    EXPECT_EQ(poll_key(), KEY_UP);
    EXPECT_EQ(poll_key(), 0);
}

TEST_F(LocatorTest, MouseFunctionsReportButtonsAndMotionOnce) {
    pc_mouse_move(-3, 8);
    pc_mouse_move(1, 1);
    pc_mouse_set_buttons(2);
    int16_t rows = 0, columns = 0;
    mouse_motion(rows, columns);
    EXPECT_EQ(rows, -2);
    EXPECT_EQ(columns, 9);
    mouse_motion(rows, columns);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(mouse_buttons(), 2);
    EXPECT_EQ(mouse_reset(), -1);
}

using LocatorDeathTest = LocatorTest;

TEST_F(LocatorDeathTest, AScriptThatEndsWhileWaitingEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            script("key Up\n");
            locator loc = at(100, 100);
            track(loc);
        },
        ::testing::ExitedWithCode(INPUT_EXHAUSTED_EXIT), "Input script ended while waiting for input");
    EXPECT_EXIT(
        {
            script("key Enter\n");
            EXPECT_EQ(poll_key(), KEY_ENTER);
            pc_regs r = {};
            pc_interrupt(0x16, r);  // function 0 waits for a key that never comes
        },
        ::testing::ExitedWithCode(INPUT_EXHAUSTED_EXIT), "Input script ended");
}

TEST_F(LocatorDeathTest, WaitingWithoutAnyInputSourceEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            locator loc = at(100, 100);
            track(loc);
        },
        ::testing::ExitedWithCode(INPUT_EXHAUSTED_EXIT), "Waiting for input without a window");
}

// A run that watches for stop requests: the closed window (the script's
// close directive) or a signal makes every wait for input end at once with
// Esc and a still mouse, until the run winds up; a run that does not watch
// still ends through the idle rule.
TEST_F(LocatorDeathTest, AStopRequestEndsEveryWaitWithEsc) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        const char *name;
        const char *script;
        int raise;  // a signal, or 0
        int reason;
    } cases[] = {
        {"closed window", "move 5 5\nkey Enter\nclose\nclick left\n", 0, STOP_WINDOW},
        {"Ctrl-C", "move 5 5\nkey Enter\n", SIGINT, STOP_INTERRUPT},
        {"SIGTERM", "move 5 5\nkey Enter\n", SIGTERM, STOP_TERMINATE},
        {"SIGHUP", "move 5 5\nkey Enter\n", SIGHUP, STOP_HANGUP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                stop_watch();
                script(c.script);
                locator loc = at(100, 100);
                track(loc);  // the motion, ended by Enter
                if (c.raise) raise(c.raise);
                for (int i = 0; i < 3; i++) {
                    track(loc);
                    if (loc.key != 0x011B || loc.left_button || stop_requested() != c.reason) std::exit(1);
                }
                pc_regs r = {};
                pc_interrupt(0x16, r);
                std::exit(r.ax == 0x011B && loc.row == 105 && loc.column == 105 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    EXPECT_EXIT(
        {
            script("close\n");
            locator loc = at(100, 100);
            track(loc);
        },
        ::testing::ExitedWithCode(INPUT_EXHAUSTED_EXIT), "Input script ended");
    EXPECT_EXIT(
        {
            stop_watch();
            stop_request(STOP_TERMINATE);
            for (;;) {
                locator loc = at(100, 100);
                track(loc);
            }
        },
        ::testing::ExitedWithCode(INPUT_EXHAUSTED_EXIT), "The run did not end after SIGTERM");
}

}  // namespace
