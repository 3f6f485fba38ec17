// Keyboard and mouse through the BIOS keyboard service (interrupt 16h) and
// the mouse driver (interrupt 33h), and the cursor tracking loop.
#include "video_internal.h"

#include "pc.h"

int16_t mouse_present = 0;

uint16_t poll_key() {
    pc_regs r = {};
    r.ax = KEYBOARD_PEEK;
    pc_interrupt(INT_KEYBOARD, r);
    if (r.flags & PC_ZERO_FLAG) return 0;
    r = pc_regs{};
    r.ax = KEYBOARD_READ;  // removes it
    pc_interrupt(INT_KEYBOARD, r);
    return r.ax;
}

int16_t mouse_reset() {
    pc_regs r = {};
    r.ax = MOUSE_RESET;
    pc_interrupt(INT_MOUSE, r);
    return static_cast<int16_t>(r.ax);
}

int16_t mouse_buttons() {
    int16_t wheel = 0;
    return mouse_buttons(wheel);
}

int16_t mouse_buttons(int16_t &wheel) {
    pc_regs r = {};
    r.ax = MOUSE_STATUS;
    pc_interrupt(INT_MOUSE, r);
    wheel = static_cast<int8_t>(r.bx >> 8);
    return static_cast<int16_t>(r.bx & 3);
}

int16_t shift_flags() {
    pc_regs r = {};
    r.ax = KEYBOARD_SHIFTS;
    pc_interrupt(INT_KEYBOARD, r);
    return static_cast<int16_t>(r.ax & 0xFF);
}

void mouse_set_position(int16_t row, int16_t column) {
    pc_regs r = {};
    r.ax = MOUSE_SET_POSITION;
    r.cx = static_cast<uint16_t>(column);
    r.dx = static_cast<uint16_t>(row);
    pc_interrupt(INT_MOUSE, r);
}

void mouse_motion(int16_t &rows, int16_t &columns) {
    pc_regs r = {};
    r.ax = MOUSE_MOTION;
    pc_interrupt(INT_MOUSE, r);
    rows = static_cast<int16_t>(r.dx);
    columns = static_cast<int16_t>(r.cx);
}

namespace {

// The cursor keys: arrows move by the coarse step, the keypad digits by the fine one.
struct cursor_step {
    uint16_t key;
    int rows, columns;  // direction, -1, 0 or 1
    bool fine;
};
constexpr cursor_step cursor_steps[] = {
    {KEY_UP, -1, 0, false},  {KEY_DOWN, 1, 0, false}, {KEY_LEFT, 0, -1, false}, {KEY_RIGHT, 0, 1, false},
    {KEY_PAD8, -1, 0, true}, {KEY_PAD2, 1, 0, true},  {KEY_PAD4, 0, -1, true},  {KEY_PAD6, 0, 1, true},
};

}  // namespace

// The mouse driver's pointer is kept on the arrow: put there at the start
// and again whenever keys or the bounds move the arrow other than the
// motion did, so that the user's pointer follows the arrow and a click
// lands under it.
void track_cursor(locator &loc) {
    int row = loc.row, column = loc.column;
    int drawn_row = row, drawn_column = column;
    int pointer_row = row, pointer_column = column;
    int buttons = 0;
    int16_t wheel = 0;
    bool moved = false;
    uint16_t key;
    if (mouse_present) mouse_set_position(loc.row, loc.column);
    do {
        key = poll_key();
        bool found = key != 0;
        for (const cursor_step &step : cursor_steps) {
            if (key != step.key) continue;
            row += step.rows * (step.fine ? loc.fine_row : loc.coarse_row);
            column += step.columns * (step.fine ? loc.fine_column : loc.coarse_column);
            key = 0;  // a cursor key moves the cursor, it does not end the tracking
            break;
        }
        // A pass that found a key leaves the mouse alone.
        if (!found && mouse_present) {
            int16_t dr = 0, dc = 0;
            mouse_motion(dr, dc);
            row += dr;
            column += dc;
            pointer_row += dr;
            pointer_column += dc;
            buttons = mouse_buttons(wheel);
            if (!loc.report) wheel = 0;
        }
        // The whole 8 x 8 cursor stays inside the bounds.
        if (row < loc.lowest_row) row = loc.lowest_row;
        else if (row > loc.row_limit - 8) row = loc.row_limit - 8;
        if (column < loc.lowest_column) column = loc.lowest_column;
        else if (column > loc.column_limit - 8) column = loc.column_limit - 8;
        if (mouse_present && (row != pointer_row || column != pointer_column)) {
            mouse_set_position(static_cast<int16_t>(row), static_cast<int16_t>(column));
            pointer_row = row;
            pointer_column = column;
        }
        if (row != drawn_row || column != drawn_column) {
            xor_cursor(static_cast<int16_t>(drawn_row), static_cast<int16_t>(drawn_column), loc.colour);
            xor_cursor(static_cast<int16_t>(row), static_cast<int16_t>(column), loc.colour);
            drawn_row = row;
            drawn_column = column;
            moved = loc.report != 0;
        }
    } while (key == 0 && buttons == 0 && wheel == 0 && !moved);
    loc.row = static_cast<int16_t>(row);
    loc.column = static_cast<int16_t>(column);
    loc.left_button = static_cast<int16_t>(buttons & 1);
    loc.right_button = static_cast<int16_t>(buttons & 2);
    loc.key = static_cast<int16_t>(key);
    loc.moved = static_cast<int16_t>(moved && key == 0 && buttons == 0 && wheel == 0);
    loc.wheel = wheel;
    loc.shifts = loc.report ? shift_flags() : 0;
    loc.drag_row = loc.row;
    loc.drag_column = loc.column;
    loc.dragged = 0;
}

void wait_buttons_up() {
    if (!mouse_present) return;
    while (mouse_buttons() != 0) {}
    // Motion made while releasing must not carry into the next tracking.
    int16_t rows = 0, columns = 0;
    mouse_motion(rows, columns);
}

void follow_buttons(locator &loc) {
    int row = loc.row, column = loc.column;
    loc.dragged = 0;
    if (mouse_present) {
        int16_t wheel = 0;
        while (mouse_buttons(wheel) != 0) {
            int16_t dr = 0, dc = 0;
            mouse_motion(dr, dc);
            int r = row + dr, c = column + dc;
            if (r < loc.lowest_row) r = loc.lowest_row;
            else if (r > loc.row_limit - 8) r = loc.row_limit - 8;
            if (c < loc.lowest_column) c = loc.lowest_column;
            else if (c > loc.column_limit - 8) c = loc.column_limit - 8;
            if (r != row + dr || c != column + dc) mouse_set_position(static_cast<int16_t>(r), static_cast<int16_t>(c));
            if (r != row || c != column) {
                xor_cursor(static_cast<int16_t>(row), static_cast<int16_t>(column), loc.colour);
                xor_cursor(static_cast<int16_t>(r), static_cast<int16_t>(c), loc.colour);
                row = r;
                column = c;
                loc.dragged = 1;
            }
        }
        // Motion made while releasing must not carry into the next tracking.
        int16_t rows = 0, columns = 0;
        mouse_motion(rows, columns);
    }
    loc.drag_row = static_cast<int16_t>(row);
    loc.drag_column = static_cast<int16_t>(column);
}
