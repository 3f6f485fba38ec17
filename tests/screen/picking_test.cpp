// The picking screen's entry computations, its drawing rules and its life
// between screens.
#include "screen_fixture.h"

#include <algorithm>

namespace {

// Tests work at three levels: entered() gives a working state without running the screen, show()
// runs a whole scripted session, and show_and_exit() keeps the picture of a session that only
// leaves. Fixture values such as samples, peak and rate are passed in at the call, so they must be
// set before it.
class PickingTest : public ScreenTest {
  protected:
    // Counts over the whole screen, so it tells something only for a colour that nothing else on
    // it uses, as 12 for the markers.
    static int count(const std::vector<uint8_t> &s, int colour) {
        return static_cast<int>(std::count(s.begin(), s.end(), static_cast<uint8_t>(colour)));
    }
    // Leaves at once through the EXIT box, after saving the screen.
    int16_t show_and_exit(std::vector<uint8_t> &drawn) {
        cursor_script script;
        script.to(9.125f, 3.0f);  // keep the cursor off what is checked
        script.save(dir + "/shown.png").menu_box(BOX_EXIT);
        const int16_t request = show(script);
        drawn = screen();  // the cursor is gone again after the read
        return request;
    }
};

TEST_F(PickingTest, EntrySetsOffsetsScalesAndTheHeaderTime) {
    record.p_time = time_of(0) + 2.504;  // unrounded position 250.4
    record.p_weight = 2;
    record.s_time = time_of(0) - 1.0;  // before the trace start
    record.s_weight = 1;
    peak = 5000;
    // The wave stays within 1000, so a twentieth is at most 50 and the -100 set next becomes the
    // largest magnitude: 5000 / 100 gives XMAG 50.
    for (int16_t &v : samples) v = static_cast<int16_t>(v / 20);  // max_abs 49 or so
    samples[17] = -100;
    open();
    pick_screen s = entered();
    EXPECT_EQ(s.p_offset, 250);
    EXPECT_NEAR(s.p_position, 250.4, 1e-4);
    // One second before the start would be offset -100; it is held at 0.
    EXPECT_EQ(s.s_offset, 0);
    EXPECT_EQ(s.max_abs, 100);
    EXPECT_FLOAT_EQ(s.xmag, 50.0f);
    EXPECT_STREQ(s.header_time, "12/23/26 10:30 15.250");

    // The time before the trace start is not rewritten; P keeps its time.
    const double s_time = record.s_time;
    // screen_leave may write times back to the record. Rebuilding P from the whole offset 250
    // would give 2.500 s instead of 2.504, so the check at 1e-9 needs the unrounded position.
    screen_leave(s);
    EXPECT_EQ(record.s_time, s_time);
    EXPECT_NEAR(record.p_time, time_of(0) + 2.504, 1e-9);
}

// XMAG is peak / max_abs held between 1 and 100: 30000 / 10 is cut to 100 and 50 / 1000 is raised
// to 1. A max_abs of at least 1 avoids a division by zero, and -32768 counts as 32767, the largest
// int16_t.
TEST_F(PickingTest, XmagAndMaxAbsLimits) {
    struct limit_case {
        const char *name;
        int16_t peak, sample;
        int max_abs;
        float xmag;
    } cases[] = {
        {"all zero: max_abs 1", 0, 0, 1, 1.0f},
        {"peak far above the samples", 30000, 10, 10, 100.0f},
        {"peak below the samples", 50, 1000, 1000, 1.0f},
        {"full scale negative", 1000, -32768, 32767, 1.0f},
    };
    open();
    for (const limit_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(samples.begin(), samples.end(), 0);
        samples[5] = c.sample;
        peak = c.peak;
        pick_screen s = entered();
        EXPECT_EQ(s.max_abs, c.max_abs);
        EXPECT_FLOAT_EQ(s.xmag, c.xmag);
    }
}

// first and last count samples from 1. A pick at offset 1500 gives 1500 - 319 = 1181 to 1500 + 320
// = 1820; at 2900 the end would be 3220, so the window slides back to 2361-3000 and keeps its 640
// samples.
TEST_F(PickingTest, InitialWindowHoldsOneSamplePerColumnAroundP) {
    struct window_case {
        const char *name;
        int32_t samples;
        int32_t p;  // P offset; -1 none
        int16_t weight;
        int first, last;
    } cases[] = {
        {"no pick: the trace start", 3000, -1, 5, 1, 640}, {"P in the first half-window", 3000, 200, 2, 1, 640},
        {"P in the middle", 3000, 1500, 2, 1181, 1820},    {"P near the end", 3000, 2900, 2, 2361, 3000},
        {"P set but weight 5", 3000, 1500, 5, 1, 640},     {"P beyond the trace end", 3000, 9000, 2, 2361, 3000},
        {"short trace: all of it", 300, 150, 2, 1, 300},   {"exactly one window", 640, 400, 2, 1, 640},
    };
    open();
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.name);
        wave(c.samples);
        // Clears the time left by the case before, so that a p of -1 really means no pick.
        fresh_pick(record);
        if (c.p >= 0) record.p_time = time_of(c.p);
        record.p_weight = c.weight;
        pick_screen s = entered();
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.last, c.last);
    }
}

TEST_F(PickingTest, ScreenTimesWriteTheYearInTwoDigits) {
    struct time_case {
        int year;
        const char *text;
    } cases[] = {{1999, "12/23/99 10:30 15.250"},
                 {2000, "12/23/00 10:30 15.250"},
                 {2026, "12/23/26 10:30 15.250"},
                 {2107, "12/23/07 10:30 15.250"}};
    for (const time_case &c : cases) {
        calendar_time t = {static_cast<int16_t>(c.year), 12, 23, 10, 30, 15.25};
        char text[SCREEN_TIME_SIZE];
        screen_time_text(date_to_seconds(t), text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(PickingTest, TextsAboveTheTracesAsDrawnAlone) {
    // The file line stops three characters after the first point of the
    // file's own name, whatever points its folders hold.
    strcpy(input_file, "C:\\DATA.OLD\\EV0012.DMX.BAK");
    // The trailing blanks must go before centring, since four characters centred would put the two
    // letters left of the middle.
    strcpy(record.station, "AB  ");
    component = 'N';
    peak = 2468;
    samples[10] = -1234;  // max_abs 1234: XMAG 2.00
    open();
    std::vector<uint8_t> shown;
    EXPECT_EQ(show_and_exit(shown), NAV_EXIT);

    FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
    auto text = [](float x, float y, float height, const char *t, bool centred) {
        const int n = static_cast<int>(strlen(t));
        VECTXT(x, y, height, t, 0.0f, static_cast<int16_t>(centred ? -n : n));
    };
    PENCLR(11);
    text(0.0f, 7.75f, 0.175f, "FILE=C:\\DATA.OLD\\EV0012.DMX", false);
    PENCLR(14);
    text(5.0f, MENU_BASE + 0.725f, 0.4f, "AB", true);
    PENCLR(11);
    text(0.0f, MENU_BASE + 0.78f, 0.15f, "PEAK=01234 COMPONENT=N", false);
    text(0.0f, MENU_BASE + 0.57f, 0.15f, "XMAG=2.00", false);
    text(6.25f, MENU_BASE + 0.78f, 0.15f, "IST=12/23/26 10:30 15.250 ", false);
    text(6.25f, MENU_BASE + 0.57f, 0.15f, "SPS=100.000", false);
    const std::vector<uint8_t> alone = screen();

    // Above the overview's brackets, and between the menu row and the axis.
    const int bands[2][2] = {{row_of(8.0f), row_of(7.65f)}, {row_of(5.99f), row_of(MENU_BASE + 0.42f)}};
    // Rows grow downwards, so each band runs from the higher y to the lower. Only these bands are
    // compared, because the reference holds no traces, axis or menu.
    for (const auto &band : bands)
        for (int row = band[0]; row <= band[1]; row++)
            for (int column = 0; column < plot_current.width; column++)
                ASSERT_EQ(pixel(shown, row, column), pixel(alone, row, column)) << row << ", " << column;
}

TEST_F(PickingTest, FlatTraceLiesOnTheZeroLine) {
    std::fill(samples.begin(), samples.end(), 0);
    peak = 0;
    open();
    std::vector<uint8_t> drawn;
    ASSERT_EQ(show_and_exit(drawn), NAV_EXIT);
    // Between the brackets every column of the detail area is lit on the
    // zero line only.
    const int zero = row_of(2.885f);
    const int top = row_of(MENU_BASE - 0.05f), bottom = row_of(DETAIL_BOTTOM + 0.05f);
    for (int c = 10; c < 630; c++) {
        ASSERT_NE(pixel(drawn, zero, c), 0) << "column " << c;
        for (int r = top; r <= bottom; r++) {
            if (r == zero) continue;
            ASSERT_EQ(pixel(drawn, r, c), 0) << "row " << r << " column " << c;
        }
    }
}

TEST_F(PickingTest, SamplesFarAboveThePeakAreCutAtTheDetailTop) {
    std::fill(samples.begin(), samples.end(), 0);
    samples[300] = 30000;
    samples[301] = -30000;
    peak = 100;
    open();
    std::vector<uint8_t> drawn;
    ASSERT_EQ(show_and_exit(drawn), NAV_EXIT);
    // With no pick the window starts at sample 1, so samples[300] lies 300 steps of 10/640 from
    // the left edge: x = 4.6875.
    const int column = column_of(300 * 10.0f / 640);
    EXPECT_NE(pixel(drawn, row_of(MENU_BASE), column), 0);
    // The negative spike is one sample later, so the line down may reach the bottom in this column
    // or the next.
    EXPECT_NE(pixel(drawn, row_of(DETAIL_BOTTOM), column) + pixel(drawn, row_of(DETAIL_BOTTOM), column + 1), 0);
    // Nothing of the trace between the detail top and the menu row.
    for (int r = row_of(MENU_BASE + 0.09f); r < row_of(MENU_BASE); r++)
        for (int c = 20; c < 620; c++) ASSERT_EQ(pixel(drawn, r, c), 0) << "row " << r << " column " << c;
}

TEST_F(PickingTest, MarkersOnlyForPicksShown) {
    struct marker_case {
        const char *name;
        int16_t p_weight;
        double p_after_start;  // seconds
        int16_t coda;
        bool markers;
    } cases[] = {
        {"weight 2", 2, 3.0, 0, true},
        {"weight 5 with a time", 5, 3.0, 0, false},
        {"before the trace start", 1, -3.0, 0, false},
        {"a coda alone draws its marker", 5, 0.0, 12, true},
    };
    open();
    for (const marker_case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_pick(record);
        record.p_weight = c.p_weight;
        // A time of 0.0 stands for no pick; time_of(0) would be a pick on the first sample.
        record.p_time = c.p_after_start != 0.0 ? time_of(0) + c.p_after_start : 0.0;
        record.coda = c.coda;
        std::vector<uint8_t> drawn;
        ASSERT_EQ(show_and_exit(drawn), NAV_EXIT);
        EXPECT_EQ(count(drawn, 12) > 0, c.markers);
    }
}

TEST_F(PickingTest, AxisLabelsEvery10SecondsAt100SamplesPerSecond) {
    wave(30000);  // 300 s
    open();
    std::vector<uint8_t> drawn;
    ASSERT_EQ(show_and_exit(drawn), NAV_EXIT);
    // Long ticks reach above the short ones at every 10 s only.
    const int long_only = row_of(6.235f);
    for (int t = 1; t < 300; t++) {
        // The axis spans n - 1 = 29999 steps. Second 300 would be sample offset 30000, just off
        // the end, so the loop stops at 299.
        const int c = column_of(static_cast<float>(t * 100) * 10.0f / 29999);
        const bool lit = pixel(drawn, long_only, c) == 3;
        ASSERT_EQ(lit, t % 10 == 0) << "second " << t;
    }
    // A label under the 100 s tick.
    const int c100 = column_of(100 * 100 * 10.0f / 29999);
    int label = 0;
    for (int r = row_of(6.11f); r <= row_of(6.02f); r++)
        for (int c = c100 - 8; c <= c100 + 8; c++) label += pixel(drawn, r, c) == 11;
    EXPECT_GT(label, 0);
}

TEST_F(PickingTest, AxisOfManySecondsPerColumnDrawsWhatATickPerSecondDraws) {
    // 2,000,000 samples at 1500 per second: 1333 s, two or three seconds
    // to a pixel column, a label every 250 s.
    rate = 1500.0f;
    samples.assign(2000000, 0);
    open();
    std::vector<uint8_t> drawn;
    ASSERT_EQ(show_and_exit(drawn), NAV_EXIT);

    // Every second drawn by itself, on a blank screen.
    FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
    PENCLR(11);
    VECTXT(0.0f, 6.005f, 0.12f, "0", 0.0f, 1);
    PENCLR(3);
    PLTPEN(0.0f, 6.25f, 3);
    PLTPEN(0.0f, 6.15f, 2);
    const int32_t n = static_cast<int32_t>(samples.size());
    for (int32_t t = 0; t <= static_cast<int32_t>(static_cast<float>(n) / rate); t++) {
        // Worked in double and narrowed last: t * rate comes near 2,000,000, and rounding to float
        // at each step could move a tick to the next column.
        const float x = static_cast<float>(static_cast<double>(t) * rate * 10.0 / (n - 1));
        PLTPEN(x, 6.15f, 2);
        if (t != 0 && t % 250 == 0) {
            // Pen code 2 draws and 3 moves without drawing. A long tick goes up to 6.25 and its
            // label is written; the move that ends the loop body brings the pen back to the axis,
            // so the next stretch starts at 6.15.
            PLTPEN(x, 6.25f, 2);
            const std::string label = std::to_string(t);
            PENCLR(11);
            VECTXT(x, 6.065f, 0.1f, label.c_str(), 0.0f, static_cast<int16_t>(-static_cast<int>(label.size())));
            PENCLR(3);
        } else {
            PLTPEN(x, 6.2f, 2);
        }
        PLTPEN(x, 6.15f, 3);
    }
    PLTPEN(10.0f, 6.15f, 2);
    PLTPEN(10.0f, 6.25f, 2);
    const std::vector<uint8_t> alone = screen();
    for (int row = row_of(6.3f); row <= row_of(5.99f); row++)
        for (int column = 0; column < plot_current.width; column++)
            ASSERT_EQ(pixel(drawn, row, column), pixel(alone, row, column)) << row << ", " << column;
}

TEST_F(PickingTest, AxisOfATinyRateIsDrawnAcrossAtOnce) {
    // A damaged rate: 3000 samples over 47 years (1.5e9 seconds), a tick in
    // every column.
    rate = 2.0e-6f;
    open();
    std::vector<uint8_t> drawn;
    ASSERT_EQ(show_and_exit(drawn), NAV_EXIT);
    // This height is between the axis at 6.15 and the top of a short tick at 6.2, so it is the
    // ticks that light the row. Each column covers over 2 million seconds, far too many to draw
    // one by one.
    const int short_tick = row_of(6.18f);
    for (int column = 0; column < plot_current.width; column++)
        ASSERT_EQ(pixel(drawn, short_tick, column), 3) << column;
}

TEST_F(PickingTest, ReducedDetailTraceDrawsWhatTheFullPolylineDraws) {
    struct window_case {
        const char *name;
        int32_t first, last;
    } cases[] = {
        {"many samples per column", 1, 20000},
        {"a little over one per column", 100, 900},
        {"fewer samples than columns", 5000, 5300},
        {"one sample", 77, 77},
    };
    wave(20000);
    // Every 37th sample becomes a lone spike, -1400 for even k and 1400 for odd k, beyond the
    // wave's 1000. A reduction that skipped samples instead of keeping each column's extremes
    // would lose some of them.
    for (size_t k = 0; k < samples.size(); k += 37) samples[k] = static_cast<int16_t>(k % 2 ? 1400 : -1400);
    open();
    for (const window_case &c : cases) {
        SCOPED_TRACE(c.name);
        pick_screen s = entered();
        // Set after entered(), which chooses its own window; the drawing and the scales below are
        // given the changed state.
        s.first = c.first;
        s.last = c.last;
        FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
        PENCLR(15);
        draw_detail_trace(s);
        const std::vector<uint8_t> reduced = screen();

        FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
        const float dx = detail_dx(s), b = detail_b(s);
        // Sample n counts from 1, hence samples[n - 1]. Heights are cut to the detail area, as the
        // trace under test must be.
        auto y = [&](int32_t n) { return std::min(MENU_BASE, std::max(DETAIL_BOTTOM, samples[n - 1] * b + 2.885f)); };
        PLTPEN(0.0f, y(s.first), 3);
        for (int32_t n = s.first + 1; n <= s.last; n++) PLTPEN(static_cast<float>(n - s.first) * dx, y(n), 2);
        EXPECT_TRUE(reduced == screen());
        EXPECT_EQ(count(reduced, 15) > 0, c.last > c.first);
    }
}

TEST_F(PickingTest, TracesOfNoneOneOrTwoSamplesCanBePickedAndLeft) {
    open();
    for (int32_t n : {0, 1, 2}) {
        SCOPED_TRACE(n);
        wave(n);
        fresh_pick(record);
        record.p_time = time_of(1);
        record.p_weight = 1;
        record.coda = 3;
        // Built inside the loop, because the constructor takes the cursor's present place, which
        // the session before has changed. The script goes through P, S, two clicks in the
        // overview, the coda and EXIT, so each step meets a trace of 0, 1 and 2 samples.
        cursor_script script;
        script.click(7.0f, 3.0f)
            .choose(weight_x(2))
            .choose(ONSET_E)
            .choose(FM_U)
            .click(7.0f, 3.0f, "right")
            .choose(weight_x(1))
            .click(2.0f, 7.0f)
            .click(8.0f, 7.0f, "right")
            .menu_box(BOX_CODA)
            .click(9.0f, 3.0f)
            .menu_box(BOX_EXIT);
        EXPECT_EQ(show(script), NAV_EXIT);
        EXPECT_EQ(record.p_weight, 2);
        EXPECT_EQ(record.s_weight, 1);
    }
}

TEST_F(PickingTest, CursorKeepsItsPlaceFromOneScreenToTheNext) {
    open();
    cursor_script first;
    first.menu_box(BOX_NEXT);
    EXPECT_EQ(show(first), NAV_NEXT);
    // Enter without moving: still on NEXT.
    cursor_script second;
    // The text is written directly, because key() would put a move before the key.
    second.text = "key Enter\nmove 0 0\n";
    EXPECT_EQ(show(second), NAV_NEXT);
    // NEXT is box 3: 0.875 + 0.75 * 2 = 2.375. One of 640 columns is 0.0156 wide, so 0.02 allows
    // for rounding to a pixel.
    EXPECT_NEAR(screen_globals.cursor_x, 2.375f, 0.02f);
    EXPECT_NEAR(screen_globals.cursor_y, MENU_BASE + 0.25f, 0.02f);
}

TEST_F(PickingTest, WithoutAScreenTheScreenEndsAtOnce) {
    // The plot is not open: the locator has nothing to read from.
    const int32_t n = static_cast<int32_t>(samples.size());
    EXPECT_EQ(picking_screen(location, record, peak, start_time, rate, component, input_file, samples.data(), n),
              NAV_EXIT);
    EXPECT_EQ(screen_globals.cursor_x, 5.0f);
    EXPECT_EQ(screen_globals.cursor_y, 4.0f);
}

}  // namespace
