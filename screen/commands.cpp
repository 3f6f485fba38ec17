// The main menu of the picking screen and the dispatch of each cursor input
// by where the cursor stands: overview, detail area or menu row.
#include "screen_internal.h"

#include "plot.h"

#include <cstring>

namespace {

constexpr int BOXES = 12;
constexpr float BOX_LEFT = 0.5f;
constexpr float BOX_WIDTH = 0.75f;

// Labels and requests of the twelve boxes; 0 = a blank box.
enum { BOX_NONE = 0, BOX_P = 1, BOX_S = 2, BOX_CODA = 3 };
struct menu_box {
    const char *label;
    int16_t request;  // NAV_ request, or 0
    int pick;         // BOX_
};
const menu_box boxes[BOXES] = {
    {"FIRST", NAV_FIRST, BOX_NONE},
    {"PREV", NAV_PREV, BOX_NONE},
    {"NEXT", NAV_NEXT, BOX_NONE},
    {"LAST", NAV_LAST, BOX_NONE},
    {"", 0, BOX_NONE},
    {"JUMP", NAV_JUMP, BOX_NONE},
    {"", 0, BOX_NONE},
    {" P  ", 0, BOX_P},
    {" S  ", 0, BOX_S},
    {"CODA", 0, BOX_CODA},
    {"", 0, BOX_NONE},
    {"EXIT", NAV_EXIT, BOX_NONE},
};

// The box's label as big as it reads, but within its box.
float label_height(const char *label) {
    const float h = legible(0.1f), widest = (BOX_WIDTH - 0.01f) / static_cast<float>(strlen(label));
    return h > 0.1f && h > widest ? (widest > 0.1f ? widest : 0.1f) : h;
}

float box_edge(int i) { return BOX_LEFT + BOX_WIDTH * static_cast<float>(i); }

// The box (0 .. 11) strictly inside which x lies, or -1 (a separator or
// outside the row).
int box_at(float x) {
    for (int i = 0; i < BOXES; i++)
        if (x > box_edge(i) && x < box_edge(i + 1)) return i;
    return -1;
}

// A new bound from the overview. A bound that would cross the other one
// takes the window along with its width, cut at the trace's ends, so that
// the window always lies within the trace with first <= last.
void set_window(pick_screen &s, bool left, int32_t n) {
    const int32_t end = s.sample_count > 0 ? s.sample_count : 1;
    if (n < 1) n = 1;
    if (n > end) n = end;
    const int32_t width = s.last - s.first;
    if (left) {
        if (n > s.last) s.last = n > end - width ? end : n + width;
        s.first = n;
    } else {
        if (n < s.first) s.first = n < 1 + width ? 1 : n - width;
        s.last = n;
    }
}

}  // namespace

int32_t overview_sample(const pick_screen &s, float x) {
    const float per_unit = 10.0f / static_cast<float>(s.sample_count);
    const float v = x / per_unit;
    if (!(v > -2147483520.0f)) return INT32_MIN;
    if (!(v < 2147483520.0f)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

void draw_main_menu() {
    FILBOX(0.0f, MENU_BASE + 0.1f, 9.9f, MENU_BASE + 0.4f, 0);
    PENCLR(15);
    PLTPEN(BOX_LEFT, ROW_LOW, PEN_MOVE);
    PLTPEN(9.5f, ROW_LOW, PEN_DRAW);
    PLTPEN(9.5f, ROW_HIGH, PEN_DRAW);
    PLTPEN(BOX_LEFT, ROW_HIGH, PEN_DRAW);
    PLTPEN(BOX_LEFT, ROW_LOW, PEN_DRAW);
    for (int i = 0; i < BOXES; i++) {
        PLTPEN(box_edge(i), ROW_LOW, PEN_MOVE);
        PLTPEN(box_edge(i), ROW_HIGH, PEN_DRAW);
    }
    for (int i = 0; i < BOXES; i++)
        if (boxes[i].label[0])
            centred_text(0.875f + BOX_WIDTH * static_cast<float>(i), MENU_BASE + 0.25f, label_height(boxes[i].label),
                         boxes[i].label);
}

namespace {
int16_t dos_command(pick_screen &s, float x, float y, int16_t code);

bool same_step(const pick_screen::undo_step &a, const pick_screen::undo_step &b) {
    const station_pick &p = a.record, &q = b.record;
    return p.p_time == q.p_time && p.s_time == q.s_time && p.p_weight == q.p_weight && p.s_weight == q.s_weight &&
           p.p_onset == q.p_onset && p.s_onset == q.s_onset && p.p_first_motion == q.p_first_motion &&
           p.s_first_motion == q.s_first_motion && p.coda == q.coda && a.p_offset == b.p_offset &&
           a.s_offset == b.s_offset && a.p_position == b.p_position && a.s_position == b.s_position;
}
}  // namespace

int16_t screen_command(pick_screen &s, float x, float y, int16_t code) {
    if (!analyst_on()) return dos_command(s, x, y, code);
    // Every change of the picks can be undone, whichever way it was made.
    pick_screen::undo_step before = {*s.record, s.p_offset, s.s_offset, s.p_position, s.s_position};
    analyst_readout(s, x, y);
    const size_t depth = s.undo.size();
    int16_t next = COMMAND_READ_AGAIN;
    if (!analyst_command(s, x, y, code, next)) next = dos_command(s, x, y, code);
    const pick_screen::undo_step after = {*s.record, s.p_offset, s.s_offset, s.p_position, s.s_position};
    // An undo took its step back already.
    if (s.undo.size() >= depth && !same_step(before, after)) s.undo.push_back(before);
    return next;
}

namespace {

int16_t dos_command(pick_screen &s, float x, float y, int16_t code) {
    if (y >= OVERVIEW_BOTTOM) {
        if (code != 1 && code != 2) return COMMAND_READ_AGAIN;
        set_window(s, code == 1, overview_sample(s, x));
        return COMMAND_REDRAW;
    }
    if (y < MENU_BASE) {
        if (code != 1 && code != 2) return COMMAND_READ_AGAIN;
        const int done = code == 1 ? pick_p(s, false, x) : pick_s(s, false, x);
        return done < 0 ? NAV_EXIT : COMMAND_REDRAW;
    }
    if (y < ROW_LOW || y > ROW_HIGH) return COMMAND_READ_AGAIN;
    const int i = box_at(x);
    if (i < 0) return COMMAND_READ_AGAIN;
    const menu_box &box = boxes[i];
    if (box.request) return box.request;
    int done = 0;
    switch (box.pick) {
    case BOX_P: done = pick_p(s, true, 0.0f); break;
    case BOX_S: done = pick_s(s, true, 0.0f); break;
    case BOX_CODA: done = pick_coda(s); break;
    default: return COMMAND_READ_AGAIN;
    }
    return done < 0 ? NAV_EXIT : COMMAND_REDRAW;
}

}  // namespace
