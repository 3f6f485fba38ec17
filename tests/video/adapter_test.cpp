// The emulated adapters on their own, through ports and frame buffer
// windows, as a driver sees real cards: latches, write mode 2, bit mask,
// the XOR function, Tseng segment select and the Hercules switches.
#include "screen.h"

namespace {

using AdapterTest = VideoTest;

void bios_mode(uint8_t al) {
    pc_regs r = {};
    r.ax = al;
    pc_interrupt(0x10, r);
}

void gc(uint8_t index, uint8_t value) {
    port_out(0x3CE, index);
    port_out(0x3CF, value);
}

uint8_t plane(int p, uint32_t at) { return pc_video_memory()[p * PC_PLANE_BYTES + at]; }

TEST_F(AdapterTest, WriteMode2TakesTheColourWhereTheBitMaskAllowsAndTheLatchesElsewhere) {
    bios_mode(0x12);
    // Byte 10 in colour 5 (planes 0 and 2), byte 20 in colour 10 (planes 1 and 3).
    gc(5, 2);
    gc(8, 0xFF);
    mem_write(0xA000, 10, 0x05);
    mem_write(0xA000, 20, 0x0A);
    struct write_case {
        const char *name;
        uint16_t read_at;  // byte read first to load the latches
        uint8_t function, mask, colour;
        uint8_t planes[4];  // byte 10 of each plane afterwards
    };
    const write_case cases[] = {
        {"latches of the byte itself", 10, 0x00, 0xF0, 0x03, {0xFF, 0xF0, 0x0F, 0x00}},
        {"latches of another byte", 20, 0x00, 0x0F, 0x01, {0x0F, 0xF0, 0x00, 0xF0}},
        {"XOR with the latches", 10, 0x18, 0x3C, 0x06, {0xFF, 0x3C, 0xC3, 0x00}},
        {"mask 0 writes the latches back", 20, 0x00, 0x00, 0x0F, {0x00, 0xFF, 0x00, 0xFF}},
    };
    for (const write_case &c : cases) {
        SCOPED_TRACE(c.name);
        gc(3, 0);
        gc(8, 0xFF);
        mem_write(0xA000, 10, 0x05);
        (void)mem_read(0xA000, c.read_at);
        gc(3, c.function);
        gc(8, c.mask);
        mem_write(0xA000, 10, c.colour);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(plane(p, 10), c.planes[p]) << "plane " << p;
        }
    }
    gc(3, 0);
    // A read in read mode 0 gives the plane the read map register selects.
    gc(4, 2);
    EXPECT_EQ(mem_read(0xA000, 20), 0x00);
    gc(4, 3);
    EXPECT_EQ(mem_read(0xA000, 20), 0xFF);
}

// A run of fills leaves the adapter as its reads and writes one by one do:
// every byte, the latches (written back in write mode 1) and the count of
// changes the window redraws by.
TEST_F(AdapterTest, AFillRunDoesWhatItsReadsAndWritesDo) {
    struct run_case {
        const char *name;
        uint8_t bios, write_mode, function, mask, map_mask, select;
        uint16_t offset, count, stride;
        uint8_t colour;
    };
    const run_case cases[] = {
        {"a span", 0x12, 2, 0x00, 0xFF, 0x0F, 0x00, 100, 78, 1, 0x05},
        {"a column of one bit", 0x12, 2, 0x00, 0x10, 0x0F, 0x00, 7, 480, 80, 0x0C},
        {"XOR into two planes", 0x12, 2, 0x18, 0x3C, 0x05, 0x00, 3, 50, 80, 0x0F},
        {"AND", 0x12, 2, 0x08, 0xFF, 0x0F, 0x00, 0, 200, 1, 0x06},
        {"OR", 0x12, 2, 0x10, 0x81, 0x0F, 0x00, 9, 70, 3, 0x0A},
        {"write mode 0", 0x12, 0, 0x00, 0xFF, 0x0F, 0x00, 40, 30, 1, 0x9A},
        {"offsets wrapping past 64 KB", 0x12, 2, 0x00, 0xFF, 0x0F, 0x00, 65500, 60, 1, 0x03},
        {"a bank of its own", 0x37, 2, 0x00, 0xFF, 0x0F, 0x11, 10, 100, 1, 0x07},
        {"read and write banks apart", 0x37, 2, 0x00, 0xFF, 0x0F, 0x21, 10, 100, 1, 0x07},
        {"packed, a span", 0x38, 0, 0x00, 0xFF, 0x0F, 0x23, 1000, 1024, 1, 0x5A},
        {"packed, a column", 0x38, 0, 0x00, 0xFF, 0x0F, 0x44, 5, 60, 1024, 0xC3},
    };
    auto world = [](const run_case &c, bool as_run) {
        pc_reset();
        pc_fit_tseng(2);
        bios_mode(c.bios);
        gc(5, 0);
        gc(8, 0xFF);
        for (int p = 0; p < 4; ++p) {  // a pattern of its own in every plane
            port_out(0x3C4, 2);
            port_out(0x3C5, static_cast<uint8_t>(1 << p));
            for (uint32_t at = 0; at < 65536; at += 5)
                mem_write(0xA000, static_cast<uint16_t>(at), static_cast<uint8_t>(at * 37 + p * 91));
        }
        port_out(0x3CD, c.select);
        gc(5, c.write_mode);
        gc(3, c.function);
        gc(8, c.mask);
        port_out(0x3C4, 2);
        port_out(0x3C5, c.map_mask);
        const uint64_t before = pc_video_generation();
        if (as_run) {
            mem_fill_run(0xA000, c.offset, c.count, c.stride, c.colour);
        } else {
            for (uint16_t i = 0; i < c.count; ++i) {
                const uint16_t at = static_cast<uint16_t>(c.offset + i * c.stride);
                (void)mem_read(0xA000, at);
                mem_write(0xA000, at, c.colour);
            }
        }
        const uint64_t changes = pc_video_generation() - before;
        gc(5, 1);
        port_out(0x3C4, 2);
        port_out(0x3C5, 0x0F);
        mem_write(0xA000, 65535, 0);  // the latches
        std::vector<uint8_t> all = memory_snapshot();
        all.push_back(static_cast<uint8_t>(changes));
        all.push_back(static_cast<uint8_t>(changes >> 8));
        return all;
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(world(c, true) == world(c, false));
    }
}

TEST_F(AdapterTest, BiosModeSetClearsTheMemoryAndResetsTheRegisters) {
    bios_mode(0x12);
    gc(5, 2);
    gc(8, 0x0F);
    gc(3, 0x18);
    mem_write(0xA000, 0, 0x0F);
    bios_mode(0x10 | 0x80);  // bit 7: keep the memory
    EXPECT_EQ(plane(0, 0), 0x0F);
    for (auto reg : {std::make_pair(3, 0x00), std::make_pair(5, 0x00), std::make_pair(8, 0xFF)}) {
        port_out(0x3CE, (uint8_t)reg.first);
        EXPECT_EQ(port_in(0x3CF), reg.second) << "register " << reg.first;
    }
    bios_mode(0x10);
    EXPECT_EQ(plane(0, 0), 0x00);
    EXPECT_EQ(pc_screen_now().height, 350);
    bios_mode(0x55);  // unknown to this BIOS: the display stays as it was
    EXPECT_EQ(pc_screen_now().height, 350);
    EXPECT_EQ(pc_screen_now().bios_mode, 0x10);
}

TEST_F(AdapterTest, TsengSegmentSelectPicksReadAndWriteBanks) {
    struct bank_case {
        int chipset;
        uint8_t select;
        uint32_t write_to, read_from;
    };
    const bank_case cases[] = {
        {2, 0x00, 0, 0},
        {2, 0x21, 0x10000, 0x20000},  // ET4000: low nibble write, high nibble read
        {2, 0xFB, 0xB0000, 0xF0000},
        {1, 0x49, 0x10000, 0x10000},  // ET3000: bits 0-2 write, bits 3-5 read
        {1, 0x7F, 0x70000, 0x70000},
        {1, 0x53, 0x30000, 0x20000},
    };
    for (const bank_case &c : cases) {
        SCOPED_TRACE("chipset " + std::to_string(c.chipset) + " select " + std::to_string(c.select));
        pc_reset();
        pc_fit_tseng(c.chipset);
        bios_mode(0x38);
        port_out(0x3CD, c.select);
        mem_write(0xA000, 0x1234, 0x77);
        EXPECT_EQ(pc_video_memory()[c.write_to + 0x1234], 0x77);
        EXPECT_EQ(port_in(0x3CD), c.select);
        // Reads come from the read bank: what was just written, or nothing yet.
        EXPECT_EQ(mem_read(0xA000, 0x1234), c.read_from == c.write_to ? 0x77 : 0x00);
    }
}

TEST_F(AdapterTest, HerculesGraphicsNeedsTheConfigurationSwitch) {
    port_out(0x3B8, 0x0A);  // graphics asked for without permission
    EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
    port_out(0x3BF, 0x01);
    port_out(0x3B8, 0x02);  // display off
    EXPECT_EQ(pc_screen_now().kind, SCREEN_BLANK);
    const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
    for (int i = 0; i < 12; ++i) {
        port_out(0x3B4, (uint8_t)i);
        port_out(0x3B5, crtc[i]);
    }
    port_out(0x3B8, 0x0A);
    pc_screen s = pc_screen_now();
    EXPECT_EQ(s.kind, SCREEN_HERCULES);
    EXPECT_EQ(s.width, 720);
    EXPECT_EQ(s.height, 348);
    // Row 6 is the third line of the second group: bank 2, offset 90.
    mem_write(0xB000, 2 * 8192 + 90, 0x80);
    std::vector<uint8_t> px = screen_indices();
    EXPECT_EQ(px[6 * 720], 1);
    bios_mode(0x03);
    EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
}

}  // namespace
