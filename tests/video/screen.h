// Shared by the video tests: a fresh emulated PC per test, the screen read
// back through the presenter's decoder, and a plain model of what the
// raster operations should leave.
#pragma once

#include "pc.h"
#include "video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QK_HEADLESS", "1", 1);
        pc_reset();
        video_reset();
        pc_mouse_install(0);
        current_video.chipset = 2;
    }
};

// The current screen as palette indices, row by row.
inline std::vector<uint8_t> screen_indices() {
    std::vector<uint8_t> out;
    pc_decode_indices(pc_screen_now(), out);
    return out;
}

// Everything the adapters hold, to tell "unchanged" exactly.
inline std::vector<uint8_t> memory_snapshot() {
    std::vector<uint8_t> all(pc_video_memory(), pc_video_memory() + PC_VIDEO_BYTES);
    all.insert(all.end(), pc_hercules_memory(), pc_hercules_memory() + PC_HERCULES_BYTES);
    return all;
}

// What the screen should show: pixels clipped to the screen, colours cut
// to what the mode keeps.
struct screen_model {
    int width, height;
    int mask;  // 1: zero / nonzero; else the bits kept
    std::vector<uint8_t> px;

    explicit screen_model(int w = current_video.width, int h = current_video.height)
        : width(w), height(h), px((size_t)w * h, 0) {
        mask = current_video.colours == 2 ? 1 : current_video.colours - 1;
    }
    void put(int r, int c, int colour) {
        if (r < 0 || r >= height || c < 0 || c >= width) return;
        px[(size_t)r * width + c] = (uint8_t)(mask == 1 ? colour != 0 : colour & mask);
    }
    void span(int r, int c1, int c2, int colour) {
        for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c) put(r, c, colour);
    }
    void column(int r1, int c, int r2, int colour) {
        for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r) put(r, c, colour);
    }
    uint8_t at(int r, int c) const { return px[(size_t)r * width + c]; }
};

// First differing pixel as text, for failure messages.
inline std::string first_difference(const std::vector<uint8_t> &got, const screen_model &want) {
    if (got.size() != want.px.size())
        return "sizes differ: " + std::to_string(got.size()) + " vs " + std::to_string(want.px.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want.px[i])
            return "row " + std::to_string(i / want.width) + " column " + std::to_string(i % want.width) + ": " +
                   std::to_string(got[i]) + " instead of " + std::to_string(want.px[i]);
    return "";
}
