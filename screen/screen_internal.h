// Shared inside screen/ only: the working state of the picking screen and
// the steps its commands and pick entry are made of.
#pragma once

#include "screen.h"

#include <cstdint>
#include <vector>

// Layout of the picking screen, world units.
constexpr float MENU_BASE = 5.0f;              // y of the menu row
constexpr float DETAIL_BOTTOM = 0.77f;         // lower edge of the detail area
constexpr float OVERVIEW_BOTTOM = 6.0f;        // cursor at or above: the overview
constexpr float ROW_LOW = MENU_BASE + 0.11f;   // a choice in the menu row lies
constexpr float ROW_HIGH = MENU_BASE + 0.39f;  // between these heights
constexpr float ANALYST_FILE_TOP = 7.99f;      // the analyst's file line hangs from here

// The cursor, kept for the whole process; and for the analyst's screen
// what the driver tells of the traces.
struct screen_process {
    float cursor_x, cursor_y;
    float high_pass;              // corner, Hz, of the picker's high-pass copy
    char components[MAX_TRACES];  // of each record, 0 = not known
    const station_pick *shown;    // the record on the picking screen, null when none
    bool clock_time;              // the analyst's axis and readout in clock time, not seconds from the start
};
extern screen_process screen_globals;

// The working state of one picking screen, made on entry.
struct pick_screen {
    // What the screen was entered with.
    const char *location_setting;
    station_pick *record;
    int16_t peak;
    double start_time;
    float rate;
    char component;
    const char *input_file;
    const int16_t *samples;
    int32_t sample_count;

    char header_time[SCREEN_TIME_SIZE];
    int16_t max_abs;                // largest |sample|, at least 1
    float xmag;                     // peak / max_abs within 1 .. 100
    int32_t p_offset, s_offset;     // 0 = none shown
    double p_position, s_position;  // real offsets; unrounded from the record
    int32_t first, last;            // sample numbers (from 1) of the detail window

    // The analyst's screen (ANALYST=Y), beyond the DOS one.
    struct undo_step {
        station_pick record;
        int32_t p_offset, s_offset;
        double p_position, s_position;
    };
    const int16_t *raw_samples;  // as entered; `samples` are those shown
    float gain;                  // factor on the detail view's vertical scale
    int filter;                  // FILTER_
    float boost;                 // raw max_abs over the shown one, so a filtered trace fills the area too
    std::vector<int16_t> filtered;
    std::vector<undo_step> undo;
};

enum { FILTER_OFF = 0, FILTER_HIGH_PASS = 1, FILTER_BAND_PASS = 2, FILTER_COUNT = 3 };

// Whether the analyst's screen is on ([GRAFOX] ANALYST=Y).
bool analyst_on();
// A text height at least as tall as the analyst's screen reads in this
// display mode; the height itself without it.
float legible(float height);
// The analyst's state made fresh on entry.
void analyst_enter(pick_screen &s);
// What the analyst's screen draws besides the DOS one: the status, the
// time axis of the detail view, the cursor readout and the help line.
void analyst_redraw(const pick_screen &s);
// The cursor's time and amplitude at (x, y), drawn over the last.
void analyst_readout(const pick_screen &s, float x, float y);
// The inputs only the analyst's screen knows: keys, the wheel, moves.
//   returns true with `next` set (COMMAND_ or NAV_) when it took the input.
bool analyst_command(pick_screen &s, float x, float y, int16_t code, int16_t &next);
// Pick entry by key at the cursor, and the erase of P or S.
void erase_p(pick_screen &s);
void erase_s(pick_screen &s);
void coda_at(pick_screen &s, float x, float y);

// The entry computations: header time, max_abs, xmag, pick offsets and the
// initial detail window (one sample per pixel column, P in the middle).
void screen_enter(pick_screen &s, const char *location_setting, station_pick &record, int16_t peak, double start_time,
                  float rate, char component, const char *input_file, const int16_t *samples, int32_t sample_count);

// Draws the whole screen and the main menu.
void screen_redraw(const pick_screen &s);

// The pick times into the record, for the offsets that are set.
void screen_leave(pick_screen &s);

// Horizontal and vertical scales of the detail area.
float detail_dx(const pick_screen &s);
float detail_b(const pick_screen &s);
// y of a sample offset in the detail area, not limited to the area.
float detail_y(const pick_screen &s, int32_t offset);

// The detail trace through the samples first .. last, limited to the area.
void draw_detail_trace(const pick_screen &s);

// GETLOC from (x, y), for every cursor read of the screens.
//   returns GETLOC's code; 0 without a screen or when the run is being
//   stopped.
int16_t screen_locate(float &x, float &y);

// GETLOC from the process-wide cursor, which is stored back.
//   returns GETLOC's code (0: no screen).
int16_t screen_read_cursor(float &x, float &y);

// Colour 0 over the menu row, then its frame from x0 to x1 in colour 15.
void blank_menu_row(float x0, float x1);
// Colour 15 text centred on a point.
void centred_text(float x, float y, float height, const char *text);

// What a command asks the screen to do next, besides a NAV_ request.
constexpr int16_t COMMAND_READ_AGAIN = 0;  // nothing changed
constexpr int16_t COMMAND_REDRAW = 1;

// The main menu of twelve boxes in the menu row.
void draw_main_menu();

// Carries out the input (x, y, code) as the cursor position dispatches it:
// overview clicks set the window, detail clicks pick, menu boxes choose.
//   returns COMMAND_READ_AGAIN, COMMAND_REDRAW or a NAV_ request.
int16_t screen_command(pick_screen &s, float x, float y, int16_t code);

// The overview x as a sample number, trunc(x / (10 / sample_count)).
int32_t overview_sample(const pick_screen &s, float x);

// Pick entry dialogues. prompt: started from the menu box (ask for the
// position first) rather than by a click at x.
//   returns 0, or -1 when the locator ran out of screen mid-dialogue.
int pick_p(pick_screen &s, bool prompt, float x);
int pick_s(pick_screen &s, bool prompt, float x);
int pick_coda(pick_screen &s);
