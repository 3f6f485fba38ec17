// The station chooser: the grid of the rows in use, and the record chosen
// by the cell the cursor points at.
#include "screen_fixture.h"

namespace {

// Each test fills the table, opens the plot, loads a cursor script and then calls CHOSTA, which
// takes its input from that script, so load() has to come before the call.
class ChooserTest : public ScreenTest {
  protected:
    station_table table = {};

    void SetUp() override {
        ScreenTest::SetUp();
        for (station_pick &p : table.picks) fresh_pick(p);
    }
    // A count of 0 leaves last_trace at -1. Names from an earlier, larger count stay in the table,
    // so last_trace alone tells which records are in use.
    void stations(int count) {
        table.last_trace = static_cast<int16_t>(count - 1);
        for (int i = 0; i < count; i++)
            snprintf(table.picks[i].station, sizeof table.picks[i].station, "S%03d", i % 1000);
    }
    // The chooser's cursor starts at (5.0, 5.0).
    static cursor_script from_the_start() {
        // The constructor starts from the screen's stored cursor, so row and column are set again
        // here; otherwise the first relative move would end off its cell.
        cursor_script s;
        int16_t r, c;
        plot_map(5.0f, 5.0f, r, c);
        s.row = r;
        s.column = c;
        return s;
    }
    // Centre of a cell: column 0 spans x 0.2 to 0.8, and row 0 spans y 5.8 down to 5.6.
    static float cell_x(int c) { return 0.5f + 0.6f * static_cast<float>(c); }
    static float cell_y(int r) { return 5.7f - 0.2f * static_cast<float>(r); }
};

TEST_F(ChooserTest, SeventeenTracesDrawTwoRows) {
    stations(17);
    open();
    PENCLR(15);
    from_the_start().click(cell_x(0), cell_y(0)).load();
    EXPECT_EQ(CHOSTA(table.last_trace, table), 0);
    const std::vector<uint8_t> s = screen();
    // Three horizontal lines bound two rows; nothing below them.
    for (float y : {5.8f, 5.6f, 5.4f}) EXPECT_EQ(pixel(s, row_of(y), column_of(0.3f)), 15) << y;
    EXPECT_EQ(pixel(s, row_of(5.2f), column_of(0.3f)), 0);
    // The vertical lines reach the grid bottom and stop there.
    for (int i = 0; i <= 16; i++) {
        const int column = column_of(0.2f + 0.6f * static_cast<float>(i));
        EXPECT_EQ(pixel(s, row_of(5.45f), column), 15) << i;
        EXPECT_EQ(pixel(s, row_of(5.3f), column), 0) << i;
    }
    EXPECT_EQ(pixel(s, row_of(5.45f), column_of(9.9f)), 0);
    // The title's frame.
    EXPECT_EQ(pixel(s, row_of(4.0f), column_of(2.5f)), 15);
    EXPECT_EQ(pixel(s, row_of(4.2f), column_of(7.5f)), 15);
}

TEST_F(ChooserTest, TheCellChoosesItsRecord) {
    // Sixteen cells make a row, so cell {1, 1} is index 17, past last_trace 16, and gives 0. The
    // click at {2, 3} lies below both rows and is passed over, so the script goes on to {0, 3}.
    const struct {
        const char *name;
        int count;
        std::vector<std::pair<int, int>> clicks;  // cells; the last one is taken
        int16_t chosen;
    } cases[] = {
        {"the last of 16 in one row", 16, {{0, 15}}, 15},
        {"the second row", 17, {{1, 0}}, 16},
        {"a cell of the grid beyond the last trace", 17, {{1, 1}}, 0},
        {"below the grid, then a cell", 17, {{2, 3}, {0, 3}}, 3},
        {"no traces at all", 0, {{0, 4}}, 0},
    };
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stations(c.count);
        cursor_script script = from_the_start();
        for (const auto &cell : c.clicks) script.click(cell_x(cell.second), cell_y(cell.first));
        script.load();
        EXPECT_EQ(CHOSTA(table.last_trace, table), c.chosen);
    }
}

TEST_F(ChooserTest, AKeyChoosesAsAClickDoesAndAStopChoosesNothing) {
    stations(5);
    open();
    from_the_start().key(cell_x(4), cell_y(0), "Enter").load();
    EXPECT_EQ(CHOSTA(table.last_trace, table), 4);
    from_the_start().to(cell_x(3), cell_y(0)).load();
    // The script only moves to cell 3 and the stop is already pending when CHOSTA starts, so 0
    // shows that the cell under the cursor was not taken.
    stop_request(STOP_WINDOW);
    EXPECT_EQ(CHOSTA(table.last_trace, table), 0);
    stop_reset();
}

}  // namespace
