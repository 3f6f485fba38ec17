// I/O ports of the graphics controller, the sequencer, the Tseng segment
// select register and the Hercules card.
#include "pc_internal.h"

void pc_fit_tseng(int chipset) { pc.chipset = chipset == 1 ? 1 : 2; }

// Mode control 3B8h. Graphics needs the configuration switch's permission
// (bit 0), the second page its bit 1.
static void hercules_mode(uint8_t value) {
    if (!(pc.herc_config & HERC_ALLOW_GRAPHICS)) value &= static_cast<uint8_t>(~HERC_GRAPHICS);
    if (!(pc.herc_config & HERC_ALLOW_PAGE_1)) value &= static_cast<uint8_t>(~HERC_PAGE_1);
    bool was_graphics = pc.herc_active && (pc.herc_mode & HERC_GRAPHICS);
    pc.herc_mode = value;
    if (value & HERC_GRAPHICS) pc.herc_active = 1;
    ++pc.generation;
    // The mouse driver follows the switch to graphics.
    if (!was_graphics && (value & HERC_GRAPHICS)) input_screen_changed();
    // No BIOS call marks this mode set: the window opens here.
    if (value & HERC_DISPLAY_ON) pc_present();
}

void port_out(uint16_t port, uint8_t value) {
    switch (port) {
    case PORT_SEQ_INDEX: pc.seq_index = value; break;
    case PORT_SEQ_DATA:
        if (pc.seq_index < sizeof pc.seq) pc.seq[pc.seq_index] = value;
        break;
    case PORT_GC_INDEX: pc.gc_index = value; break;
    case PORT_GC_DATA:
        if (pc.gc_index < sizeof pc.gc) pc.gc[pc.gc_index] = value;
        break;
    case PORT_TSENG_SEGMENT: pc.segment_select = value; break;
    case PORT_HERC_CRTC_INDEX: pc.crtc_index = value; break;
    case PORT_HERC_CRTC_DATA:
        if (pc.crtc_index < sizeof pc.crtc) {
            pc.crtc[pc.crtc_index] = value;
            ++pc.generation;
        }
        break;
    case PORT_HERC_MODE: hercules_mode(value); break;
    case PORT_HERC_CONFIG: pc.herc_config = value; break;
    default: break;
    }
}

uint8_t port_in(uint16_t port) {
    switch (port) {
    case PORT_SEQ_INDEX: return pc.seq_index;
    case PORT_SEQ_DATA: return pc.seq_index < sizeof pc.seq ? pc.seq[pc.seq_index] : 0xFF;
    case PORT_GC_INDEX: return pc.gc_index;
    case PORT_GC_DATA: return pc.gc_index < sizeof pc.gc ? pc.gc[pc.gc_index] : 0xFF;
    case PORT_TSENG_SEGMENT: return pc.segment_select;
    case PORT_HERC_CRTC_INDEX: return pc.crtc_index;
    case PORT_HERC_CRTC_DATA: return pc.crtc_index < sizeof pc.crtc ? pc.crtc[pc.crtc_index] : 0xFF;
    default: return 0xFF;
    }
}
