// Decoding the emulated video memory into palette indices and RGB.
#include "pc_internal.h"

#include <cstring>

namespace {

struct palettes {
    uint32_t ega[16];
    uint32_t vga[256];
    uint32_t mono[2];
};

// The 16 colours of the colour cards: intensity bit 3 adds a third of full
// scale to each gun, and colour 6 is brown (its green halved).
void make_ega(uint32_t *out) {
    for (int c = 0; c < 16; ++c) {
        int base = (c & 8) ? 0x55 : 0;
        int r = base + ((c & 4) ? 0xAA : 0);
        int g = base + ((c & 2) ? 0xAA : 0);
        int b = base + ((c & 1) ? 0xAA : 0);
        if (c == 6) g = 0x55;
        out[c] = static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
}

// 6-bit DAC level to 8 bits.
uint32_t dac(int r, int g, int b) {
    auto wide = [](int v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return wide(r) << 16 | wide(g) << 8 | wide(b);
}

// The VGA BIOS's 256-colour set: the 16 colours, 16 greys, then 9 rings of
// 24 hues (three saturations at three intensities), then 8 blacks.
void make_vga(uint32_t *out, const uint32_t *ega) {
    for (int c = 0; c < 16; ++c) out[c] = ega[c];
    static const int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) out[16 + i] = dac(greys[i], greys[i], greys[i]);
    // Levels from the ring's low value to its high value, per intensity and
    // saturation.
    static const int levels[3][3][5] = {
        {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
        {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
        {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}},
    };
    int index = 32;
    for (int intensity = 0; intensity < 3; ++intensity) {
        for (int saturation = 0; saturation < 3; ++saturation) {
            const int *l = levels[intensity][saturation];
            int lo = l[0], hi = l[4];
            // Blue to magenta to red to yellow to green to cyan and back:
            // one gun at a time rises or falls through the levels.
            for (int step = 0; step < 24; ++step) {
                int phase = step / 4, k = step % 4;
                int r = lo, g = lo, b = lo;
                switch (phase) {
                case 0:
                    b = hi;
                    r = l[k];
                    break;
                case 1:
                    r = hi;
                    b = l[4 - k];
                    break;
                case 2:
                    r = hi;
                    g = l[k];
                    break;
                case 3:
                    g = hi;
                    r = l[4 - k];
                    break;
                case 4:
                    g = hi;
                    b = l[k];
                    break;
                default:
                    b = hi;
                    g = l[4 - k];
                    break;
                }
                out[index++] = dac(r, g, b);
            }
        }
    }
    while (index < 256) out[index++] = 0;
}

const palettes &tables() {
    static palettes p;
    static bool made = false;
    if (!made) {
        make_ega(p.ega);
        make_vga(p.vga, p.ega);
        p.mono[0] = 0x000000;
        p.mono[1] = 0xFFFFFF;
        made = true;
    }
    return p;
}

// Spreads the 8 bits of a byte into the 8 bytes of a word, bit 7 first (in
// the lowest byte), each as 0 or 1.
struct spread_table {
    uint64_t t[256];
    spread_table() {
        for (int v = 0; v < 256; ++v) {
            uint64_t w = 0;
            for (int i = 0; i < 8; ++i)
                if (v & (0x80 >> i)) w |= static_cast<uint64_t>(1) << (8 * i);
            t[v] = w;
        }
    }
};
const spread_table spread;

// Eight pixels of a planar byte position as indices 0..15.
inline uint64_t planar_eight(const uint8_t *vram, uint32_t at) {
    return spread.t[vram[at]] | spread.t[vram[PC_PLANE_BYTES + at]] << 1 |
           spread.t[vram[2 * PC_PLANE_BYTES + at]] << 2 | spread.t[vram[3 * PC_PLANE_BYTES + at]] << 3;
}

// Start of a Hercules pixel row: the scan line within the character row
// picks an 8 KB bank.
inline uint32_t hercules_row(const pc_screen &s, int row) {
    int lines = pc.crtc[9] + 1;
    uint32_t base = (pc.herc_mode & HERC_PAGE_1) ? 0x8000 : 0;
    return (base + static_cast<uint32_t>(row % lines) * 0x2000 +
            static_cast<uint32_t>(row / lines) * s.bytes_per_line) &
           0xFFFF;
}

template <typename Put>
void decode(const pc_screen &s, Put put) {
    const uint8_t *vram = pc.vram;
    switch (s.kind) {
    case SCREEN_PLANAR:
        for (int row = 0; row < s.height; ++row) {
            uint32_t at = static_cast<uint32_t>(row) * s.bytes_per_line;
            for (int col = 0; col < s.width; col += 8, ++at) {
                uint64_t eight = at < static_cast<uint32_t>(PC_PLANE_BYTES) ? planar_eight(vram, at) : 0;
                put(row, col, eight);
            }
        }
        break;
    case SCREEN_PACKED:
        for (int row = 0; row < s.height; ++row) {
            uint32_t at = static_cast<uint32_t>(row) * s.bytes_per_line;
            for (int col = 0; col < s.width; col += 8, at += 8) {
                uint64_t eight = 0;
                if (at + 8 <= static_cast<uint32_t>(PC_VIDEO_BYTES)) std::memcpy(&eight, vram + at, 8);
                put(row, col, eight);
            }
        }
        break;
    case SCREEN_HERCULES:
        for (int row = 0; row < s.height; ++row) {
            uint32_t at = hercules_row(s, row);
            for (int col = 0; col < s.width; col += 8) put(row, col, spread.t[pc.herc[(at + col / 8) & 0xFFFF]]);
        }
        break;
    default:
        for (int row = 0; row < s.height; ++row)
            for (int col = 0; col < s.width; col += 8) put(row, col, 0);
        break;
    }
}

}  // namespace

const uint32_t *pc_palette(int kind, int &count) {
    const palettes &p = tables();
    switch (kind) {
    case SCREEN_PLANAR: count = 16; return p.ega;
    case SCREEN_PACKED: count = 256; return p.vga;
    default: count = 2; return p.mono;
    }
}

void pc_decode_indices(const pc_screen &s, std::vector<uint8_t> &out) {
    out.clear();
    if (s.kind == SCREEN_TEXT) return;
    out.resize(static_cast<size_t>(s.width) * s.height);
    uint8_t *base = out.data();
    int width = s.width;
    decode(s, [base, width](int row, int col, uint64_t eight) {
        std::memcpy(base + static_cast<size_t>(row) * width + col, &eight, 8);
    });
}

void pc_decode_rgb(const pc_screen &s, uint32_t *rgb) {
    if (s.kind == SCREEN_TEXT) return;
    int count = 0;
    const uint32_t *palette = pc_palette(s.kind, count);
    int width = s.width;
    decode(s, [rgb, width, palette](int row, int col, uint64_t eight) {
        uint32_t *o = rgb + static_cast<size_t>(row) * width + col;
        for (int i = 0; i < 8; ++i) o[i] = palette[(eight >> (8 * i)) & 0xFF];
    });
}
