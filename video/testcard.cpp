#include "testcard.h"

#include "video.h"

void draw_test_card() {
    int w = current_video.width, h = current_video.height;
    int colours = current_video.colours;
    if (w <= 0 || h <= 0) return;
    int top = colours < 16 ? 1 : 15;
    // Frame.
    hline(0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(top));
    hline(static_cast<int16_t>(h - 1), static_cast<int16_t>(w - 1), 0, static_cast<int16_t>(top));
    vline(0, 0, static_cast<int16_t>(h - 1), static_cast<int16_t>(top));
    vline(static_cast<int16_t>(h - 1), static_cast<int16_t>(w - 1), 0, static_cast<int16_t>(top));
    // Bars of the first 16 colours (alternating on the monochrome screen).
    for (int i = 0; i < 16; ++i) {
        int colour = colours < 16 ? (i & 1) : i;
        fill_rect(4, static_cast<int16_t>(4 + i * (w - 8) / 16), static_cast<int16_t>(h / 4),
                  static_cast<int16_t>(4 + (i + 1) * (w - 8) / 16 - 1), static_cast<int16_t>(colour));
    }
    // All 256 colours as a 16 x 16 grid.
    if (colours >= 256) {
        int cell = (h / 2) / 16;
        for (int i = 0; i < 256; ++i) {
            int r = h / 4 + 8 + (i / 16) * cell, c = 8 + (i % 16) * cell;
            fill_rect(static_cast<int16_t>(r), static_cast<int16_t>(c), static_cast<int16_t>(r + cell - 2),
                      static_cast<int16_t>(c + cell - 2), static_cast<int16_t>(i));
        }
    }
    // A fan of lines from the centre to the bottom edge and the right edge.
    int cr = h / 2 + h / 8, cc = w / 2 + w / 8;
    for (int i = 0; i <= 16; ++i) {
        int colour = colours < 16 ? 1 : 1 + i % (colours < 256 ? 15 : 255);
        draw_line(static_cast<int16_t>(cr), static_cast<int16_t>(cc), static_cast<int16_t>(h - 2),
                  static_cast<int16_t>(1 + i * (w - 3) / 16), static_cast<int16_t>(colour));
        draw_line(static_cast<int16_t>(cr), static_cast<int16_t>(cc),
                  static_cast<int16_t>(h / 4 + i * (h - h / 4 - 2) / 16), static_cast<int16_t>(w - 2),
                  static_cast<int16_t>(colour));
    }
    // A checkerboard of single pixels, with an odd start column.
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c)
            if ((r + c) & 1)
                put_pixel(static_cast<int16_t>(h - 30 + r), static_cast<int16_t>(13 + c), static_cast<int16_t>(top));
}
