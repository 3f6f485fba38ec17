// Reading the location listing by its columns.
#include "listing.h"

#include "fields.h"
#include "platform.h"

#include <cstring>

int listing_read(FILE *f, listing_line &line) {
    line.length = text_read_record(f, line.text, LISTING_LINE_MAX);
    if (line.length < 0) {
        line.kept = line.length = 0;
        return -1;
    }
    line.kept = line.length < LISTING_LINE_MAX ? line.length : LISTING_LINE_MAX;
    return 0;
}

// Searched by length, not by strstr: a NUL byte in a line does not end it.
static bool contains(const listing_line &line, int width, const char *word) {
    int n = line.kept < width ? line.kept : width;
    int w = static_cast<int>(strlen(word));
    for (int i = 0; i + w <= n; i++)
        if (memcmp(line.text + i, word, static_cast<size_t>(w)) == 0) return true;
    return false;
}

bool listing_is_origin(const listing_line &line, int width) { return contains(line, width, "ORIGIN"); }

bool listing_is_table_header(const listing_line &line) { return contains(line, 6, "STN"); }

bool listing_ends_table(const listing_line &line) {
    return line.length < LISTING_STATION_MIN || line.text[0] == '1';
}

int listing_summary_number(const listing_line &line, long &value) {
    return field_read_int(line.text, 52, 3, value);
}

static void take(const listing_line &line, int col, char *field, int width) {
    std::string text = field_text(line.text, col, width);
    memcpy(field, text.data(), static_cast<size_t>(width));
    field[width] = '\0';
}

void listing_station_read(const listing_line &line, listing_station &station) {
    take(line, 2, station.stn, 4);
    take(line, 7, station.dist, 5);
    take(line, 13, station.azm, 3);
    take(line, 21, station.prmk, 4);
    take(line, 31, station.p_sec, 5);
    take(line, 55, station.p_res, 5);
    take(line, 61, station.p_wt, 5);
    take(line, 74, station.calx, 5);
    take(line, 82, station.xmag, 4);
    take(line, 91, station.fmp, 3);
    take(line, 95, station.fmag, 4);
    take(line, 100, station.srmk, 4);
    take(line, 105, station.s_sec, 5);
    take(line, 117, station.s_res, 5);
    take(line, 124, station.s_wt, 4);
}
