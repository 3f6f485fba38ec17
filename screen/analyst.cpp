// The analyst's screen ([GRAFOX] ANALYST=Y): gain, filters, a time axis and
// the cursor's readout, zoom and pan, shortcut keys, undo and text big
// enough to read. Without the setting none of it is drawn or taken.
#include "screen_internal.h"

#include "autopick.h"
#include "plot.h"
#include "timeconv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Text shorter than this many pixel rows is not read reliably.
constexpr float LEGIBLE_PIXELS = 9.0f;

constexpr float GAIN_LOW = 1.0f / 64.0f, GAIN_HIGH = 4096.0f;
constexpr int32_t LEAST_WINDOW = 8;  // samples the zoom keeps in view
constexpr float DRAG_PIXELS = 3.0f;  // columns a drag moves at least, else it is a click

// The gain and filter beside XMAG; the readout at the top left of the
// detail view, over the trace; the help line above the overview.
constexpr float STATUS_X = 1.6f, STATUS_Y = MENU_BASE + 0.57f;
constexpr float READOUT_X = 0.12f, READOUT_Y = MENU_BASE - 0.25f, READOUT_RIGHT = 4.6f;
constexpr float HELP_Y = 7.58f;

// The shortcut keys: character codes (either case) or BIOS codes.
constexpr uint16_t KEY_CTRL_LEFT = 0x7300, KEY_CTRL_RIGHT = 0x7400;
constexpr uint16_t KEY_HOME = 0x4700, KEY_END = 0x4F00, KEY_PGUP = 0x4900, KEY_PGDN = 0x5100;

float text_height() { return legible(0.15f); }

// What the keys do: the help line above the overview takes as many of
// these as fit at a height that reads, the first always; H shows them all.
const char *const HELP_GROUPS[] = {"H KEYS", "N B NEXT/BACK", "P S C PICK", "E ERAS",  "U UNDO", "+-0 GAIN",
                                   "F FILT", "W ALL",         "I O ZOOM",   "T CLOCK", "J JUMP", "X EXIT"};

// The list H shows over the detail view, in two columns: the key, what it
// does.
struct key_help {
    const char *key, *what;
};
const key_help KEY_LIST[] = {
    {"N PGDN", "NEXT TRACE"},
    {"B PGUP", "PREV TRACE"},
    {"HOME END", "FIRST, LAST"},
    {"J", "CHOOSER"},
    {"X", "EXIT"},
    {"P S", "PICK P, S"},
    {"C", "CODA END"},
    {"E", "ERASE NEAREST"},
    {"U", "UNDO"},
    {"+ - 0", "GAIN"},
    {"CTRL+WHEEL", "GAIN"},
    {"F", "FILTER"},
    {"WHEEL I O", "ZOOM"},
    {"DRAG", "PAN"},
    {"CTRL+ARROW", "PAN"},
    {"W", "WHOLE TRACE"},
    {"T", "CLOCK TIME"},
    {"H", "THIS LIST"},
};
constexpr size_t KEY_WIDTH = 11;  // characters of the key column

void left_text(float x, float y, float height, const char *text) {
    VECTXT(x, y, height, text, 0.0f, static_cast<int16_t>(strlen(text)));
}

// The sample number (from 1) under x in the detail view, within the window.
int32_t detail_sample(const pick_screen &s, float x) {
    double n = std::floor(static_cast<double>(x) / detail_dx(s)) + s.first;
    if (n < s.first) n = s.first;
    if (n > s.last) n = s.last;
    return static_cast<int32_t>(n);
}

void set_window(pick_screen &s, double first, double width) {
    const int32_t count = s.sample_count > 0 ? s.sample_count : 1;
    if (width > count) width = count;
    if (width < LEAST_WINDOW) width = count < LEAST_WINDOW ? count : LEAST_WINDOW;
    if (first < 1.0) first = 1.0;
    if (first + width - 1.0 > count) first = count - width + 1.0;
    s.first = static_cast<int32_t>(std::lround(first));
    s.last = s.first + static_cast<int32_t>(std::lround(width)) - 1;
    if (s.last > count) s.last = count;
}

// Zoom by factor (below 1: in) keeping the sample under x where it is.
void zoom(pick_screen &s, float x, double factor) {
    const double width = s.last - s.first + 1;
    const double under = s.first + static_cast<double>(x) / detail_dx(s);
    const double wider = width * factor;
    set_window(s, under - x / 10.0 * wider, wider);
}

void pan(pick_screen &s, double fraction) {
    const double width = s.last - s.first + 1;
    set_window(s, s.first + fraction * width, width);
}

void set_gain(pick_screen &s, float gain) {
    if (gain < GAIN_LOW) gain = GAIN_LOW;
    if (gain > GAIN_HIGH) gain = GAIN_HIGH;
    s.gain = gain;
}

// The shown samples for the filter chosen, and the boost that lets the
// filtered trace fill the area as the raw one does.
void apply_filter(pick_screen &s) {
    s.samples = s.raw_samples;
    s.boost = 1.0f;
    if (s.filter == FILTER_OFF || s.sample_count < 1) return;
    const float low = s.filter == FILTER_HIGH_PASS ? screen_globals.high_pass : plot_current.band_low;
    const float high = s.filter == FILTER_HIGH_PASS ? 0.0f : plot_current.band_high;
    s.filtered.resize(static_cast<size_t>(s.sample_count));
    butterworth_copy(s.raw_samples, s.sample_count, s.rate, low, high, s.filtered.data());
    s.samples = s.filtered.data();
    int32_t most = 1;
    for (int16_t v : s.filtered) most = std::max(most, v < 0 ? -static_cast<int32_t>(v) : v);
    s.boost = static_cast<float>(s.max_abs) / static_cast<float>(most);
}

// A filter that has no corner to work with is left out of the cycle.
bool filter_usable(const pick_screen &s, int filter) {
    const float nyquist = 0.5f * s.rate;
    if (filter == FILTER_HIGH_PASS) return screen_globals.high_pass > 0.0f && screen_globals.high_pass < nyquist;
    if (filter == FILTER_BAND_PASS) return plot_current.band_low > 0.0f && plot_current.band_low < nyquist;
    return true;
}

void next_filter(pick_screen &s) {
    do s.filter = (s.filter + 1) % FILTER_COUNT;
    while (!filter_usable(s, s.filter));
    apply_filter(s);
}

void filter_text(const pick_screen &s, char *text, size_t size) {
    switch (s.filter) {
    case FILTER_HIGH_PASS: snprintf(text, size, "HP %g HZ", static_cast<double>(screen_globals.high_pass)); break;
    case FILTER_BAND_PASS:
        snprintf(text, size, "BP %g-%g HZ", static_cast<double>(plot_current.band_low),
                 static_cast<double>(plot_current.band_high));
        break;
    default: snprintf(text, size, "RAW"); break;
    }
}

void draw_status(const pick_screen &s) {
    char text[64], filter[32];
    filter_text(s, filter, sizeof filter);
    if (s.gain >= 1.0f) snprintf(text, sizeof text, "GAIN=%g %s", static_cast<double>(s.gain), filter);
    else snprintf(text, sizeof text, "GAIN=1/%g %s", static_cast<double>(1.0f / s.gain), filter);
    PENCLR(14);
    left_text(STATUS_X, STATUS_Y, text_height(), text);
}

// A step of 1, 2 or 5 times a power of ten giving at most `most` steps.
double nice_step(double span, int most) {
    double step = std::pow(10.0, std::floor(std::log10(span / most)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * m) <= most) return step * m;
    return step * 10.0;
}

// Steps that fall on the clock's seconds, minutes and hours.
double clock_step(double span, int most) {
    static const double steps[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05,  0.1,   0.2,   0.5,   1.0,    2.0,
                                   5.0,   10.0,  15.0,  30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0};
    for (double step : steps)
        if (span / step <= most) return step;
    return nice_step(span, most);
}

int decimals_of(double step) { return step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9)); }

// A time on the file's scale as hours, minutes and seconds of its day.
void clock_text(double time, int decimals, char *text, size_t size) {
    int year, month, day, hour, minute;
    double second;
    // Rounded first, so that 59.9996 s is the next minute and not 60.000.
    const double p = std::pow(10.0, decimals);
    seconds_to_date(std::round(time * p) / p + 1e-6, year, month, day, hour, minute, second);
    if (decimals == 0) snprintf(text, size, "%02d:%02d:%02d", hour, minute, static_cast<int>(second));
    else snprintf(text, size, "%02d:%02d:%0*.*f", hour, minute, decimals + 3, decimals, std::floor(second * p) / p);
}

// The name at the axis's right end: seconds from the trace start, or the
// clock.
const char *axis_name() { return screen_globals.clock_time ? "H:M:S" : "SEC"; }

// Seconds from the trace start (or the clock's time, T) along the detail
// view's bottom edge: ticks up from it, their numbers just above.
void draw_time_axis(const pick_screen &s) {
    if (!(s.rate > 0.0f)) return;
    const float dx = detail_dx(s);
    const double from = (s.first - 1) / static_cast<double>(s.rate), to = (s.last - 1) / static_cast<double>(s.rate);
    const double span = to - from > 0.0 ? to - from : 1.0 / s.rate;
    const float h = legible(0.12f);
    const bool clock = screen_globals.clock_time;
    const float right = 9.9f - static_cast<float>(strlen(axis_name())) * h;
    double step = nice_step(span, 8);
    if (clock) {
        // As many labels as fit side by side with a gap of two characters.
        for (int most = 8; most >= 1; most--) {
            step = clock_step(span, most);
            const int d = decimals_of(step);
            const float width = h * static_cast<float>(8 + (d > 0 ? d + 1 : 0) + 2);
            if (width * static_cast<float>(most) <= right) break;
        }
    }
    const int decimals = decimals_of(step);
    // Clock labels fall on whole multiples of the step of the clock's time.
    const double origin = clock ? s.start_time : 0.0;
    PENCLR(3);
    PLTPEN(0.0f, DETAIL_BOTTOM, PEN_MOVE);
    PLTPEN(10.0f, DETAIL_BOTTOM, PEN_DRAW);
    for (double a = std::ceil((origin + from) / step - 1e-9) * step; a <= origin + to + 1e-9; a += step) {
        double t = a - origin;
        if (std::fabs(t) < 1e-9) t = 0.0;  // no "-0" at the trace start
        const float x = static_cast<float>((t * s.rate + 1.0 - s.first) * dx);
        PENCLR(3);
        PLTPEN(x, DETAIL_BOTTOM, PEN_MOVE);
        PLTPEN(x, DETAIL_BOTTOM + 0.08f, PEN_DRAW);
        char text[32];
        if (clock) clock_text(a, decimals, text, sizeof text);
        else snprintf(text, sizeof text, "%.*f", decimals, t);
        const float half = 0.5f * h * static_cast<float>(strlen(text));
        PENCLR(11);
        // Above the markers' letters.
        // The label of a tick at the left edge is pushed inside the screen.
        if (x >= 0.0f && x + half <= right) centred_text(x < half ? half : x, DETAIL_BOTTOM + 0.3f, h, text);
    }
    PENCLR(11);
    left_text(right + 0.05f, DETAIL_BOTTOM + 0.3f - 0.5f * h, h, axis_name());
}

void draw_help(const pick_screen &) {
    PENCLR(7);
    const float h = legible(0.1f);
    const size_t room = static_cast<size_t>(9.9f / h);
    char text[128] = "";
    for (const char *group : HELP_GROUPS) {
        const size_t n = strlen(text);
        if (n > 0 && n + 2 + strlen(group) > room) break;
        snprintf(text + n, sizeof text - n, "%s%s", n > 0 ? "  " : "", group);
    }
    // The first group alone is narrower than any screen. Below the file
    // line, however tall that is.
    const float below_file = ANALYST_FILE_TOP - legible(0.175f) - 0.02f - h;
    left_text(0.0f, below_file < HELP_Y ? below_file : HELP_Y, h, text);
}

// Every key, over the detail view until the next redraw.
void draw_key_list() {
    const int count = static_cast<int>(sizeof KEY_LIST / sizeof KEY_LIST[0]), rows = (count + 1) / 2;
    size_t widest = 0;
    for (const key_help &k : KEY_LIST) widest = std::max(widest, KEY_WIDTH + strlen(k.what));
    const float column = 4.9f, top = MENU_BASE - 0.6f;
    float h = legible(0.12f);
    if (h * static_cast<float>(widest) > column - 0.1f) h = (column - 0.1f) / static_cast<float>(widest);
    const float step = 1.5f * h, bottom = top - step * static_cast<float>(rows) - 0.1f;
    FILBOX(0.05f, bottom, 9.95f, top + step, 0);
    PENCLR(15);
    PLTPEN(0.05f, top + step, PEN_MOVE);
    PLTPEN(9.95f, top + step, PEN_DRAW);
    PLTPEN(9.95f, bottom, PEN_DRAW);
    PLTPEN(0.05f, bottom, PEN_DRAW);
    PLTPEN(0.05f, top + step, PEN_DRAW);
    for (int i = 0; i < count; i++) {
        const float x = 0.15f + column * static_cast<float>(i / rows), y = top - step * static_cast<float>(i % rows);
        PENCLR(14);
        left_text(x, y, h, KEY_LIST[i].key);
        PENCLR(15);
        left_text(x + h * static_cast<float>(KEY_WIDTH), y, h, KEY_LIST[i].what);
    }
}

}  // namespace

bool analyst_on() { return plot_current.analyst; }

float legible(float height) {
    if (!plot_current.analyst || PIXHGT() < 1) return height;
    const float least = LEGIBLE_PIXELS * (plot_current.ymax - plot_current.ymin) / static_cast<float>(PIXHGT());
    return height > least ? height : least;
}

void analyst_enter(pick_screen &s) {
    s.raw_samples = s.samples;
    s.gain = 1.0f;
    s.filter = FILTER_OFF;
    s.boost = 1.0f;
    s.filtered.clear();
    s.undo.clear();
}

void analyst_redraw(const pick_screen &s) {
    draw_status(s);
    draw_time_axis(s);
    draw_help(s);
    analyst_readout(s, screen_globals.cursor_x, screen_globals.cursor_y);
}

void analyst_readout(const pick_screen &s, float x, float y) {
    FILBOX(READOUT_X, READOUT_Y - 0.05f, READOUT_RIGHT, MENU_BASE - 0.02f, 0);
    int32_t n = 0;
    if (y >= OVERVIEW_BOTTOM) n = overview_sample(s, x) + 1;
    else if (y >= DETAIL_BOTTOM && y < MENU_BASE) n = detail_sample(s, x);
    if (n < 1 || n > s.sample_count || !(s.rate > 0.0f)) return;
    char text[64];
    const double t = (n - 1) / static_cast<double>(s.rate);
    if (screen_globals.clock_time) {
        char clock[32];
        clock_text(s.start_time + t, 3, clock, sizeof clock);
        snprintf(text, sizeof text, "TIME %s  AMP %d", clock, s.samples[n - 1]);
    } else {
        snprintf(text, sizeof text, "TIME %.3f S  AMP %d", t, s.samples[n - 1]);
    }
    PENCLR(14);
    left_text(READOUT_X, READOUT_Y, text_height(), text);
}

bool analyst_command(pick_screen &s, float x, float y, int16_t code, int16_t &next) {
    next = COMMAND_REDRAW;
    const bool in_detail = y < MENU_BASE && y >= 0.0f;
    if (code == LOC_MOVED) {
        analyst_readout(s, x, y);
        next = COMMAND_READ_AGAIN;
        return true;
    }
    float to_x = x, to_y = y;
    // A hand that shakes while clicking makes no drag.
    if ((code == 1 || code == 2) && locator_drag(to_x, to_y) && std::fabs(to_x - x) >= DRAG_PIXELS * plot_current.xs) {
        plot_current.cursor.dragged = 0;
        // A drag in the overview carries the detail window along; one in
        // the detail view carries the trace, so the window moves the
        // other way. Elsewhere it is the click it began with.
        const double width = s.last - s.first + 1;
        if (y >= OVERVIEW_BOTTOM) set_window(s, s.first + static_cast<double>(to_x - x) * s.sample_count / 10.0, width);
        else if (in_detail) set_window(s, s.first - static_cast<double>(to_x - x) / detail_dx(s), width);
        else return false;
        screen_globals.cursor_x = to_x;
        screen_globals.cursor_y = to_y;
        return true;
    }
    if (code == LOC_WHEEL) {
        const int steps = plot_current.cursor.wheel;
        // With a modifier the wheel turns the gain, else it zooms.
        if (plot_current.cursor.shifts & 0x0F) set_gain(s, s.gain * std::pow(2.0f, static_cast<float>(steps)));
        else if (in_detail) zoom(s, x, std::pow(0.5, steps));
        else if (y >= OVERVIEW_BOTTOM) {
            // Over the whole trace: the detail window centred where the cursor points.
            const double wider = (s.last - s.first + 1) * std::pow(0.5, steps);
            set_window(s, overview_sample(s, x) + 1 - wider / 2.0, wider);
        } else next = COMMAND_READ_AGAIN;
        return true;
    }
    const uint16_t key = static_cast<uint16_t>(code);
    switch (key) {
    case KEY_CTRL_LEFT: pan(s, -0.25); return true;
    case KEY_CTRL_RIGHT: pan(s, 0.25); return true;
    case KEY_HOME: next = NAV_FIRST; return true;
    case KEY_END: next = NAV_LAST; return true;
    case KEY_PGUP: next = NAV_PREV; return true;
    case KEY_PGDN: next = NAV_NEXT; return true;
    default: break;
    }
    const int c = key >= 0x100 ? (key & 0xFF) : 0;  // the character, 0 for extended keys
    switch (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) {
    case '+':
    case '=': set_gain(s, s.gain * 2.0f); return true;
    case '-': set_gain(s, s.gain * 0.5f); return true;
    case '0': set_gain(s, 1.0f); return true;
    case 'F': next_filter(s); return true;
    case 'W': set_window(s, 1.0, s.sample_count); return true;
    case 'T': screen_globals.clock_time = !screen_globals.clock_time; return true;
    case 'H': {
        // Any key or button puts the screen back.
        draw_key_list();
        float kx = x, ky = y;
        if (screen_read_cursor(kx, ky) == 0) next = NAV_EXIT;
        return true;
    }
    case 'I': zoom(s, in_detail ? x : 5.0f, 0.5); return true;
    case 'O': zoom(s, in_detail ? x : 5.0f, 2.0); return true;
    case 'N': next = NAV_NEXT; return true;
    case 'B': next = NAV_PREV; return true;
    case 'J': next = NAV_JUMP; return true;
    case 'X': next = NAV_EXIT; return true;
    case 'P':
        if (pick_p(s, !in_detail, x) < 0) next = NAV_EXIT;
        return true;
    case 'S':
        if (pick_s(s, !in_detail, x) < 0) next = NAV_EXIT;
        return true;
    case 'C':
        if (in_detail || y >= OVERVIEW_BOTTOM) coda_at(s, x, y);
        else if (pick_coda(s) < 0) next = NAV_EXIT;
        return true;
    case 'E': {
        // The pick nearest the cursor goes.
        const double at = s.first + static_cast<double>(x) / detail_dx(s);
        const bool p = s.record->p_weight != NO_PICK_WEIGHT && s.p_offset != 0;
        const bool sp = s.s_offset != 0;
        if (p && (!sp || std::fabs(at - s.p_offset) <= std::fabs(at - s.s_offset))) erase_p(s);
        else if (sp) erase_s(s);
        else next = COMMAND_READ_AGAIN;
        return true;
    }
    case 'U': {
        if (s.undo.empty()) {
            next = COMMAND_READ_AGAIN;
            return true;
        }
        const pick_screen::undo_step &u = s.undo.back();
        *s.record = u.record;
        s.p_offset = u.p_offset;
        s.s_offset = u.s_offset;
        s.p_position = u.p_position;
        s.s_position = u.s_position;
        s.undo.pop_back();
        return true;
    }
    default: return false;
    }
}

void screen_set_high_pass(float corner) { screen_globals.high_pass = corner; }

void screen_note_component(int16_t index, char component) {
    if (index >= 0 && index < MAX_TRACES) screen_globals.components[index] = component;
}
