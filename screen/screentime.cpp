// Times as the screens write them: the library's month/day/year layout with
// the year in two digits, so that years from 2000 keep every field in its
// column.
#include "screen.h"

#include "timeconv.h"

#include <cstddef>
#include <cstdio>

void screen_time_text(double time, char (&text)[SCREEN_TIME_SIZE]) {
    int year, month, day, hour, minute;
    double second;
    seconds_to_date(time, year, month, day, hour, minute, second);
    const int yy = (year % 100 + 100) % 100;
    char wide[64];
    snprintf(wide, sizeof wide, "%02d/%02d/%02d %02d:%02d %06.3f", month, day, yy, hour, minute, second);
    size_t n = 0;
    for (; n + 1 < SCREEN_TIME_SIZE && wide[n]; n++) text[n] = wide[n];
    text[n] = '\0';
}
