// The adapter families' operations behind the driver tables.
#pragma once

#include "video.h"

// Slot entry that does nothing.
void slot_nothing(int16_t a, int16_t b, int16_t c, int16_t d);

// Hercules (hercules.cpp).
void hercules_init(int16_t, int16_t, int16_t, int16_t);
void hercules_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t);
void hercules_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour);
void hercules_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour);

// Planar 16-colour modes, with and without Tseng banks (planar.cpp).
void planar_init(int16_t, int16_t, int16_t, int16_t);
void planar_banked_init(int16_t, int16_t, int16_t, int16_t);
void planar_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t);
void planar_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour);
void planar_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour);
void planar_xor_cursor(int16_t row, int16_t column, int16_t colour, int16_t);

// 256-colour modes: the plain VGA one and the Tseng banked ones (packed.cpp).
void vga256_init(int16_t, int16_t, int16_t, int16_t);
void packed_init(int16_t, int16_t, int16_t, int16_t);
void packed_put_pixel(int16_t row, int16_t column, int16_t colour, int16_t);
void packed_hline(int16_t row, int16_t column1, int16_t column2, int16_t colour);
void packed_vline(int16_t row1, int16_t column, int16_t row2, int16_t colour);
void packed_xor_cursor(int16_t row, int16_t column, int16_t colour, int16_t);

// BIOS video service function 0.
void bios_video_mode(uint8_t mode);
