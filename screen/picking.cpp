// The picking screen: entry computations, the full redraw and the loop that
// reads the cursor until a navigation request ends the screen.
#include "screen_internal.h"

#include "platform.h"
#include "plot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

screen_process screen_globals = {5.0f, 4.0f, 0.0f, {}, nullptr, false};

void screen_reset() {
    screen_globals.cursor_x = 5.0f;
    screen_globals.cursor_y = 4.0f;
    screen_globals.clock_time = false;
}

namespace {

constexpr float OVERVIEW_ZERO = 6.975f;  // zero line of the overview markers
constexpr float AXIS_Y = 6.15f;          // base line of the time axis

// Denominator of the overview's x: the last offset, at least 1 so that a
// one-sample trace does not divide by zero.
float overview_span(const pick_screen &s) { return s.sample_count > 1 ? static_cast<float>(s.sample_count - 1) : 1.0f; }

float overview_x(const pick_screen &s, double offset) { return static_cast<float>(offset * 10.0 / overview_span(s)); }

// The sample at an offset, the offset kept within the trace.
int16_t sample_at(const pick_screen &s, int32_t offset) {
    if (s.sample_count < 1) return 0;
    if (offset < 0) offset = 0;
    if (offset >= s.sample_count) offset = s.sample_count - 1;
    return s.samples[offset];
}

void line(float x1, float y1, float x2, float y2) {
    PLTPEN(x1, y1, PEN_MOVE);
    PLTPEN(x2, y2, PEN_DRAW);
}

void left_text(float x, float y, float height, const char *text) {
    VECTXT(x, y, height, text, 0.0f, static_cast<int16_t>(strlen(text)));
}

// Axis labels: six characters right aligned, blanks stripped; too wide a
// number shows as asterisks.
void axis_label(int32_t t, char (&text)[12]) {
    if (t > 999999) snprintf(text, sizeof text, "******");
    else snprintf(text, sizeof text, "%d", static_cast<int>(t));
}

int32_t label_interval(float rate) {
    const int32_t r = static_cast<int32_t>(rate);
    if (r >= 1500) return 250;
    if (r >= 750) return 100;
    if (r >= 300) return 50;
    if (r >= 150) return 20;
    if (r >= 50) return 10;
    return 5;
}

// The input file up to the first point of its own name (a point in a folder
// name does not count) and the three characters after it.
void draw_file_line(const pick_screen &s) {
    char text[NAME_TEXT + 8] = "FILE=";
    size_t n = strlen(s.input_file);
    const char *own = s.input_file;
    for (const char *c = s.input_file; *c; c++)
        if (*c == '/' || *c == '\\') own = c + 1;
    const char *dot = strchr(own, '.');
    if (dot) {
        size_t keep = static_cast<size_t>(dot - s.input_file) + 4;
        if (keep < n) n = keep;
    }
    if (n > NAME_TEXT - 1) n = NAME_TEXT - 1;
    strncat(text, s.input_file, n);
    PENCLR(11);
    if (!analyst_on()) {
        left_text(0.0f, 7.75f, 0.175f, text);
        return;
    }
    // The analyst's line keeps to the top edge and to the screen's width:
    // a path too long loses its first folders.
    const float h = legible(0.175f);
    const size_t room = static_cast<size_t>(10.0f / h), length = strlen(text);
    char shown[sizeof text];
    if (length > room && room > 8) snprintf(shown, sizeof shown, "FILE=...%s", text + length - (room - 8));
    else snprintf(shown, sizeof shown, "%s", text);
    left_text(0.0f, ANALYST_FILE_TOP - h, h, shown);
}

// The overview's time axis: a tick every second, a long one with its
// number every `every` seconds. Seconds that fall into one pixel column draw
// the pixels of one tick, so each column is drawn once, with its first
// labelled second if it has one: a trace of many seconds per column (a very
// low rate) costs one tick per column, not one per second.
void draw_axis(const pick_screen &s) {
    PENCLR(11);
    left_text(0.0f, 6.005f, legible(0.12f), "0");
    PENCLR(3);
    line(0.0f, 6.25f, 0.0f, AXIS_Y);
    if (s.rate > 0.0f && s.sample_count > 0) {
        const int32_t every = label_interval(s.rate);
        const double length = static_cast<double>(s.sample_count) / s.rate;
        const int32_t seconds = length < 2147483646.0 ? static_cast<int32_t>(length) : 2147483646;
        const double per_second = s.rate * 10.0 / overview_span(s);  // world x of one second
        auto x_of = [&](int32_t t) { return static_cast<float>(static_cast<double>(t) * per_second); };
        auto column = [&](int32_t t) { return std::trunc((x_of(t) - plot_current.xmin) / plot_current.xs); };
        int32_t t = 0;
        while (t <= seconds) {
            // The column's last second: estimated from where the next
            // column begins, then settled by the mapping itself.
            const float c = column(t);
            const double guess = std::floor(((c + 1.0) * plot_current.xs + plot_current.xmin) / per_second);
            int32_t end = !(guess > t) ? t : guess > seconds ? seconds : static_cast<int32_t>(guess);
            while (end > t && column(end) != c) end--;
            while (end < seconds && column(end + 1) == c) end++;

            const int32_t from = t > 0 ? t : 1;
            const int32_t labelled = from + (every - from % every) % every;  // first multiple of every
            const bool label = labelled <= end;
            const float x = x_of(label ? labelled : t);
            PLTPEN(x, AXIS_Y, PEN_DRAW);
            if (label) {
                PLTPEN(x, 6.25f, PEN_DRAW);
                char text[12];
                axis_label(labelled, text);
                PENCLR(11);
                const float h = legible(0.1f);
                // The analyst's screen keeps the number inside the screen.
                const float half = analyst_on() ? 0.5f * h * static_cast<float>(strlen(text)) : 0.0f;
                centred_text(x + half > 10.0f ? 10.0f - half : x, 6.065f, h, text);
                PENCLR(3);
            } else {
                PLTPEN(x, 6.2f, PEN_DRAW);
            }
            PLTPEN(x, AXIS_Y, PEN_MOVE);
            if (end >= seconds) break;
            t = end + 1;
        }
    }
    PLTPEN(10.0f, AXIS_Y, PEN_DRAW);
    PLTPEN(10.0f, 6.25f, PEN_DRAW);
}

// A P or S marker over the overview.
void overview_marker(const pick_screen &s, int32_t offset, float a, const char *letter) {
    const float x = overview_x(s, offset);
    line(x, static_cast<float>(sample_at(s, offset - 1)) * a + OVERVIEW_ZERO, x, 6.625f);
    centred_text(x, 6.5625f, legible(0.1f), letter);
    line(x, 6.5f, x, AXIS_Y);
}

void draw_overview(const pick_screen &s) {
    draw_axis(s);
    PENCLR(7);
    if (s.sample_count > 0) DRWTRC(0.0f, 6.4f, 10.0f, 7.55f, 0, s.sample_count, s.samples);

    float m = s.max_abs;
    if (static_cast<float>(s.peak) / s.max_abs > 25.0f) m = static_cast<float>(s.peak) / 25.0f;
    const float a = 1.25f / (2.0f * m);
    const station_pick &r = *s.record;
    PENCLR(12);
    // A pick before the trace start has offset 0 and no marker.
    if (r.p_weight != NO_PICK_WEIGHT && s.p_offset != 0) overview_marker(s, s.p_offset, a, "P");
    if (s.s_offset != 0) overview_marker(s, s.s_offset, a, "S");
    if (r.coda != 0) {
        const float x = overview_x(s, static_cast<double>(r.coda) * s.rate + s.p_offset);
        for (int k = 0; k < 13; k += 2) {
            const float y = 6.35f + 0.1f * static_cast<float>(k);
            line(x, y, x, y + 0.1f);
        }
    }

    PENCLR(14);
    const float xf = overview_x(s, s.first);
    PLTPEN(xf + 0.05f, 6.35f, PEN_MOVE);
    PLTPEN(xf, 6.35f, PEN_DRAW);
    PLTPEN(xf, 7.6f, PEN_DRAW);
    PLTPEN(xf + 0.05f, 7.6f, PEN_DRAW);
    const float xl = overview_x(s, s.last);
    PLTPEN(xl - 0.05f, 6.35f, PEN_MOVE);
    PLTPEN(xl, 6.35f, PEN_DRAW);
    PLTPEN(xl, 7.6f, PEN_DRAW);
    PLTPEN(xl - 0.05f, 7.6f, PEN_DRAW);
}

// The bracket at an edge of the detail area, its arms pointing inward.
void detail_bracket(float x, float inward) {
    const float y0 = (MENU_BASE - DETAIL_BOTTOM) / 2.0f + DETAIL_BOTTOM;
    PLTPEN(x + inward * 0.1f, DETAIL_BOTTOM, PEN_MOVE);
    PLTPEN(x, DETAIL_BOTTOM, PEN_DRAW);
    PLTPEN(x, y0, PEN_DRAW);
    PLTPEN(x + inward * 0.05f, y0, PEN_DRAW);
    PLTPEN(x, y0, PEN_MOVE);
    PLTPEN(x, MENU_BASE, PEN_DRAW);
    PLTPEN(x + inward * 0.1f, MENU_BASE, PEN_DRAW);
}

void draw_texts(const pick_screen &s) {
    char text[64];
    int n = 0;
    while (n < 4 && s.record->station[n] != '\0') n++;
    while (n > 0 && s.record->station[n - 1] == ' ') n--;
    memcpy(text, s.record->station, static_cast<size_t>(n));
    text[n] = '\0';
    PENCLR(14);
    if (n > 0) VECTXT(5.0f, MENU_BASE + 0.725f, 0.4f, text, 0.0f, static_cast<int16_t>(-n));

    PENCLR(11);
    snprintf(text, sizeof text, "PEAK=%05d COMPONENT=%c", s.max_abs, s.component ? s.component : ' ');
    left_text(0.0f, MENU_BASE + 0.78f, 0.15f, text);
    snprintf(text, sizeof text, "XMAG=%.2f", static_cast<double>(s.xmag));
    left_text(0.0f, MENU_BASE + 0.57f, 0.15f, text);
    snprintf(text, sizeof text, "IST=%.21s ", s.header_time);
    left_text(6.25f, MENU_BASE + 0.78f, 0.15f, text);
    snprintf(text, sizeof text, "SPS=%.3f", static_cast<double>(s.rate));
    left_text(6.25f, MENU_BASE + 0.57f, 0.15f, text);
}

float limited(float y) {
    if (y > MENU_BASE) return MENU_BASE;
    if (y < DETAIL_BOTTOM) return DETAIL_BOTTOM;
    return y;
}

// The column the plot package maps an x to.
int32_t column_of(float x) { return static_cast<int32_t>(std::trunc((x - plot_current.xmin) / plot_current.xs)); }

// A P or S marker in the detail area; S ends in a slanted stroke.
void detail_marker(const pick_screen &s, int32_t offset, const char *letter, bool slanted) {
    const float x = static_cast<float>(offset - s.first + 1) * detail_dx(s);
    line(x, limited(detail_y(s, offset)), x, 1.0f);
    centred_text(x, 0.88f, legible(0.12f), letter);
    line(x, 0.79f, x, 0.75f);
    line(x - 0.05f, 0.75f, x + 0.05f, slanted ? 0.5f : 0.75f);
}

}  // namespace

float detail_dx(const pick_screen &s) { return 10.0f / static_cast<float>(s.last - s.first + 1); }

float detail_b(const pick_screen &s) {
    // A negative peak would turn the trace upside down; it counts as none.
    const float b = s.peak <= 0 ? (MENU_BASE - DETAIL_BOTTOM) / (20.0f / s.xmag)
                                : (MENU_BASE - DETAIL_BOTTOM) / (2.0f * static_cast<float>(s.peak) / s.xmag);
    return analyst_on() ? b * s.gain * s.boost : b;
}

float detail_y(const pick_screen &s, int32_t offset) {
    const float y0 = (MENU_BASE - DETAIL_BOTTOM) / 2.0f + DETAIL_BOTTOM;
    return static_cast<float>(sample_at(s, offset)) * detail_b(s) + y0;
}

// The detail trace as the polyline through every sample of the window, but
// with each pixel column's samples reduced to its first, lowest, highest and
// last ones (in their order): the vertical strokes between them cover the
// same pixels, so a wide window costs a scan of its samples and a few pen
// operations per column. The last column is drawn in full, so that its end
// pixel is left out as the full polyline leaves it.
void draw_detail_trace(const pick_screen &s) {
    if (s.sample_count < 1) return;
    const float dx = detail_dx(s);
    const float b = detail_b(s);  // positive: the lowest value has the lowest y
    const float y0 = (MENU_BASE - DETAIL_BOTTOM) / 2.0f + DETAIL_BOTTOM;
    auto x_of = [&](int32_t n) { return static_cast<float>(n - s.first) * dx; };
    auto y_of = [&](int32_t n) { return limited(static_cast<float>(s.samples[n - 1]) * b + y0); };
    auto column = [&](int32_t n) { return column_of(x_of(n)); };

    PLTPEN(0.0f, y_of(s.first), PEN_MOVE);
    int32_t group = s.first + 1;  // first sample of the column being drawn
    while (group <= s.last) {
        // The column's last sample: estimated from where the next column
        // begins, then settled by the mapping itself.
        const int32_t c = column(group);
        const double next_x = (c + 1.0) * plot_current.xs + plot_current.xmin;
        double guess = s.first + std::floor(next_x / dx);
        if (guess > s.last) guess = s.last;
        int32_t end = guess < group ? group : static_cast<int32_t>(guess);
        while (end > group && column(end) != c) end--;
        while (end < s.last && column(end + 1) == c) end++;
        if (end == s.last) break;

        int32_t low = group, high = group;
        for (int32_t n = group + 1; n <= end; n++) {
            if (s.samples[n - 1] < s.samples[low - 1]) low = n;
            if (s.samples[n - 1] > s.samples[high - 1]) high = n;
        }
        const int32_t points[4] = {group, low < high ? low : high, low < high ? high : low, end};
        int32_t done = group - 1;
        for (int32_t n : points) {
            if (n <= done) continue;
            PLTPEN(x_of(n), y_of(n), PEN_DRAW);
            done = n;
        }
        group = end + 1;
    }
    for (int32_t n = group; n <= s.last; n++) PLTPEN(x_of(n), y_of(n), PEN_DRAW);
}

void centred_text(float x, float y, float height, const char *text) {
    VECTXT(x, y, height, text, 0.0f, static_cast<int16_t>(-static_cast<int>(strlen(text))));
}

void blank_menu_row(float x0, float x1) {
    FILBOX(0.0f, MENU_BASE + 0.1f, 9.9f, MENU_BASE + 0.4f, 0);
    PENCLR(15);
    PLTPEN(x0, ROW_LOW, PEN_MOVE);
    PLTPEN(x1, ROW_LOW, PEN_DRAW);
    PLTPEN(x1, ROW_HIGH, PEN_DRAW);
    PLTPEN(x0, ROW_HIGH, PEN_DRAW);
    PLTPEN(x0, ROW_LOW, PEN_DRAW);
}

int16_t screen_locate(float &x, float &y) {
    const int16_t code = GETLOC(x, y);
    // A run being stopped (window closed, Ctrl-C, SIGTERM) reads as if
    // there were no screen: the open dialogue is dropped, the screen ends
    // with EXIT.
    return stop_requested() != STOP_NONE ? 0 : code;
}

int16_t screen_read_cursor(float &x, float &y) {
    x = screen_globals.cursor_x;
    y = screen_globals.cursor_y;
    const int16_t code = screen_locate(x, y);
    if (code == 0) return 0;
    screen_globals.cursor_x = x;
    screen_globals.cursor_y = y;
    return code;
}

namespace {

// The offset of a pick time (0.0: none) from the first sample, as a real
// and rounded; before the trace start it shows as none.
void pick_offset(const pick_screen &s, double time, double &position, int32_t &offset) {
    position = 0.0;
    offset = 0;
    if (time == 0.0) return;
    position = (time - s.start_time) * s.rate;
    offset = nint(position);
    if (offset < 0) offset = 0;
}

}  // namespace

void screen_enter(pick_screen &s, const char *location_setting, station_pick &record, int16_t peak, double start_time,
                  float rate, char component, const char *input_file, const int16_t *samples, int32_t sample_count) {
    s.location_setting = location_setting;
    s.record = &record;
    s.peak = peak;
    s.start_time = start_time;
    s.rate = rate;
    s.component = component;
    s.input_file = input_file;
    s.samples = samples;
    s.sample_count = sample_count > 0 ? sample_count : 0;
    analyst_enter(s);

    screen_time_text(start_time, s.header_time);

    pick_offset(s, record.p_time, s.p_position, s.p_offset);
    pick_offset(s, record.s_time, s.s_position, s.s_offset);

    int32_t max_abs = 1;
    for (int32_t k = 0; k < s.sample_count; k++) {
        const int32_t v = samples[k] < 0 ? -static_cast<int32_t>(samples[k]) : samples[k];
        if (v > max_abs) max_abs = v;
    }
    s.max_abs = static_cast<int16_t>(max_abs > 32767 ? 32767 : max_abs);

    s.xmag = static_cast<float>(peak) / static_cast<float>(s.max_abs);
    if (s.xmag < 1.0f) s.xmag = 1.0f;
    if (s.xmag > 100.0f) s.xmag = 100.0f;

    // One sample per pixel column, P in the middle; a short trace whole.
    const int32_t w = PIXWID();
    const int32_t h = (w - 1) / 2;
    if (s.sample_count < w || w < 2) {
        s.first = 1;
        s.last = s.sample_count > 0 ? s.sample_count : 1;
        return;
    }
    int32_t c = record.p_weight != NO_PICK_WEIGHT ? s.p_offset : 0;
    if (c < h + 1) c = h + 1;
    if (c > s.sample_count - (h + 1)) c = s.sample_count - (h + 1);
    s.first = c - h;
    s.last = c + h + 1;
}

void screen_redraw(const pick_screen &s) {
    FILBOX(0.0f, 0.0f, 10.0f, 8.0f, 0);
    draw_file_line(s);
    draw_overview(s);
    PENCLR(14);
    detail_bracket(0.0f, 1.0f);
    detail_bracket(10.0f, -1.0f);
    draw_texts(s);
    LOCINF(*s.record, s.start_time, s.rate, s.p_position, s.s_position, s.input_file, s.location_setting);
    draw_detail_trace(s);
    const station_pick &r = *s.record;
    PENCLR(12);
    if (r.p_weight != NO_PICK_WEIGHT && s.first <= s.p_offset && s.p_offset <= s.last)
        detail_marker(s, s.p_offset, "P", false);
    if (s.s_offset != 0 && s.first <= s.s_offset && s.s_offset <= s.last) detail_marker(s, s.s_offset, "S", true);
    if (analyst_on()) analyst_redraw(s);
    draw_main_menu();
}

void screen_leave(pick_screen &s) {
    station_pick &r = *s.record;
    if (s.p_offset != 0) r.p_time = s.start_time + s.p_position / s.rate;
    if (s.s_offset != 0) r.s_time = s.start_time + s.s_position / s.rate;
}

int16_t picking_screen(const char *location_setting, station_pick &record, const int16_t &peak,
                       const double &start_time, const float &rate, const char &component, const char *input_file,
                       const int16_t *samples, const int32_t &sample_count) {
    pick_screen s;
    screen_enter(s, location_setting, record, peak, start_time, rate, component, input_file, samples, sample_count);
    screen_globals.shown = &record;
    static bool warned = false;
    if (analyst_on() && plot_current.display_mode == 6 && !warned) {
        warned = true;
        fflush(stdout);
        fprintf(stderr, "\nWARNING: Display mode 6 shows nothing of the picking screen; choose another (/M3)\n");
    }
    for (;;) {
        screen_redraw(s);
        int16_t next = COMMAND_READ_AGAIN;
        while (next == COMMAND_READ_AGAIN) {
            float x, y;
            // Only the main read reports moves and the wheel; the dialogues
            // take a choice from a button or a key.
            plot_current.cursor.report = analyst_on() ? 1 : 0;
            const int16_t code = screen_read_cursor(x, y);
            plot_current.cursor.report = 0;
            next = code == 0 ? NAV_EXIT : screen_command(s, x, y, code);
        }
        if (next != COMMAND_REDRAW) {
            screen_leave(s);
            return next;
        }
    }
}
