// The structure catalogue of the ZEKO format: one catalogue entry per field
// of every structure type, and the code tables. The records and the
// catalogue's columns stand in one table, layouts.h. Values that are not
// given are ST_NO_TIME for times and ST_NO_NUMBER for numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts.h"
#include "stream.h"

constexpr int ST_TYPES = 32;  // structure types 0..31

// Catalogue entries of all types: type 0's one, then one a described field.
#define ST_ONE_ENTRY(...) +1
#define ST_NO_ENTRY(...)
#define ST_ENTRIES_OF(constant, number, record, name, size) ST_FIELDS_##record(ST_ONE_ENTRY, ST_ONE_ENTRY, ST_NO_ENTRY)
constexpr int ST_FIELD_ENTRIES = 1 ST_RECORDS(ST_ENTRIES_OF);
#undef ST_ONE_ENTRY
#undef ST_NO_ENTRY
#undef ST_ENTRIES_OF

constexpr int32_t ST_NO_TIME = -2147472000;  // 1901-12-14 00:00:00 GMT
constexpr int16_t ST_NO_NUMBER = -32767;
constexpr char ST_NO_CHAR = '_';

// ---------------------------------------------------------------- catalogue

// Field kinds.
enum {
    KIND_CHAR = 1,    // one character
    KIND_CODE8 = 2,   // 8-bit signed integer, coded
    KIND_TEXT = 3,    // text of count characters, NUL-terminated when shorter
    KIND_FLAGS8 = 4,  // one byte of flags
    KIND_INT16 = 5,
    KIND_INT32 = 6,
    KIND_REAL32 = 7,
    KIND_REAL64 = 8,    // a time correction, seconds
    KIND_NESTED = 9,    // one nested structure of nested_type
    KIND_TIME32 = 10,   // whole seconds since 1970
    KIND_TIME64 = 11,   // seconds since 1970
    KIND_DEGREES = 12,  // 64-bit latitude or longitude
    KIND_ARRAY = 13,    // count nested structures of nested_type
    KIND_COMPLEX = 14,  // one nested complex number (type 24)
    KIND_UINT16 = 15,
};

// One row of a code table; a table ends with a row whose text is nullptr.
struct code_entry {
    int32_t code;
    const char *text;
};

// One catalogue entry: a field of a structure type.
struct field_descr {
    int32_t struct_type;       // type the field belongs to
    const char *name;          // the field's name
    int32_t kind;              // KIND_...
    int32_t count;             // elements (characters of a text); 1 for plain fields
    int32_t offset;            // byte offset in the structure
    const code_entry *codes;   // code table of a coded field, else nullptr
    const char *default_text;  // value standing for no data, applied by kind
    const char *format;        // print format of one element; "" for nested kinds
    int32_t nested_type;       // type nested by kinds 9, 13, 14; else 0
    int32_t screen_row;        // form layout (unused by this system)
    int32_t screen_column;
    const char *allowed_input;  // characters a form accepts
};

// All fields of all types, in type order and in structure order.
extern const field_descr field_catalogue[ST_FIELD_ENTRIES];

// Index in field_catalogue of each type's first entry.
extern const int16_t first_descr[ST_TYPES];

// Each type's length in bytes: what st_put writes as len_struct and what
// st_create allocates.
extern const int16_t struct_lengths[ST_TYPES];

// Code tables.
extern const code_entry instrument_codes[];    // "instrument type", type 1
extern const code_entry machine_codes[];       // "machine type", type 2 (codes are characters)
extern const code_entry model_codes[];         // "model", type 4
extern const code_entry repair_codes[];        // "repair reason", type 4
extern const code_entry comment_codes[];       // "annotated comment", type 5
extern const code_entry rock_codes[];          // "rock type", type 5
extern const code_entry status_codes[];        // "status", type 5
extern const code_entry phase_codes[];         // "observed phase", "phase code"
extern const code_entry organisation_codes[];  // digitizing, processing, picking bodies
extern const code_entry struct_names[];        // type number -> structure type name

// The name of a structure type, or "unknown type" outside 0..31.
const char *st_type_name(int type);

// Width in bytes of one element of a field (a nested structure's length
// for the nested kinds).
int32_t st_element_size(const field_descr &field);

// The number of catalogue entries of a type (0 outside 0..31).
int st_field_count(int type);

// Shows element `element` of a field of the structure at base with the
// field's print format into out (size bytes, always NUL-terminated). The
// value is read by the field's kind and passed as the format's conversion
// expects; a text is bounded by its width, whether or not it ends in a NUL.
//   returns what snprintf returns; 0 with out empty for the nested kinds,
//   an element outside 0..count-1 or a field without a format.
int st_format_field(const field_descr &field, const char *base, int32_t element, char *out, size_t size);

// ---------------------------------------------------------------- trace descriptors

// The trace descriptor at the start of a block of st_get; a structure
// shorter than the layout leaves the missing fields zero.
descriptrace st_descriptor(const char *block, int32_t len_struct);

// The descriptor's station name: at most 5 characters up to a NUL, without
// trailing blanks, NUL padded (so a three-letter name leaves the fourth
// byte NUL for the phase file's "Z" rule).
void st_station_name(const descriptrace &d, char name[6]);

// A time-code trace (station IRIG...), not a recording.
bool st_time_code(const descriptrace &d);

// A descriptor whose timing cannot be true: a start time or time
// correction that is no finite number, a start outside 1900 to 2100, or a
// rate that is not above 0. Nothing picked on such a trace could be placed.
bool st_timing_damaged(const descriptrace &d);

// The trace's 16-bit samples start at the structure length rounded down to
// an even byte; a block (got bytes) that holds fewer samples than the
// descriptor announces (its data skipped for want of memory, or a short
// data block) is taken as far as it goes.
int32_t st_data_offset(int32_t len_struct);
int32_t st_sample_count(const descriptrace &d, int32_t got, int32_t len_struct);
