// Plot primitives: the pen, colour, filled boxes, stroke text, traces and
// the graphic locator, in world coordinates mapped to the surface's pixels.
#include "plot.h"
#include "plot_internal.h"

#include "platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int16_t to_pixel(float v) {
    // NaN and far-away points stay within 16 bits; the raster layer drops them.
    if (!(v > -32768.0f)) return -32768;
    if (v > 32767.0f) return 32767;
    return static_cast<int16_t>(v);
}

// A pixel position kept within 16 bits, so that a far end stays on its side.
int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::max<int32_t>(-32768, std::min<int32_t>(32767, v))); }

// Raster output only where OPNPLT switched the display into graphics.
bool drawing_on_screen() {
    const plot_state &p = plot_current;
    return p.screen && (p.plot_mode == PLOT_SCREEN || p.plot_mode == PLOT_BOTH);
}

int16_t close_plot() {
    plot_state &p = plot_current;
    int16_t result = 0;
    restore_text_mode();
    PLTERR(PLTERR_SILENT, "%s", "");
    if (p.plot_mode == PLOT_BOTH || p.plot_mode == PLOT_FILE) {
        bool keep = true;
        if (p.prompt) {
            fputs(p.hardcopy_on ? "\nHardcopy the current plot? (Y/n)" : "\nSave the current plot? (Y/n)", stdout);
            int key = console_getch();
            if (key < 0) unhandled_failure(FAIL_PAST_END, "CON");
            fputs("\n", stdout);
            keep = key == '\r' || key == '\n' || key == 'Y' || key == 'y';
        }
        result = ENDPLT(keep);
    }
    p.plot_mode = PLOT_CLOSED;
    p.screen = false;
    return result;
}

// The world point of a pixel's corner, column x xs + xmin and (H - 1 - row)
// x ys + ymin, raised by the rounding steps that the single-precision
// product may have lost, so that the mapping takes it back to this pixel
// and not to the one before: a cursor stored and read again stays put.
void pixel_corner(int16_t row, int16_t column, float &x, float &y) {
    const plot_state &p = plot_current;
    x = static_cast<float>(column) * p.xs + p.xmin;
    y = static_cast<float>(p.height - 1 - row) * p.ys + p.ymin;
    for (int step = 0; step < 16; step++) {
        int16_t r, c;
        plot_map(x, y, r, c);
        if (r == row && c == column) return;
        if (c < column) x = std::nextafter(x, HUGE_VALF);
        if (r > row) y = std::nextafter(y, HUGE_VALF);
        if (c > column || r < row) return;
    }
}

}  // namespace

void plot_map(float x, float y, int16_t &row, int16_t &column) {
    const plot_state &p = plot_current;
    column = to_pixel((x - p.xmin) / p.xs);
    int16_t up = to_pixel((y - p.ymin) / p.ys);
    row = clamp16(p.height - 1 - up);
}

int16_t PLTPEN(float x, float y, int16_t code) {
    plot_state &p = plot_current;
    if (p.plot_mode <= 0) return 0;
    int16_t action = static_cast<int16_t>(code < 0 ? -code : code);
    if (action == PEN_CLOSE) return close_plot();
    if (action != PEN_DRAW && action != PEN_MOVE && action != PEN_DRAW_RELATIVE && action != PEN_MOVE_RELATIVE)
        return 0;

    float tx = x, ty = y;
    if (action == PEN_DRAW_RELATIVE || action == PEN_MOVE_RELATIVE) {
        tx = p.pen_x + x;
        ty = p.pen_y + y;
    }
    int16_t row, column;
    plot_map(tx, ty, row, column);
    if ((action == PEN_DRAW || action == PEN_DRAW_RELATIVE) && drawing_on_screen())
        draw_line(p.pen_row, p.pen_column, row, column, static_cast<int16_t>(p.colour));
    plot_record_pen(code, x, y);
    p.pen_column = column;
    p.pen_row = row;
    if (code > 0) {
        p.pen_x = tx;
        p.pen_y = ty;
    } else {
        if (p.xmin < p.xmax) {
            p.xmin -= tx;
            p.xmax -= tx;
        } else {
            p.xmin += tx;
            p.xmax += tx;
        }
        if (p.ymin < p.ymax) {
            p.ymin -= ty;
            p.ymax -= ty;
        } else {
            p.ymin += ty;
            p.ymax += ty;
        }
        p.pen_x = p.pen_y = 0.0f;
    }
    return 0;
}

void PENCLR(uint16_t colour) {
    plot_state &p = plot_current;
    if (p.plot_mode <= 0) return;
    // The analyst's screen keeps every colour but black visible on a
    // two-colour display, where the modulo would blank half of them.
    if (p.analyst && p.colours == 2 && colour != 0) colour = 1;
    if (p.colours) p.colour = static_cast<uint16_t>(colour % p.colours);
    p.colour_pending = true;
}

void FILBOX(float x1, float y1, float x2, float y2, uint16_t colour) {
    const plot_state &p = plot_current;
    if (p.plot_mode <= 0 || !drawing_on_screen()) return;
    int16_t row1, column1, row2, column2;
    plot_map(x1, y1, row1, column1);
    plot_map(x2, y2, row2, column2);
    fill_rect(row1, column1, row2, column2, static_cast<int16_t>(colour % p.colours));
}

void VECTXT(float x, float y, float height, const char *text, float angle, int16_t count) {
    plot_state &p = plot_current;
    if (p.plot_mode <= 0 || !text) return;
    float x0 = 0.0f, y0 = 0.0f;
    int n = count;
    if (n < 0) {
        n = -n;
        x0 = 0.5f * height * static_cast<float>(n);
        y0 = -0.5f * height;
    }
    int length = static_cast<int>(strlen(text));
    if (n > length) n = length;

    const float s = height / 1024.0f;
    const double a = static_cast<double>(angle) * p.degree_factor;
    const float sin_a = static_cast<float>(sin(a));
    const float cos_a = static_cast<float>(cos(a));
    const stroke_font &font = p.font;
    for (int i = 0; i < n; i++) {
        unsigned code = static_cast<unsigned char>(text[i]);
        // The index covers codes 1 to 128; others have no glyph.
        if (code < 1 || code > 128) continue;
        unsigned first = font.index[code - 1];
        if (first == 0) continue;
        const float cell = static_cast<float>(i) * height - x0;
        for (unsigned r = first - 1; r < font.count; r++) {
            const stroke_record &k = font.strokes[r];
            float u = static_cast<float>(k.x) * s + cell;
            float v = static_cast<float>(k.y) * s + y0;
            // Pen flags other than 0 and 1 (a damaged font) give an ignored code.
            int16_t pen_code = static_cast<int16_t>(k.pen == 1 ? PEN_DRAW : k.pen == 0 ? PEN_MOVE : 0);
            PLTPEN(x + u * cos_a - v * sin_a, y + u * sin_a + v * cos_a, pen_code);
            if (k.pen == 0 && k.x == 0 && k.y == 0) break;
        }
    }
    if (p.plot_mode <= 0) return;
    p.pen_x = x;
    p.pen_y = y;
    plot_map(x, y, p.pen_row, p.pen_column);
}

void DRWTRC(float x1, float y1, float x2, float y2, int16_t scale, int32_t n, const int16_t *samples) {
    plot_state &p = plot_current;
    if (p.plot_mode <= 0 || n <= 0 || !samples) return;
    int32_t top = scale < 0 ? -static_cast<int32_t>(scale) : scale;
    if (top == 0) {
        // The largest magnitude from the extremes, in 16-bit lanes.
        int16_t least = 0, most = 0;
        for (int32_t i = 0; i < n; i++) {
            least = samples[i] < least ? samples[i] : least;
            most = samples[i] > most ? samples[i] : most;
        }
        top = -static_cast<int32_t>(least) > most ? -static_cast<int32_t>(least) : most;
        if (top == 0) top = 1;
    }
    int16_t unused, column1, column2;
    plot_map(x1, y1, unused, column1);
    plot_map(x2, y2, unused, column2);
    int32_t columns = static_cast<int32_t>(column2) - column1 + 1;
    // x2 one column left of x1: endlessly dense, and no column to draw.
    if (columns == 0) return;
    float q = static_cast<float>(n) / static_cast<float>(columns);

    if (q >= 2.0f) {
        if (!drawing_on_screen()) return;
        int16_t row_top, row_bottom;
        plot_map(x1, y2, row_top, unused);
        plot_map(x1, y1, row_bottom, unused);
        int32_t centre = row_top + (row_bottom - row_top + 1) / 2;
        int32_t half = row_bottom - centre - 1;
        // A box too low for a half height still gets a usable divisor.
        if (half < 1) half = 1;
        int32_t divisor = top / half;
        if (divisor < 1) divisor = 1;
        const int16_t colour = static_cast<int16_t>(p.colour);
        float position = 0.0f;
        int32_t consumed = 0;
        for (int32_t column = column1; column <= column2; column++) {
            int16_t low = 32767, high = -32767;
            position += q;
            int32_t k = position >= static_cast<float>(n) ? n : static_cast<int32_t>(position);
            if (k <= consumed) continue;
            for (int32_t i = consumed; i < k; i++) {
                low = samples[i] < low ? samples[i] : low;
                high = samples[i] > high ? samples[i] : high;
            }
            consumed = k - 1;
            vline(clamp16(centre - low / divisor), static_cast<int16_t>(column), clamp16(centre - high / divisor),
                  colour);
        }
        return;
    }

    float step = (x2 - x1) / static_cast<float>(n);
    float yc = y1 + (y2 - y1) * 0.5f;
    float f = (y2 - yc) / static_cast<float>(top);
    PLTPEN(x1, static_cast<float>(samples[0]) * f + yc, PEN_MOVE);
    float x = x1 + step;
    for (int32_t i = 1; i < n && x <= x2; i++) {
        PLTPEN(x, static_cast<float>(samples[i]) * f + yc, PEN_DRAW);
        x += step;
    }
}

int16_t GETLOC(float &x, float &y) {
    plot_state &p = plot_current;
    if (!drawing_on_screen()) return 0;
    locator &c = p.cursor;
    plot_map(x, y, c.row, c.column);
    xor_cursor(c.row, c.column, c.colour);
    track_cursor(c);
    // A move or a turn of the wheel lets go of no button, and the motion
    // that follows it belongs to the next tracking. Where moves are
    // reported, a button held is followed to its release, a drag.
    if (c.report && (c.left_button || c.right_button)) follow_buttons(c);
    else if (!c.moved && !c.wheel) wait_buttons_up();
    xor_cursor(c.drag_row, c.drag_column, c.colour);
    pixel_corner(c.row, c.column, x, y);
    if (c.left_button) return 1;
    if (c.right_button) return 2;
    if (c.wheel) return LOC_WHEEL;
    if (c.moved) return LOC_MOVED;
    return static_cast<int16_t>(c.key);
}

bool locator_drag(float &x, float &y) {
    const locator &c = plot_current.cursor;
    if (!c.dragged) return false;
    pixel_corner(c.drag_row, c.drag_column, x, y);
    return true;
}

int16_t PIXWID() { return plot_current.width; }

int16_t PIXHGT() { return plot_current.height; }
