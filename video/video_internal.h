// The adapter families' operations behind the driver tables.
#pragma once

#include "video.h"

// Whether the pixel lies on the current mode's screen.
inline bool on_screen(int row, int column) {
    return row >= 0 && row < current_video.height && column >= 0 && column < current_video.width;
}

// Orders the two ends of a span and clips them to 0..size-1 in low and high.
// returns false when the fixed coordinate `at` lies outside 0..across-1 or
// nothing of the span is left.
inline bool clip_span(int at, int across, int a, int b, int size, int &low, int &high) {
    if (at < 0 || at >= across) return false;
    low = a < b ? a : b;
    high = a < b ? b : a;
    if (high < 0 || low >= size) return false;
    if (low < 0) low = 0;
    if (high >= size) high = size - 1;
    return true;
}

// Slot entry that does nothing.
void slot_nothing(int16_t a, int16_t b, int16_t c, int16_t d);

// A vertical line of `rows` pixels of one byte each, from offset `at` of the
// frame buffer window in `bank` down by a line's bytes, in one run up to the
// end of each 64 KB window; past it the next bank is selected where the mode
// has banks (it stops at a bank the chip lacks).
void vertical_runs(uint16_t at, int16_t bank, int rows, uint8_t colour, bool banked);

// Hercules (hercules.cpp).
void hercules_init(int16_t, int16_t, int16_t, int16_t);
void hercules_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t);
void hercules_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour);
void hercules_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour);

// Planar 16-colour modes, with and without Tseng banks (planar.cpp).
void planar_init(int16_t, int16_t, int16_t, int16_t);
void planar_banked_init(int16_t, int16_t, int16_t, int16_t);
void planar_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t);
void planar_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour);
void planar_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour);
void planar_xor_cursor(int16_t row, int16_t column, int16_t colour, int16_t);

// 256-colour modes: the plain VGA one and the Tseng banked ones (packed.cpp).
void vga256_init(int16_t, int16_t, int16_t, int16_t);
void packed_init(int16_t, int16_t, int16_t, int16_t);
void packed_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t);
void packed_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour);
void packed_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour);
void packed_xor_cursor(int16_t row, int16_t column, int16_t colour, int16_t);

// BIOS video service function 0.
void bios_video_mode(uint8_t mode);
