// TREMOLIX's interactive screens: the picking screen with its commands and
// pick entry, the station chooser and the location information panel. All
// of them draw through the plot package on the display it has opened.
#pragma once

#include <cstdint>

#include "event.h"

// Navigation requests that end the picking screen: the BIOS codes of the
// keys named.
constexpr int16_t NAV_EXIT = 283;     // 0x011B, Esc
constexpr int16_t NAV_FIRST = 18176;  // 0x4700, Home
constexpr int16_t NAV_PREV = 18688;   // 0x4900, PgUp
constexpr int16_t NAV_NEXT = 20736;   // 0x5100, PgDn
constexpr int16_t NAV_LAST = 20224;   // 0x4F00, End
constexpr int16_t NAV_JUMP = 9290;    // 0x244A, J

// Draws the station grid of all 128 records and returns the index of the
// record whose cell the analyst points at: 0 .. last_trace, 0 for a cell
// beyond last_trace.
int16_t CHOSTA(const int16_t &last_trace, const station_table &table);

// Draws the location information panel for the record: its P and S picks
// in words (positions are sample offsets, 0 = none) and the station's
// residuals from the listing of the last location. Leaves colour 15.
void LOCINF(const station_pick &record, double start_time, float rate, double p_position, double s_position,
            const char *input_file, const char *location_setting);

// The picking screen for one trace: an overview of the whole trace, a
// detail window, the texts, the location information panel and the main
// menu; P, S and coda picks are made with the graphic cursor. Weights,
// onsets, first motions and coda go into the record as they are entered,
// the pick times when the screen is left. The cursor position is kept from
// one screen to the next.
//   returns the navigation request that ended it (NAV_*); NAV_EXIT also
//   when the locator has no screen to read from.
int16_t picking_screen(const char *location_setting, station_pick &record, const int16_t &peak,
                       const double &start_time, const float &rate, const char &component, const char *input_file,
                       const int16_t *samples, const int32_t &sample_count);

// For the analyst's screen: the corner (Hz) of the picker's high-pass copy,
// and each record's component letter as the first pass meets it.
void screen_set_high_pass(float corner);
void screen_note_component(int16_t index, char component);

// Puts the graphic cursor back where it stands when the program starts,
// (5.0, 4.0), and the analyst's time axis back to seconds. For tests.
void screen_reset();

// A time as the screens write it: month/day/yy hour:minute seconds with
// three decimals, the year as two digits (year modulo 100), 21 characters.
constexpr int SCREEN_TIME_SIZE = 26;
void screen_time_text(double time, char (&text)[SCREEN_TIME_SIZE]);
