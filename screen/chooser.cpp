// The station chooser: the station names as a grid over the upper part of
// the screen, and the record whose cell the analyst points at.
#include "screen.h"
#include "screen_internal.h"

#include "plot.h"

#include <cstring>

namespace {

constexpr int GRID_COLUMNS = 16;
constexpr int GRID_ROWS = MAX_TRACES / GRID_COLUMNS;  // rows of cell texts
constexpr float GRID_LEFT = 0.2f, GRID_RIGHT = 9.8f, GRID_TOP = 5.8f;
constexpr float CELL_WIDTH = 0.6f, CELL_HEIGHT = 0.2f;

void line(float x1, float y1, float x2, float y2) {
    PLTPEN(x1, y1, PEN_MOVE);
    PLTPEN(x2, y2, PEN_DRAW);
}

// The analyst's grid has cells twice as tall: the station on the upper
// line, its component below, both as big as the cell lets them be read.
constexpr float ANALYST_CELL_HEIGHT = 2.0f * CELL_HEIGHT;

float cell_height() { return analyst_on() ? ANALYST_CELL_HEIGHT : CELL_HEIGHT; }

// One line of a cell, centred on (x, y), within the cell's width and half
// its height.
void cell_line(float x, float y, const char *text) {
    const int n = static_cast<int>(strlen(text));
    if (n == 0) return;
    float h = legible(0.11f);
    const float widest = (CELL_WIDTH - 0.06f) / static_cast<float>(n), highest = 0.42f * ANALYST_CELL_HEIGHT;
    if (h > widest) h = widest;
    if (h > highest) h = highest;
    VECTXT(x, y, h, text, 0.0f, static_cast<int16_t>(-n));
}

// The trace on display is marked: filled blue, or framed where there is no
// colour to fill with.
void analyst_cells(int16_t last_trace, const station_table &table) {
    const float half_width = 0.5f * CELL_WIDTH - 0.02f, half_height = 0.5f * ANALYST_CELL_HEIGHT - 0.02f;
    for (int i = 0; i <= last_trace && i < MAX_TRACES; i++) {
        const float x = 0.5f + CELL_WIDTH * static_cast<float>(i % GRID_COLUMNS);
        const float y = GRID_TOP - ANALYST_CELL_HEIGHT * (static_cast<float>(i / GRID_COLUMNS) + 0.5f);
        const bool shown = screen_globals.shown == &table.picks[i];
        if (shown && plot_current.colours > 2)
            FILBOX(x - half_width, y - half_height, x + half_width, y + half_height, 1);
        if (shown && plot_current.colours <= 2) {
            PENCLR(15);
            line(x - half_width, y - half_height, x + half_width, y - half_height);
            PLTPEN(x + half_width, y + half_height, PEN_DRAW);
            PLTPEN(x - half_width, y + half_height, PEN_DRAW);
            PLTPEN(x - half_width, y - half_height, PEN_DRAW);
        }
        char name[8] = "";
        memcpy(name, table.picks[i].station, 4);
        size_t n = strlen(name);
        while (n > 0 && name[n - 1] == ' ') name[--n] = '\0';
        const char component[2] = {screen_globals.components[i], '\0'};
        PENCLR(shown ? 14 : 15);
        cell_line(x, y + 0.25f * ANALYST_CELL_HEIGHT, name);
        PENCLR(shown ? 14 : 11);
        cell_line(x, y - 0.25f * ANALYST_CELL_HEIGHT, component);
    }
    PENCLR(15);
}

}  // namespace

int16_t CHOSTA(const int16_t &last_trace, const station_table &table) {
    // Rows in use; no traces at all still give one.
    const int rows = last_trace / GRID_COLUMNS + 1;
    const float height = cell_height();
    const float bottom = GRID_TOP - height * static_cast<float>(rows);
    // The analyst's title goes below the taller grid when the DOS one's
    // place is taken.
    const float title = analyst_on() && bottom - 0.35f < 4.0f ? bottom - 0.35f : 4.0f;

    FILBOX(0.0f, title - 0.05f, 9.9f, 6.0f, 0);
    for (int i = 0; i <= GRID_COLUMNS; i++) {
        float x = GRID_LEFT + CELL_WIDTH * static_cast<float>(i);
        line(x, GRID_TOP, x, bottom);
    }
    for (int j = 0; j <= rows; j++) {
        float y = GRID_TOP - height * static_cast<float>(j);
        line(GRID_LEFT, y, GRID_RIGHT, y);
    }
    if (analyst_on()) {
        analyst_cells(last_trace, table);
    } else {
        // Every record's cell text, also of the rows below the grid.
        for (int r = 0; r < GRID_ROWS; r++)
            for (int c = 0; c < GRID_COLUMNS; c++) {
                char name[5] = "";
                memcpy(name, table.picks[GRID_COLUMNS * r + c].station, 4);
                VECTXT(0.5f + CELL_WIDTH * static_cast<float>(c), 5.7f - CELL_HEIGHT * static_cast<float>(r), 0.11f,
                       name, 0.0f, -4);
            }
    }
    line(2.0f, title, 8.0f, title);
    PLTPEN(8.0f, title + 0.2f, PEN_DRAW);
    PLTPEN(2.0f, title + 0.2f, PEN_DRAW);
    PLTPEN(2.0f, title, PEN_DRAW);
    VECTXT(5.0f, title + 0.1f, legible(0.12f), "CHOOSE STATION", 0.0f, -14);

    float x = 5.0f, y = 5.0f;
    for (;;) {
        // Without a screen, or when the run is being stopped, nobody chooses.
        if (screen_locate(x, y) == 0) return 0;
        if (x >= GRID_LEFT && x <= GRID_RIGHT && y >= bottom && y <= GRID_TOP) break;
    }
    int column = static_cast<int>((x - GRID_LEFT) / CELL_WIDTH);
    int row = static_cast<int>((GRID_TOP - y) / height);
    int index = GRID_COLUMNS * row + column;
    if (index < 0 || index > last_trace) index = 0;
    return static_cast<int16_t>(index);
}
