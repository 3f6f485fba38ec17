// Shared by the screen tests: a fresh emulated PC with the plot open on
// screen in a scratch folder, a trace to show, scripted cursor input that
// walks the cursor to world points, and the screen read back.
#pragma once

#include "pc.h"
#include "plot.h"
#include "plot_internal.h"
#include "run.h"
#include "screen.h"
#include "screen_internal.h"
#include "timeconv.h"
#include "video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Scripted input that moves the cursor to world points. It keeps the pixel
// the cursor stands on, so each step is the mouse motion from there.
struct cursor_script {
    int row = 0, column = 0;
    std::string text;

    cursor_script() {
        int16_t r, c;
        plot_map(screen_globals.cursor_x, screen_globals.cursor_y, r, c);
        row = r;
        column = c;
    }
    cursor_script &to(float x, float y) {
        int16_t r, c;
        plot_map(x, y, r, c);
        text += "move " + std::to_string(r - row) + " " + std::to_string(c - column) + "\n";
        row = r;
        column = c;
        return *this;
    }
    cursor_script &click(float x, float y, const char *button = "left") {
        to(x, y);
        text += std::string("click ") + button + "\n";
        return *this;
    }
    cursor_script &key(float x, float y, const char *name) {
        to(x, y);
        text += std::string("key ") + name + "\n";
        return *this;
    }
    cursor_script &line(const std::string &directive) {
        text += directive + "\n";
        return *this;
    }
    cursor_script &save(const std::string &file) {
        text += "save " + file + "\n";
        return *this;
    }
    // A choice in the menu row at x.
    cursor_script &choose(float x) { return click(x, MENU_BASE + 0.25f); }
    cursor_script &menu_box(int box) { return choose(0.875f + 0.75f * static_cast<float>(box - 1)); }
    void load() const {
        std::string error;
        ASSERT_EQ(pc_script_load(text, "screen test", error), 0) << error;
    }
};

// World x of menu boxes and choices.
constexpr int BOX_FIRST = 1, BOX_PREV = 2, BOX_NEXT = 3, BOX_LAST = 4, BOX_JUMP = 6, BOX_P = 8, BOX_S = 9,
              BOX_CODA = 10, BOX_EXIT = 12;
inline float weight_x(int w) { return 3.75f + 0.5f * static_cast<float>(w); }
constexpr float ERAS_X = 6.75f, QUIT_X = 7.75f;
constexpr float ONSET_E = 4.25f, ONSET_0 = 4.75f, ONSET_I = 5.25f;
constexpr float FM_PLUS = 3.75f, FM_U = 4.25f, FM_0 = 4.75f, FM_D = 5.25f, FM_MINUS = 5.75f, FM_N = 6.25f;

class ScreenTest : public ::testing::Test {
  protected:
    std::string dir;
    char saved_cwd[4096] = "";
    char location[NAME_TEXT] = "";
    char input_file[NAME_TEXT] = "C:\\DATA\\EV0012.DMX";
    station_pick record = {};
    std::vector<int16_t> samples;
    int16_t peak = 1000;
    float rate = 100.0f;
    double start_time = 0.0;
    char component = 'Z';

    void SetUp() override {
        setenv("QK_HEADLESS", "1", 1);
        pc_reset();
        video_reset();
        pc_mouse_install(1);
        plot_reset();
        screen_reset();
        dir = make_temp_dir("screen");
        if (!getcwd(saved_cwd, sizeof saved_cwd)) saved_cwd[0] = '\0';
        ASSERT_EQ(chdir(dir.c_str()), 0);
        fresh_pick(record);
        strcpy(record.station, "ABC");
        calendar_time t = {2026, 12, 23, 10, 30, 15.25};
        start_time = date_to_seconds(t);
        wave(3000);
    }
    void TearDown() override {
        plot_reset();
        if (saved_cwd[0] && chdir(saved_cwd) != 0) ADD_FAILURE() << "cannot return to " << saved_cwd;
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // The plot on screen in a display mode, with the shipped stroke font.
    void open(int16_t mode = 3) {
        const std::string ini = dir + "/QUAKEKIT.INI";
        write_file(ini, "[GRAFOX]\r\n");
        const std::string font = source_dir() + "/data/SIMPLEX.VEC";
        ASSERT_EQ(INIPLT(ini.c_str(), mode, 2, font.c_str(), -1), 0);  // ET4000: room for mode 10
        ASSERT_EQ(OPNPLT(1), 0);
    }

    // A wave of n samples reaching the peak.
    void wave(int32_t n) {
        samples.assign(static_cast<size_t>(n), 0);
        for (int32_t k = 0; k < n; k++)
            samples[static_cast<size_t>(k)] =
                static_cast<int16_t>(std::lround(peak * std::sin(k * 0.07) * (0.3 + 0.7 * (k % 500) / 500.0)));
    }

    double time_of(int32_t offset) const { return start_time + offset / static_cast<double>(rate); }

    // Runs the screen on the record with the script.
    int16_t show(const cursor_script &script) {
        script.load();
        const int32_t n = static_cast<int32_t>(samples.size());
        return picking_screen(location, record, peak, start_time, rate, component, input_file, samples.data(), n);
    }

    // A working state entered as the screen enters it, for the commands.
    pick_screen entered() {
        pick_screen s;
        screen_enter(s, location, record, peak, start_time, rate, component, input_file, samples.data(),
                     static_cast<int32_t>(samples.size()));
        return s;
    }

    static std::vector<uint8_t> screen() {
        std::vector<uint8_t> out;
        pc_decode_indices(pc_screen_now(), out);
        return out;
    }
    static int pixel(const std::vector<uint8_t> &s, int row, int column) {
        return s[static_cast<size_t>(row) * plot_current.width + column];
    }
    static int row_of(float y) {
        int16_t r, c;
        plot_map(0.0f, y, r, c);
        return r;
    }
    static int column_of(float x) {
        int16_t r, c;
        plot_map(x, 0.0f, r, c);
        return c;
    }
};
