// The layouts of the ZEKO format in one table. Every structure type has a
// field list in file order, each field with its C type, its byte offset in a
// file and its catalogue columns; the records below, their layout checks, the
// catalogue (catalogue.cpp) and the catalogue's test are all made from it.
//
// Layouts are packed on 2-byte boundaries and little-endian, exactly as they
// stand in a file; st_get hands out raw blocks, so a structure is read by
// casting the block start to its record. Texts are blank- or NUL-padded to
// their width and need not end in a NUL. Times of 8 bytes are seconds since
// 1970-01-01 00:00:00 GMT; times of 4 bytes are whole seconds since then.
//
// The list ST_FIELDS_<record>(F, A, U) holds one row per field:
//   F(record, C type, member, offset,
//     catalogue name, kind, code table, default, format, nested type, form row, form column, allowed input)
//   A(record, C type, member, offset, count, <the same catalogue columns>)
//     an array of count elements, a text of count characters
//   U(record, C type, member, offset, count)
//     bytes no catalogue entry describes, carried along unchanged
// The catalogue columns are those of field_descr (catalogue.h); the kinds and
// code tables are named there, the input sets in catalogue.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// clang-format off

// Every structure type but 0 ("no struct", no bytes), in type order:
// R(type constant, number, record, catalogue name of the type, bytes in a file).
#define ST_RECORDS(R)                                                 \
    R(ST_STATION_IDENT,   1,  station_ident,    "station ident",  12)  \
    R(ST_STRUCTURE_TAG,   2,  structtag,        "structure tag",  12)  \
    R(ST_TERMINATOR,      3,  terminator,       "terminator",     4)   \
    R(ST_EQUIPMENT,       4,  equipment,        "equipment",      60)  \
    R(ST_STATIONCOMP,     5,  stationcomp,      "stationcomp",    76)  \
    R(ST_MUXDATA,         6,  muxdata,          "muxdata",        32)  \
    R(ST_DESCRIPTRACE,    7,  descriptrace,     "descriptrace",   64)  \
    R(ST_LOCTRACE,        8,  loctrace,         "loctrace",       24)  \
    R(ST_CALIBRATION,     9,  calibration,      "calibration",    508) \
    R(ST_FEATURE,         10, feature,          "feature",        48)  \
    R(ST_RESIDUAL,        11, residual,         "residual",       44)  \
    R(ST_EVENT,           12, event,            "event",          18)  \
    R(ST_EV_DESCRIPT,     13, ev_descript,      "ev_descript",    56)  \
    R(ST_ORIGIN,          14, origin,           "origin",         100) \
    R(ST_ERROR,           15, error_covariance, "error",          40)  \
    R(ST_FOCALMECH,       16, focalmech,        "focalmech",      28)  \
    R(ST_MOMENT,          17, moment,           "moment",         32)  \
    R(ST_VELMODEL,        18, velmodel,         "velmodel",       48)  \
    R(ST_LAYERS,          19, layers,           "layers",         24)  \
    R(ST_COMMENT,         20, comment,          "comment",        8)   \
    R(ST_PROFILE,         21, profile,          "profile",        2)   \
    R(ST_SHOTGATHER,      22, shotgather,       "shotgather",     2)   \
    R(ST_CALIB_POINTS,    23, calib_points,     "calib/points",   16)  \
    R(ST_COMPLEX_NUMBER,  24, complex_number,   "complex number", 8)   \
    R(ST_TRIGGERS,        25, triggers,         "triggers",       32)  \
    R(ST_TRIGSETTING,     26, trigsetting,      "trigsetting",    36)  \
    R(ST_EVENTSETTING,    27, eventsetting,     "eventsetting",   32)  \
    R(ST_DETECTOR,        28, detector,         "detector",       24)  \
    R(ST_ATODINFO,        29, atodinfo,         "atodinfo",       12)  \
    R(ST_TIMECORRECTION,  30, timecorrection,   "timecorrection", 32)  \
    R(ST_INSTRUMENT,      31, instrument,       "instrument",     82)

// Structure type numbers.
#define ST_TYPE_NUMBER(constant, number, record, name, size) constant = number,
// Expanding ST_RECORDS with ST_TYPE_NUMBER keeps just the first two columns of a row, so
// R(ST_ORIGIN, 14, origin, "origin", 100) becomes ST_ORIGIN = 14, and the comma after the last row
// is legal in an enum. The values are written out in the rows and do not follow from their order.
// They must stay as they are: fill and st_fill_defaults use a type number directly as an index
// into first_descr and struct_lengths, and a tag carries it in id_struct. Zero is kept for
// ST_NO_STRUCT because fill reads a nested_type of 0 as "plain field, write its default text".
enum { ST_NO_STRUCT = 0, ST_RECORDS(ST_TYPE_NUMBER) };
#undef ST_TYPE_NUMBER

// A record is declared from its list; nested records come before the ones
// that hold them.
#define ST_MEMBER(record, type, member, ...) type member;
// The count sits right after the offset in an A row, and the trailing ... swallows the catalogue
// columns, which play no part in the declaration. The offset is not used here either: a member
// lands where the order of the rows and the 2-byte packing put it, and the static_asserts at the
// end of the header compare that place with the offset column. For example A(station_ident, char,
// station, 4, 5, ...) yields char station[5], which starts at 4 because network fills bytes 0 to
// 3. Swapping those two rows would move station to 0 and stop the build.
#define ST_ARRAY(record, type, member, offset, count, ...) type member[count];
// There is no ... here because a U row has exactly five arguments, with no catalogue columns to
// drop. The bytes still need a member, or the record would come out shorter than its size in
// ST_RECORDS and the sizeof check would fail. In calibration the described fields end at 504
// (ending_time at 500 plus 4 bytes), and undescribed[4] brings the record to 508. In
// timecorrection the last described field ends at 30 and undescribed[2] brings it to 32. As fill
// walks catalogue entries only, these bytes keep the zero that memset gives them in
// st_fill_defaults.
#define ST_CARRIED(record, type, member, offset, count) type member[count];
// The record name is pasted onto ST_FIELDS_ to find its list, and the three macros above are
// handed over by name; the list then applies them row by row as F, A and U. So station_ident picks
// ST_FIELDS_station_ident, and its rows become the members of one struct. The list has to be
// defined before the ST_DECLARE line that uses it. The static_asserts later run the same lists
// with ST_CHECK_FIELD, ST_CHECK_ARRAY and ST_CHECK_CARRIED in these places, so a change to the
// arguments F, A or U take must be made in both sets of macros.
#define ST_DECLARE(record) struct record { ST_FIELDS_##record(ST_MEMBER, ST_ARRAY, ST_CARRIED) };

#pragma pack(push, 2)

// Type 1, nested in most other types.
#define ST_FIELDS_station_ident(F, A, U)                                                       \
    A(station_ident, char,    network,         0, 4,  /* network name; "unk" when not given */ \
      "network", KIND_TEXT, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN)                       \
    A(station_ident, char,    station,         4, 5,  /* station name */                       \
      "station name", KIND_TEXT, nullptr, "", "%-5.5s", 0, 5, 25, NAME_IN)                     \
    F(station_ident, char,    component,       9,  /* component letter (v, n, e, ...) */       \
      "component", KIND_CHAR, nullptr, "_", "%c", 0, 7, 25, COMPONENT_IN)                      \
    F(station_ident, int16_t, instrument_type, 10,  /* code, instrument table */               \
      "instrument type", KIND_INT16, instrument_codes, "0", "%d", 0, 9, 25, INTEGER_IN)
// This has to come before the records that hold a station_ident by value, since a member needs a
// complete type. The members run 4 + 5 + 1 + 2 = 12 bytes without padding: the odd width of
// station is evened out by component at 9, so instrument_type falls on 10. A five-letter station
// name fills bytes 4 to 8 and leaves no room for a NUL, so reading it as a C string would run on
// into component; use the width of 5. By default network gets the three letters of "unk" and a NUL
// in its fourth byte, as apply_default ends a text shorter than its field.
ST_DECLARE(station_ident)

// Type 2: the tag in front of every structure, in the writer's byte order
// (this library writes little-endian and never converts).
#define ST_FIELDS_structtag(F, A, U)                                                                  \
    F(structtag, char,    sync,       0,  /* always 'S' */                                            \
      "sync char", KIND_CHAR, nullptr, "S", "%c", 0, 3, 25, REAL_IN)                                  \
    F(structtag, char,    machine,    1,  /* machine-type code of the writer; ours is '6' */          \
      "machine type", KIND_CHAR, machine_codes, "6", "%c", 0, 5, 25, REAL_IN)                         \
    F(structtag, int16_t, id_struct,  2,  /* structure type number, 0..31 */                          \
      "struct number", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)                    \
    F(structtag, int32_t, len_struct, 4,  /* bytes of the structure that follows */                   \
      "struct length", KIND_INT32, nullptr, "-32767.", "%ld", 0, 9, 25, INTEGER_IN)                   \
    F(structtag, int32_t, len_data,   8,  /* bytes of the data block after the structure; 0 = none */ \
      "data length", KIND_INT32, nullptr, "-32767.", "%ld", 0, 11, 25, INTEGER_IN)
ST_DECLARE(structtag)

// Type 3: closes a group of structures.
#define ST_FIELDS_terminator(F, A, U)                                                               \
    F(terminator, int16_t, beginning_struct, 0,  /* number of the structure that began the group */ \
      "beginning struct", KIND_INT16, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN)               \
    F(terminator, int16_t, unused,           2,                                                     \
      "unused", KIND_INT16, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN)
ST_DECLARE(terminator)

// Type 4: one piece of station equipment.
#define ST_FIELDS_equipment(F, A, U)                                                        \
    F(equipment, station_ident, this_comp,      0,                                          \
      "this station/comp", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT) \
    F(equipment, station_ident, last_comp,      12,                                         \
      "last station/comp", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 5, 10, NO_INPUT) \
    F(equipment, station_ident, next_comp,      24,                                         \
      "next station/comp", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 7, 10, NO_INPUT) \
    A(equipment, char,          serial_number,  36, 8,                                      \
      "serial number", KIND_TEXT, nullptr, "", "%-8.8s", 0, 9, 25, REAL_IN)                 \
    F(equipment, int16_t,       model,          44,  /* code, model table */                \
      "model", KIND_INT16, model_codes, "0", "%d", 0, 11, 25, INTEGER_IN)                   \
    F(equipment, int16_t,       knob_1_setting, 46,                                         \
      "knob 1 setting", KIND_INT16, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN)        \
    F(equipment, int16_t,       knob_2_setting, 48,                                         \
      "knob 2 setting", KIND_INT16, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN)        \
    F(equipment, int16_t,       repair_reason,  50,  /* code, repair table */               \
      "repair reason", KIND_INT16, repair_codes, "0", "%d", 0, 17, 25, INTEGER_IN)          \
    F(equipment, float,         frequency,      52,                                         \
      "frequency", KIND_REAL32, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN)               \
    F(equipment, int32_t,       date_effective, 56,  /* 4-byte time */                      \
      "date effective", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 21, 25, TIME_IN)
ST_DECLARE(equipment)

// Type 5: a station component.
#define ST_FIELDS_stationcomp(F, A, U)                                                      \
    F(stationcomp, station_ident, sta,                  0,                                  \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT) \
    F(stationcomp, int16_t,       component_azimuth,    12,  /* degrees */                  \
      "component azimuth", KIND_INT16, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN)      \
    F(stationcomp, int16_t,       component_incidence,  14,  /* degrees */                  \
      "component incidence", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)    \
    F(stationcomp, double,        latitude,             16,  /* degrees */                  \
      "latitude", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 9, 25, REAL_IN)               \
    F(stationcomp, double,        longitude,            24,  /* degrees */                  \
      "longitude", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 11, 25, REAL_IN)             \
    F(stationcomp, float,         elevation,            32,  /* meters */                   \
      "elevation, meters", KIND_REAL32, nullptr, "-32767.", "%f", 0, 13, 25, REAL_IN)       \
    F(stationcomp, char,          enclosure,            36,                                 \
      "enclosure", KIND_CHAR, nullptr, "_", "%c", 0, 15, 25, REAL_IN)                       \
    F(stationcomp, int8_t,        annotated_comment,    37,  /* code, comment table */      \
      "annotated comment", KIND_CODE8, comment_codes, "0", "%d", 0, 17, 25, INTEGER_IN)     \
    F(stationcomp, char,          recorder_type,        38,                                 \
      "recorder type", KIND_CHAR, nullptr, "_", "%c", 0, 19, 25, REAL_IN)                   \
    F(stationcomp, char,          rock_class,           39,                                 \
      "rock class", KIND_CHAR, nullptr, "_", "%c", 0, 21, 25, REAL_IN)                      \
    F(stationcomp, int16_t,       rock_type,            40,  /* code, rock table */         \
      "rock type", KIND_INT16, rock_codes, "0", "%d", 0, 23, 25, INTEGER_IN)                \
    F(stationcomp, char,          site_condition,       42,                                 \
      "site condition", KIND_CHAR, nullptr, "_", "%c", 0, 3, 55, REAL_IN)                   \
    F(stationcomp, char,          sensor_type,          43,                                 \
      "sensor type", KIND_CHAR, nullptr, "_", "%c", 0, 5, 55, REAL_IN)                      \
    F(stationcomp, char,          data_type,            44,                                 \
      "data type", KIND_CHAR, nullptr, "_", "%c", 0, 7, 55, REAL_IN)                        \
    F(stationcomp, char,          data_units,           45,                                 \
      "data units", KIND_CHAR, nullptr, "_", "%c", 0, 9, 55, REAL_IN)                       \
    F(stationcomp, char,          polarity,             46,                                 \
      "polarity", KIND_CHAR, nullptr, "_", "%c", 0, 11, 55, REAL_IN)                        \
    F(stationcomp, int8_t,        status,               47,  /* code, status table */       \
      "status", KIND_CODE8, status_codes, "0", "%d", 0, 13, 55, INTEGER_IN)                 \
    F(stationcomp, float,         maximum_gain,         48,                                 \
      "maximum gain", KIND_REAL32, nullptr, "-32767.", "%f", 0, 15, 55, REAL_IN)            \
    F(stationcomp, float,         clipping_value,       52,                                 \
      "clipping value", KIND_REAL32, nullptr, "-32767.", "%f", 0, 17, 55, REAL_IN)          \
    F(stationcomp, float,         conversion_to_mvolts, 56,                                 \
      "conversion to mvolts", KIND_REAL32, nullptr, "-32767.", "%f", 0, 19, 55, REAL_IN)    \
    F(stationcomp, int16_t,       channel,              60,                                 \
      "channel", KIND_INT16, nullptr, "-32767.", "%d", 0, 21, 55, INTEGER_IN)               \
    F(stationcomp, int16_t,       atod_gain,            62,                                 \
      "atod gain", KIND_INT16, nullptr, "-32767.", "%d", 0, 23, 55, INTEGER_IN)             \
    F(stationcomp, int32_t,       effective_date,       64,  /* 4-byte time */              \
      "effective date", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 3, 55, TIME_IN)      \
    F(stationcomp, float,         clock_correction,     68,                                 \
      "clock correction", KIND_REAL32, nullptr, "-32767.", "%+f", 0, 5, 55, REAL_IN)        \
    F(stationcomp, float,         station_delay,        72,                                 \
      "station delay", KIND_REAL32, nullptr, "-32767.", "%f", 0, 7, 55, REAL_IN)
ST_DECLARE(stationcomp)

// Type 6: header of multiplexed (interleaved) data of several channels; the
// samples follow as data. st_get sets number_of_samples from the data length.
#define ST_FIELDS_muxdata(F, A, U)                                                                         \
    A(muxdata, char,    network,               0, 4,                                                       \
      "network", KIND_TEXT, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN)                                   \
    F(muxdata, double,  beginning_time,        4,  /* time of the first sample */                          \
      "beginning time", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN)                     \
    F(muxdata, int16_t, minutes_west_of_gmt,   12,                                                         \
      "minutes west of GMT", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)                   \
    F(muxdata, int16_t, number_of_channels,    14,                                                         \
      "number of channels", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN)                    \
    F(muxdata, float,   samples_per_second,    16,                                                         \
      "samples per second", KIND_REAL32, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN)                     \
    F(muxdata, char,    data_type,             20,  /* sample letter: s r 2 bytes, f l 4, c d v 8, t 12 */ \
      "type of data", KIND_CHAR, nullptr, "_", "%c", 0, 13, 25, REAL_IN)                                   \
    F(muxdata, char,    data_descriptor,       21,                                                         \
      "data descriptor", KIND_CHAR, nullptr, "_", "%c", 0, 15, 25, REAL_IN)                                \
    F(muxdata, int16_t, spare_g,               22,                                                         \
      "spareG", KIND_INT16, nullptr, "-32767.", "%d", 0, 17, 25, INTEGER_IN)                               \
    F(muxdata, int32_t, number_of_samples,     24,  /* data bytes / element size of data_type */           \
      "number of samples", KIND_INT32, nullptr, "-32767.", "%ld", 0, 19, 25, INTEGER_IN)                   \
    F(muxdata, int32_t, demultiplexed_samples, 28,                                                         \
      "demultiplexed samples", KIND_INT32, nullptr, "-32767.", "%ld", 0, 21, 25, INTEGER_IN)
ST_DECLARE(muxdata)

// Type 7: trace descriptor, the header of one demultiplexed trace. Its
// samples follow it at once as the structure's data (the picker reads them
// as 16-bit signed integers whatever data_type says).
#define ST_FIELDS_descriptrace(F, A, U)                                                                    \
    F(descriptrace, station_ident, sta,                 0,  /* network, station, component letter */       \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT)                \
    F(descriptrace, double,        initial_sample_time, 12,  /* time of sample 0, seconds since 1970 */    \
      "initial sample time", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN)                \
    F(descriptrace, int16_t,       local_time_diff,     20,  /* hours from GMT of the recording's clock */ \
      "local time diff", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)                       \
    F(descriptrace, char,          data_type,           22,  /* sample letter, as in muxdata */            \
      "data type", KIND_CHAR, nullptr, "_", "%c", 0, 9, 25, REAL_IN)                                       \
    F(descriptrace, char,          data_descriptor,     23,                                                \
      "data descriptor", KIND_CHAR, nullptr, "_", "%c", 0, 11, 25, REAL_IN)                                \
    F(descriptrace, int16_t,       digitized_by,        24,  /* code, organisation table */                \
      "digitized by", KIND_INT16, organisation_codes, "0", "%d", 0, 13, 25, INTEGER_IN)                    \
    F(descriptrace, int16_t,       processed_by,        26,  /* code, organisation table */                \
      "processed by", KIND_INT16, organisation_codes, "0", "%d", 0, 15, 25, INTEGER_IN)                    \
    F(descriptrace, int32_t,       number_of_samples,   28,                                                \
      "number of samples", KIND_INT32, nullptr, "-32767.", "%ld", 0, 17, 25, INTEGER_IN)                   \
    F(descriptrace, float,         samples_per_second,  32,                                                \
      "samples per second", KIND_REAL32, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN)                     \
    F(descriptrace, float,         minimum_data_value,  36,                                                \
      "minimum data value", KIND_REAL32, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN)                     \
    F(descriptrace, float,         maximum_data_value,  40,                                                \
      "maximum data value", KIND_REAL32, nullptr, "-32767.", "%f", 0, 23, 25, REAL_IN)                     \
    F(descriptrace, float,         average_noise,       44,  /* mean level of the samples */               \
      "average noise", KIND_REAL32, nullptr, "-32767.", "%f", 0, 3, 55, REAL_IN)                           \
    F(descriptrace, int32_t,       num_clipped_samples, 48,                                                \
      "num clipped samples", KIND_INT32, nullptr, "-32767.", "%ld", 0, 5, 55, INTEGER_IN)                  \
    F(descriptrace, double,        time_correction,     52,  /* seconds added to initial_sample_time */    \
      "time correction", KIND_REAL64, nullptr, "-2147472000", "%+lf", 0, 7, 55, TIME_IN)                   \
    F(descriptrace, float,         rate_correction,     60,  /* added to samples_per_second */             \
      "rate correction", KIND_REAL32, nullptr, "-32767.", "%+f", 0, 9, 55, REAL_IN)
ST_DECLARE(descriptrace)

// Type 8: where a trace's data is stored.
#define ST_FIELDS_loctrace(F, A, U)                                                         \
    F(loctrace, station_ident, sta,       0,                                                \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT) \
    F(loctrace, int32_t,       pathname,  12,                                               \
      "pathname", KIND_INT32, nullptr, "-32767.", "%ld", 0, 5, 25, INTEGER_IN)              \
    F(loctrace, int32_t,       tape_name, 16,                                               \
      "tape name", KIND_INT32, nullptr, "-32767.", "%ld", 0, 7, 25, INTEGER_IN)             \
    F(loctrace, int32_t,       offset,    20,                                               \
      "offset", KIND_INT32, nullptr, "-32767.", "%ld", 0, 9, 25, INTEGER_IN)
ST_DECLARE(loctrace)

// Type 24.
#define ST_FIELDS_complex_number(F, A, U)                                    \
    F(complex_number, float, real,      0,                                   \
      "real", KIND_REAL32, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN)      \
    F(complex_number, float, imaginary, 4,                                   \
      "imaginary", KIND_REAL32, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN)
ST_DECLARE(complex_number)

// Type 23: one pole and one zero.
#define ST_FIELDS_calib_points(F, A, U)                                          \
    F(calib_points, complex_number, pole, 0,                                     \
      "pole", KIND_COMPLEX, nullptr, "", "", ST_COMPLEX_NUMBER, 3, 25, NO_INPUT) \
    F(calib_points, complex_number, zero, 8,                                     \
      "zero", KIND_COMPLEX, nullptr, "", "", ST_COMPLEX_NUMBER, 5, 25, NO_INPUT)
ST_DECLARE(calib_points)

// Type 9: poles and zeros of a station component.
#define ST_FIELDS_calibration(F, A, U)                                                         \
    F(calibration, station_ident, sta,                  0,                                     \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT)    \
    F(calibration, float,         normalization_factor, 12,                                    \
      "normalization factor", KIND_REAL32, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN)        \
    A(calibration, calib_points,  calibration,          16, 30,                                \
      "calibration", KIND_ARRAY, nullptr, "", "", ST_CALIB_POINTS, 7, 25, NO_INPUT)            \
    F(calibration, int32_t,       beginning_time,       496,  /* 4-byte time */                \
      "beginning time", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 9, 25, TIME_IN)         \
    F(calibration, int32_t,       ending_time,          500,  /* 4-byte time */                \
      "ending time", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 11, 25, TIME_IN)           \
    U(calibration, char,          undescribed,          504, 4)  /* carried along unchanged */
ST_DECLARE(calibration)

// Type 10: an observed phase (pick) on one component.
#define ST_FIELDS_feature(F, A, U)                                                          \
    F(feature, station_ident, sta,               0,                                         \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT) \
    F(feature, int16_t,       observed_phase,    12,  /* code, phase table */               \
      "observed phase", KIND_INT16, phase_codes, "0", "%d", 0, 5, 25, INTEGER_IN)           \
    F(feature, char,          onset_descriptor,  14,                                        \
      "onset descriptor", KIND_CHAR, nullptr, "_", "%c", 0, 7, 25, REAL_IN)                 \
    F(feature, char,          first_motion,      15,                                        \
      "first motion", KIND_CHAR, nullptr, "_", "%c", 0, 9, 25, REAL_IN)                     \
    F(feature, int16_t,       signal_noise,      16,                                        \
      "signal/noise", KIND_INT16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN)          \
    F(feature, char,          data_source,       18,                                        \
      "data source", KIND_CHAR, nullptr, "_", "%c", 0, 13, 25, REAL_IN)                     \
    F(feature, char,          timing_quality,    19,                                        \
      "timing quality", KIND_CHAR, nullptr, "_", "%c", 0, 15, 25, REAL_IN)                  \
    F(feature, char,          amplitude_quality, 20,                                        \
      "amplitude quality", KIND_CHAR, nullptr, "_", "%c", 0, 17, 25, REAL_IN)               \
    F(feature, char,          amplitude_units,   21,                                        \
      "amplitude units", KIND_CHAR, nullptr, "_", "%c", 0, 19, 25, REAL_IN)                 \
    F(feature, int16_t,       gain_range_factor, 22,                                        \
      "gain range factor", KIND_INT16, nullptr, "-32767.", "%d", 0, 21, 25, INTEGER_IN)     \
    F(feature, double,        phase_time,        24,                                        \
      "phase time", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 23, 25, TIME_IN)         \
    F(feature, float,         phase_amplitude,   32,                                        \
      "phase amplitude", KIND_REAL32, nullptr, "-32767.", "%f", 0, 3, 55, REAL_IN)          \
    F(feature, float,         phase_period,      36,  /* seconds */                         \
      "phase period", KIND_REAL32, nullptr, "-32767.", "%f", 0, 5, 55, REAL_IN)             \
    F(feature, int32_t,       time_of_pick,      40,  /* 4-byte time */                     \
      "time of pick", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 7, 55, TIME_IN)        \
    F(feature, int16_t,       pick_authority,    44,  /* code, organisation table */        \
      "pick authority", KIND_INT16, organisation_codes, "0", "%d", 0, 9, 55, INTEGER_IN)    \
    F(feature, int16_t,       pick_reader,       46,                                        \
      "pick reader", KIND_INT16, nullptr, "-32767.", "%d", 0, 11, 55, INTEGER_IN)
ST_DECLARE(feature)

// Type 11: travel-time residual of one phase in a location.
#define ST_FIELDS_residual(F, A, U)                                                         \
    F(residual, int32_t,       event_number,        0,                                      \
      "event number", KIND_INT32, nullptr, "-32767.", "%ld", 0, 3, 25, INTEGER_IN)          \
    F(residual, station_ident, sta,                 4,                                      \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 5, 10, NO_INPUT) \
    F(residual, int16_t,       phase_code,          16,  /* code, phase table */            \
      "phase code", KIND_INT16, phase_codes, "0", "%d", 0, 7, 25, INTEGER_IN)               \
    F(residual, char,          timing_quality,      18,                                     \
      "timing quality", KIND_CHAR, nullptr, "_", "%c", 0, 9, 25, REAL_IN)                   \
    F(residual, char,          amplitude_quality,   19,                                     \
      "amplitude quality", KIND_CHAR, nullptr, "_", "%c", 0, 11, 25, REAL_IN)               \
    F(residual, float,         traveltime_residual, 20,  /* seconds */                      \
      "traveltime residual", KIND_REAL32, nullptr, "-32767.", "%f", 0, 13, 25, REAL_IN)     \
    F(residual, float,         solution_weight,     24,                                     \
      "solution weight", KIND_REAL32, nullptr, "-32767.", "%f", 0, 15, 25, REAL_IN)         \
    F(residual, float,         delay_time,          28,                                     \
      "delay time", KIND_REAL32, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN)              \
    F(residual, float,         azimuth_to_station,  32,  /* degrees */                      \
      "azimuth to station", KIND_REAL32, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN)      \
    F(residual, float,         distance_to_station, 36,  /* km */                           \
      "distance to station", KIND_REAL32, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN)     \
    F(residual, float,         angle_of_emergence,  40,  /* degrees */                      \
      "angle of emergence", KIND_REAL32, nullptr, "-32767.", "%f", 0, 23, 25, REAL_IN)
ST_DECLARE(residual)

// Type 12: event summary.
#define ST_FIELDS_event(F, A, U)                                                         \
    F(event, int16_t, organization,         0,  /* code, organisation table */           \
      "organization", KIND_INT16, organisation_codes, "0", "%d", 0, 3, 25, INTEGER_IN)   \
    F(event, int32_t, event_number,         2,                                           \
      "event number", KIND_INT32, nullptr, "-32767.", "%ld", 0, 5, 25, INTEGER_IN)       \
    F(event, int16_t, number_felt_reports,  6,                                           \
      "number felt reports", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN) \
    F(event, char,    mm_intensity,         8,                                           \
      "MM intensity", KIND_CHAR, nullptr, "_", "%c", 0, 9, 25, REAL_IN)                  \
    F(event, char,    event_type,           9,                                           \
      "event type", KIND_CHAR, nullptr, "_", "%c", 0, 11, 25, REAL_IN)                   \
    F(event, char,    tectonism,            10,                                          \
      "tectonism", KIND_CHAR, nullptr, "_", "%c", 0, 13, 25, REAL_IN)                    \
    F(event, char,    waterwaves,           11,                                          \
      "waterwaves", KIND_CHAR, nullptr, "_", "%c", 0, 15, 25, REAL_IN)                   \
    F(event, char,    mechanism_type,       12,                                          \
      "mechanism type", KIND_CHAR, nullptr, "_", "%c", 0, 17, 25, REAL_IN)               \
    F(event, char,    explosive_medium,     13,                                          \
      "explosive medium", KIND_CHAR, nullptr, "_", "%c", 0, 19, 25, REAL_IN)             \
    F(event, float,   magnitude_or_lbs_tnt, 14,                                          \
      "magnitude or lbs TNT", KIND_REAL32, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN)
ST_DECLARE(event)

// Type 13: event name and place.
#define ST_FIELDS_ev_descript(F, A, U)                                               \
    A(ev_descript, char,    earthquake_name, 0, 20,                                  \
      "earthquake name", KIND_TEXT, nullptr, "", "%-20.20s", 0, 3, 25, REAL_IN)      \
    A(ev_descript, char,    county,          20, 16,                                 \
      "county", KIND_TEXT, nullptr, "", "%16.16s", 0, 5, 25, REAL_IN)                \
    A(ev_descript, char,    state,           36, 16,                                 \
      "state", KIND_TEXT, nullptr, "", "%-16.16s", 0, 7, 25, REAL_IN)                \
    F(ev_descript, int16_t, local_time_diff, 52,                                     \
      "local time diff", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN) \
    F(ev_descript, int16_t, unused,          54,                                     \
      "unused", KIND_INT16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN)
ST_DECLARE(ev_descript)

// Type 14: an earthquake location solution.
#define ST_FIELDS_origin(F, A, U)                                                           \
    F(origin, int32_t, event_number,         0,                                             \
      "event number", KIND_INT32, nullptr, "-32767.", "%ld", 0, 3, 25, INTEGER_IN)          \
    F(origin, int16_t, organization,         4,  /* code, organisation table */             \
      "organization", KIND_INT16, organisation_codes, "0", "%d", 0, 4, 25, INTEGER_IN)      \
    F(origin, char,    version,              6,                                             \
      "version", KIND_CHAR, nullptr, "_", "%c", 0, 5, 25, REAL_IN)                          \
    F(origin, char,    processing_status,    7,                                             \
      "processing status", KIND_CHAR, nullptr, "_", "%c", 0, 6, 25, REAL_IN)                \
    F(origin, char,    preferred_location,   8,                                             \
      "preferred location", KIND_CHAR, nullptr, "_", "%c", 0, 7, 25, REAL_IN)               \
    F(origin, char,    processing_program,   9,                                             \
      "processing program", KIND_CHAR, nullptr, "_", "%c", 0, 8, 25, REAL_IN)               \
    F(origin, char,    depth_control,        10,                                            \
      "depth control", KIND_CHAR, nullptr, "_", "%c", 0, 9, 25, REAL_IN)                    \
    F(origin, char,    convergence,          11,                                            \
      "convergence", KIND_CHAR, nullptr, "_", "%c", 0, 10, 25, REAL_IN)                     \
    F(origin, int32_t, region,               12,                                            \
      "region", KIND_INT32, nullptr, "-32767.", "%ld", 0, 11, 25, INTEGER_IN)               \
    F(origin, double,  origin_time,          16,                                            \
      "origin time", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 12, 25, TIME_IN)        \
    F(origin, double,  latitude,             24,  /* degrees */                             \
      "latitude", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 13, 25, REAL_IN)              \
    F(origin, double,  longitude,            32,  /* degrees */                             \
      "longitude", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 14, 25, REAL_IN)             \
    F(origin, float,   depth_km,             40,                                            \
      "depth, km", KIND_REAL32, nullptr, "-32767.", "%f", 0, 15, 25, REAL_IN)               \
    F(origin, float,   horizontal_error,     44,                                            \
      "horizontalerror", KIND_REAL32, nullptr, "-32767.", "%f", 0, 16, 25, REAL_IN)         \
    F(origin, float,   error_in_depth,       48,                                            \
      "error in depth", KIND_REAL32, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN)          \
    F(origin, float,   rms_of_residuals,     52,                                            \
      "rms of residuals", KIND_REAL32, nullptr, "-32767.", "%f", 0, 18, 25, REAL_IN)        \
    A(origin, char,    crustal_model_used,   56, 6,                                         \
      "crustal model used", KIND_TEXT, nullptr, "", "%-6.6s", 0, 19, 25, REAL_IN)           \
    F(origin, int16_t, azimuthal_gap,        62,  /* degrees */                             \
      "azimuthal gap", KIND_INT16, nullptr, "-32767.", "%d", 0, 20, 25, INTEGER_IN)         \
    F(origin, float,   closest_station_km,   64,                                            \
      "closest station, km", KIND_REAL32, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN)     \
    F(origin, int16_t, number_of_stations,   68,                                            \
      "number of stations", KIND_INT16, nullptr, "-32767.", "%d", 0, 22, 25, INTEGER_IN)    \
    F(origin, int16_t, number_p_phases_rept, 70,                                            \
      "number p phases rept.", KIND_INT16, nullptr, "-32767.", "%d", 0, 23, 25, INTEGER_IN) \
    F(origin, int16_t, number_p_phases_used, 72,                                            \
      "number p phases used", KIND_INT16, nullptr, "-32767.", "%d", 0, 3, 55, INTEGER_IN)   \
    F(origin, int16_t, number_s_phases_rept, 74,                                            \
      "number s phases rept", KIND_INT16, nullptr, "-32767.", "%d", 0, 4, 55, INTEGER_IN)   \
    F(origin, int16_t, number_s_phases_used, 76,                                            \
      "number s phases used", KIND_INT16, nullptr, "-32767.", "%d", 0, 5, 55, INTEGER_IN)   \
    F(origin, int16_t, magnitude_type,       78,                                            \
      "magnitude type", KIND_INT16, nullptr, "-32767.", "%d", 0, 6, 55, INTEGER_IN)         \
    F(origin, int16_t, number_mag_readings,  80,                                            \
      "number mag readings", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 55, INTEGER_IN)    \
    F(origin, int16_t, number_mag_s_used,    82,                                            \
      "number mag s used", KIND_INT16, nullptr, "-32767.", "%d", 0, 8, 55, INTEGER_IN)      \
    F(origin, float,   magnitude,            84,                                            \
      "magnitude", KIND_REAL32, nullptr, "-32767.", "%f", 0, 9, 55, REAL_IN)                \
    F(origin, float,   magnitude_weight,     88,                                            \
      "magnitude weight", KIND_REAL32, nullptr, "-32767.", "%f", 0, 10, 55, REAL_IN)        \
    F(origin, float,   magnitude_rms,        92,                                            \
      "magnitude rms", KIND_REAL32, nullptr, "-32767.", "%f", 0, 11, 55, REAL_IN)           \
    F(origin, int32_t, date_solution_done,   96,  /* 4-byte time */                         \
      "date solution done", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 12, 55, TIME_IN)
ST_DECLARE(origin)

// Type 15 ("error"): covariance matrix of a solution.
#define ST_FIELDS_error_covariance(F, A, U)                                          \
    A(error_covariance, float, covariance_matrix, 0, 10,                             \
      "covariance matrix", KIND_REAL32, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN)
ST_DECLARE(error_covariance)

// Type 16: two nodal planes, degrees.
#define ST_FIELDS_focalmech(F, A, U)                                              \
    F(focalmech, float, strike_plane_a,  0,                                       \
      "strike plane a", KIND_REAL32, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN) \
    F(focalmech, float, dip_plane_a,     4,                                       \
      "dip plane a", KIND_REAL32, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN)    \
    F(focalmech, float, rake_plane_a,    8,                                       \
      "rake plane a", KIND_REAL32, nullptr, "-32767.", "%f", 0, 7, 25, REAL_IN)   \
    F(focalmech, float, strike_plane_b,  12,                                      \
      "strike plane b", KIND_REAL32, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN) \
    F(focalmech, float, dip_plane_b,     16,                                      \
      "dip plane b", KIND_REAL32, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN)   \
    F(focalmech, float, rake_plane_b,    20,                                      \
      "rake plane b", KIND_REAL32, nullptr, "-32767.", "%f", 0, 13, 25, REAL_IN)  \
    F(focalmech, char,  preferred_plane, 24,                                      \
      "preferred plane", KIND_CHAR, nullptr, "_", "%c", 0, 15, 25, REAL_IN)       \
    A(focalmech, char,  unused,          25, 3,                                   \
      "unused", KIND_CHAR, nullptr, "_", "%c", 0, 17, 25, REAL_IN)
ST_DECLARE(focalmech)

// Type 17: moment tensor.
#define ST_FIELDS_moment(F, A, U)                                                 \
    F(moment, uint8_t, datatypes,     0,  /* flags */                             \
      "datatypes", KIND_FLAGS8, nullptr, "0", "%x", 0, 3, 25, INTEGER_IN)         \
    F(moment, char,    constraints,   1,                                          \
      "constraints", KIND_CHAR, nullptr, "_", "%c", 0, 5, 25, REAL_IN)            \
    A(moment, char,    unused,        2, 2,                                       \
      "unused", KIND_CHAR, nullptr, "_", "%c", 0, 7, 25, REAL_IN)                 \
    F(moment, float,   scalar_moment, 4,                                          \
      "scalar moment", KIND_REAL32, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN)  \
    A(moment, float,   moment_tensor, 8, 6,                                       \
      "moment tensor", KIND_REAL32, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN)
ST_DECLARE(moment)

// Type 18: header of a crustal velocity model.
#define ST_FIELDS_velmodel(F, A, U)                                                     \
    A(velmodel, char,    network_name,   0, 4,                                          \
      "network name", KIND_TEXT, nullptr, "", "%-4.4s", 0, 3, 25, NAME_IN)              \
    A(velmodel, char,    model_name,     4, 6,                                          \
      "model name", KIND_TEXT, nullptr, "", "%-6.6s", 0, 5, 25, REAL_IN)                \
    F(velmodel, char,    unused,         10,                                            \
      "unused", KIND_CHAR, nullptr, "_", "%c", 0, 7, 25, REAL_IN)                       \
    F(velmodel, char,    type,           11,                                            \
      "type", KIND_CHAR, nullptr, "_", "%c", 0, 9, 25, REAL_IN)                         \
    F(velmodel, double,  latitude_pt_a,  12,                                            \
      "latitude pt A", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 11, 25, REAL_IN)     \
    F(velmodel, double,  longitude_pt_a, 20,                                            \
      "longitude pt A", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 13, 25, REAL_IN)    \
    F(velmodel, double,  latitude_pt_b,  28,                                            \
      "latitude pt B", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 15, 25, REAL_IN)     \
    F(velmodel, double,  longitude_pt_b, 36,                                            \
      "longitude pt B", KIND_DEGREES, nullptr, "-32767.", "%lf", 0, 17, 25, REAL_IN)    \
    F(velmodel, int32_t, time_effective, 44,  /* 4-byte time */                         \
      "time effective", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 19, 25, TIME_IN)
ST_DECLARE(velmodel)

// Type 19: one layer of a velocity model.
#define ST_FIELDS_layers(F, A, U)                                                       \
    F(layers, float,   thickness_km,       0,                                           \
      "thickness, km", KIND_REAL32, nullptr, "-32767.", "%f", 0, 3, 25, REAL_IN)        \
    F(layers, float,   p_velocity_at_top,  4,  /* km/s */                               \
      "p velocity at top", KIND_REAL32, nullptr, "-32767.", "%f", 0, 5, 25, REAL_IN)    \
    F(layers, float,   p_velocity_at_base, 8,                                           \
      "p velocity at base", KIND_REAL32, nullptr, "-32767.", "%f", 0, 7, 25, REAL_IN)   \
    F(layers, float,   s_velocity_at_top,  12,                                          \
      "s velocity at top", KIND_REAL32, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN)    \
    F(layers, float,   s_velocity_at_base, 16,                                          \
      "s velocity at base", KIND_REAL32, nullptr, "-32767.", "%f", 0, 11, 25, REAL_IN)  \
    F(layers, int16_t, velocity_function,  20,                                          \
      "velocity function", KIND_INT16, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN) \
    F(layers, int16_t, spare,              22,                                          \
      "spare", KIND_INT16, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN)
ST_DECLARE(layers)

// Type 20: comment header; the comment text follows as data.
#define ST_FIELDS_comment(F, A, U)                                                        \
    F(comment, int16_t, structure_identifier, 0,                                          \
      "structure identifier", KIND_INT16, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN) \
    F(comment, int16_t, field_number,         2,                                          \
      "field number", KIND_INT16, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN)         \
    F(comment, int16_t, comment_length,       4,                                          \
      "comment length", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)       \
    F(comment, int16_t, unused,               6,                                          \
      "unused", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN)
ST_DECLARE(comment)

// Types 21 and 22: placeholders.
#define ST_FIELDS_profile(F, A, U)                                             \
    F(profile, int16_t, not_right, 0,                                          \
      "not right", KIND_INT16, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN)
ST_DECLARE(profile)


#define ST_FIELDS_shotgather(F, A, U)                                          \
    F(shotgather, int16_t, not_right, 0,                                       \
      "not right", KIND_INT16, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN)
ST_DECLARE(shotgather)

// Type 25: trigger averages and counts of one component.
#define ST_FIELDS_triggers(F, A, U)                                                            \
    F(triggers, station_ident, sta,                   0,                                       \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT)    \
    F(triggers, int16_t,       short_term_average,    12,                                      \
      "short-term average", KIND_INT16, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN)        \
    F(triggers, int16_t,       long_term_average,     14,                                      \
      "long-term average", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)         \
    F(triggers, int16_t,       sh_term_abs_average,   16,                                      \
      "sh-term abs average", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN)       \
    F(triggers, int16_t,       lg_term_abs_average,   18,                                      \
      "lg-term abs average", KIND_INT16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN)      \
    F(triggers, int16_t,       trigger_level,         20,                                      \
      "trigger level", KIND_INT16, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN)            \
    F(triggers, int16_t,       number_of_triggers,    22,                                      \
      "number of triggers", KIND_INT16, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN)       \
    F(triggers, double,        time_of_first_trigger, 24,                                      \
      "time of first trigger", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 17, 25, TIME_IN)
ST_DECLARE(triggers)

// Type 26: trigger settings of a network.
#define ST_FIELDS_trigsetting(F, A, U)                                                         \
    A(trigsetting, char,    network_name,           0, 4,                                      \
      "network name", KIND_TEXT, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN)                  \
    F(trigsetting, double,  last_modification_time, 4,                                         \
      "last modification time", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN) \
    F(trigsetting, int16_t, const1,                 12,                                        \
      "const1", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)                    \
    F(trigsetting, int16_t, const2,                 14,                                        \
      "const2", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN)                    \
    F(trigsetting, int16_t, threshold,              16,                                        \
      "threshold", KIND_INT16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN)                \
    F(trigsetting, int16_t, const3,                 18,                                        \
      "const3", KIND_INT16, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN)                   \
    F(trigsetting, int16_t, const4,                 20,                                        \
      "const4", KIND_INT16, nullptr, "-32767.", "%d", 0, 15, 25, INTEGER_IN)                   \
    F(trigsetting, int16_t, weighted_ave_increment, 22,                                        \
      "weighted ave increment", KIND_INT16, nullptr, "-32767.", "%d", 0, 17, 25, INTEGER_IN)   \
    F(trigsetting, float,   sweep_in_seconds,       24,                                        \
      "sweep in seconds", KIND_REAL32, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN)           \
    F(trigsetting, float,   aperture,               28,                                        \
      "aperture", KIND_REAL32, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN)                   \
    F(trigsetting, char,    algorithm,              32,                                        \
      "algorithm", KIND_CHAR, nullptr, "_", "%c", 0, 23, 25, REAL_IN)                          \
    F(trigsetting, char,    spare,                  33,                                        \
      "spare", KIND_CHAR, nullptr, "_", "%c", 0, 3, 55, REAL_IN)                               \
    F(trigsetting, int16_t, spare2,                 34,                                        \
      "spare", KIND_INT16, nullptr, "-32767.", "%ld", 0, 5, 55, INTEGER_IN)
ST_DECLARE(trigsetting)

// Type 27: event-detection settings of a network.
#define ST_FIELDS_eventsetting(F, A, U)                                                        \
    A(eventsetting, char,    network_name,           0, 4,                                     \
      "network name", KIND_TEXT, nullptr, "unk", "%-4.4s", 0, 3, 25, NAME_IN)                  \
    F(eventsetting, double,  last_modification_time, 4,                                        \
      "last modification time", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN) \
    F(eventsetting, int16_t, const1,                 12,                                       \
      "const1", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)                    \
    F(eventsetting, int16_t, const2,                 14,                                       \
      "const2", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN)                    \
    F(eventsetting, int16_t, threshold,              16,                                       \
      "threshold", KIND_INT16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN)                \
    F(eventsetting, int16_t, const3,                 18,                                       \
      "const3", KIND_INT16, nullptr, "-32767.", "%d", 0, 13, 25, INTEGER_IN)                   \
    F(eventsetting, float,   minduration,            20,  /* seconds */                        \
      "minduration", KIND_REAL32, nullptr, "-32767.", "%f", 0, 15, 25, REAL_IN)                \
    F(eventsetting, float,   maxduration,            24,  /* seconds */                        \
      "maxduration", KIND_REAL32, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN)                \
    F(eventsetting, char,    algorithm,              28,                                       \
      "algorithm", KIND_CHAR, nullptr, "_", "%c", 0, 19, 25, REAL_IN)                          \
    F(eventsetting, char,    spare,                  29,                                       \
      "spare", KIND_CHAR, nullptr, "_", "%c", 0, 21, 25, REAL_IN)                              \
    F(eventsetting, int16_t, spare2,                 30,                                       \
      "spare", KIND_INT16, nullptr, "-32767.", "%ld", 0, 23, 25, INTEGER_IN)
ST_DECLARE(eventsetting)

// Type 28: detector identity.
#define ST_FIELDS_detector(F, A, U)                                                 \
    F(detector, char,    algorithm,       0,                                        \
      "algorithm", KIND_CHAR, nullptr, "_", "%c", 0, 3, 25, REAL_IN)                \
    F(detector, char,    event_type,      1,                                        \
      "event type", KIND_CHAR, nullptr, "_", "%c", 0, 5, 25, REAL_IN)               \
    A(detector, char,    network_node_id, 2, 10,                                    \
      "network node id", KIND_TEXT, nullptr, "unk", "%-10.10s", 0, 7, 25, NAME_IN)  \
    F(detector, float,   version_number,  12,                                       \
      "version number", KIND_REAL32, nullptr, "-32767.", "%f", 0, 9, 25, REAL_IN)   \
    F(detector, int32_t, event_number,    16,                                       \
      "event number", KIND_INT32, nullptr, "-32767.", "%ld", 0, 11, 25, INTEGER_IN) \
    F(detector, int32_t, spare,           20,                                       \
      "spare", KIND_INT32, nullptr, "-32767.", "%ld", 0, 13, 25, INTEGER_IN)
ST_DECLARE(detector)

// Type 29: analogue-to-digital converter settings.
#define ST_FIELDS_atodinfo(F, A, U)                                                             \
    F(atodinfo, int16_t,  base_address,              0,                                         \
      "base address", KIND_INT16, nullptr, "-32767.", "%d", 0, 3, 25, INTEGER_IN)               \
    F(atodinfo, int16_t,  device_id,                 2,                                         \
      "device id", KIND_INT16, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN)                  \
    F(atodinfo, uint16_t, device_flags,              4,                                         \
      "device flags", KIND_UINT16, nullptr, "0", "%u", 0, 7, 25, INTEGER_IN)                    \
    F(atodinfo, int16_t,  extended_bufs,             6,                                         \
      "# of extended bufs", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN)         \
    F(atodinfo, int16_t,  external_mux_control_word, 8,                                         \
      "external mux control word", KIND_INT16, nullptr, "-32767.", "%d", 0, 11, 25, INTEGER_IN) \
    F(atodinfo, char,     atod_timing_source,        10,                                        \
      "AtoD timing source", KIND_CHAR, nullptr, "_", "%c", 0, 13, 25, REAL_IN)                  \
    F(atodinfo, char,     atod_trigger_source,       11,                                        \
      "AtoD trigger source", KIND_CHAR, nullptr, "_", "%c", 0, 15, 25, REAL_IN)
ST_DECLARE(atodinfo)

// Type 30: clock correction of a component.
#define ST_FIELDS_timecorrection(F, A, U)                                                        \
    F(timecorrection, station_ident, sta,                  0,                                    \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT)      \
    F(timecorrection, double,        time_correction,      12,  /* seconds */                    \
      "time correction", KIND_TIME64, nullptr, "-2147472000", "%lf", 0, 5, 25, TIME_IN)          \
    F(timecorrection, float,         rate_correction,      20,                                   \
      "rate correction", KIND_REAL32, nullptr, "-32767.", "%f", 0, 7, 25, REAL_IN)               \
    F(timecorrection, char,          synchronization_code, 24,                                   \
      "synchronization code", KIND_CHAR, nullptr, "_", "%c", 0, 9, 25, REAL_IN)                  \
    F(timecorrection, char,          program_code,         25,                                   \
      "program code", KIND_CHAR, nullptr, "_", "%c", 0, 11, 25, REAL_IN)                         \
    F(timecorrection, int32_t,       effective_time,       26,  /* 4-byte time */                \
      "effective time", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 13, 25, TIME_IN)          \
    U(timecorrection, char,          undescribed,          30, 2)  /* carried along unchanged */
ST_DECLARE(timecorrection)

// Type 31: instrument constants of a component.
#define ST_FIELDS_instrument(F, A, U)                                                        \
    F(instrument, station_ident, sta,                   0,                                   \
      "station/component", KIND_NESTED, nullptr, "", "", ST_STATION_IDENT, 3, 10, NO_INPUT)  \
    F(instrument, int16_t,       inst_serial_number,    12,                                  \
      "inst. serial number", KIND_INT16, nullptr, "-32767.", "%d", 0, 5, 25, INTEGER_IN)     \
    F(instrument, int16_t,       number_of_components,  14,                                  \
      "number of components", KIND_INT16, nullptr, "-32767.", "%d", 0, 7, 25, INTEGER_IN)    \
    F(instrument, int16_t,       channel_number,        16,                                  \
      "channel number", KIND_INT16, nullptr, "-32767.", "%d", 0, 9, 25, INTEGER_IN)          \
    F(instrument, char,          sensor_type,           18,                                  \
      "sensor type", KIND_CHAR, nullptr, "_", "%c", 0, 11, 25, REAL_IN)                      \
    F(instrument, char,          data_type,             19,                                  \
      "data type", KIND_CHAR, nullptr, "_", "%c", 0, 13, 25, REAL_IN)                        \
    F(instrument, int32_t,       void_sample_value,     20,                                  \
      "void sample value", KIND_INT32, nullptr, "-32767.", "%ld", 0, 15, 25, INTEGER_IN)     \
    F(instrument, float,         digitizing_constant,   24,                                  \
      "digitizing constant", KIND_REAL32, nullptr, "-32767.", "%f", 0, 17, 25, REAL_IN)      \
    F(instrument, float,         aaf_corner_freq_hz,    28,                                  \
      "AAF corner freq. (Hz)", KIND_REAL32, nullptr, "-32767.", "%f", 0, 19, 25, REAL_IN)    \
    F(instrument, float,         aaf_poles,             32,                                  \
      "AAF poles", KIND_REAL32, nullptr, "-32767.", "%f", 0, 21, 25, REAL_IN)                \
    F(instrument, float,         trans_natural_freq_hz, 36,                                  \
      "trans natural freq. (Hz)", KIND_REAL32, nullptr, "-32767.", "%f", 0, 23, 25, REAL_IN) \
    F(instrument, float,         trans_damping_coeff,   40,                                  \
      "trans damping coeff.", KIND_REAL32, nullptr, "-32767.", "%f", 0, 3, 55, REAL_IN)      \
    F(instrument, float,         trans_motion_constant, 44,                                  \
      "trans motion constant", KIND_REAL32, nullptr, "-32767.", "%f", 0, 5, 55, REAL_IN)     \
    F(instrument, float,         amplifier_gain_db,     48,                                  \
      "amplifier gain (dB)", KIND_REAL32, nullptr, "-32767.", "%f", 0, 7, 55, REAL_IN)       \
    F(instrument, float,         local_x_coord_m,       52,                                  \
      "local X coord. (meters)", KIND_REAL32, nullptr, "-32767.", "%f", 0, 9, 55, REAL_IN)   \
    F(instrument, float,         local_y_coord_m,       56,                                  \
      "local Y coord. (meters)", KIND_REAL32, nullptr, "-32767.", "%f", 0, 11, 55, REAL_IN)  \
    F(instrument, float,         local_z_coord_m,       60,                                  \
      "local Z coord. (meters)", KIND_REAL32, nullptr, "-32767.", "%f", 0, 13, 55, REAL_IN)  \
    F(instrument, int32_t,       effective_time,        64,  /* 4-byte time */               \
      "effective time", KIND_TIME32, nullptr, "-2147472000", "%ld", 0, 15, 55, TIME_IN)      \
    F(instrument, float,         pre_event_memory_secs, 68,                                  \
      "pre-event memory (secs)", KIND_REAL32, nullptr, "-32767.", "%f", 0, 17, 55, REAL_IN)  \
    F(instrument, int16_t,       trigger_number,        72,                                  \
      "trigger number", KIND_INT16, nullptr, "-32767.", "%d", 0, 19, 55, INTEGER_IN)         \
    A(instrument, char,          study_id,              74, 6,                               \
      "study ID", KIND_TEXT, nullptr, "", "%s", 0, 21, 55, REAL_IN)                          \
    F(instrument, int16_t,       sensor_serial_number,  80,                                  \
      "sensor serial number", KIND_INT16, nullptr, "-32767.", "%d", 0, 23, 55, INTEGER_IN)
ST_DECLARE(instrument)

#pragma pack(pop)

#undef ST_MEMBER
#undef ST_ARRAY
#undef ST_CARRIED
#undef ST_DECLARE

// Every size and offset as it stands in a file.
#define ST_CHECK_FIELD(record, type, member, offset, ...) \
    static_assert(offsetof(record, member) == (offset), #record "." #member);
#define ST_CHECK_ARRAY(record, type, member, offset, count, ...)               \
    static_assert(offsetof(record, member) == (offset) &&                      \
                  sizeof(record::member) == (count) * sizeof(type), #record "." #member);
#define ST_CHECK_CARRIED(record, type, member, offset, count) ST_CHECK_ARRAY(record, type, member, offset, count, 0)
#define ST_CHECK_RECORD(constant, number, record, name, size)  \
    static_assert(sizeof(record) == (size), "size of " #record); \
    ST_FIELDS_##record(ST_CHECK_FIELD, ST_CHECK_ARRAY, ST_CHECK_CARRIED)
ST_RECORDS(ST_CHECK_RECORD)
#undef ST_CHECK_FIELD
#undef ST_CHECK_ARRAY
#undef ST_CHECK_CARRIED
#undef ST_CHECK_RECORD

// clang-format on
