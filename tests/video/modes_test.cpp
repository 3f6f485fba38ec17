// The mode table, the mode set and return to text, and the Tseng banks.
#include "screen.h"
#include "video_internal.h"

#include <initializer_list>

namespace {

using ModesTest = VideoTest;

// Takes each mode from its set to the return to text. The fields of current_video are compared
// with the mode's row in video_modes, while the layout the emulated adapter reports is compared
// with the separate list below, so a wrong figure in the row cannot confirm itself.
TEST_F(ModesTest, EveryModeSetsItsRowAndTheAdapterLayout) {
    struct expected {
        int kind, width, height, bytes_per_line;
    };
    // Indexed by mode number, so entry 0 is an empty filler and the loops start at 1.
    const expected screens[VIDEO_MODE_COUNT + 1] = {
        {},
        {SCREEN_HERCULES, 720, 348, 90},
        {SCREEN_PLANAR, 640, 350, 80},
        {SCREEN_PLANAR, 640, 480, 80},
        {SCREEN_PLANAR, 800, 600, 100},
        {SCREEN_PLANAR, 1024, 768, 128},
        {SCREEN_PACKED, 320, 200, 320},
        {SCREEN_PACKED, 640, 350, 640},
        {SCREEN_PACKED, 640, 480, 640},
        {SCREEN_PACKED, 800, 600, 800},
        {SCREEN_PACKED, 1024, 768, 1024},
    };
    for (int mode = 1; mode <= VIDEO_MODE_COUNT; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const video_mode &m = video_modes[mode];
        ASSERT_EQ(set_video_mode((int16_t)mode), 1);
        EXPECT_EQ(current_video.mode, mode);
        EXPECT_EQ(current_video.bios_mode, m.bios_mode);
        EXPECT_EQ(current_video.width, m.width);
        EXPECT_EQ(current_video.height, m.height);
        EXPECT_EQ(current_video.colours, m.colours);
        EXPECT_EQ(current_video.segment, m.segment);
        EXPECT_EQ(current_video.frame_bytes, m.frame_bytes);
        // Mode 1 is left out because its frame is not rows times bytes per line: 90 * 348 is
        // 31320, but its rows are spread over four banks of 8192 bytes, which gives 32768.
        if (mode > 1) {
            EXPECT_EQ(m.frame_bytes, (int32_t)m.bytes_per_line * m.height);
        }
        for (int s = 1; s < SLOT_COUNT; ++s) {
            EXPECT_EQ(current_video.slot[s], m.driver->slot[s]) << "slot " << s;
        }
        pc_screen s = pc_screen_now();
        EXPECT_EQ(s.kind, screens[mode].kind);
        EXPECT_EQ(s.width, screens[mode].width);
        EXPECT_EQ(s.height, screens[mode].height);
        EXPECT_EQ(s.bytes_per_line, screens[mode].bytes_per_line);
        if (mode >= 2 && mode <= 5) {
            // Port 3CEh selects a graphics controller register and 3CFh then reads it, so the
            // index has to be written first. The whole register must equal 2, which means its
            // other bits are clear as well.
            port_out(0x3CE, 5);
            EXPECT_EQ(port_in(0x3CF), 2) << "write mode 2";
        }
        // These are the modes whose family is banked. Their mode set must leave bank 0 recorded as
        // current; modes 1 to 4 and 6 make no promise about the field here.
        if (mode == 5 || mode >= 7) {
            EXPECT_EQ(current_video.bank, 0);
        }
        restore_text_mode();
        EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
        EXPECT_EQ(pc_screen_now().bios_mode, 3);
    }
}

// Pins the table itself to figures written out by hand. The frame size explains the family: mode 4
// needs 100 * 600 = 60000 bytes a plane and fits in one 64 KB bank, mode 5 needs 128 * 768 = 98304
// and has to be banked.
TEST_F(ModesTest, TheTenRowsHoldTheAdaptersFigures) {
    struct row {
        int bios_mode, colours, width, height;
        unsigned segment;
        int bytes_per_line;
        int32_t frame_bytes;
        int family;
    };
    const row rows[VIDEO_MODE_COUNT + 1] = {
        {},
        {0x00, 2, 720, 348, 0xB000, 90, 32768, FAMILY_HERCULES},
        {0x10, 16, 640, 350, 0xA000, 80, 28000, FAMILY_PLANAR},
        {0x12, 16, 640, 480, 0xA000, 80, 38400, FAMILY_PLANAR},
        {0x29, 16, 800, 600, 0xA000, 100, 60000, FAMILY_PLANAR},
        {0x37, 16, 1024, 768, 0xA000, 128, 98304, FAMILY_PLANAR_BANKED},
        {0x13, 256, 320, 200, 0xA000, 320, 64000, FAMILY_VGA256},
        {0x2D, 256, 640, 350, 0xA000, 640, 224000, FAMILY_PACKED_BANKED},
        {0x2E, 256, 640, 480, 0xA000, 640, 307200, FAMILY_PACKED_BANKED},
        {0x30, 256, 800, 600, 0xA000, 800, 480000, FAMILY_PACKED_BANKED},
        {0x38, 256, 1024, 768, 0xA000, 1024, 786432, FAMILY_PACKED_BANKED},
    };
    for (int mode = 1; mode <= VIDEO_MODE_COUNT; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const video_mode &m = video_modes[mode];
        const row &r = rows[mode];
        EXPECT_EQ(m.bios_mode, r.bios_mode);
        EXPECT_EQ(m.colours, r.colours);
        EXPECT_EQ(m.width, r.width);
        EXPECT_EQ(m.height, r.height);
        EXPECT_EQ(m.segment, r.segment);
        EXPECT_EQ(m.bytes_per_line, r.bytes_per_line);
        EXPECT_EQ(m.frame_bytes, r.frame_bytes);
        EXPECT_EQ(m.family, r.family);
        // An ASSERT, because the checks after it read through the driver pointer.
        ASSERT_NE(m.driver, nullptr);
        // Slots nothing calls, and the drawing slots of the families that draw nothing.
        for (int s : {SLOT_PALETTE, SLOT_CLEAR, SLOT_CELL_FILL, SLOT_CELL_IMAGE, SLOT_BYTE_IMAGE, SLOT_CHARACTER,
                      SLOT_POLYLINE, SLOT_PALETTE_EDIT}) {
            EXPECT_EQ(m.driver->slot[s], &slot_nothing) << "slot " << s;
        }
        // Mode 6 is the only row of the VGA256 family and draws nothing. Hercules draws but has no
        // cursor, so the two conditions are kept apart.
        bool draws = r.family != FAMILY_VGA256;
        bool cursor = draws && r.family != FAMILY_HERCULES;
        video_slot nothing = &slot_nothing;
        // Comparing with draws tests both directions: a drawing family must supply a routine of
        // its own, and mode 6 must hold slot_nothing rather than a null or a stray routine.
        for (int s : {SLOT_PUT_PIXEL, SLOT_HLINE, SLOT_VLINE}) {
            EXPECT_EQ(m.driver->slot[s] != nothing, draws) << "slot " << s;
        }
        EXPECT_EQ(m.driver->slot[SLOT_XOR_CURSOR] != nothing, cursor);
        EXPECT_NE(m.driver->slot[SLOT_INIT], nothing);
    }
}

TEST_F(ModesTest, ABiosModeSetBeforeTheFirstModeSetStandsOnlyForIt) {
    // A BIOS mode placed here before the first mode set takes the place of the row's own number.
    current_video.bios_mode = 0x12;  // 640 x 480 instead of the row's 640 x 350
    ASSERT_EQ(set_video_mode(2), 1);
    EXPECT_EQ(current_video.bios_mode, 0x12);
    EXPECT_EQ(pc_screen_now().height, 480);
    // The field still holds 12h at this call, yet the row's 10h must win. A nonzero value is
    // therefore not enough to make an override; it also has to come before the first mode set.
    ASSERT_EQ(set_video_mode(2), 1);
    EXPECT_EQ(current_video.bios_mode, 0x10);
    EXPECT_EQ(pc_screen_now().height, 350);
}

TEST_F(ModesTest, NumbersOutsideOneToTenAreRefusedWithNothingDone) {
    ASSERT_EQ(set_video_mode(3), 1);
    // A lit pixel makes the snapshot differ from blank memory, so a refused call that cleared the
    // screen would be noticed.
    put_pixel(0, 0, 5);
    std::vector<uint8_t> before = memory_snapshot();
    // 0 and 11 are the neighbours of the valid range, and -1 would index before the start of the
    // table.
    for (int16_t bad : std::initializer_list<int16_t>{0, 11, -1, 255}) {
        EXPECT_EQ(set_video_mode(bad), 0) << bad;
        EXPECT_EQ(current_video.mode, 3);
        EXPECT_EQ(current_video.width, 640);
    }
    EXPECT_EQ(memory_snapshot(), before);
}

// Relies on the fixture starting a test with no mode set. The drawing calls must then be harmless,
// whatever their arguments.
TEST_F(ModesTest, BeforeAnyModeEveryOperationDoesNothing) {
    std::vector<uint8_t> before = memory_snapshot();
    put_pixel(1, 1, 1);
    hline(1, 0, 100, 1);
    vline(0, 3, 100, 1);
    xor_cursor(5, 5, 15);
    fill_rect(0, 0, 50, 50, 3);
    draw_line(0, 0, 40, 90, 2);
    EXPECT_EQ(memory_snapshot(), before);
}

// With nothing preset, the number left behind by mode 3 (12h) must not be carried into mode 8,
// whose row says 2Eh.
TEST_F(ModesTest, SecondModeSetTakesItsOwnBiosMode) {
    ASSERT_EQ(set_video_mode(3), 1);
    ASSERT_EQ(set_video_mode(8), 1);
    EXPECT_EQ(current_video.bios_mode, 0x2E);
    EXPECT_EQ(pc_screen_now().kind, SCREEN_PACKED);
    EXPECT_EQ(pc_screen_now().width, 640);
}

// The mouse is removed between two sets of the same mode. The second set must overwrite the
// earlier -1 with 0, so the answer cannot be kept from the first reset.
TEST_F(ModesTest, ModeSetResetsTheMouseEveryTime) {
    pc_mouse_install(1);
    ASSERT_EQ(set_video_mode(2), 1);
    EXPECT_EQ(mouse_present, -1);  // FFFFh
    pc_mouse_install(0);
    ASSERT_EQ(set_video_mode(2), 1);
    EXPECT_EQ(mouse_present, 0);
}

TEST_F(ModesTest, HerculesSetUpKeepsWhatTheFrameBufferHeld) {
    pc_hercules_memory_rw()[0] = 0x81;              // row 0: columns 0 and 7
    // Row 5 lies in bank 5 % 4 = 1 at 8192, group 5 / 4 = 1, 90 bytes further on. Byte 2 covers
    // columns 16 to 23, and 10h is its fourth pixel from the left, column 19.
    pc_hercules_memory_rw()[8192 + 90 + 2] = 0x10;  // row 5: column 19
    ASSERT_EQ(set_video_mode(1), 1);
    std::vector<uint8_t> px = screen_indices();
    ASSERT_EQ(px.size(), 720u * 348u);
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[7], 1);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[5 * 720 + 19], 1);
    size_t lit = 0;
    // A monochrome index is 0 or 1, so the sum counts the lit pixels. Exactly 3 means the mode set
    // neither cleared the old contents nor added to them.
    for (uint8_t p : px) lit += p;
    EXPECT_EQ(lit, 3u);
    // The registers as the set-up programs them.
    const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
    for (int i = 0; i < 12; ++i) {
        port_out(0x3B4, (uint8_t)i);
        EXPECT_EQ(port_in(0x3B5), crtc[i]) << "CRTC register " << i;
    }
}

// A pixel at a known place lies at a known byte of the frame buffer (row
// times bytes per line plus column; in 16 colours eight pixels a byte,
// the leftmost in bit 7), in the 64 KB bank of that byte, which the chip
// is given in its own layout: ET3000 40h + read bank * 8 + write bank,
// ET4000 read bank * 16 + write bank.
TEST_F(ModesTest, APixelLandsInTheBankOfItsAddress) {
    struct pixel_case {
        int chipset, mode, x, y;
        int port;         // what port 3CDh holds after the pixel
        int32_t address;  // of its byte in the frame buffer
        int bit;          // 16 colours: its bit in the byte
    };
    // In mode 8 the pixel at row 102, column 256 is byte 102 * 640 + 256 = 65536, the start of
    // bank 1. The ET4000 then gets 1 * 16 + 1 = 11h and the ET3000 gets 40h + 8 + 1 = 49h. A bit
    // of -1 marks a 256-colour mode.
    const pixel_case cases[] = {
        {2, 8, 255, 102, 0x00, 65535, -1},  // the last byte of bank 0
        {2, 8, 256, 102, 0x11, 65536, -1},  // and the first of bank 1
        {2, 8, 639, 479, 0x44, 307199, -1}, {2, 9, 799, 599, 0x77, 479999, -1}, {2, 10, 1023, 767, 0xBB, 786431, -1},
        {2, 10, 0, 704, 0xBB, 720896, -1},  {1, 8, 256, 102, 0x49, 65536, -1},  {1, 8, 639, 479, 0x64, 307199, -1},
        {1, 9, 799, 599, 0x7F, 479999, -1}, {2, 5, 1023, 767, 0x11, 98303, 0},  {2, 5, 0, 512, 0x11, 65536, 7},
        {1, 5, 1023, 767, 0x49, 98303, 0},  {2, 5, 1023, 511, 0x00, 65535, 0},
    };
    for (const pixel_case &c : cases) {
        SCOPED_TRACE("chipset " + std::to_string(c.chipset) + " mode " + std::to_string(c.mode) + " pixel " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        current_video.chipset = (int16_t)c.chipset;
        ASSERT_EQ(set_video_mode((int16_t)c.mode), 1);
        // 5 sets planes 0 and 2 and leaves 1 and 3 clear, so the plane loop sees both outcomes.
        const int colour = c.bit < 0 ? 0xA5 : 0x5;  // planes 0 and 2
        // The cases give x before y, but put_pixel takes the row first.
        put_pixel((int16_t)c.y, (int16_t)c.x, (int16_t)colour);
        EXPECT_EQ(port_in(0x3CD), c.port);
        const uint8_t *memory = pc_video_memory();
        if (c.bit < 0) {
            EXPECT_EQ(memory[c.address], colour);
        } else {
            // The four planes follow one another in the emulated memory, PC_PLANE_BYTES apart, and
            // a pixel has the same address and bit in each of them.
            for (int plane = 0; plane < 4; ++plane)
                EXPECT_EQ((memory[plane * PC_PLANE_BYTES + c.address] >> c.bit) & 1, (colour >> plane) & 1)
                    << "plane " << plane;
        }
        EXPECT_EQ(screen_indices()[(size_t)c.y * current_video.width + c.x], colour);
    }
}

TEST_F(ModesTest, SelectBankWritesTheChipsetsValue) {
    struct bank_case {
        int chipset, bank, result, port;
    };
    // The limits differ by chipset: the ET3000 accepts banks 0 to 7 and refuses 8, the ET4000
    // accepts 0 to 15 and refuses 16. Bank 3 on the ET3000 gives 40h + 3 * 8 + 3 = 5Bh. A port of
    // -1 stands for no write.
    const bank_case
        cases
            [] =
                {
                    {1, 0, 1, 0x40}, {1, 3, 1, 0x5B}, {1, 7, 1, 0x7F},  {1, 8, 0, -1},
                    {2, 0, 1, 0x00}, {2, 7, 1, 0x77}, {2, 11, 1, 0xBB}, {2, 15, 1, 0xFF},
                    {2, 16, 0, -1},  {0, 5, 1, 0x55}, {3, 9, 1, 0x99},  // any chipset but 1 is an ET4000
                };
    for (const bank_case &c : cases) {
        SCOPED_TRACE("chipset " + std::to_string(c.chipset) + " bank " + std::to_string(c.bank));
        current_video.chipset = (int16_t)c.chipset;
        ASSERT_EQ(set_video_mode(8), 1);
        port_out(0x3CD, 0xEE);  // something no case writes, to see a write
        // The mode set has just made bank 0 current. Without this the bank 0 cases would pass even
        // if select_bank never stored the number.
        current_video.bank = -1;
        EXPECT_EQ(select_bank((int16_t)c.bank), c.result);
        if (c.result) {
            EXPECT_EQ(port_in(0x3CD), c.port);
            EXPECT_EQ(current_video.bank, c.bank);
        } else {
            // A refusal must not reach the port, and the field must read -1, meaning no bank is
            // selected.
            EXPECT_EQ(port_in(0x3CD), 0xEE);
            EXPECT_EQ(current_video.bank, -1);
        }
    }
}

}  // namespace
