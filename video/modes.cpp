// The mode table, the driver tables, the mode set and the Tseng banks.
#include "video_internal.h"

#include "pc.h"

// Stands in for operations a driver lacks. The raster calls jump through their slot without a null
// check, so an unused entry must hold this function and never a null pointer.
void slot_nothing(int16_t, int16_t, int16_t, int16_t) {}

#define NOTHING slot_nothing

// With the cursor slot idle, track_cursor still moves and clamps the position here, but nothing
// appears on the screen.
static const driver_table hercules_driver = {{hercules_init, NOTHING, NOTHING, hercules_put_pixel, hercules_hline,
                                              hercules_vline, NOTHING, NOTHING, NOTHING, NOTHING,
                                              NOTHING /* no cursor is shown */, NOTHING, NOTHING}};

static const driver_table planar_driver = {{planar_init, NOTHING, NOTHING, planar_put_pixel, planar_hline, planar_vline,
                                            NOTHING, NOTHING, NOTHING, NOTHING, planar_xor_cursor, NOTHING, NOTHING}};

// The planar operations go through the bank selection whenever the current
// bank is known; the two families differ only in their set-up.
static const driver_table planar_banked_driver = {{planar_banked_init, NOTHING, NOTHING, planar_put_pixel, planar_hline,
                                                   planar_vline, NOTHING, NOTHING, NOTHING, NOTHING, planar_xor_cursor,
                                                   NOTHING, NOTHING}};

static const driver_table vga256_driver = {{vga256_init, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING,
                                            NOTHING, NOTHING, NOTHING, NOTHING, NOTHING}};

static const driver_table packed_driver = {{packed_init, NOTHING, NOTHING, packed_put_pixel, packed_hline, packed_vline,
                                            NOTHING, NOTHING, NOTHING, NOTHING, packed_xor_cursor, NOTHING, NOTHING}};

// The index is the display mode number, so the order of rows matters. In the packed rows
// frame_bytes is width times height: mode 10 has 1024 * 768 = 786432 bytes, exactly twelve 64 KB
// banks of 64 rows each. An ET3000 reaches eight of them, so there drawing stops after row 511.
const video_mode video_modes[VIDEO_MODE_COUNT + 1] = {
    {0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {0x00, 2, 720, 348, SEGMENT_HERCULES, 90, 32768, FAMILY_HERCULES, &hercules_driver},
    {0x10, 16, 640, 350, SEGMENT_VGA, 80, 28000, FAMILY_PLANAR, &planar_driver},
    {0x12, 16, 640, 480, SEGMENT_VGA, 80, 38400, FAMILY_PLANAR, &planar_driver},
    {0x29, 16, 800, 600, SEGMENT_VGA, 100, 60000, FAMILY_PLANAR, &planar_driver},
    {0x37, 16, 1024, 768, SEGMENT_VGA, 128, 98304, FAMILY_PLANAR_BANKED, &planar_banked_driver},
    {0x13, 256, 320, 200, SEGMENT_VGA, 320, 64000, FAMILY_VGA256, &vga256_driver},
    {0x2D, 256, 640, 350, SEGMENT_VGA, 640, 224000, FAMILY_PACKED_BANKED, &packed_driver},
    {0x2E, 256, 640, 480, SEGMENT_VGA, 640, 307200, FAMILY_PACKED_BANKED, &packed_driver},
    {0x30, 256, 800, 600, SEGMENT_VGA, 800, 480000, FAMILY_PACKED_BANKED, &packed_driver},
    {0x38, 256, 1024, 768, SEGMENT_VGA, 1024, 786432, FAMILY_PACKED_BANKED, &packed_driver},
};

// 40h: 64 KB segments; bits 0-2 the write bank, bits 3-5 the read bank.
const uint8_t et3000_banks[8] = {0x40, 0x49, 0x52, 0x5B, 0x64, 0x6D, 0x76, 0x7F};
// Low nibble the write bank, high nibble the read bank.
const uint8_t et4000_banks[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// One entry for each of the SLOT_COUNT slots; an initialiser left out would become a null pointer.
#define NOTHING_SLOTS                                                                                               \
    {                                                                                                               \
        NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, NOTHING, \
            NOTHING                                                                                                 \
    }

video_current current_video = {0, 0, 0, 0, 0, 0, 0, 0, 0, NOTHING_SLOTS, -1};

// Clears the chipset too, so it has to be set again before a Tseng mode; left at 0, select_bank
// uses the ET4000 table.
void video_reset() {
    current_video = video_current{0, 0, 0, 0, 0, 0, 0, 0, 0, NOTHING_SLOTS, -1};
    mouse_present = 0;
}

void bios_video_mode(uint8_t mode) {
    pc_regs r = {};
    r.ax = mode;  // AH = 0: set mode
    pc_interrupt(INT_VIDEO, r);
}

int set_video_mode(int16_t mode) {
    if (mode < 1 || mode > VIDEO_MODE_COUNT) return 0;
    mouse_present = mouse_reset();
    const video_mode &m = video_modes[mode];
    // A BIOS mode put in before the first mode set stands; every later set
    // takes its row's, or a second set would program the first one's mode.
    bool preset = current_video.mode == 0 && current_video.bios_mode != 0;
    // The preset test has to come before this store, which makes mode nonzero. With bios_mode
    // preset to 0x12, a first set of mode 2 hands 0x12 to the BIOS while the sizes still come from
    // row 2.
    current_video.mode = mode;
    if (!preset) current_video.bios_mode = m.bios_mode;
    current_video.colours = m.colours;
    current_video.width = m.width;
    current_video.height = m.height;
    current_video.segment = m.segment;
    current_video.bytes_per_line = m.bytes_per_line;
    current_video.frame_bytes = m.frame_bytes;
    current_video.bank = -1;
    // Slot 0 is called straight from the driver table below, so the current copy keeps a harmless
    // entry.
    current_video.slot[SLOT_INIT] = slot_nothing;
    for (int s = 1; s < SLOT_COUNT; ++s) current_video.slot[s] = m.driver->slot[s];
    // Must come last: the init functions read bios_mode, and the Tseng ones also chipset, from
    // current_video. The chipset is not in the row, so the caller sets it beforehand.
    m.driver->slot[SLOT_INIT](0, 0, 0, 0);
    return 1;
}

void restore_text_mode() {
    bios_video_mode(0x03);
    // Forgetting the bank makes the next select_bank write the port again.
    current_video.bank = -1;
}

int select_bank(int16_t bank) {
    // Drawing code asks for a bank at every pixel, so a repeat costs no port write. This holds
    // only while bank matches the segment register.
    if (bank == current_video.bank) return 1;
    uint8_t value;
    if (current_video.chipset == 1) {
        if (bank < 0 || bank > 7) {
            // The register keeps its old value, but the next valid request writes it again, even
            // for the same bank.
            current_video.bank = -1;
            return 0;
        }
        // Bank 5 gives 0x40 + 5 * 8 + 5 = 0x6D. Read and write banks must agree, since the cursor
        // and the planar latches read a byte before writing it back.
        value = et3000_banks[bank];
    } else {
        if (bank < 0 || bank > 15) {
            current_video.bank = -1;
            return 0;
        }
        value = et4000_banks[bank];
    }
    port_out(PORT_TSENG_SEGMENT, value);
    current_video.bank = bank;
    return 1;
}
