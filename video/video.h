// The video driver: ten display modes on Hercules, EGA/VGA and Tseng
// ET3000/ET4000 adapters behind one table of raster operations, and the
// keyboard and mouse polling behind the graphic locator. Written against the
// PC's ports, frame buffers and BIOS services (platform/pc/pc.h).
#pragma once

#include <cstdint>

// ---------------------------------------------------------------- modes

// One slot of a driver table. Every slot takes four 16-bit arguments; an
// operation with fewer ignores the rest (slot 0 ignores all of them).
typedef void (*video_slot)(int16_t a, int16_t b, int16_t c, int16_t d);

// Slot numbers of a driver table.
enum {
    SLOT_INIT = 0,           // mode initialisation (set_video_mode)
    SLOT_PALETTE = 1,        // not called
    SLOT_CLEAR = 2,          // not called
    SLOT_PUT_PIXEL = 3,      // (row, column, colour)
    SLOT_HLINE = 4,          // (row, column1, column2, colour)
    SLOT_VLINE = 5,          // (row1, column, row2, colour)
    SLOT_CELL_FILL = 6,      // not called
    SLOT_CELL_IMAGE = 7,     // not called
    SLOT_BYTE_IMAGE = 8,     // not called
    SLOT_CHARACTER = 9,      // not called
    SLOT_XOR_CURSOR = 10,    // (row, column, colour)
    SLOT_POLYLINE = 11,      // not called
    SLOT_PALETTE_EDIT = 12,  // not called
    SLOT_COUNT = 13
};

// The operations of one adapter family.
struct driver_table {
    video_slot slot[SLOT_COUNT];
};

// Driver families.
enum { FAMILY_HERCULES = 1, FAMILY_PLANAR = 2, FAMILY_PLANAR_BANKED = 3, FAMILY_VGA256 = 4, FAMILY_PACKED_BANKED = 5 };

// One display mode.
struct video_mode {
    int16_t bios_mode;      // BIOS mode number, 0 = registers programmed directly
    int16_t colours;        // colour count
    int16_t width, height;  // pixels
    uint16_t segment;       // frame buffer segment (A000h or B000h)
    int16_t bytes_per_line;
    int32_t frame_bytes;  // per plane in the planar modes
    int16_t family;       // FAMILY_
    const driver_table *driver;
};

constexpr int VIDEO_MODE_COUNT = 10;

// Rows 1 to 10, by display mode number; row 0 is not used.
extern const video_mode video_modes[VIDEO_MODE_COUNT + 1];

// The current-mode variables, copied from the row by set_video_mode.
struct video_current {
    int16_t mode;  // display mode number, 0 before the first set
    int16_t bios_mode;
    int16_t chipset;  // 1 ET3000, any other value ET4000; set by the plot set-up
    int16_t colours;
    int16_t width, height;  // W, H
    uint16_t segment;
    int16_t bytes_per_line;
    int32_t frame_bytes;
    video_slot slot[SLOT_COUNT];  // slots 1 to 12 of the current table; do-nothing until a mode is set
    int16_t bank;                 // bank selected last, -1 when none (or refused)
};
extern video_current current_video;

// Back to the state before the first mode set (every slot does nothing,
// mode 0, chipset 0). For tests.
void video_reset();

// Sets display mode 1 to 10: resets the mouse driver (mouse_present),
// copies the row into current_video and calls the family's slot 0.
//   returns 1 after setting the mode, 0 for a number above 10 (or below 1),
//   with nothing done.
int set_video_mode(int16_t mode);

// Back to BIOS text mode 3 (80 x 25 colour text) on every adapter.
void restore_text_mode();

// Tseng segment select values: bank n of the ET3000 (8 entries) and of the
// ET4000 (16 entries).
extern const uint8_t et3000_banks[8];
extern const uint8_t et4000_banks[16];

// Selects 64 KB bank `bank` through port 3CDh with the current chipset's
// table, unless it already is the current one.
//   returns 1, or 0 when the chipset has no such bank (an ET3000 above 7);
//   the current bank is then -1 and the banked writes are skipped until a
//   bank is selected again.
int select_bank(int16_t bank);

// ---------------------------------------------------------------- raster

// Coordinates are (row, column) pixels, row 0 at the top. Pixels outside
// 0..H-1, 0..W-1 are not drawn. Colours are palette indices (low 4 bits in
// the planar modes, low 8 in the packed modes, zero / nonzero on Hercules).
// These go through the current slots.

// One pixel.
void put_pixel(int16_t row, int16_t column, int16_t colour);
// Pixels column1..column2 of the row, both ends included, either order.
void hline(int16_t row, int16_t column1, int16_t column2, int16_t colour);
// Pixels row1..row2 of the column, both ends included, either order.
void vline(int16_t row1, int16_t column, int16_t row2, int16_t colour);
// XORs the colour into the 8 x 8 arrow whose top-left pixel is (row,
// column); twice at the same place restores the screen.
void xor_cursor(int16_t row, int16_t column, int16_t colour);
// Every pixel of the rectangle, corners included (hline per row).
void fill_rect(int16_t row1, int16_t column1, int16_t row2, int16_t column2, int16_t colour);
// The line from the first pixel toward the second, 16.16 fixed point; the
// second pixel itself is left out (a lone segment lacks its last pixel).
void draw_line(int16_t row1, int16_t column1, int16_t row2, int16_t column2, int16_t colour);

// The cursor shape, 8 rows, leftmost pixel in bit 7.
extern const uint8_t cursor_shape[8];

// ---------------------------------------------------------------- input

// Keys the locator knows (scan code x 256 + character code).
constexpr uint16_t KEY_UP = 0x4800, KEY_DOWN = 0x5000, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00;
constexpr uint16_t KEY_PAD8 = 0x4838, KEY_PAD2 = 0x5032, KEY_PAD4 = 0x4B34, KEY_PAD6 = 0x4D36;
constexpr uint16_t KEY_ENTER = 0x1C0D, KEY_ESC = 0x011B;

// The mouse driver's answer to the reset done at every mode set: nonzero
// (FFFFh) when a driver is installed, 0 otherwise.
extern int16_t mouse_present;

// The graphic cursor record (all 16-bit signed).
struct locator {
    int16_t row, column;                // in: start position; out: final
    int16_t colour;                     // colour XORed in to show the cursor
    int16_t coarse_row, coarse_column;  // steps of the arrow keys
    int16_t fine_row, fine_column;      // steps of keypad 8, 2, 4, 6 as digits
    int16_t lowest_row, lowest_column;  // lower bounds of the position
    int16_t row_limit, column_limit;    // the position stays at or below limit - 8
    int16_t left_button, right_button;  // out: nonzero when that button ended the tracking
    int16_t key;                        // out: key code that ended it, 0 if a button did
    // Beyond the DOS locator, for the analyst's screen:
    int16_t report;                 // in: nonzero: a move of the cursor or a turn of the wheel ends it too
    int16_t moved;                  // out: nonzero when a move ended it
    int16_t wheel;                  // out: the wheel's steps that ended it (positive: away from the user)
    int16_t shifts;                 // out: the keyboard's shift flags at the end (bit 0-1 shift, 2 ctrl, 3 alt)
    int16_t drag_row, drag_column;  // out of follow_buttons: where the button was let go
    int16_t dragged;                // out of follow_buttons: nonzero when the cursor moved meanwhile
};

// The waiting key's code, removed from the keyboard buffer; 0 when no key
// is waiting. Never waits.
uint16_t poll_key();

// Mouse driver function 0 (reset): FFFFh when a driver is installed, else 0.
int16_t mouse_reset();
// Function 3: the button bits (bit 0 left, bit 1 right).
int16_t mouse_buttons();
// Function 3 with the wheel: the steps since the last call (a driver with
// a wheel reports them in BH).
int16_t mouse_buttons(int16_t &wheel);
// The keyboard's shift flags (BIOS keyboard function 2).
int16_t shift_flags();
// Function 4: puts the driver's pointer at the pixel.
void mouse_set_position(int16_t row, int16_t column);
// Function 0Bh: the motion counters since the last call, in mickeys.
//   rows: vertical count; columns: horizontal count.
void mouse_motion(int16_t &rows, int16_t &columns);

// Moves the cursor (already drawn at the record's position) by keys and
// mouse until another key or a mouse button ends the tracking; updates the
// record's position, buttons and key. The mouse driver's pointer is kept
// at the cursor's position.
void track_cursor(locator &loc);

// Returns when no mouse button is pressed, then discards the motion
// gathered meanwhile. Does nothing without a mouse driver.
void wait_buttons_up();

// As wait_buttons_up, but the cursor (drawn at the record's position)
// follows the mouse while a button is held: a drag. The record's position
// stays where the button went down; the cursor is left drawn at the
// release point, drag_row and drag_column.
void follow_buttons(locator &loc);
