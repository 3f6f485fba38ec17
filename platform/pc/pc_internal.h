// State of the emulated PC shared by the files of platform/pc.
#pragma once

#include "pc.h"

struct pc_machine {
    uint8_t vram[PC_VIDEO_BYTES];     // EGA/VGA/Tseng memory
    uint8_t herc[PC_HERCULES_BYTES];  // Hercules memory, B000:0000

    uint8_t gc_index;  // graphics controller, 3CEh/3CFh
    uint8_t gc[9];
    uint8_t latch[4];   // loaded by every read of a planar screen
    uint8_t seq_index;  // sequencer, 3C4h/3C5h
    uint8_t seq[5];
    uint8_t segment_select;  // Tseng, 3CDh
    int chipset;             // 1 ET3000, else ET4000

    uint8_t herc_config;  // 3BFh
    uint8_t herc_mode;    // 3B8h
    uint8_t crtc_index;   // 3B4h/3B5h
    uint8_t crtc[18];
    int herc_active;  // the Hercules card was switched to last

    pc_screen vga;  // layout fixed by the last BIOS mode set
    uint64_t generation;
};

extern pc_machine pc;

// BIOS video service, function 0 (AL = mode, bit 7 keeps the memory).
void bios_set_mode(uint8_t al);
// Keyboard service and mouse driver (input.cpp).
void bios_keyboard(pc_regs &r);
void mouse_driver(pc_regs &r);
void input_reset();
// A new screen layout: the mouse pointer goes to its centre, as after a reset.
void input_screen_changed();
// Window (window.cpp): feeds input from its events; closes at exit.
void window_reset_input();

// Input queue (input.cpp), shared with the script and the window.
enum { OBSERVED_NONE = 0, OBSERVED_KEY = 1, OBSERVED_MOTION = 2, OBSERVED_BUTTONS = 3 };
void input_key(uint16_t code);
void input_motion(int rows, int columns);  // mickeys; the pointer follows
void input_point(int row, int column);     // taken as motion to there at the next query
void input_buttons(int buttons);
void input_wheel(int steps, int shifts);
void input_shifts(int shifts);  // the shift keys held now
// The script's side (script.cpp).
int script_active();
int script_finished();
int script_waiting();  // holding for a wait directive
void script_pump();
void script_observed(int what);
std::string script_stall_message();
void script_reset();
// The window's side (window.cpp): 1 when input can still come from a user.
int window_live();
// Takes the user's pointer to the screen pixel, when it is over the window.
void window_warp(int row, int column);
// 1 after the user closed the window of the current graphics screen.
int window_closed();
// The user closes the window (also the script's close directive, with or
// without a window).
void window_close_by_user();
