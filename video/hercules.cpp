// Hercules monochrome graphics, 720 x 348: four interleaved 8 KB banks at
// B000h, one bit per pixel, bit 7 leftmost.
#include "video_internal.h"

#include "pc.h"

namespace {

constexpr uint16_t HERC_BANK = 8192;
constexpr int HERC_LINE = 90;

// Offset of each group of four pixel rows (rows 0 to 399).
struct row_table {
    uint16_t offset[100];
    row_table() {
        for (int i = 0; i < 100; ++i) offset[i] = static_cast<uint16_t>(HERC_LINE * i);
    }
};
const row_table rows;

inline uint16_t byte_of(int row, int column) {
    return static_cast<uint16_t>(HERC_BANK * (row & 3) + rows.offset[row >> 2] + (column >> 3));
}

// Sets (colour nonzero) or clears the mask's bits of one byte, keeping the others.
inline void masked(uint16_t offset, uint8_t mask, bool set) {
    uint8_t old = mem_read(SEGMENT_HERCULES, offset);
    mem_write(SEGMENT_HERCULES, offset, set ? static_cast<uint8_t>(old | mask) : static_cast<uint8_t>(old & ~mask));
}

}  // namespace

void hercules_init(int16_t, int16_t, int16_t, int16_t) {
    static const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
    port_out(PORT_HERC_CONFIG, HERC_ALLOW_GRAPHICS);
    port_out(PORT_HERC_MODE, HERC_GRAPHICS);  // display off while the timing changes
    for (int i = 0; i < 12; ++i) {
        port_out(PORT_HERC_CRTC_INDEX, static_cast<uint8_t>(i));
        port_out(PORT_HERC_CRTC_DATA, crtc[i]);
    }
    port_out(PORT_HERC_MODE, HERC_GRAPHICS | HERC_DISPLAY_ON);  // page 0
    // The frame buffer is left as it was.
}

void hercules_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t) {
    if (!on_screen(row, column)) return;
    masked(byte_of(row, column), static_cast<uint8_t>(0x80 >> (column & 7)), colour != 0);
}

void hercules_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour) {
    int left, right;
    if (!clip_span(row, current_video.height, column1, column2, current_video.width, left, right)) return;
    bool set = colour != 0;
    uint16_t at = byte_of(row, left);
    uint16_t last = byte_of(row, right);
    uint8_t left_mask = static_cast<uint8_t>(0xFF >> (left & 7));
    uint8_t right_mask = static_cast<uint8_t>(0xFF << (7 - (right & 7)));
    if (at == last) {
        masked(at, static_cast<uint8_t>(left_mask & right_mask), set);
        return;
    }
    masked(at++, left_mask, set);
    for (uint8_t whole = set ? 0xFF : 0x00; at < last; ++at) mem_write(SEGMENT_HERCULES, at, whole);
    masked(last, right_mask, set);
}

void hercules_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour) {
    int top, bottom;
    if (!clip_span(column, current_video.width, row1, row2, current_video.height, top, bottom)) return;
    uint8_t mask = static_cast<uint8_t>(0x80 >> (column & 7));
    bool set = colour != 0;
    uint16_t at = byte_of(top, column);
    for (int row = top; row <= bottom; ++row) {
        masked(at, mask, set);
        // Next bank; past the fourth, the first bank of the next four lines.
        at = static_cast<uint16_t>(at + HERC_BANK);
        if (at >= 4 * HERC_BANK) at = static_cast<uint16_t>(at - 4 * HERC_BANK + HERC_LINE);
    }
}
