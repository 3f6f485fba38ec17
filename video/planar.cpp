// The 16-colour planar modes in write mode 2: a byte written to A000h gives
// its low four bits as the colour of the pixels enabled in the bit mask
// register; reading the byte first loads the latches, which keep the other
// pixels. Mode 5 reaches its 96 KB planes through Tseng banks.
#include "video_internal.h"

#include "pc.h"

namespace {

// Whether the frame buffer needs banks (mode 5).
bool banked = false;

inline void graphics_controller(uint8_t index, uint8_t value) {
    port_out(PORT_GC_INDEX, index);
    port_out(PORT_GC_DATA, value);
}

// Writes the colour into the masked pixels of one byte.
inline void paint(uint16_t offset, uint8_t mask, uint8_t colour) {
    graphics_controller(GC_BIT_MASK, mask);
    mem_read(SEGMENT_VGA, offset);  // loads the latches
    mem_write(SEGMENT_VGA, offset, colour);
}

// The window offset of a linear byte address, selecting its bank first.
//   returns false when the bank cannot be selected.
inline bool reach(uint32_t linear, uint16_t &offset) {
    offset = static_cast<uint16_t>(linear & 0xFFFF);
    return !banked || select_bank(static_cast<int16_t>(linear >> 16));
}

inline uint32_t linear_of(int row, int column) {
    return static_cast<uint32_t>(row) * static_cast<uint32_t>(current_video.bytes_per_line) +
           static_cast<uint32_t>(column >> 3);
}

void write_mode_2() { graphics_controller(GC_MODE, GC_MODE_WRITE_2); }

}  // namespace

void planar_init(int16_t, int16_t, int16_t, int16_t) {
    banked = false;
    bios_video_mode(static_cast<uint8_t>(current_video.bios_mode));
    write_mode_2();
}

void planar_banked_init(int16_t, int16_t, int16_t, int16_t) {
    banked = true;
    bios_video_mode(static_cast<uint8_t>(current_video.bios_mode));
    write_mode_2();
    // The emulated card carries the chip the settings name.
    pc_fit_tseng(current_video.chipset);
    current_video.bank = -1;
    select_bank(0);
}

void planar_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t) {
    if (!on_screen(row, column)) return;
    uint16_t offset;
    if (reach(linear_of(row, column), offset))
        paint(offset, static_cast<uint8_t>(0x80 >> (column & 7)), static_cast<uint8_t>(colour));
}

void planar_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour) {
    int left, right;
    if (!clip_span(row, current_video.height, column1, column2, current_video.width, left, right)) return;
    // A line never crosses a 64 KB boundary: one bank for the whole span.
    uint16_t at;
    if (!reach(linear_of(row, left), at)) return;
    uint16_t last = static_cast<uint16_t>(at + ((right >> 3) - (left >> 3)));
    uint8_t left_mask = static_cast<uint8_t>(0xFF >> (left & 7));
    uint8_t right_mask = static_cast<uint8_t>(0xFF << (7 - (right & 7)));
    uint8_t c = static_cast<uint8_t>(colour);
    if (at == last) {
        paint(at, static_cast<uint8_t>(left_mask & right_mask), c);
        return;
    }
    paint(at++, left_mask, c);
    if (at < last) {
        graphics_controller(GC_BIT_MASK, 0xFF);
        mem_fill_run(SEGMENT_VGA, at, static_cast<uint16_t>(last - at), 1, c);
        at = last;
    }
    paint(last, right_mask, c);
}

void planar_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour) {
    int top, bottom;
    if (!clip_span(column, current_video.width, row1, row2, current_video.height, top, bottom)) return;
    uint32_t linear = linear_of(top, column);
    uint16_t at;
    if (!reach(linear, at)) return;
    int16_t bank = static_cast<int16_t>(linear >> 16);
    graphics_controller(GC_BIT_MASK, static_cast<uint8_t>(0x80 >> (column & 7)));
    vertical_runs(at, bank, bottom - top + 1, static_cast<uint8_t>(colour), banked);
}

void planar_xor_cursor(int16_t row, int16_t column, int16_t colour, int16_t) {
    graphics_controller(GC_FUNCTION, GC_FUNCTION_XOR);
    int shift = column & 7;
    int first = column >> 3;  // floor, also left of the screen
    uint8_t c = static_cast<uint8_t>(colour);
    for (int r = 0; r < 8; ++r) {
        int y = row + r;
        if (y < 0 || y >= current_video.height) continue;
        // The shape row shifted right spans the cursor's byte and the next.
        unsigned spread = static_cast<unsigned>(cursor_shape[r]) << 8 >> shift;
        uint8_t masks[2] = {static_cast<uint8_t>(spread >> 8), static_cast<uint8_t>(spread)};
        for (int b = 0; b < 2; ++b) {
            int byte = first + b;
            if (!masks[b] || byte < 0 || byte >= current_video.bytes_per_line) continue;
            uint16_t at;
            if (reach(static_cast<uint32_t>(y) * static_cast<uint32_t>(current_video.bytes_per_line) +
                          static_cast<uint32_t>(byte),
                      at))
                paint(at, masks[b], c);
        }
    }
    graphics_controller(GC_FUNCTION, GC_FUNCTION_REPLACE);
}
