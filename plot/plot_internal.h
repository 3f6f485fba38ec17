// Shared inside the plot package only.
#pragma once

#include "plot.h"

// One answer line of a text-screen menu: the number it starts with, or -1
// when it does not start with one. End of input is an unhandled failure.
int16_t plot_menu_answer();

// World point to pixel: column = trunc((x - xmin) / xs), row = H - 1 -
// trunc((y - ymin) / ys), kept within 16 bits.
void plot_map(float x, float y, int16_t &row, int16_t &column);

// Appends a pen record (with the pending window and colour records before
// it) to the plot file in plot modes 2 and 3. A failed write closes the
// file and leaves the error pending (plot mode 1).
void plot_record_pen(int16_t code, float x, float y);

// Copies text into a setting field, cut to PLOT_TEXT_MAX characters.
void plot_set_text(char *field, const char *text);

// A directory setting that already ends with a separator (a backslash, or
// the host's slash) gets none appended.
bool plot_ends_with_separator(const char *text);
