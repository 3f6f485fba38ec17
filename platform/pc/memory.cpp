// The frame buffer windows at A000h and B000h.
#include "pc_internal.h"

#include <cstring>

// Holds the state of the emulated card that the functions below share: video memory, registers,
// latches and a change counter. An access is turned into a linear address; the A000h window then
// goes through the bank registers to either the planar or the packed layout, and the B000h window
// goes straight to the Hercules memory. Planar reads load the latches and planar writes merge with
// them, so the order of reads and writes matters. A write raises the counter only when a stored
// byte really changes.
pc_machine pc;

const uint8_t *pc_video_memory() { return pc.vram; }
const uint8_t *pc_hercules_memory() { return pc.herc; }
// The counter goes up when the pointer is handed out, since writes made through it are not seen
// here. Later writes through a kept pointer do not raise it again.
uint8_t *pc_hercules_memory_rw() {
    ++pc.generation;
    return pc.herc;
}
uint64_t pc_video_generation() { return pc.generation; }

// The 64 KB banks the Tseng segment select register points the window at.
static int read_bank() {
    if (pc.chipset == 1) return (pc.segment_select >> 3) & 7;
    return pc.segment_select >> 4;
}

static int write_bank() {
    if (pc.chipset == 1) return pc.segment_select & 7;
    return pc.segment_select & 15;
}

// Text mode counts as planar too; only the packed modes bypass the planes and latches.
static bool planar_layout() { return pc.vga.kind != SCREEN_PACKED; }

static uint8_t planar_read(uint32_t address) {
    if (address >= static_cast<uint32_t>(PC_PLANE_BYTES)) return 0xFF;
    // All four latches are loaded in both read modes, because a later write takes its unmasked
    // bits from them. A read past the plane end has already returned and leaves them as they were.
    for (int p = 0; p < 4; ++p) pc.latch[p] = pc.vram[p * PC_PLANE_BYTES + address];
    if (pc.gc[GC_MODE] & GC_MODE_READ_1) {
        // Read mode 1: a bit is set where every plane that counts matches
        // the colour compare register.
        uint8_t result = 0xFF;
        for (int p = 0; p < 4; ++p) {
            // A set bit in this register makes the plane count. With no bits set the result stays
            // 0xFF.
            if (!(pc.gc[GC_COLOUR_DONT_CARE] & (1 << p))) continue;
            uint8_t want = (pc.gc[GC_COLOUR_COMPARE] & (1 << p)) ? 0xFF : 0x00;
            result &= static_cast<uint8_t>(~(pc.latch[p] ^ want));
        }
        return result;
    }
    return pc.latch[pc.gc[GC_READ_MAP] & 3];
}

// Combines with the latch, not with the byte now in memory; the two differ when the last read was
// at another address.
static uint8_t alu(uint8_t value, uint8_t latch) {
    switch ((pc.gc[GC_FUNCTION] >> 3) & 3) {
    case 1: return value & latch;
    case 2: return value | latch;
    case 3: return value ^ latch;
    default: return value;
    }
}

static void planar_write(uint32_t address, uint8_t data) {
    if (address >= static_cast<uint32_t>(PC_PLANE_BYTES)) return;
    int rotate = pc.gc[GC_FUNCTION] & 7;
    // The & 7 turns the left shift into 0 when there is no rotation. Otherwise 0x81 rotated by 1
    // gives 0xC0.
    uint8_t rotated = static_cast<uint8_t>((data >> rotate) | (data << ((8 - rotate) & 7)));
    uint8_t mask = pc.gc[GC_BIT_MASK];
    int write_mode = pc.gc[GC_MODE] & 3;
    // In write mode 3 the rotated data only narrows the bit mask; the colour comes from the
    // set/reset register.
    if (write_mode == 3) mask &= rotated;
    for (int p = 0; p < 4; ++p) {
        if (!(pc.seq[SEQ_MAP_MASK] & (1 << p))) continue;
        uint8_t latch = pc.latch[p];
        uint8_t value;
        switch (write_mode) {
        case 1: value = latch; break;
        case 2: value = alu((data & (1 << p)) ? 0xFF : 0x00, latch); break;
        case 3: value = alu((pc.gc[GC_SET_RESET] & (1 << p)) ? 0xFF : 0x00, latch); break;
        default:
            value =
                (pc.gc[GC_ENABLE_SET_RESET] & (1 << p)) ? ((pc.gc[GC_SET_RESET] & (1 << p)) ? 0xFF : 0x00) : rotated;
            value = alu(value, latch);
            break;
        }
        // Bits outside the mask come from the latch, so the caller must read the same address
        // first to preserve them. Mode 1 copies the latches whole and ignores the mask.
        if (write_mode != 1) value = static_cast<uint8_t>((value & mask) | (latch & ~mask));
        uint8_t &cell = pc.vram[p * PC_PLANE_BYTES + address];
        if (cell != value) {
            cell = value;
            ++pc.generation;
        }
    }
}

// A read is not free of effects: in the planar layout it reloads the latches. Addresses outside
// both windows give 0xFF.
uint8_t mem_read(uint16_t segment, uint16_t offset) {
    uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
    if (linear >= 0xA0000 && linear < 0xB0000) {
        uint32_t window = linear - 0xA0000;
        uint32_t address = static_cast<uint32_t>(read_bank()) * 65536 + window;
        if (planar_layout()) return planar_read(address);
        return address < static_cast<uint32_t>(PC_VIDEO_BYTES) ? pc.vram[address] : 0xFF;
    }
    if (linear >= 0xB0000 && linear < 0xC0000) return pc.herc[linear - 0xB0000];
    return 0xFF;
}

void mem_write(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
    if (linear >= 0xA0000 && linear < 0xB0000) {
        uint32_t address = static_cast<uint32_t>(write_bank()) * 65536 + (linear - 0xA0000);
        if (planar_layout()) {
            planar_write(address, value);
        } else if (address < static_cast<uint32_t>(PC_VIDEO_BYTES) && pc.vram[address] != value) {
            pc.vram[address] = value;
            ++pc.generation;
        }
        return;
    }
    if (linear >= 0xB0000 && linear < 0xC0000) {
        uint8_t &cell = pc.herc[linear - 0xB0000];
        if (cell != value) {
            cell = value;
            ++pc.generation;
        }
    }
}

// The planes of a run, each byte as a latch load and a write-mode-2 write
// leave it: the colour's bit of the plane through the function and the bit
// mask; the latches end as the last byte was before its write. Every
// function comes to (byte & keep) ^ flip for a plane.
static void planar_fill_run(uint32_t address, uint16_t count, uint16_t stride, uint8_t value) {
    const uint32_t last = address + static_cast<uint32_t>(count - 1) * stride;
    const uint8_t mask = pc.gc[GC_BIT_MASK];
    for (int p = 0; p < 4; ++p) {
        uint8_t *plane = pc.vram + p * PC_PLANE_BYTES;
        // Taken before the loop overwrites the byte, and before the map mask test, since a read
        // loads the latches of write-protected planes as well.
        pc.latch[p] = plane[last];
        if (!(pc.seq[SEQ_MAP_MASK] & (1 << p))) continue;
        const uint8_t fill = (value & (1 << p)) ? 0xFF : 0x00;
        // With mask 0x0F, fill 0xFF and a cell of 0xAA, replace gives (0xAA & 0xF0) ^ 0x0F = 0xAF,
        // while XOR keeps all bits and gives 0xA5.
        uint8_t keep = static_cast<uint8_t>(~mask), flip = static_cast<uint8_t>(fill & mask);
        switch ((pc.gc[GC_FUNCTION] >> 3) & 3) {
        case 1: keep = static_cast<uint8_t>(fill | ~mask), flip = 0; break;  // AND
        case 2: keep = static_cast<uint8_t>(~flip); break;                   // OR
        case 3: keep = 0xFF; break;                                          // XOR
        default: break;                                                      // replace
        }
        uint64_t changed = 0;
        // Both loops do the same arithmetic and must stay in step; this one has a fixed step of 1.
        if (stride == 1) {
            for (uint32_t a = address; a <= last; ++a) {
                const uint8_t cell = static_cast<uint8_t>((plane[a] & keep) ^ flip);
                changed += cell != plane[a];
                plane[a] = cell;
            }
        } else {
            for (uint32_t a = address; a <= last; a += stride) {
                const uint8_t cell = static_cast<uint8_t>((plane[a] & keep) ^ flip);
                changed += cell != plane[a];
                plane[a] = cell;
            }
        }
        pc.generation += changed;
    }
}

// Gives the result of a read followed by a write at each position, with shortcuts for runs that
// lie wholly inside the A000h window.
void mem_fill_run(uint16_t segment, uint16_t offset, uint16_t count, uint16_t stride, uint8_t value) {
    if (count == 0) return;
    const uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
    const uint32_t end = linear + static_cast<uint32_t>(count - 1) * stride;
    // The planar shortcut uses one address for reading and writing, so both banks must agree, and
    // its formula holds for write mode 2 alone. A stride of 0 is left to the slow loop, where XOR
    // must act on the same byte repeatedly.
    if (linear >= 0xA0000 && end < 0xB0000 && stride > 0 && planar_layout() && read_bank() == write_bank() &&
        (pc.gc[GC_MODE] & 3) == 2) {
        const uint32_t address = static_cast<uint32_t>(read_bank()) * 65536 + (linear - 0xA0000);
        // A run that crosses the plane end falls through to the slow loop, which checks each byte
        // by itself.
        if (address + (end - linear) < static_cast<uint32_t>(PC_PLANE_BYTES)) {
            planar_fill_run(address, count, stride, value);
            return;
        }
    }
    // The packed modes: a read leaves nothing behind, so only the writes count.
    if (linear >= 0xA0000 && end < 0xB0000 && stride > 0 && !planar_layout()) {
        // Only the write bank matters here, so the two banks may differ.
        const uint32_t address = static_cast<uint32_t>(write_bank()) * 65536 + (linear - 0xA0000);
        if (address + (end - linear) < static_cast<uint32_t>(PC_VIDEO_BYTES)) {
            uint64_t changed = 0;
            for (uint32_t a = address, i = 0; i < count; ++i, a += stride) {
                changed += pc.vram[a] != value;
                pc.vram[a] = value;
            }
            pc.generation += changed;
            return;
        }
    }
    for (uint16_t i = 0; i < count; ++i) {
        // The offset wraps at 64 KB within the segment: from FFFFh a stride of 1 goes on at 0000h.
        const uint16_t at = static_cast<uint16_t>(offset + i * stride);
        // The value is dropped, but the read must stay: it loads the latches that the planar write
        // merges with.
        mem_read(segment, at);
        mem_write(segment, at, value);
    }
}
