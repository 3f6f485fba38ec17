// P, S and coda picks entered through the dialogues with scripted input.
#include "screen_fixture.h"

namespace {

class PickEntryTest : public ScreenTest {
protected:
    // The x of a pixel column's middle.
    static float column_x(int column) { return (static_cast<float>(column) + 0.5f) * plot_current.xs; }
};

// With the window at samples 1 .. 640 on 640 columns, column c of the
// detail area chooses offset c.
TEST_F(PickEntryTest, PickByLeftClickSetsWeightOnsetAndFirstMotion) {
    open();
    cursor_script script;
    script.click(column_x(300), 3.0f).choose(weight_x(2)).choose(ONSET_I).choose(FM_D).menu_box(BOX_EXIT);
    EXPECT_EQ(show(script), NAV_EXIT);
    EXPECT_EQ(record.p_weight, 2);
    EXPECT_EQ(record.p_onset, ONSET_IMPULSIVE);
    EXPECT_EQ(record.p_first_motion, FM_DOWN);
    EXPECT_DOUBLE_EQ(record.p_time, time_of(300));
    EXPECT_EQ(record.s_weight, NO_PICK_WEIGHT);
    EXPECT_EQ(record.s_time, 0.0);
}

}  // namespace
