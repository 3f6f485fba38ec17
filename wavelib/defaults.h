// Structure blocks filled with their no-data defaults, and the look-ups
// between codes and texts.
#pragma once

#include <cstdint>

#include "catalogue.h"

// Allocates a block of struct_lengths[type] + extra_length bytes and fills
// the structure with its defaults (nested structures recursively, arrays in
// their first element; the rest of the structure is zero, the data part is
// left as allocated).
//   block: the block, owned by the caller and released with st_free; nullptr
//          after a report (not fatal) when it cannot be allocated, would
//          exceed 32-bit lengths, the type is not 0..31 or extra_length is
//          negative.
void st_create(int type, char *&block, int32_t extra_length);

// Fills an existing structure of the type with its defaults (the same rule
// as st_create); room must hold struct_lengths[type] bytes.
void st_fill_defaults(int type, char *room);

// The code of the first row, in table order, whose text begins with text,
// letters A-Z folded to lower case (at most 99 characters used). An empty
// text matches the first row. returns 0 when nothing matches, the table is
// empty or nullptr, or text is nullptr.
int16_t st_code_of(const char *text, const code_entry *table);

// The text of the first row with the code, else "this code undefined".
const char *st_text_of(int32_t code, const code_entry *table);
