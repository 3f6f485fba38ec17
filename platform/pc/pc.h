// The emulated PC beneath the video driver: I/O ports of the EGA/VGA
// graphics controller and sequencer, the Tseng segment select register and
// the Hercules card; the frame buffer windows at segments A000h and B000h;
// the BIOS video and keyboard services and the mouse driver, reached as
// software interrupts. A presenter shows the emulated screen in a window or
// writes it as PNG, and an input queue fed by the window or by a scripted
// input file answers the keyboard and mouse services.
#pragma once

#include "platform.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- machine

// Registers of a software interrupt call. flags: bit 6 is the zero flag.
struct pc_regs {
    uint16_t ax, bx, cx, dx;
    uint16_t flags;
};
constexpr uint16_t PC_ZERO_FLAG = 0x0040;

// Runs software interrupt 10h (video: function 0, set mode), 16h
// (keyboard: functions 0 and 1) or 33h (mouse: functions 0, 3, 4, 0Bh).
// Other numbers and functions leave the registers as they are.
void pc_interrupt(uint8_t number, pc_regs &r);

// Software interrupts and the functions the programs call.
constexpr uint8_t INT_VIDEO = 0x10;  // AH = 0: set mode AL
constexpr uint8_t INT_KEYBOARD = 0x16;
constexpr uint16_t KEYBOARD_READ = 0x0000;    // waits for a key, AX = its code
constexpr uint16_t KEYBOARD_PEEK = 0x0100;    // zero flag set when no key waits
constexpr uint16_t KEYBOARD_SHIFTS = 0x0200;  // AL = the shift flags below
constexpr uint8_t SHIFT_RIGHT = 0x01, SHIFT_LEFT = 0x02, SHIFT_CTRL = 0x04, SHIFT_ALT = 0x08;
constexpr uint8_t INT_MOUSE = 0x33;
constexpr uint16_t MOUSE_RESET = 0x0000;   // AX = FFFFh when installed
constexpr uint16_t MOUSE_STATUS = 0x0003;  // BL buttons, BH wheel steps since the last call, CX column, DX row
constexpr uint16_t MOUSE_SET_POSITION = 0x0004;
constexpr uint16_t MOUSE_MOTION = 0x000B;  // CX, DX mickeys since the last call

// I/O ports.
constexpr uint16_t PORT_SEQ_INDEX = 0x3C4, PORT_SEQ_DATA = 0x3C5;
constexpr uint16_t PORT_GC_INDEX = 0x3CE, PORT_GC_DATA = 0x3CF;
constexpr uint16_t PORT_TSENG_SEGMENT = 0x3CD;
constexpr uint16_t PORT_HERC_CRTC_INDEX = 0x3B4, PORT_HERC_CRTC_DATA = 0x3B5;
constexpr uint16_t PORT_HERC_MODE = 0x3B8;
constexpr uint16_t PORT_HERC_CONFIG = 0x3BF;

// Graphics controller registers.
enum {
    GC_SET_RESET = 0,
    GC_ENABLE_SET_RESET = 1,
    GC_COLOUR_COMPARE = 2,
    GC_FUNCTION = 3,
    GC_READ_MAP = 4,
    GC_MODE = 5,
    GC_MISC = 6,
    GC_COLOUR_DONT_CARE = 7,
    GC_BIT_MASK = 8
};
// Values of the function register: the rotation in bits 0-2, the operation
// with the latches in bits 3-4.
constexpr uint8_t GC_FUNCTION_REPLACE = 0x00, GC_FUNCTION_XOR = 0x18;
// Bits of the mode register.
constexpr uint8_t GC_MODE_WRITE_2 = 0x02;  // write mode 2: the byte is a colour
constexpr uint8_t GC_MODE_READ_1 = 0x08;   // read mode 1: colour compare
constexpr uint8_t GC_MODE_256 = 0x40;      // 256-colour shift
// Sequencer register 2 enables planes for writing.
enum { SEQ_MAP_MASK = 2 };
// Hercules configuration switch: graphics allowed, second page allowed.
constexpr uint8_t HERC_ALLOW_GRAPHICS = 0x01, HERC_ALLOW_PAGE_1 = 0x02;
// Hercules mode control bits.
enum { HERC_GRAPHICS = 0x02, HERC_DISPLAY_ON = 0x08, HERC_PAGE_1 = 0x80 };

// Frame buffer segments: EGA/VGA and Hercules.
constexpr uint16_t SEGMENT_VGA = 0xA000, SEGMENT_HERCULES = 0xB000;

// I/O port write and read: 3C4h/3C5h sequencer, 3CEh/3CFh graphics
// controller, 3CDh Tseng segment select, 3B4h/3B5h Hercules CRT controller,
// 3B8h Hercules mode control, 3BFh Hercules configuration. Other ports
// ignore writes and read FFh.
void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);

// A byte of the real-mode address space: segment A000h reaches the EGA/VGA
// memory (through the graphics controller in the planar modes, through the
// Tseng segment select in the banked modes), B000h the Hercules memory.
// Other addresses ignore writes and read FFh.
uint8_t mem_read(uint16_t segment, uint16_t offset);
void mem_write(uint16_t segment, uint16_t offset, uint8_t value);

// What count pairs of mem_read (its result unused) and mem_write of value
// do at offset, offset + stride, ... (16-bit offsets): the runs of filled
// spans and lines. In write mode 2 of the planar modes (within one bank and
// the planes) and in the packed modes (within the memory), the memory is
// changed directly, a byte at a time.
void mem_fill_run(uint16_t segment, uint16_t offset, uint16_t count, uint16_t stride, uint8_t value);

// Which Tseng chip the emulated SVGA card carries: 1 ET3000, any other
// value ET4000 (the default). It decides how port 3CDh is decoded.
void pc_fit_tseng(int chipset);

// Power-on state: memory cleared, text screen, registers at their BIOS
// defaults, input queue empty, no script. For tests; the window is kept.
void pc_reset();

// Sizes of the emulated memories.
constexpr int PC_PLANE_BYTES = 262144;              // one EGA/VGA plane
constexpr int PC_VIDEO_BYTES = 4 * PC_PLANE_BYTES;  // the packed modes see it linearly
constexpr int PC_HERCULES_BYTES = 65536;

// Direct views of the emulated memories, for the presenter and for tests.
const uint8_t *pc_video_memory();  // plane p at p * PC_PLANE_BYTES
const uint8_t *pc_hercules_memory();
uint8_t *pc_hercules_memory_rw();  // to stage what a frame buffer held

// ---------------------------------------------------------------- screen

// What the emulated adapters show.
enum {
    SCREEN_TEXT = 0,      // a text mode: nothing to present
    SCREEN_HERCULES = 1,  // monochrome graphics, interleaved in four banks
    SCREEN_PLANAR = 2,    // 16 colours in four planes
    SCREEN_PACKED = 3,    // 256 colours, one byte per pixel
    SCREEN_BLANK = 4      // Hercules graphics with the display switched off
};

struct pc_screen {
    int kind;           // SCREEN_
    int width, height;  // pixels
    int bytes_per_line;
    int bios_mode;  // last BIOS mode set (3 at power-on)
};

// The screen as the adapters' registers and the last mode set define it.
pc_screen pc_screen_now();

// Counts changes of the video memory and of the screen layout; the
// presenter redraws when it has moved.
uint64_t pc_video_generation();

// Decodes the current screen into palette indices, one byte per pixel, row
// by row (Hercules: 0 or 1). out is resized to width * height; empty for a
// text screen.
void pc_decode_indices(const pc_screen &s, std::vector<uint8_t> &out);

// Decodes the current screen into 0xRRGGBB values with the adapters' default
// palettes (Hercules white on black). rgb must hold width * height values.
void pc_decode_rgb(const pc_screen &s, uint32_t *rgb);

// The default palette of a kind of screen, as 0xRRGGBB (16 or 256 entries;
// 2 for Hercules).
const uint32_t *pc_palette(int kind, int &count);

// Writes the current screen as an RGB PNG file (a DOS or host name).
//   returns 0, or an errno value (EINVAL for a text screen).
int pc_save_png(const char *file_name);

// PNG files of 8-bit RGB pixels, 0xRRGGBB each.
int png_write_rgb(const char *file_name, int width, int height, const uint32_t *rgb);
int png_read_rgb(const char *file_name, int &width, int &height, std::vector<uint32_t> &rgb);

// ---------------------------------------------------------------- presenter

// Shows the screen in a window when a display is there: opens it on a
// graphics screen, redraws it when the memory changed (at most about 60
// times a second), closes it on a text screen, and turns window events into
// input. Called by the BIOS services; cheap when nothing changed.
void pc_present();

// 1 when no window is ever opened: no DISPLAY (nor WAYLAND_DISPLAY), or
// QK_HEADLESS set to anything but "0", or the window system failed.
int pc_headless();

// From now on nothing is shown and no window library is loaded: for a run
// that only writes files.
void pc_no_window();

// Reads back what the window shows, at window size, as 0xRRGGBB, after
// redrawing it from the memory.
//   returns 0, or -1 when no window is open.
int pc_window_pixels(int &width, int &height, std::vector<uint32_t> &rgb);

// The whole factor the window scales the screen by (QK_SCALE, else the
// largest of 1 to 4 that fits the display).
int pc_window_scale();

// ---------------------------------------------------------------- input

// Key codes by name as the scripted input knows them: Up, Down, Left, Right,
// CtrlLeft, CtrlRight, Home, End, PgUp, PgDn, Ins, Del, Esc, Enter, Space, Tab, Backspace, F1 to
// F10, KP0 to KP9 (keypad digits with NumLock on), one printable character,
// or a code in hex ("1C0Dh" or "0x1C0D").
//   returns 1 and sets code, or 0 for an unknown name.
int pc_key_by_name(const char *name, uint16_t &code);

// The BIOS code of a printable character on a US keyboard, 0 if none.
uint16_t pc_key_for_char(char c);

// Input fed by tests: a key into the keyboard buffer (dropped when the 15
// places are taken), mouse motion in mickeys, the button bits (a press is
// reported by the next button query even when released before it).
void pc_push_key(uint16_t code);
void pc_mouse_move(int rows, int columns);
void pc_mouse_set_buttons(int buttons);
// Wheel steps (positive: turned away from the user) with the shift flags
// (SHIFT_) held while turning it.
void pc_mouse_wheel(int steps, int shifts);
// Whether a mouse driver answers the reset (default: when a window or a
// script feeds the input).
void pc_mouse_install(int installed);

// The end of a run that waits for input that will never come: the status
// of an unhandled failure, never a normal end nor one of VERDICT's answers.
constexpr int INPUT_EXHAUSTED_EXIT = UNHANDLED_EXIT;

// Consecutive input queries that find nothing new before a run without a
// source of further input is ended.
constexpr int INPUT_IDLE_LIMIT = 2000;

// Starts feeding the queue from a script (text of the file, named for the
// messages). Lines, one event each; blank lines and lines from '#' on are
// skipped; words are separated by blanks:
//   key NAME...      keys, each a name of pc_key_by_name
//   type TEXT        the characters of the rest of the line as keys
//   move ROWS COLUMNS   mouse motion in mickeys (one mickey, one pixel)
//   point ROW COLUMN    motion that takes the mouse pointer to the pixel from
//                       where it stands when the program looks (the locator
//                       keeps it on its arrow, so the arrow lands there)
//   press left|right|both, release left|right|both, click left|right|both
//   wheel STEPS [ctrl|shift|alt]   the wheel turned (positive: away from
//                       the user), the modifier key held meanwhile
//   save FILE        the screen as PNG
//   snap FILE        what the window shows as PNG (skipped without a window)
//   wait MS          holds the script for MS milliseconds while the program polls
//   close            the user closes the screen window (also headless)
// Each event waits until the program has taken the one before (a key read,
// the motion or the buttons queried). When the program keeps asking for
// input that the script no longer gives, the run ends: a message on standard
// error and status INPUT_EXHAUSTED_EXIT.
//   returns 0, or the line number of the first line not understood (error
//   text set).
int pc_script_load(const std::string &text, const std::string &name, std::string &error);

// Loads the script named by the environment variable QK_INPUT_SCRIPT, if
// set; a file that cannot be read or a bad line ends the run with a message
// and status INPUT_EXHAUSTED_EXIT. Done once, at the first input query or
// mode set.
void pc_script_from_environment();
