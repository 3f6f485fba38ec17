// The library's one failure reporter and its table of error codes.
#pragma once

#include <cstdint>

// Library error codes; texts in st_error_text().
enum {
    ST_ERR_0 = 1000,
    ST_ILLEGAL_DAY = 1001,
    ST_ILLEGAL_MONTH = 1002,
    ST_ILLEGAL_YEAR = 1003,
    ST_ILLEGAL_VALUE = 1004,
    ST_NOT_ENOUGH_DATA = 1005,
    ST_CONVERGENCE = 1006,
    ST_UNDERFLOW = 1007,
    ST_NO_STATION = 1008,
    ST_SIZE_MISMATCH = 1009,
    ST_SINGULAR = 1010,
    ST_DEPTH = 1011,
    ST_NO_PHASE = 1012,
    ST_INCONSISTENT = 1013,
    ST_UNBOUNDED = 1014,
    ST_SYNC = 1015,  // structure tag sync code wrong
    ST_IO = 1016,    // what most stream operations return on failure
    ST_BRACKET = 1017,
};

// The text of a library code 1000..1017, or nullptr for any other code.
const char *st_error_text(int32_t code);

// Registers the program name shown in every report (nullptr: none).
void st_set_program(const char *name);

// Writes the framed report to standard error: the program name, the message
// (format filled with the values), the host's text for the current errno if
// any, the library text of `code` when it is a library code other than
// errno. Resets errno; ends the program with status 1 when fatal.
void st_report(int fatal, int32_t code, const char *format, ...) __attribute__((format(printf, 3, 4)));
