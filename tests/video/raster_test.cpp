// Pixels, spans, rectangles and lines in every mode, read back from the
// emulated video memory through the presenter's decoder.
#include "screen.h"

#include <algorithm>
#include <set>
#include <utility>

namespace {

using RasterTest = VideoTest;

// Mode 6 is missing because its drawing slots do nothing; it has a test of its own below.
const int DRAWING_MODES[] = {1, 2, 3, 4, 5, 7, 8, 9, 10};

// One raster operation; coordinates below zero count from the far edge
// (W or H plus the value), so one list fits every mode.
struct operation {
    char kind;  // p pixel, h hline, v vline, f fill_rect
    // p takes row a and column b; h takes row a from column b to c; v takes column b from row a to
    // c; f takes the corners (a, b) and (c, d). Unused operands are 0.
    int a, b, c, d, colour;
};

// In a mode 640 wide, -1 becomes 639, the last column.
int at_edge(int v, int size) { return v < 0 ? size + v : v; }

// The operations are applied in order to one screen, so later ones overwrite earlier ones. The
// final vertical line, column 50 from row 25 to 80, cuts through both rectangles and only shows as
// erasing because they come first.
const operation OPERATIONS[] = {
    {'p', 0, 0, 0, 0, 7},      {'p', -1, -1, 0, 0, 9},    // bottom-right corner
    {'p', 3, 13, 0, 0, 0x1F3},                            // colour wider than the mode keeps
    {'h', 10, 3, 5, 0, 6},                                // inside one byte
    {'h', 11, 17, 6, 0, 5},                               // reversed, still inside one byte
    {'h', 12, 1, 300, 0, 3},                              // partial, whole and partial bytes
    {'h', 13, 300, 1, 0, 4},                              // the same reversed
    {'h', 14, 8, 15, 0, 2},                               // exactly one whole byte
    {'h', 15, -20, 40, 0, 1},                             // starts left of the screen
    {'h', -2, 0, -1, 0, 12},                              // whole bottom-but-one row
    {'v', 20, 5, 200, 0, 11},  {'v', 200, 6, 20, 0, 10},  // reversed
    {'v', 0, -1, -1, 0, 13},                              // whole right column
    {'f', 30, 40, 60, 90, 14}, {'f', 70, 95, 65, 33, 8},  // rows and columns reversed
    {'h', 100, 40, 90, 0, 0},                             // colour 0 erases
    {'v', 25, 50, 80, 0, 0},
};

// Carries out one operation twice, through the drawing call and on the model, so that the caller
// can compare the two screens afterwards.
void apply(const operation &o, screen_model &model) {
    int w = current_video.width, h = current_video.height;
    int16_t a, b, c, d;
    switch (o.kind) {
    case 'p':
        a = (int16_t)at_edge(o.a, h), b = (int16_t)at_edge(o.b, w);
        put_pixel(a, b, (int16_t)o.colour);
        model.put(a, b, o.colour);
        break;
    case 'h':
        // -20 is kept as it is, to start the span left of the screen. Through at_edge it would
        // become 620 in a 640-column mode and nothing would be clipped.
        a = (int16_t)at_edge(o.a, h), b = (int16_t)(o.b == -20 ? -20 : at_edge(o.b, w));
        c = (int16_t)at_edge(o.c, w);
        hline(a, b, c, (int16_t)o.colour);
        model.span(a, b, c, o.colour);
        break;
    case 'v':
        a = (int16_t)at_edge(o.a, h), b = (int16_t)at_edge(o.b, w), c = (int16_t)at_edge(o.c, h);
        vline(a, b, c, (int16_t)o.colour);
        model.column(a, b, c, o.colour);
        break;
    default:
        // Rectangle coordinates are taken literally, without at_edge.
        a = (int16_t)o.a, b = (int16_t)o.b, c = (int16_t)o.c, d = (int16_t)o.d;
        fill_rect(a, b, c, d, (int16_t)o.colour);
        // The model has no rectangle, so it gets one span a row. The rows are put in order here
        // because a may exceed c, while span accepts its two columns in either order.
        for (int r = std::min(o.a, o.c); r <= std::max(o.a, o.c); ++r) model.span(r, b, d, o.colour);
        break;
    }
}

TEST_F(RasterTest, EveryModeDrawsWhatTheOperationsSay) {
    for (int chipset : {1, 2}) {
        for (int mode : DRAWING_MODES) {
            if (chipset == 1 && mode == 10) continue;  // more banks than the ET3000 has: below
            SCOPED_TRACE("mode " + std::to_string(mode) + " chipset " + std::to_string(chipset));
            pc_reset();
            // Bank values depend on the chipset, so it is chosen before the mode set and any
            // drawing.
            current_video.chipset = (int16_t)chipset;
            ASSERT_EQ(set_video_mode((int16_t)mode), 1);
            screen_model model;
            for (const operation &o : OPERATIONS) apply(o, model);
            // Spans and lines that lie wholly off the screen.
            int w = current_video.width, h = current_video.height;
            // None of these calls is repeated on the model, so a single pixel wrapped or clamped
            // onto the screen shows up as a difference. Row h and column w are the first ones
            // outside.
            hline(-1, 0, 50, 3);
            hline((int16_t)h, 0, 50, 3);
            hline(5, (int16_t)w, (int16_t)(w + 30), 3);
            vline(0, -1, 50, 3);
            vline(0, (int16_t)w, 50, 3);
            put_pixel((int16_t)h, 0, 3);
            put_pixel(0, -1, 3);
            EXPECT_EQ(first_difference(screen_indices(), model), "");
        }
    }
}

TEST_F(RasterTest, HlineFillsTheSamePixelsInEitherOrder) {
    // The spans cover a single pixel, two pixels within a byte, two on either side of a byte
    // boundary (7 and 8), partial bytes at both ends, a long run and exactly one byte (64 to 71).
    const std::pair<int, int> spans[] = {{0, 0}, {3, 4}, {7, 8}, {5, 250}, {0, 639}, {64, 71}};
    for (int mode : DRAWING_MODES) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        for (const auto &s : spans) {
            pc_reset();
            ASSERT_EQ(set_video_mode((int16_t)mode), 1);
            hline(9, (int16_t)s.first, (int16_t)s.second, 1);
            // Raw memory is compared rather than decoded pixels, so bytes outside the visible
            // screen count too.
            std::vector<uint8_t> forward = memory_snapshot();
            pc_reset();
            ASSERT_EQ(set_video_mode((int16_t)mode), 1);
            hline(9, (int16_t)s.second, (int16_t)s.first, 1);
            EXPECT_EQ(memory_snapshot(), forward) << s.first << ".." << s.second;
        }
    }
}

TEST_F(RasterTest, Mode6AcceptsEveryCallAndShowsNothing) {
    // Mode 6 still has to be set and to report its screen size, although its drawing slots are
    // empty.
    ASSERT_EQ(set_video_mode(6), 1);
    for (const operation &o : OPERATIONS) {
        screen_model ignored;
        apply(o, ignored);
    }
    xor_cursor(10, 10, 255);
    draw_line(0, 0, 199, 319, 4);
    std::vector<uint8_t> px = screen_indices();
    ASSERT_EQ(px.size(), 320u * 200u);
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t p) { return p == 0; }));
    // The visible screen is only 64000 bytes. This also covers the rest of the video memory and
    // the Hercules memory.
    EXPECT_EQ(memory_snapshot(), std::vector<uint8_t>(PC_VIDEO_BYTES + PC_HERCULES_BYTES, 0));
}

// The pixels a line sets, read back from the screen.
std::set<std::pair<int, int>> lit_pixels() {
    // Holds (row, column) pairs. Being a set, it says which pixels are lit but not in which order
    // or how often they were drawn, and a pixel of colour 0 counts as unlit.
    std::set<std::pair<int, int>> lit;
    std::vector<uint8_t> px = screen_indices();
    int w = current_video.width;
    for (size_t i = 0; i < px.size(); ++i)
        if (px[i]) lit.insert({(int)(i / w), (int)(i % w)});
    return lit;
}

TEST_F(RasterTest, DrawLineLeavesOutTheEndPixelAndFloors) {
    struct line_case {
        const char *name;
        int r1, c1, r2, c2;
        std::set<std::pair<int, int>> pixels;
    };
    // The longer axis advances one pixel a step and the other is rounded down. In the shallow case
    // column 4 is at row 4 * 3 / 10 = 1.2, so row 1. Backwards, column 9 is at 3 - 0.3 = 2.7 and
    // still gives row 2. The end pixel is left out unless start and end coincide, when the single
    // pixel is drawn.
    const line_case cases[] = {
        {"lone pixel", 0, 0, 0, 0, {{0, 0}}},
        {"one step", 0, 0, 0, 1, {{0, 0}}},
        {"shallow", 0, 0, 3, 10, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 7}, {2, 8}, {2, 9}}},
        {"shallow backwards",
         3,
         10,
         0,
         0,
         {{3, 10}, {2, 9}, {2, 8}, {2, 7}, {1, 6}, {1, 5}, {1, 4}, {0, 3}, {0, 2}, {0, 1}}},
        {"diagonal tie", 0, 0, 5, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"steep", 0, 0, 10, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}}},
        {"vertical up", 6, 4, 2, 4, {{6, 4}, {5, 4}, {4, 4}, {3, 4}}},
    };
    for (int mode : {1, 3, 8}) {
        for (const line_case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode));
            pc_reset();
            ASSERT_EQ(set_video_mode((int16_t)mode), 1);
            draw_line((int16_t)c.r1, (int16_t)c.c1, (int16_t)c.r2, (int16_t)c.c2, 1);
            EXPECT_EQ(lit_pixels(), c.pixels);
        }
    }
}

TEST_F(RasterTest, LongLinesDoNotOverflowTheFixedPointStep) {
    // A span of 65535 columns: its row step needs more than 32 bits to compute.
    ASSERT_EQ(set_video_mode(3), 1);
    // The ends differ by 65535 on both axes, more than a signed 16-bit value holds. The slope is
    // exactly 1, so the visible part must be the pixels whose row equals their column.
    draw_line(-32768, -32768, 32767, 32767, 1);
    std::set<std::pair<int, int>> lit = lit_pixels();
    // The screen has 480 rows and more columns than that, so the diagonal leaves at the bottom
    // after 480 pixels.
    EXPECT_EQ(lit.size(), 480u);
    for (const auto &p : lit) {
        EXPECT_EQ(p.first, p.second);
    }
}

TEST_F(RasterTest, FillRectIncludesTheCorners) {
    ASSERT_EQ(set_video_mode(9), 1);
    // The corners come bottom right first. Both edges are included: rows 10 to 20 are 11 and
    // columns 5 to 30 are 26, which gives 286 pixels.
    fill_rect(20, 30, 10, 5, 200);
    std::set<std::pair<int, int>> lit = lit_pixels();
    EXPECT_EQ(lit.size(), 11u * 26u);
    for (auto corner : {std::make_pair(10, 5), std::make_pair(10, 30), std::make_pair(20, 5), std::make_pair(20, 30)})
        EXPECT_EQ(lit.count(corner), 1u);
}

// ---------------------------------------------------------------- Hercules

TEST_F(RasterTest, HerculesRowsInterleaveOverFourBanks) {
    ASSERT_EQ(set_video_mode(1), 1);
    // Nine rows visit each of the four banks twice and return to the first: row 8 is bank 0, group
    // 2, byte 8192 * 0 + 90 * 2 + 1 = 181.
    vline(0, 9, 8, 1);  // column 9: byte 1, bit 6
    const uint8_t *herc = pc_hercules_memory();
    for (int row = 0; row <= 8; ++row) {
        int offset = 8192 * (row % 4) + 90 * (row / 4) + 1;
        EXPECT_EQ(herc[offset], 0x40) << "row " << row << " at " << offset;
    }
    int lit = 0;
    // Counts over the whole Hercules memory, so a byte written to a wrong bank is caught even
    // where the row checks do not look.
    for (int i = 0; i < PC_HERCULES_BYTES; ++i) lit += herc[i] != 0;
    EXPECT_EQ(lit, 9);
    // The last row, 347: bank 3, group 86.
    put_pixel(347, 719, 1);
    // 347 % 4 is 3 and 347 / 4 is 86. Column 719 is the last pixel of byte 89, hence bit 0.
    EXPECT_EQ(herc[8192 * 3 + 90 * 86 + 89], 0x01);
}

TEST_F(RasterTest, HerculesColourZeroErases) {
    ASSERT_EQ(set_video_mode(1), 1);
    // Lays down a lit block first, since erasing on a black screen would prove nothing. Each call
    // after it clears a part by a different route.
    fill_rect(0, 0, 20, 100, 1);
    hline(5, 3, 60, 0);
    vline(0, 77, 20, 0);
    put_pixel(12, 12, 0);
    draw_line(15, 0, 15, 50, 0);
    fill_rect(18, 90, 19, 95, 0);
    screen_model model;
    for (int r = 0; r <= 20; ++r) model.span(r, 0, 100, 1);
    model.span(5, 3, 60, 0);
    model.column(0, 77, 20, 0);
    model.put(12, 12, 0);
    // Stops at column 49 although the line was drawn to 50, because draw_line leaves out its end
    // pixel.
    model.span(15, 0, 49, 0);
    model.span(18, 90, 95, 0);
    model.span(19, 90, 95, 0);
    EXPECT_EQ(first_difference(screen_indices(), model), "");
}

// ---------------------------------------------------------------- banks

TEST_F(RasterTest, Mode9SpanOnRow81IsSplitAcrossBanks0And1) {
    // Row 81 starts at 64800; column 736 is the first byte of bank 1.
    for (int chipset : {1, 2}) {
        SCOPED_TRACE("chipset " + std::to_string(chipset));
        pc_reset();
        current_video.chipset = (int16_t)chipset;
        ASSERT_EQ(set_video_mode(9), 1);
        // The first 36 pixels, columns 700 to 735, belong to bank 0 and the other 64 to bank 1, so
        // the bank has to change in the middle of the row and bank 1 stays current.
        hline(81, 700, 799, 42);
        EXPECT_EQ(current_video.bank, 1);
        EXPECT_EQ(port_in(0x3CD), chipset == 1 ? 0x49 : 0x11);
        const uint8_t *vram = pc_video_memory();
        // The window reaches ten bytes beyond the row on one side and ten before the span's
        // hundred-odd leading bytes on the other, to catch writes that run over. Columns 700 to
        // 799 are bytes 65500 to 65599.
        for (int l = 81 * 800 + 690; l < 82 * 800 + 10; ++l) {
            EXPECT_EQ(vram[l], (l >= 65500 && l <= 65599) ? 42 : 0) << "byte " << l;
        }
    }
}

TEST_F(RasterTest, Mode9LastLineEndsInBank7) {
    for (int chipset : {1, 2}) {
        SCOPED_TRACE("chipset " + std::to_string(chipset));
        pc_reset();
        current_video.chipset = (int16_t)chipset;
        ASSERT_EQ(set_video_mode(9), 1);
        // The row starts at 599 * 800 = 479200, which is in bank 7, the highest the ET3000 can
        // select.
        hline(599, 0, 799, 77);
        EXPECT_EQ(current_video.bank, 7);
        EXPECT_EQ(port_in(0x3CD), chipset == 1 ? 0x7F : 0x77);
        std::vector<uint8_t> px = screen_indices();
        for (int c = 0; c < 800; ++c) {
            ASSERT_EQ(px[599 * 800 + c], 77) << c;
        }
        EXPECT_EQ(pc_video_memory()[479999], 77);
    }
}

TEST_F(RasterTest, Mode10NeedsBanks0To11) {
    ASSERT_EQ(set_video_mode(10), 1);
    // A bank holds 65536 / 1024 = 64 rows, so 768 rows take the line through twelve banks and
    // leave the last, 11, current.
    vline(0, 1023, 767, 5);
    EXPECT_EQ(current_video.bank, 11);
    EXPECT_EQ(port_in(0x3CD), 0xBB);
    std::vector<uint8_t> px = screen_indices();
    for (int r = 0; r < 768; ++r) {
        ASSERT_EQ(px[(size_t)r * 1024 + 1023], 5) << r;
    }
    // Given bottom first, the span is still drawn downwards.
    vline(767, 0, 0, 6);
    EXPECT_EQ(current_video.bank, 11);
    px = screen_indices();
    for (int r = 0; r < 768; ++r) {
        ASSERT_EQ(px[(size_t)r * 1024], 6) << r;
    }
}

TEST_F(RasterTest, Mode10OnAnEt3000RefusesBanksAbove7) {
    current_video.chipset = 1;
    ASSERT_EQ(set_video_mode(10), 1);
    // Eight banks of 64 rows end at row 511. From row 512 on the line is refused, as are row 600
    // (bank 9) and the pixel in row 700 (bank 10).
    vline(0, 1023, 767, 5);
    hline(600, 0, 1023, 5);
    put_pixel(700, 3, 5);
    // After a refusal no bank counts as current, so the next drawing call must select one before
    // it writes.
    EXPECT_EQ(current_video.bank, -1);
    const uint8_t *vram = pc_video_memory();
    int lit = 0;
    for (int i = 0; i < PC_VIDEO_BYTES; ++i) lit += vram[i] != 0;
    EXPECT_EQ(lit, 512);  // rows 0 to 511 of the column, nothing wrapped around
    for (int r = 0; r < 512; ++r) {
        ASSERT_EQ(vram[r * 1024 + 1023], 5) << r;
    }
    // A bank that exists can be selected again afterwards.
    put_pixel(100, 100, 9);
    EXPECT_EQ(vram[100 * 1024 + 100], 9);
    EXPECT_EQ(current_video.bank, 1);
}

TEST_F(RasterTest, Mode5VlineCarriesIntoTheNextBankOfEachPlane) {
    // Row 512 is the first of bank 1 (512 x 128 = 65536).
    ASSERT_EQ(set_video_mode(5), 1);
    // Column 1000 is byte 125, leftmost bit. Colour 0Bh sets planes 0, 1 and 3 and leaves plane 2
    // clear, on both sides of the bank boundary.
    vline(500, 1000, 520, 0x0B);
    EXPECT_EQ(current_video.bank, 1);
    screen_model model;
    model.column(500, 1000, 520, 0x0B);
    EXPECT_EQ(first_difference(screen_indices(), model), "");
    const uint8_t *vram = pc_video_memory();
    EXPECT_EQ(vram[512 * 128 + 125], 0x80);                       // plane 0
    EXPECT_EQ(vram[2 * PC_PLANE_BYTES + 512 * 128 + 125], 0x00);  // plane 2 (colour bit 2 clear)
}

// ---------------------------------------------------------------- cursor

TEST_F(RasterTest, XorCursorTwiceLeavesTheScreenUnchangedInEveryMode) {
    struct place {
        int row, column;
    };
    for (int mode = 1; mode <= VIDEO_MODE_COUNT; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        pc_reset();
        ASSERT_EQ(set_video_mode((int16_t)mode), 1);
        int w = current_video.width, h = current_video.height;
        // Something to XOR into: stripes of every colour.
        for (int r = 0; r < h; r += 3) hline((int16_t)r, 0, (int16_t)(w - 1), (int16_t)(r % current_video.colours));
        vline(0, 5, (int16_t)(h - 1), 3);
        // The same list serves every mode, so places beyond a smaller screen test clipping. (-4,
        // -3) and the place near the bottom right hang over the edges. In mode 9, 81 * 800 + 733 =
        // 65533, so a cursor row passes 65536 after three pixels.
        const place places[] = {
            {0, 0},         {10, 3},  {20, 13},    {h - 8, w - 8},
            {h - 3, w - 5}, {-4, -3}, {508, 1000},  // mode 5: rows cross into bank 1
            {102, 253},                             // mode 7: a cursor row crosses 64 KB
            {81, 733},                              // mode 9: likewise
            {63, 1020},                             // mode 10: likewise
        };
        std::vector<uint8_t> before = memory_snapshot();
        for (const place &p : places) {
            xor_cursor((int16_t)p.row, (int16_t)p.column, 0x5A);
            xor_cursor((int16_t)p.row, (int16_t)p.column, 0x5A);
            EXPECT_EQ(memory_snapshot(), before) << "at " << p.row << "," << p.column;
        }
        // Register 3 of the graphics controller holds the logical function. Left on XOR, it would
        // alter whatever is drawn next.
        port_out(0x3CE, 3);
        EXPECT_EQ(port_in(0x3CF), 0) << "function register back to plain writes";
    }
}

TEST_F(RasterTest, XorCursorShowsTheArrowInTheColour) {
    struct cursor_case {
        int mode, row, column, colour, shown;
    };
    // On a blank screen XOR leaves the colour itself, cut to the depth of the mode: 1Ch becomes
    // 0Ch with 16 colours and 1C3h becomes C3h with 256. A shown value of 0 means that nothing may
    // appear.
    const cursor_case cases[] = {
        {3, 40, 21, 0x0E, 0x0E},    // planar, shape spans two bytes
        {4, 40, 799 - 7, 9, 9},     // planar, at the right edge
        {5, 509, 100, 0x1C, 0x0C},  // planar banks, crossing into bank 1
        {8, 40, 21, 0x1C3, 0xC3},   // packed
        {9, 81, 733, 200, 200},     // packed, crossing 64 KB within a row
        {1, 40, 21, 1, 0},          // Hercules shows no cursor
        {6, 40, 21, 7, 0},          // mode 6 shows nothing
    };
    for (const cursor_case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        pc_reset();
        ASSERT_EQ(set_video_mode((int16_t)c.mode), 1);
        xor_cursor((int16_t)c.row, (int16_t)c.column, (int16_t)c.colour);
        screen_model model;
        // The shape is 8 by 8, one byte a row with the leftmost pixel in bit 7.
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 8; ++i)
                if (cursor_shape[r] & (0x80 >> i)) model.put(c.row + r, c.column + i, c.shown);
        EXPECT_EQ(first_difference(screen_indices(), model), "");
    }
}

TEST_F(RasterTest, XorCursorFlipsOnlyTheColourBits) {
    ASSERT_EQ(set_video_mode(3), 1);
    // A background that is not black tells XOR from a plain write: 0Ah ^ 03h is 09h, so bits 0 and
    // 1 flip and bits 2 and 3 stay.
    fill_rect(0, 0, 20, 40, 0x0A);
    xor_cursor(4, 6, 0x03);
    std::vector<uint8_t> px = screen_indices();
    EXPECT_EQ(px[4 * 640 + 7], 0x0A ^ 0x03);   // shape row 0: bit 6
    EXPECT_EQ(px[4 * 640 + 6], 0x0A);          // not part of the shape
    // Row 4 + 5 = 9 and column 6 + 6 = 12, a point away from the top of the shape, so the later
    // rows are checked too.
    EXPECT_EQ(px[9 * 640 + 12], 0x0A ^ 0x03);  // row 5, seventh pixel
}

}  // namespace
