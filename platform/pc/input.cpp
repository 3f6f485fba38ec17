// The input queue behind the BIOS keyboard service (interrupt 16h) and the
// mouse driver (interrupt 33h).
#include "pc_internal.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct input_state {
    uint16_t keys[15];  // the BIOS keyboard buffer
    int key_count;
    int mouse_installed;              // -1: when a window or a script feeds input
    int motion_rows, motion_columns;  // mickeys since the last 0Bh query
    int buttons;
    int pressed;                      // presses since the last function 3, however short
    int last_buttons;                 // the answer of the last function 3
    int pointer_row, pointer_column;  // the driver's own pointer
    int aimed;                        // a place the pointer is taken to at the next motion query
    int aim_row, aim_column;
    int wheel;         // steps since the last function 3
    int shifts;        // SHIFT_ flags held
    int idle;          // input queries in a row that found nothing new
    int stop_answers;  // Esc keys handed out for a stop request
};
const input_state fresh_input = {{0}, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
input_state in = fresh_input;

// Esc keys a stop request hands out before a run that does not wind up is
// ended; a run that watches leaves after a few.
constexpr int STOP_ANSWER_LIMIT = 10000;
constexpr uint16_t KEY_ESC_CODE = 0x011B;

int16_t clamp16(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void pointer_clamp() {
    pc_screen s = pc_screen_now();
    int w = s.kind == SCREEN_TEXT ? 640 : s.width;
    int h = s.kind == SCREEN_TEXT ? 200 : s.height;
    in.pointer_row = in.pointer_row < 0 ? 0 : in.pointer_row >= h ? h - 1 : in.pointer_row;
    in.pointer_column = in.pointer_column < 0 ? 0 : in.pointer_column >= w ? w - 1 : in.pointer_column;
}

// Brings in what the window and the script have for the queue; a window
// the user closed becomes a stop request when the run watches for them.
void pump() {
    pc_present();
    script_pump();
    if (stop_watched() && window_closed()) stop_request(STOP_WINDOW);
}

// While a stop is requested every wait for a key is answered at once with
// Esc and the mouse stays still, so that the program's input loops come
// round to look at the request.
bool stopping() {
    if (stop_requested() == STOP_NONE) return false;
    in.idle = 0;
    return true;
}

uint16_t stop_answer() {
    if (++in.stop_answers > STOP_ANSWER_LIMIT) {
        std::fprintf(stderr, "\nERROR: The run did not end after %s\n", stop_reason_text(stop_requested()));
        std::fflush(stderr);
        std::exit(INPUT_EXHAUSTED_EXIT);
    }
    return KEY_ESC_CODE;
}

// A query that found nothing new. Runs that cannot get more input end here
// instead of waiting for ever.
void idle_query() {
    if (script_waiting()) {
        // The script holds on purpose (for a look or a screenshot).
        in.idle = 0;
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        return;
    }
    ++in.idle;
    if (in.idle < INPUT_IDLE_LIMIT) {
        return;
    }
    if (script_active()) {
        std::fprintf(stderr, "\nERROR: %s\n", script_stall_message().c_str());
        std::fflush(stderr);
        std::exit(INPUT_EXHAUSTED_EXIT);
    }
    if (window_live()) {
        // A user at the window: wait politely.
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        return;
    }
    if (window_closed()) std::fprintf(stderr, "\nERROR: The screen window was closed while waiting for input\n");
    else std::fprintf(stderr, "\nERROR: Waiting for input without a window or an input script (QK_INPUT_SCRIPT)\n");
    std::fflush(stderr);
    std::exit(INPUT_EXHAUSTED_EXIT);
}

void busy_query() { in.idle = 0; }

// A place asked for becomes motion from wherever the pointer stands when
// the program looks, so that it lands where asked even after the program
// has put the pointer elsewhere.
void take_aim() {
    if (!in.aimed) return;
    in.aimed = 0;
    in.motion_rows += in.aim_row - in.pointer_row;
    in.motion_columns += in.aim_column - in.pointer_column;
    in.pointer_row = in.aim_row;
    in.pointer_column = in.aim_column;
    pointer_clamp();
}

}  // namespace

void input_reset() {
    in = fresh_input;
    script_reset();
}

void input_screen_changed() {
    pc_screen s = pc_screen_now();
    in.pointer_row = (s.kind == SCREEN_TEXT ? 200 : s.height) / 2;
    in.pointer_column = (s.kind == SCREEN_TEXT ? 640 : s.width) / 2;
}

void input_key(uint16_t code) {
    if (in.key_count < 15) in.keys[in.key_count++] = code;
}

void input_motion(int rows, int columns) {
    take_aim();
    in.motion_rows += rows;
    in.motion_columns += columns;
    in.pointer_row += rows;
    in.pointer_column += columns;
    pointer_clamp();
}

void input_point(int row, int column) {
    in.aimed = 1;
    in.aim_row = row;
    in.aim_column = column;
}

// A press is kept until the program has seen it, even when the release
// came before it looked.
void input_buttons(int buttons) {
    in.pressed |= buttons & 3 & ~in.buttons;
    in.buttons = buttons & 3;
}

void input_wheel(int steps, int shifts) {
    in.wheel += steps;
    in.shifts = shifts;
}

void input_shifts(int shifts) { in.shifts = shifts; }

void pc_push_key(uint16_t code) { input_key(code); }
void pc_mouse_wheel(int steps, int shifts) { input_wheel(steps, shifts); }
void pc_mouse_move(int rows, int columns) { input_motion(rows, columns); }
void pc_mouse_set_buttons(int buttons) { input_buttons(buttons); }
void pc_mouse_install(int installed) { in.mouse_installed = installed ? 1 : 0; }

void bios_keyboard(pc_regs &r) {
    switch (r.ax >> 8) {
    case 0:  // wait for a key and remove it
        for (;;) {
            pump();
            if (stopping()) {
                r.ax = stop_answer();
                return;
            }
            if (in.key_count > 0) break;
            idle_query();
        }
        busy_query();
        r.ax = in.keys[0];
        for (int i = 1; i < in.key_count; ++i) in.keys[i - 1] = in.keys[i];
        --in.key_count;
        script_observed(OBSERVED_KEY);
        break;
    case 1:  // is a key waiting? (zero flag when not)
        pump();
        if (stopping()) {
            r.ax = KEY_ESC_CODE;
            r.flags &= static_cast<uint16_t>(~PC_ZERO_FLAG);
        } else if (in.key_count > 0) {
            busy_query();
            r.ax = in.keys[0];
            r.flags &= static_cast<uint16_t>(~PC_ZERO_FLAG);
        } else {
            r.flags |= PC_ZERO_FLAG;
            idle_query();
        }
        break;
    case 2:  // shift flags
        r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | (in.shifts & 0xFF));
        break;
    default: break;
    }
}

void mouse_driver(pc_regs &r) {
    bool installed = in.mouse_installed == 1 || (in.mouse_installed == -1 && (script_active() || !pc_headless()));
    // Without a driver the call changes nothing: a reset finds AX still 0.
    if (!installed) return;
    switch (r.ax) {
    case MOUSE_RESET:  // reset: pointer to the centre, counters cleared
        input_screen_changed();
        in.motion_rows = in.motion_columns = 0;
        in.pressed = 0;
        script_observed(OBSERVED_MOTION);
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case MOUSE_STATUS: {
        pump();
        if (stopping()) in.buttons = in.pressed = in.wheel = 0;
        int seen = in.buttons | in.pressed;
        int wheel = in.wheel < -128 ? -128 : in.wheel > 127 ? 127 : in.wheel;
        in.pressed = 0;
        in.wheel = 0;
        if (stop_requested() == STOP_NONE) {
            if (seen != in.last_buttons || wheel) busy_query();
            else idle_query();
        }
        in.last_buttons = seen;
        r.bx = static_cast<uint16_t>(seen | static_cast<uint8_t>(wheel) << 8);
        r.cx = static_cast<uint16_t>(in.pointer_column);
        r.dx = static_cast<uint16_t>(in.pointer_row);
        script_observed(OBSERVED_BUTTONS);
        break;
    }
    case MOUSE_SET_POSITION: {
        int row = in.pointer_row, column = in.pointer_column;
        in.pointer_column = static_cast<int16_t>(r.cx);
        in.pointer_row = static_cast<int16_t>(r.dx);
        pointer_clamp();
        // The user's pointer goes along; what it did before is history.
        if (!script_active()) {
            in.aimed = 0;
            if (row != in.pointer_row || column != in.pointer_column) window_warp(in.pointer_row, in.pointer_column);
        }
        break;
    }
    case MOUSE_MOTION:
        pump();
        take_aim();
        if (stopping()) in.motion_rows = in.motion_columns = 0;
        else if (in.motion_rows || in.motion_columns) busy_query();
        else idle_query();
        r.cx = static_cast<uint16_t>(clamp16(in.motion_columns));
        r.dx = static_cast<uint16_t>(clamp16(in.motion_rows));
        in.motion_rows = in.motion_columns = 0;
        script_observed(OBSERVED_MOTION);
        break;
    default: break;
    }
}
