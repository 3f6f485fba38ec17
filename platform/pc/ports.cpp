// I/O ports of the graphics controller, the sequencer, the Tseng segment
// select register and the Hercules card.
#include "pc_internal.h"

void pc_fit_tseng(int chipset)
{
    pc.chipset = chipset == 1 ? 1 : 2;
}

// Mode control 3B8h. Graphics needs the configuration switch's permission
// (bit 0), the second page its bit 1.
static void hercules_mode(uint8_t value)
{
    if (!(pc.herc_config & 1))
        value &= (uint8_t)~HERC_GRAPHICS;
    if (!(pc.herc_config & 2))
        value &= (uint8_t)~HERC_PAGE_1;
    bool was_graphics = pc.herc_active && (pc.herc_mode & HERC_GRAPHICS);
    pc.herc_mode = value;
    if (value & HERC_GRAPHICS)
        pc.herc_active = 1;
    ++pc.generation;
    // The mouse driver follows the switch to graphics.
    if (!was_graphics && (value & HERC_GRAPHICS))
        input_screen_changed();
    // No BIOS call marks this mode set: the window opens here.
    if (value & HERC_DISPLAY_ON)
        pc_present();
}

void port_out(uint16_t port, uint8_t value)
{
    switch (port) {
    case 0x3C4: pc.seq_index = value; break;
    case 0x3C5:
        if (pc.seq_index < sizeof pc.seq)
            pc.seq[pc.seq_index] = value;
        break;
    case 0x3CE: pc.gc_index = value; break;
    case 0x3CF:
        if (pc.gc_index < sizeof pc.gc)
            pc.gc[pc.gc_index] = value;
        break;
    case 0x3CD: pc.segment_select = value; break;
    case 0x3B4: pc.crtc_index = value; break;
    case 0x3B5:
        if (pc.crtc_index < sizeof pc.crtc) {
            pc.crtc[pc.crtc_index] = value;
            ++pc.generation;
        }
        break;
    case 0x3B8: hercules_mode(value); break;
    case 0x3BF: pc.herc_config = value; break;
    default: break;
    }
}

uint8_t port_in(uint16_t port)
{
    switch (port) {
    case 0x3C4: return pc.seq_index;
    case 0x3C5: return pc.seq_index < sizeof pc.seq ? pc.seq[pc.seq_index] : 0xFF;
    case 0x3CE: return pc.gc_index;
    case 0x3CF: return pc.gc_index < sizeof pc.gc ? pc.gc[pc.gc_index] : 0xFF;
    case 0x3CD: return pc.segment_select;
    case 0x3B4: return pc.crtc_index;
    case 0x3B5: return pc.crtc_index < sizeof pc.crtc ? pc.crtc[pc.crtc_index] : 0xFF;
    default: return 0xFF;
    }
}
