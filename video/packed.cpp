// The 256-colour modes: one byte per pixel, the byte being the colour. The
// Tseng modes see their frame buffer through 64 KB banks at A000h; the plain
// VGA mode 13h is set up but drawn on by nothing.
#include "video_internal.h"

#include "pc.h"

namespace {

inline uint32_t linear_of(int row, int column) {
    return static_cast<uint32_t>(row) * static_cast<uint32_t>(current_video.bytes_per_line) +
           static_cast<uint32_t>(column);
}

}  // namespace

void vga256_init(int16_t, int16_t, int16_t, int16_t) { bios_video_mode(static_cast<uint8_t>(current_video.bios_mode)); }

void packed_init(int16_t, int16_t, int16_t, int16_t) {
    bios_video_mode(static_cast<uint8_t>(current_video.bios_mode));
    // The emulated card carries the chip the settings name.
    pc_fit_tseng(current_video.chipset);
    current_video.bank = -1;
    select_bank(0);
}

void packed_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t) {
    if (!on_screen(row, column)) return;
    uint32_t linear = linear_of(row, column);
    if (select_bank(static_cast<int16_t>(linear >> 16)))
        mem_write(SEGMENT_VGA, static_cast<uint16_t>(linear), static_cast<uint8_t>(colour));
}

void packed_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour) {
    int left, right;
    if (!clip_span(row, current_video.height, column1, column2, current_video.width, left, right)) return;
    uint32_t linear = linear_of(row, left);
    int16_t bank = static_cast<int16_t>(linear >> 16);
    uint32_t at = linear & 0xFFFF;
    uint32_t count = static_cast<uint32_t>(right - left + 1);
    uint8_t c = static_cast<uint8_t>(colour);
    while (count > 0 && select_bank(bank)) {
        // Up to the end of this bank, then on in the next.
        uint32_t n = 65536 - at;
        if (n > count) n = count;
        for (uint32_t done = 0; done < n;) {  // runs of at most 65535 bytes
            const uint32_t piece = n - done < 65535 ? n - done : 65535;
            mem_fill_run(SEGMENT_VGA, static_cast<uint16_t>(at + done), static_cast<uint16_t>(piece), 1, c);
            done += piece;
        }
        count -= n;
        at = 0;
        ++bank;
    }
}

void packed_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour) {
    int top, bottom;
    if (!clip_span(column, current_video.width, row1, row2, current_video.height, top, bottom)) return;
    uint32_t linear = linear_of(top, column);
    int16_t bank = static_cast<int16_t>(linear >> 16);
    if (!select_bank(bank)) return;
    uint16_t at = static_cast<uint16_t>(linear);
    vertical_runs(at, bank, bottom - top + 1, static_cast<uint8_t>(colour), true);
}

void packed_xor_cursor(int16_t row, int16_t column, int16_t colour, int16_t) {
    uint8_t c = static_cast<uint8_t>(colour);
    for (int r = 0; r < 8; ++r) {
        for (int i = 0; i < 8; ++i) {
            if (!(cursor_shape[r] & (0x80 >> i)) || !on_screen(row + r, column + i)) continue;
            uint32_t linear = linear_of(row + r, column + i);
            // Selecting is a no-op until the address passes a 64 KB boundary.
            if (!select_bank(static_cast<int16_t>(linear >> 16))) continue;
            uint16_t at = static_cast<uint16_t>(linear);
            mem_write(SEGMENT_VGA, at, static_cast<uint8_t>(mem_read(SEGMENT_VGA, at) ^ c));
        }
    }
}
