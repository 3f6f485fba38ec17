// The presenter's decoding, palettes and PNG files, the key names and the
// scripted input's lines.
#include "screen.h"

#include "run.h"

namespace {

using PresenterTest = VideoTest;

// Colours are 0xRRGGBB. Bits 0, 1 and 2 of an index add blue, green and red, and bit 3 brightens;
// index 6 is the exception, brown AA5500 where the pattern would give AAAA00.
TEST_F(PresenterTest, DefaultPalettes) {
    int count = 0;
    const uint32_t *ega = pc_palette(SCREEN_PLANAR, count);
    ASSERT_EQ(count, 16);
    const uint32_t want[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ega[i], want[i]) << i;
    }
    const uint32_t *vga = pc_palette(SCREEN_PACKED, count);
    ASSERT_EQ(count, 256);
    // The first 16 entries of the 256-colour palette repeat the 16-colour one, so a low colour
    // number looks alike in both kinds of mode.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(vga[i], want[i]) << i;
    }
    EXPECT_EQ(vga[16], 0x000000u);  // the grey ramp runs from black to white
    EXPECT_EQ(vga[31], 0xFFFFFFu);
    EXPECT_EQ(vga[32], 0x0000FFu);  // then the hues at full intensity, blue first
    EXPECT_EQ(vga[40], 0xFF0000u);
    const uint32_t *mono = pc_palette(SCREEN_HERCULES, count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(mono[0], 0x000000u);
    EXPECT_EQ(mono[1], 0xFFFFFFu);
}

TEST_F(PresenterTest, SavedPngShowsTheDecodedScreen) {
    std::string dir = make_temp_dir("video-png");
    // One mode for each memory layout: Hercules, planar, planar with banks, packed with banks.
    for (int mode : {1, 3, 5, 9}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        pc_reset();
        ASSERT_EQ(set_video_mode((int16_t)mode), 1);
        fill_rect(10, 10, 40, 300, 3);
        draw_line(0, 0, (int16_t)(current_video.height - 1), (int16_t)(current_video.width - 1), 14);
        pc_screen s = pc_screen_now();
        std::vector<uint32_t> want((size_t)s.width * s.height);
        // Decoded from the same screen that is saved, so equality shows only that the file keeps
        // size and pixels; the palette check at the end of the loop ties the picture to a known
        // colour.
        pc_decode_rgb(s, want.data());
        std::string file = dir + "/MODE" + std::to_string(mode) + ".PNG";
        ASSERT_EQ(pc_save_png(file.c_str()), 0);
        int w = 0, h = 0;
        std::vector<uint32_t> got;
        ASSERT_EQ(png_read_rgb(file.c_str(), w, h, got), 0);
        EXPECT_EQ(w, current_video.width);
        EXPECT_EQ(h, current_video.height);
        EXPECT_TRUE(got == want);
        int count = 0;
        const uint32_t *palette = pc_palette(s.kind, count);
        // Row 20, column 100 is inside the rectangle and away from the diagonal. The rectangle's
        // colour 3 shows as index 1 on the Hercules.
        EXPECT_EQ(got[(size_t)20 * w + 100], palette[mode == 1 ? 1 : 3]);
    }
    // Text mode has no picture to save, so the call has to report failure with a nonzero result.
    restore_text_mode();
    EXPECT_NE(pc_save_png((dir + "/TEXT.PNG").c_str()), 0);
}

// The generation must stay put while the screen is only read or keys are polled. A write counts
// only if it alters what is stored: colour 0 on a black pixel does not.
TEST_F(PresenterTest, GenerationMovesOnlyWhenTheScreenChanges) {
    ASSERT_EQ(set_video_mode(3), 1);
    uint64_t g = pc_video_generation();
    std::vector<uint8_t> px = screen_indices();
    (void)poll_key();
    EXPECT_EQ(pc_video_generation(), g);
    put_pixel(5, 5, 0);  // already black
    EXPECT_EQ(pc_video_generation(), g);
    put_pixel(5, 5, 2);
    EXPECT_NE(pc_video_generation(), g);
}

TEST_F(PresenterTest, KeyNames) {
    struct name_case {
        const char *name;
        int known;
        uint16_t code;
    };
    // A code is the scan code in the high byte and the character in the low one: Up is 4800h,
    // while KP8 has the same scan code with the character 8, 4838h. Named keys ignore case, but a
    // single letter keeps it, so Q gives 51h and a gives 61h.
    const name_case cases[] = {
        {"Up", 1, 0x4800},     {"pgdn", 1, 0x5100}, {"Home", 1, 0x4700}, {"End", 1, 0x4F00},
        {"Enter", 1, 0x1C0D},  {"Esc", 1, 0x011B},  {"KP8", 1, 0x4838},  {"KP6", 1, 0x4D36},
        {"a", 1, 0x1E61},      {"Q", 1, 0x1051},    {"7", 1, 0x0837},    {"1C0Dh", 1, 0x1C0D},
        {"0x4B34", 1, 0x4B34}, {"F10", 1, 0x4400},  {"Uppp", 0, 0},      {"12345h", 0, 0},
        {"0x", 0, 0},          {"", 0, 0},
    };
    for (const name_case &c : cases) {
        // Starts at 1 so that the unknown names prove that the code is set to 0 and not merely
        // left alone.
        uint16_t code = 1;
        EXPECT_EQ(pc_key_by_name(c.name, code), c.known) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST_F(PresenterTest, ScriptLinesThatAreNotUnderstoodAreNamed) {
    struct script_case {
        const char *text;
        int line;
    };
    // The result is 0 for a script that loads, otherwise the number of the offending line, counted
    // from 1. The long first case covers comments, blank lines and the accepted commands.
    const script_case cases[] = {
        {"# comment only\n\nkey Up Down   # trailing\nmove -3 4\npoint 10 20\nclick both\n"
         "press left\nrelease left\ntype ab C\nsave X.PNG\nsnap Y.PNG\nwheel 2\nwheel -1 ctrl\nkey CtrlLeft\n",
         0},
        {"wheel 0\n", 1},
        {"wheel 1 meta\n", 1},
        {"wheel\n", 1},
        {"key Up\nkey Nowhere\n", 2},
        {"move 3\n", 1},
        {"point 1 x\n", 1},
        {"click middle\n", 1},
        {"save\n", 1},
        {"key\n", 1},
        {"jump 3\n", 1},
    };
    for (const script_case &c : cases) {
        std::string error;
        EXPECT_EQ(pc_script_load(c.text, "S.TXT", error), c.line) << c.text;
        if (c.line) {
            EXPECT_NE(error.find("S.TXT line " + std::to_string(c.line)), std::string::npos) << error;
        }
    }
}

TEST_F(PresenterTest, ScriptSavesTheScreenWhenItsTurnComes) {
    std::string dir = make_temp_dir("video-script");
    ASSERT_EQ(set_video_mode(8), 1);
    std::string error;
    std::string first = dir + "/BEFORE.PNG", second = dir + "/AFTER.PNG";
    // Three steps are queued. A poll carries out the saves it meets until it reaches a key, so the
    // second save waits for the next poll.
    ASSERT_EQ(pc_script_load("save " + first + "\nkey x\nsave " + second + "\n", "S", error), 0);
    EXPECT_EQ(poll_key(), 0x2D78);  // the first save comes before the key
    EXPECT_TRUE(file_exists(first));
    EXPECT_FALSE(file_exists(second));
    // Drawn between the two polls, so only the second file may show it: row 1, column 1 is pixel
    // 640 + 1 = 641, and colour 9 is 5555FF.
    put_pixel(1, 1, 9);
    EXPECT_EQ(poll_key(), 0);  // the next query takes the script on
    EXPECT_TRUE(file_exists(second));
    int w = 0, h = 0;
    std::vector<uint32_t> before, after;
    ASSERT_EQ(png_read_rgb(first.c_str(), w, h, before), 0);
    ASSERT_EQ(png_read_rgb(second.c_str(), w, h, after), 0);
    EXPECT_EQ(before[641], 0u);
    EXPECT_EQ(after[641], 0x5555FFu);
}

}  // namespace
