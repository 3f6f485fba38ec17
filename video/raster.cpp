// The raster operations through the current slots, and the two built on
// them: filled rectangles and lines.
#include "video_internal.h"

#include "pc.h"

const uint8_t cursor_shape[8] = {0x40, 0x60, 0x70, 0x78, 0x7C, 0x7E, 0x60, 0x40};

void put_pixel(int16_t row, int16_t column, int16_t colour) {
    current_video.slot[SLOT_PUT_PIXEL](row, column, colour, 0);
}

void hline(int16_t row, int16_t column1, int16_t column2, int16_t colour) {
    current_video.slot[SLOT_HLINE](row, column1, column2, colour);
}

void vline(int16_t row1, int16_t column, int16_t row2, int16_t colour) {
    current_video.slot[SLOT_VLINE](row1, column, row2, colour);
}

void xor_cursor(int16_t row, int16_t column, int16_t colour) {
    current_video.slot[SLOT_XOR_CURSOR](row, column, colour, 0);
}

void fill_rect(int16_t row1, int16_t column1, int16_t row2, int16_t column2, int16_t colour) {
    int top = row1, bottom = row2;
    if (top > bottom) {
        top = row2;
        bottom = row1;
    }
    video_slot span = current_video.slot[SLOT_HLINE];
    for (int row = top; row <= bottom; ++row) span(static_cast<int16_t>(row), column1, column2, colour);
}

// A digital differential analyser in 16.16 fixed point. The steps are
// computed with a 64-bit product so that spans of more than 32767 pixels
// do not overflow; the accumulators stay between the two ends.
void draw_line(int16_t row1, int16_t column1, int16_t row2, int16_t column2, int16_t colour) {
    int32_t dr = static_cast<int32_t>(row2) - row1;
    int32_t dc = static_cast<int32_t>(column2) - column1;
    video_slot pixel = current_video.slot[SLOT_PUT_PIXEL];
    if (dr == 0 && dc == 0) {
        pixel(row1, column1, colour, 0);
        return;
    }
    int32_t ar = dr < 0 ? -dr : dr;
    int32_t ac = dc < 0 ? -dc : dc;
    int32_t n, row_step, column_step;
    if (ac >= ar) {
        n = ac;
        column_step = dc > 0 ? 65536 : -65536;
        row_step = static_cast<int32_t>(static_cast<int64_t>(dr) * 65536 / ac);
    } else {
        n = ar;
        row_step = dr > 0 ? 65536 : -65536;
        column_step = static_cast<int32_t>(static_cast<int64_t>(dc) * 65536 / ar);
    }
    int32_t row = static_cast<int32_t>(row1) * 65536;
    int32_t column = static_cast<int32_t>(column1) * 65536;
    for (int32_t i = 0; i < n; ++i) {
        // The upper 16 bits: the floor of the position.
        pixel(static_cast<int16_t>(row >> 16), static_cast<int16_t>(column >> 16), colour, 0);
        row += row_step;
        column += column_step;
    }
}

void vertical_runs(uint16_t at, int16_t bank, int rows, uint8_t colour, bool banked) {
    const uint16_t stride = static_cast<uint16_t>(current_video.bytes_per_line);
    while (rows > 0) {
        const int fit = (0xFFFF - at) / stride + 1;
        const int count = rows < fit ? rows : fit;
        mem_fill_run(SEGMENT_VGA, at, static_cast<uint16_t>(count), stride, colour);
        rows -= count;
        if (rows == 0) break;
        uint16_t next = static_cast<uint16_t>(at + count * stride);
        if (banked && !select_bank(++bank)) return;
        at = next;
    }
}
