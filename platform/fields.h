// Fixed-column fields of the suite's text lines. Columns count from 1 as in
// the format descriptions; a field is `width` characters from column `col`.
// Blanks read as nothing; a value too wide for its field prints as asterisks.
#pragma once

#include <string>

// Copies columns col .. col+width-1 of a line (blanks beyond its end).
std::string field_text(const char *line, int col, int width);

// Reads an integer field: blanks are ignored, an all-blank field is 0.
//   value: set to the number (0 on failure).
//   returns 0, or -1 when the field holds something that is not a number.
int field_read_int(const char *line, int col, int width, long &value);

// Reads a real field. A value without a decimal point is divided by
// 10 to the `decimals`-th power, the way fixed-format reads imply a point.
//   returns 0, or -1 when the field holds something that is not a number.
int field_read_real(const char *line, int col, int width, int decimals, double &value);

// Right-aligned integer in `width` characters, asterisks when too wide.
std::string field_int(long value, int width);

// Right-aligned fixed-point real with `decimals` decimals in `width`
// characters, asterisks when too wide.
std::string field_real(double value, int width, int decimals);

// Puts text into columns col .. col+width-1 of a blank-padded line,
// growing the line with blanks when needed.
void field_put(std::string &line, int col, const std::string &text);
