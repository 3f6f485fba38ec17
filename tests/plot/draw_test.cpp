// Plot primitives on the emulated VGA screen (display mode 3, 640 x 480):
// the mapping, pen codes, origin shift, stroke text, traces, colours, boxes
// and the locator.
#include "plot_fixture.h"

#include <algorithm>
#include <initializer_list>

namespace {

class DrawTest : public PlotTest {
  protected:
    // Display mode 3 in plot mode 1, or 2 (recording into TEMP$.GRF here).
    void open(int16_t plot_mode = PLOT_SCREEN) {
        setenv("TMP", dir.c_str(), 1);
        init("");
        OPNPLT(plot_mode);
    }
    // What has been recorded so far (the file is written unbuffered).
    std::string recorded() const { return read_file(dir + "/TEMP$.GRF"); }
};

TEST_F(DrawTest, WorldToPixel) {
    open();
    struct {
        float x, y;
        int row, column;
    } cases[] = {
        {0.0f, 0.0f, 479, 0},                                // lower left
        {5.01f, 4.01f, 239, 320},  {-0.001f, 0.0f, 479, 0},  // cut toward zero: still column 0
        {-0.02f, -0.02f, 480, -1},                           // outside: no clipping
        {10.5f, 8.5f, -29, 670},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        int row, column;
        map(c.x, c.y, row, column);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
}

TEST_F(DrawTest, FirstDrawStartsAtTheTopLeftPixel) {
    open();
    PLTPEN(5.01f, 4.01f, 2);
    std::vector<uint8_t> s = screen();
    EXPECT_EQ(pixel(s, 0, 0), 7);
    EXPECT_EQ(pixel(s, 239, 320), 0);  // the end pixel is left for the next segment
    EXPECT_EQ(std::count(s.begin(), s.end(), 7), 320);
    EXPECT_EQ(plot_current.pen_row, 239);
    EXPECT_EQ(plot_current.pen_column, 320);
}

TEST_F(DrawTest, IgnoredCodesChangeNothingAndMinus999Closes) {
    open(PLOT_BOTH);
    PLTPEN(2.0f, 2.0f, 3);
    const plot_state before = plot_current;
    const std::vector<uint8_t> s = screen();
    const std::string file = recorded();
    for (int16_t code : std::initializer_list<int16_t>{1, 5, 0, 4, 14, -1, 998}) {
        SCOPED_TRACE(code);
        PLTPEN(7.0f, 7.0f, code);
        EXPECT_EQ(plot_current.pen_x, before.pen_x);
        EXPECT_EQ(plot_current.pen_y, before.pen_y);
        EXPECT_EQ(plot_current.pen_row, before.pen_row);
        EXPECT_EQ(plot_current.pen_column, before.pen_column);
        EXPECT_EQ(plot_current.xmin, before.xmin);
        EXPECT_EQ(plot_current.plot_mode, PLOT_BOTH);
    }
    EXPECT_EQ(screen(), s);
    EXPECT_EQ(recorded(), file);

    testing::internal::CaptureStdout();
    EXPECT_EQ(PLTPEN(0.0f, 0.0f, -999), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(plot_current.plot_mode, PLOT_CLOSED);
    EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
}

TEST_F(DrawTest, RelativeCodesAndOriginShift) {
    open();
    int row, column, later_row, later_column;
    map(4.0f, 3.0f, row, column);
    map(5.0f, 4.0f, later_row, later_column);
    PLTPEN(1.0f, 1.0f, 3);
    PLTPEN(2.0f, 1.0f, 13);  // to (3, 2)
    EXPECT_EQ(plot_current.pen_x, 3.0f);
    EXPECT_EQ(plot_current.pen_y, 2.0f);
    PLTPEN(1.0f, 1.0f, -12);  // draws to (4, 3), which becomes the origin
    EXPECT_EQ(plot_current.pen_row, row);
    EXPECT_EQ(plot_current.pen_column, column);
    EXPECT_EQ(plot_current.xmin, -4.0f);
    EXPECT_EQ(plot_current.xmax, 6.0f);
    EXPECT_EQ(plot_current.ymin, -3.0f);
    EXPECT_EQ(plot_current.ymax, 5.0f);
    EXPECT_EQ(plot_current.pen_x, 0.0f);
    EXPECT_EQ(plot_current.pen_y, 0.0f);
    EXPECT_EQ(plot_current.xs, 10.0f / 639.0f);  // scales stay
    // (1, 1) of the shifted window is (5, 4) of the first one.
    PLTPEN(1.0f, 1.0f, 3);
    EXPECT_EQ(plot_current.pen_row, later_row);
    EXPECT_EQ(plot_current.pen_column, later_column);
}

TEST_F(DrawTest, NothingHappensBeforeInitialisationOrAfterTheClose) {
    set_video_mode(3);
    const plot_state zero = plot_current;
    auto draw_everything = [] {
        static const int16_t samples[4] = {1, -1, 1, -1};
        PLTPEN(3.0f, 3.0f, 2);
        PENCLR(3);
        FILBOX(1.0f, 1.0f, 2.0f, 2.0f, 5);
        VECTXT(1.0f, 1.0f, 1.0f, "AB", 0.0f, 2);
        DRWTRC(0.0f, 0.0f, 10.0f, 8.0f, 0, 4, samples);
        float x = 1.0f, y = 1.0f;
        return GETLOC(x, y);
    };
    std::vector<uint8_t> s = screen();
    EXPECT_EQ(draw_everything(), 0);
    EXPECT_EQ(screen(), s);
    EXPECT_EQ(memcmp(&zero, &plot_current, sizeof zero), 0);

    open();
    PLTPEN(0.0f, 0.0f, 999);
    set_video_mode(3);
    s = screen();
    const plot_state closed = plot_current;
    EXPECT_EQ(draw_everything(), 0);
    EXPECT_EQ(screen(), s);
    EXPECT_EQ(plot_current.pen_x, closed.pen_x);
    EXPECT_EQ(plot_current.colour, closed.colour);
    EXPECT_EQ(plot_current.plot_mode, PLOT_CLOSED);
}

TEST_F(DrawTest, ColourIsTakenModuloTheColourCount) {
    struct {
        int16_t display, plot_mode;
        uint16_t colour, want;
    } cases[] = {
        {3, PLOT_SCREEN, 17, 1},
        {1, PLOT_SCREEN, 3, 1},
        {8, PLOT_SCREEN, 300, 44},
        {3, PLOT_FILE, 300, 45},  // 255 colours without a display
    };
    setenv("TMP", dir.c_str(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.colour);
        plot_reset();
        init("", c.display);
        OPNPLT(c.plot_mode);
        plot_current.colour_pending = false;
        PENCLR(c.colour);
        EXPECT_EQ(plot_current.colour, c.want);
        EXPECT_TRUE(plot_current.colour_pending);
        testing::internal::CaptureStdout();
        PLTPEN(0.0f, 0.0f, 999);
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(DrawTest, FilledBoxIncludesBothCornersAndIsNotRecorded) {
    open(PLOT_BOTH);
    FILBOX(2.0f, 2.0f, 1.0f, 1.0f, 18);
    int r1, c1, r2, c2;
    map(1.0f, 1.0f, r1, c1);
    map(2.0f, 2.0f, r2, c2);
    std::vector<uint8_t> s = screen();
    EXPECT_EQ(std::count(s.begin(), s.end(), 2), (r1 - r2 + 1) * (c2 - c1 + 1));
    EXPECT_EQ(pixel(s, r1, c1), 2);
    EXPECT_EQ(pixel(s, r2, c2), 2);
    EXPECT_EQ(plot_current.colour, 7);
    EXPECT_EQ(recorded(), "");
}

TEST_F(DrawTest, CentredTextUsesTheUncutCount) {
    open(PLOT_BOTH);
    VECTXT(5.0f, 4.0f, 1.0f, "AB", 0.0f, -3);
    const float s = 1.0f / 1024.0f;
    // Centred as three characters: x0 = 1.5, y0 = -0.5.
    const std::vector<pen_rec> want = {
        {3, 5.0f + (100 * s - 1.5f), 4.0f - 0.5f},
        {2, 5.0f + (100 * s - 1.5f), 4.0f + (1024 * s - 0.5f)},
        {3, 5.0f - 1.5f, 4.0f - 0.5f},
        {3, 5.0f + (200 * s + (1.0f - 1.5f)), 4.0f - 0.5f},
        {2, 5.0f + (200 * s + (1.0f - 1.5f)), 4.0f + (512 * s - 0.5f)},
        {3, 5.0f + (1.0f - 1.5f), 4.0f - 0.5f},
    };
    std::vector<pen_rec> got = pen_records(recorded());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_FLOAT_EQ(got[i].x, want[i].x);
        EXPECT_FLOAT_EQ(got[i].y, want[i].y);
    }
}

TEST_F(DrawTest, TextLeavesThePenAtItsStart) {
    open();
    VECTXT(5.0f, 4.0f, 1.0f, "AB", 0.0f, 2);
    EXPECT_EQ(plot_current.pen_x, 5.0f);
    EXPECT_EQ(plot_current.pen_y, 4.0f);
    int row, column;
    map(5.0f, 4.0f, row, column);
    EXPECT_EQ(pixel(screen(), row, column), 0);
    PLTPEN(0.0f, 0.0f, 2);
    EXPECT_EQ(pixel(screen(), row, column), 7);  // the line starts at the text's start
}

TEST_F(DrawTest, TextCellsRotationAndCount) {
    open(PLOT_BOTH);
    // A blank keeps its cell; the count is cut to the text.
    VECTXT(1.0f, 1.0f, 2.0f, "A A", 0.0f, 9);
    std::vector<pen_rec> got = pen_records(recorded());
    ASSERT_EQ(got.size(), 6u);
    EXPECT_FLOAT_EQ(got[3].x, 1.0f + 2.0f * 2.0f + 100.0f * 2.0f / 1024.0f);
    // Turned by 90 degrees: the stroke up the cell points to the left.
    VECTXT(5.0f, 4.0f, 1.0f, "A", 90.0f, 1);
    got = pen_records(recorded());
    ASSERT_EQ(got.size(), 9u);
    EXPECT_NEAR(got[7].x, 5.0f - 1.0f, 1e-5);
    EXPECT_NEAR(got[7].y, 4.0f + 100.0f / 1024.0f, 1e-5);
}

TEST_F(DrawTest, TracePathBySamplesPerColumn) {
    // Columns 0 to 99: 200 samples are exactly 2.0 per column, 199 are 1.99.
    open(PLOT_BOTH);
    const float x2 = 99.5f * plot_current.xs;
    std::vector<int16_t> samples(200);
    for (size_t i = 0; i < samples.size(); i++) samples[i] = static_cast<int16_t>(i % 2 ? 50 : -50);
    DRWTRC(0.0f, 1.0f, x2, 3.0f, 50, 200, samples.data());
    EXPECT_EQ(recorded(), "");  // dense: drawn on the screen only
    std::vector<uint8_t> s = screen();
    EXPECT_GT(std::count(s.begin(), s.end(), 7), 100);
    const plot_state after_dense = plot_current;
    EXPECT_EQ(after_dense.pen_row, 0);
    EXPECT_EQ(after_dense.pen_column, 0);

    DRWTRC(0.0f, 1.0f, x2, 3.0f, 50, 199, samples.data());
    std::vector<pen_rec> got = pen_records(recorded());
    ASSERT_EQ(got.size(), 199u);
    EXPECT_EQ(got[0].code, 3);
    EXPECT_EQ(got[1].code, 2);
    EXPECT_FLOAT_EQ(got[0].y, 1.0f);  // -50 of scale 50: the bottom
    EXPECT_FLOAT_EQ(got[1].y, 3.0f);  // +50: the top
}

TEST_F(DrawTest, DenseTraceSpansShareTheirEdgeSample) {
    open();
    const float x2 = 99.5f * plot_current.xs;
    std::vector<int16_t> samples(200, 0);
    samples[3] = 100;
    DRWTRC(0.0f, 1.0f, x2, 3.0f, 100, 200, samples.data());
    int top, bottom, unused;
    map(0.0f, 3.0f, top, unused);
    map(0.0f, 1.0f, bottom, unused);
    const int centre = top + (bottom - top + 1) / 2;
    const int divisor = std::max(1, 100 / (bottom - centre - 1));
    std::vector<uint8_t> s = screen();
    // Column k covers samples 2k - 1 to 2k + 1: the spike shows in columns 1 and 2.
    for (int column = 0; column < 100; column++) {
        SCOPED_TRACE(column);
        const bool spike = column == 1 || column == 2;
        EXPECT_EQ(pixel(s, centre, column), 7);
        EXPECT_EQ(pixel(s, centre - 100 / divisor, column), spike ? 7 : 0);
    }
    EXPECT_EQ(pixel(s, centre, 100), 0);
}

TEST_F(DrawTest, DenseSpanPastSixteenBitsKeepsItsSide) {
    // Scale 1 with samples of -32768: the spans run from the centre far
    // below the screen, so they fill the lower part and nothing above.
    open();
    const float x2 = 99.5f * plot_current.xs;
    std::vector<int16_t> samples(200, 0);
    for (size_t i = 0; i < samples.size(); i += 2) samples[i] = -32768;
    DRWTRC(0.0f, 1.0f, x2, 3.0f, 1, 200, samples.data());
    std::vector<uint8_t> s = screen();
    EXPECT_EQ(pixel(s, 479, 50), 7);
    EXPECT_EQ(pixel(s, 0, 50), 0);
}

TEST_F(DrawTest, TraceEndingOneColumnLeftOfItsStartDrawsNothing) {
    // n / 0 samples per column is the dense path with no column to draw.
    open(PLOT_BOTH);
    const std::vector<uint8_t> s = screen();
    const int16_t samples[3] = {10, -10, 10};
    DRWTRC(10.5f * plot_current.xs, 1.0f, 9.5f * plot_current.xs, 3.0f, 0, 3, samples);
    EXPECT_EQ(screen(), s);
    EXPECT_EQ(recorded(), "");
}

TEST_F(DrawTest, ScaleZeroOfAllZeroSamplesIsAFlatCentreLine) {
    open(PLOT_BOTH);
    const float x2 = 99.5f * plot_current.xs;
    std::vector<int16_t> zeros(200, 0);
    DRWTRC(0.0f, 1.0f, x2, 3.0f, 0, 200, zeros.data());
    int top, bottom, unused;
    map(0.0f, 3.0f, top, unused);
    map(0.0f, 1.0f, bottom, unused);
    const int centre = top + (bottom - top + 1) / 2;
    std::vector<uint8_t> s = screen();
    EXPECT_EQ(std::count(s.begin(), s.end(), 7), 100);
    for (int column = 0; column < 100; column++) EXPECT_EQ(pixel(s, centre, column), 7);

    DRWTRC(0.0f, 1.0f, 9.0f, 3.0f, 0, 10, zeros.data());
    for (const pen_rec &r : pen_records(recorded())) EXPECT_EQ(r.y, 2.0f);
}

TEST_F(DrawTest, LocatorReturnsTheKeyAndTheFinalPoint) {
    pc_mouse_install(1);
    open();
    const std::vector<uint8_t> s = screen();
    std::string error;
    ASSERT_EQ(pc_script_load("key Right\nkey Enter\n", "keys", error), 0) << error;
    float x = 5.01f, y = 4.01f;
    EXPECT_EQ(GETLOC(x, y), static_cast<int16_t>(KEY_ENTER));
    EXPECT_EQ(x, 330.0f * plot_current.xs);
    EXPECT_EQ(y, (479.0f - 239.0f) * plot_current.ys);
    EXPECT_EQ(screen(), s);  // the cursor is gone again

    ASSERT_EQ(pc_script_load("click right\n", "buttons", error), 0) << error;
    EXPECT_EQ(GETLOC(x, y), 2);
    EXPECT_EQ(screen(), s);
}

TEST_F(DrawTest, LocatorStoresAPointOfTheCursorsPixel) {
    // Read again from what it stored, the cursor stands where it stopped:
    // for every column and every row of the widest and of the VGA mode.
    pc_mouse_install(1);
    for (int16_t mode : std::initializer_list<int16_t>{3, 10}) {
        SCOPED_TRACE("display mode " + std::to_string(mode));
        write_file(ini, "[GRAFOX]\r\n");
        ASSERT_EQ(INIPLT(ini.c_str(), mode, 2, font.c_str(), -1), 0);  // ET4000: room for mode 10
        ASSERT_EQ(OPNPLT(PLOT_SCREEN), 0);
        const int last = std::max<int>(plot_current.width, plot_current.height);
        int moved = 0;
        std::string error;
        for (int k = 0; k < last; k++) {
            // Pixel k of the row and of the column (within the cursor's
            // bounds), entered at its middle.
            const int column = std::min<int>(k, plot_current.width - 8);
            const int row = std::min<int>(k, plot_current.height - 8);
            float x = (static_cast<float>(column) + 0.5f) * plot_current.xs;
            float y = (static_cast<float>(plot_current.height - 1 - row) + 0.5f) * plot_current.ys;
            ASSERT_EQ(pc_script_load("key Enter\nkey Enter\n", "twice", error), 0) << error;
            GETLOC(x, y);
            const float stored_x = x, stored_y = y;
            int r, c;
            map(x, y, r, c);
            GETLOC(x, y);
            if (r != row || c != column || x != stored_x || y != stored_y) moved++;
        }
        EXPECT_EQ(moved, 0);
        PLTPEN(0.0f, 0.0f, 999);
        plot_reset();
    }
}

}  // namespace
