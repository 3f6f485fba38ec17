// Entry of P, S and coda picks: the position, then choices read from small
// menus in the menu row.
#include "screen_internal.h"

#include "plot.h"

#include <cmath>

namespace {

constexpr int QUIT = -100;       // choice value of the weight menus' QUIT
constexpr int NO_SCREEN = -101;  // the locator has no screen any more

// A range of the menu row, strictly inside which x chooses the value.
struct choice {
    float low, high;
    int value;
};

// The erase and quit ranges of the P weight are wider than their boxes.
const choice p_weights[] = {{3.5f, 4.0f, 0},   {4.0f, 4.5f, 1}, {4.5f, 5.0f, 2},
                            {5.0f, 5.5f, 3},   {5.5f, 6.0f, 4}, {6.25f, 7.25f, NO_PICK_WEIGHT},
                            {7.5f, 8.5f, QUIT}};
const choice s_weights[] = {{3.5f, 4.0f, 0},   {4.0f, 4.5f, 1}, {4.5f, 5.0f, 2},
                            {5.0f, 5.5f, 3},   {5.5f, 6.0f, 4}, {6.5f, 7.0f, NO_PICK_WEIGHT},
                            {7.5f, 8.0f, QUIT}};
const choice onsets[] = {{4.0f, 4.5f, ONSET_EMERGENT}, {4.5f, 5.0f, ONSET_NONE}, {5.0f, 5.5f, ONSET_IMPULSIVE}};
const choice motions[] = {{3.5f, 4.0f, FM_POOR_UP}, {4.0f, 4.5f, FM_UP},        {4.5f, 5.0f, FM_NONE},
                          {5.0f, 5.5f, FM_DOWN},    {5.5f, 6.0f, FM_POOR_DOWN}, {6.0f, 6.5f, FM_NOISE}};

// A choice menu: separators from `from` every 0.5 up to `to`, labels centred
// in the boxes that have one.
struct menu_label {
    const char *text;
    float x;
};
void draw_choice_menu(float from, float to, const menu_label *labels, int count, float height) {
    FILBOX(0.0f, MENU_BASE + 0.1f, 9.9f, MENU_BASE + 0.4f, 0);
    PENCLR(15);
    PLTPEN(1.5f, ROW_LOW, PEN_MOVE);
    PLTPEN(8.5f, ROW_LOW, PEN_DRAW);
    PLTPEN(8.5f, ROW_HIGH, PEN_DRAW);
    PLTPEN(1.5f, ROW_HIGH, PEN_DRAW);
    PLTPEN(1.5f, ROW_LOW, PEN_DRAW);
    for (float x = from; x <= to + 0.01f; x += 0.5f) {
        PLTPEN(x, ROW_LOW, PEN_MOVE);
        PLTPEN(x, ROW_HIGH, PEN_DRAW);
    }
    for (int i = 0; i < count; i++) centred_text(labels[i].x, MENU_BASE + 0.25f, legible(height), labels[i].text);
}

void draw_weight_menu() {
    const menu_label labels[] = {{"0", 3.75f}, {"1", 4.25f},    {"2", 4.75f},   {"3", 5.25f},
                                 {"4", 5.75f}, {"ERAS", 6.75f}, {"QUIT", 7.75f}};
    draw_choice_menu(3.5f, 8.0f, labels, 7, 0.1f);
}

// Reads the cursor until it lies in the menu row strictly inside one of the
// ranges; the code of the input does not matter. The analyst's screen also
// takes the key that names a choice: keys[k] (upper case) chooses range k.
template <int N>
int read_choice(const choice (&ranges)[N], const char (&keys)[N + 1]) {
    for (;;) {
        float x, y;
        const int16_t code = screen_read_cursor(x, y);
        if (code == 0) return NO_SCREEN;
        const int c = code >= 0x100 ? code & 0xFF : 0;
        if (analyst_on() && c > ' ') {
            const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            for (int k = 0; k < N; k++)
                if (keys[k] == upper) return ranges[k].value;
        }
        if (y < ROW_LOW || y > ROW_HIGH) continue;
        for (const choice &r : ranges)
            if (x > r.low && x < r.high) return r.value;
    }
}

// A prompt in the menu row, over a blanked and framed row.
void row_prompt(const char *text) {
    blank_menu_row(0.5f, 9.5f);
    centred_text(5.0f, MENU_BASE + 0.25f, 0.15f, text);
}

// A prompt in the strip below the detail area.
void strip_prompt(const char *text) {
    FILBOX(0.0f, 0.0f, 9.0f, 0.48f, 0);
    PENCLR(15);
    centred_text(5.0f, 0.25f, 0.15f, text);
}

// Offset of a position chosen in the detail area, kept within the trace and
// off offset 0, which would read as no pick and lose the pick's time.
int32_t chosen_offset(const pick_screen &s, float x) {
    int32_t o = nint(x / detail_dx(s)) + s.first - 1;
    if (o > s.sample_count - 1) o = s.sample_count - 1;
    if (o < 1) o = 1;
    return o;
}

// How wide a time span each weight stands for, around the chosen position.
void draw_weight_aid(const pick_screen &s, float x) {
    const float y_p = detail_y(s, chosen_offset(s, x) - 1);
    const float base = y_p >= DETAIL_BOTTOM + 0.76f ? y_p - 0.76f : DETAIL_BOTTOM + 0.2f;
    const float spans[4] = {0.1f, 0.25f, 0.5f, 1.0f};
    const int32_t width = s.last - s.first > 0 ? s.last - s.first : 1;
    const char *digits[4] = {"0", "1", "2", "3"};
    PENCLR(13);
    for (int k = 3; k >= 0; k--) {
        const float half = (10.0f - 0.0f) * s.rate * spans[k] / static_cast<float>(width) / 2.0f;
        const float y = base + static_cast<float>(3 - k) * 0.15f;
        PLTPEN(x - half > 0.0f ? x - half : 0.0f, y, PEN_MOVE);
        PLTPEN(x + half < 10.0f ? x + half : 10.0f, y, PEN_DRAW);
        const float h = legible(0.08f), half_box = h > 0.08f ? 0.6f * h : 0.05f;
        FILBOX(x - half_box, y - half_box, x + half_box, y + half_box, 0);
        VECTXT(x, y, h, digits[k], 0.0f, -1);
    }
}

// The position of a pick started from the menu box: one cursor read after
// the prompt, wherever the cursor is.
int ask_position(const char *prompt, float &x) {
    row_prompt(prompt);
    float y;
    return screen_read_cursor(x, y) == 0 ? -1 : 0;
}

// A coda in whole seconds as the record holds it: 0 .. 32767.
int16_t coda_seconds(double seconds) {
    if (!(seconds > 0.0)) return 0;
    return static_cast<int16_t>(seconds > 32767.0 ? 32767.0 : std::trunc(seconds));
}

}  // namespace

int pick_p(pick_screen &s, bool prompt, float x) {
    if (prompt && ask_position("PICK P ARRIVAL", x) < 0) return -1;
    draw_weight_menu();
    draw_weight_aid(s, x);
    strip_prompt("Enter P Weight (0-4)");
    const int weight = read_choice(p_weights, "01234EQ");
    if (weight == NO_SCREEN) return -1;
    if (weight == QUIT) return 0;

    station_pick &r = *s.record;
    r.p_weight = static_cast<int16_t>(weight);
    const int32_t o = chosen_offset(s, x);
    if (r.coda != 0) {
        // The coda end stays where it was.
        r.coda = coda_seconds(r.coda + std::trunc((s.p_offset - o) / static_cast<double>(s.rate)));
    }
    s.p_offset = o;
    s.p_position = o;
    if (weight == NO_PICK_WEIGHT) {
        erase_p(s);
        return 0;
    }

    strip_prompt("Enter P Onset (E,I)");
    const menu_label onset_labels[] = {{"E", 4.25f}, {"0", 4.75f}, {"I", 5.25f}};
    draw_choice_menu(4.0f, 5.5f, onset_labels, 3, 0.15f);
    const int onset = read_choice(onsets, "E0I");
    if (onset == NO_SCREEN) return -1;
    r.p_onset = static_cast<int16_t>(onset);

    strip_prompt("Enter P First Motion (U,D,+,-,N)");
    const menu_label motion_labels[] = {{"+", 3.75f}, {"U", 4.25f}, {"0", 4.75f},
                                        {"D", 5.25f}, {"-", 5.75f}, {"N", 6.25f}};
    draw_choice_menu(3.5f, 6.5f, motion_labels, 6, 0.15f);
    const int motion = read_choice(motions, "+U0D-N");
    if (motion == NO_SCREEN) return -1;
    r.p_first_motion = static_cast<int16_t>(motion);
    return 0;
}

int pick_s(pick_screen &s, bool prompt, float x) {
    if (prompt && ask_position("PICK S ARRIVAL", x) < 0) return -1;
    strip_prompt("Enter S Weight (0-4)");
    draw_weight_menu();
    draw_weight_aid(s, x);
    const int weight = read_choice(s_weights, "01234EQ");
    if (weight == NO_SCREEN) return -1;
    if (weight == QUIT) return 0;

    station_pick &r = *s.record;
    r.s_weight = static_cast<int16_t>(weight);
    s.s_offset = chosen_offset(s, x);
    s.s_position = s.s_offset;
    if (weight == NO_PICK_WEIGHT) erase_s(s);
    return 0;
}

void erase_p(pick_screen &s) {
    station_pick &r = *s.record;
    r.p_weight = NO_PICK_WEIGHT;
    r.p_time = 0.0;
    s.p_offset = 0;
    s.p_position = 0.0;
    r.p_first_motion = FM_NONE;
    r.p_onset = ONSET_NONE;
    r.coda = 0;
}

void erase_s(pick_screen &s) {
    station_pick &r = *s.record;
    r.s_weight = NO_PICK_WEIGHT;
    r.s_time = 0.0;
    s.s_offset = 0;
    s.s_position = 0.0;
    r.s_first_motion = FM_NONE;
    r.s_onset = ONSET_NONE;
}

void coda_at(pick_screen &s, float x, float y) {
    const double k =
        y >= OVERVIEW_BOTTOM ? overview_sample(s, x) : std::trunc(x / detail_dx(s)) + static_cast<double>(s.first);
    station_pick &r = *s.record;
    r.coda = k <= s.p_offset ? 0 : coda_seconds((k - s.p_offset) / static_cast<double>(s.rate));
}

int pick_coda(pick_screen &s) {
    float x, y;
    row_prompt("PICK CODA");
    if (screen_read_cursor(x, y) == 0) return -1;
    coda_at(s, x, y);
    return 0;
}
