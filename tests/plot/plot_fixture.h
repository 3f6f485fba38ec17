// Shared by the plot tests: a fresh emulated PC, video driver and plot
// package per test, a scratch folder that is also the current directory,
// a tiny stroke font with known glyphs, and standard input from text.
#pragma once

#include "pc.h"
#include "plot.h"
#include "plot_internal.h"
#include "run.h"
#include "video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Glyphs of the test font: 'A' a vertical stroke at x 100, 'B' a half-height
// stroke at x 200, both ending with the move back to the cell origin; the
// blank has no glyph.
inline std::string tiny_font() {
    const int16_t records[][3] = {{0, 100, 0}, {1, 100, 1024}, {0, 0, 0}, {0, 200, 0}, {1, 200, 512}, {0, 0, 0}};
    std::string bytes;
    auto put = [&bytes](int v) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    };
    put(6);
    for (int k = 0; k < 128; k++) put(k == 'A' - 1 ? 1 : k == 'B' - 1 ? 4 : 0);
    for (const auto &r : records)
        for (int v : r) put(v);
    return bytes;
}

class PlotTest : public ::testing::Test {
  protected:
    std::string dir;   // scratch folder, the current directory during the test
    std::string ini;   // QUAKEKIT.INI in it
    std::string font;  // the tiny font in it
    char saved_cwd[4096] = "";

    void SetUp() override {
        setenv("QK_HEADLESS", "1", 1);
        unsetenv("TMP");
        pc_reset();
        video_reset();
        pc_mouse_install(0);
        plot_reset();
        dir = make_temp_dir("plot");
        ini = dir + "/QUAKEKIT.INI";
        font = dir + "/TINY.VEC";
        write_file(font, tiny_font());
        if (!getcwd(saved_cwd, sizeof saved_cwd)) saved_cwd[0] = '\0';
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        plot_reset();
        restore_stdin();
        if (saved_cwd[0] && chdir(saved_cwd) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // INIPLT with a [GRAFOX] section of `settings` lines, a display mode
    // from the command line and the tiny font; prompts never asked unless
    // the settings say so (override 0).
    void init(const std::string &settings, int16_t mode = 3, int16_t prompt_override = -1) {
        write_file(ini, "[GRAFOX]\r\n" + settings);
        INIPLT(ini.c_str(), mode, 0, font.c_str(), prompt_override);
    }

    // Standard input from text for the menus and the save prompt.
    void feed_stdin(const std::string &text) {
        std::string path = dir + "/stdin.txt";
        write_file(path, text);
        ASSERT_TRUE(freopen(path.c_str(), "r", stdin));
    }
    static void restore_stdin() {
        if (!freopen("/dev/null", "r", stdin)) ADD_FAILURE() << "stdin";
    }

    static std::vector<uint8_t> screen() {
        std::vector<uint8_t> out;
        pc_decode_indices(pc_screen_now(), out);
        return out;
    }
    static int pixel(const std::vector<uint8_t> &s, int row, int column) {
        return s[static_cast<size_t>(row) * plot_current.width + column];
    }
    static void map(float x, float y, int &row, int &column) {
        int16_t r, c;
        plot_map(x, y, r, c);
        row = r;
        column = c;
    }
};

// Plot file records, for building expected files.
struct grf_bytes {
    std::string b;
    void i16(int v) {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
    }
    void f32(float v) {
        uint32_t bits;
        memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; i++) b += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    grf_bytes &window(float x0, float y0, float x1, float y1) {
        i16(32000);
        f32(x0);
        f32(y0);
        f32(x1);
        f32(y1);
        return *this;
    }
    grf_bytes &colour(int c) {
        i16(32001);
        i16(c);
        return *this;
    }
    grf_bytes &pen(int code, float x, float y) {
        i16(code);
        f32(x);
        f32(y);
        return *this;
    }
    grf_bytes &end() {
        i16(-32767);
        return *this;
    }
};

// The pen records of a plot file (code, x, y), skipping window and colour
// records; stops at the end record or a cut record.
struct pen_rec {
    int code;
    float x, y;
};
inline std::vector<pen_rec> pen_records(const std::string &bytes) {
    std::vector<pen_rec> out;
    size_t at = 0;
    auto i16 = [&](size_t p) {
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[p]) | static_cast<uint8_t>(bytes[p + 1]) << 8);
    };
    auto f32 = [&](size_t p) {
        uint32_t bits = 0;
        for (int i = 0; i < 4; i++) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[p + i])) << (8 * i);
        float v;
        memcpy(&v, &bits, sizeof v);
        return v;
    };
    while (at + 2 <= bytes.size()) {
        int kind = i16(at);
        if (kind == -32767) break;
        size_t size = kind == 32000 ? 18 : kind == 32001 ? 4 : 10;
        if (at + size > bytes.size()) break;
        if (size == 10) out.push_back({kind, f32(at + 2), f32(at + 6)});
        at += size;
    }
    return out;
}
