// The BIOS video service (interrupt 10h, function 0) and the dispatch of
// software interrupts.
#include "pc_internal.h"

#include <cstring>

namespace {

struct bios_mode_layout {
    uint8_t mode;
    int kind;
    int width, height, bytes_per_line;
};

// The graphics modes of the EGA/VGA BIOS and of the Tseng BIOS, and text
// mode 3.
const bios_mode_layout bios_modes[] = {
    {0x03, SCREEN_TEXT, 80, 25, 160},       {0x10, SCREEN_PLANAR, 640, 350, 80},   {0x12, SCREEN_PLANAR, 640, 480, 80},
    {0x29, SCREEN_PLANAR, 800, 600, 100},   {0x37, SCREEN_PLANAR, 1024, 768, 128}, {0x13, SCREEN_PACKED, 320, 200, 320},
    {0x2D, SCREEN_PACKED, 640, 350, 640},   {0x2E, SCREEN_PACKED, 640, 480, 640},  {0x30, SCREEN_PACKED, 800, 600, 800},
    {0x38, SCREEN_PACKED, 1024, 768, 1024},
};

void default_registers() {
    std::memset(pc.gc, 0, sizeof pc.gc);
    pc.gc[GC_COLOUR_DONT_CARE] = 0x0F;
    pc.gc[GC_BIT_MASK] = 0xFF;
    pc.gc_index = 0;
    std::memset(pc.seq, 0, sizeof pc.seq);
    pc.seq[SEQ_MAP_MASK] = 0x0F;
    pc.seq_index = 0;
    pc.segment_select = 0;
    std::memset(pc.latch, 0, sizeof pc.latch);
}

}  // namespace

void bios_set_mode(uint8_t al) {
    uint8_t mode = al & 0x7F;
    const bios_mode_layout *found = nullptr;
    for (const bios_mode_layout &m : bios_modes)
        if (m.mode == mode) found = &m;
    if (!found) return;  // a mode this BIOS does not know leaves the display alone
    default_registers();
    if (found->kind == SCREEN_PACKED) pc.gc[GC_MODE] = GC_MODE_256;
    if (!(al & 0x80)) std::memset(pc.vram, 0, sizeof pc.vram);
    pc.vga.kind = found->kind;
    pc.vga.width = found->width;
    pc.vga.height = found->height;
    pc.vga.bytes_per_line = found->bytes_per_line;
    pc.vga.bios_mode = mode;
    // The BIOS of the colour card takes the display; a Hercules card beside
    // it returns to text.
    pc.herc_active = 0;
    pc.herc_mode &= static_cast<uint8_t>(~HERC_GRAPHICS);
    ++pc.generation;
    input_screen_changed();
}

void pc_interrupt(uint8_t number, pc_regs &r) {
    pc_script_from_environment();
    switch (number) {
    case INT_VIDEO:
        if ((r.ax >> 8) == 0) bios_set_mode(static_cast<uint8_t>(r.ax & 0xFF));
        pc_present();
        break;
    case INT_KEYBOARD: bios_keyboard(r); break;
    case INT_MOUSE: mouse_driver(r); break;
    default: break;
    }
}

void pc_reset() {
    std::memset(pc.vram, 0, sizeof pc.vram);
    std::memset(pc.herc, 0, sizeof pc.herc);
    default_registers();
    pc.chipset = 2;
    pc.herc_config = 0;
    pc.herc_mode = 0;
    pc.crtc_index = 0;
    std::memset(pc.crtc, 0, sizeof pc.crtc);
    pc.herc_active = 0;
    pc.vga = pc_screen{SCREEN_TEXT, 80, 25, 160, 3};
    ++pc.generation;
    input_reset();
    window_reset_input();
}

pc_screen pc_screen_now() {
    if (!pc.herc_active) return pc.vga;
    pc_screen s{SCREEN_TEXT, 80, 25, 160, pc.vga.bios_mode};
    if (!(pc.herc_mode & HERC_GRAPHICS)) return s;
    // Graphics: each character position of the CRT controller is 16 pixels
    // (two bytes), each character row R9 + 1 scan lines.
    s.kind = (pc.herc_mode & HERC_DISPLAY_ON) ? SCREEN_HERCULES : SCREEN_BLANK;
    s.width = pc.crtc[1] * 16;
    s.height = pc.crtc[6] * (pc.crtc[9] + 1);
    s.bytes_per_line = pc.crtc[1] * 2;
    if (s.width == 0 || s.height == 0 || s.width > 1024 || s.height > 1024) {
        s.kind = SCREEN_BLANK;
        s.width = 720;
        s.height = 348;
        s.bytes_per_line = 90;
    }
    return s;
}
