// The structure catalogue: one entry per field of every structure type, the
// type lengths, and the code tables of the coded fields.
#include "catalogue.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Characters a form accepts for a field, by what the field holds.
static const char REAL_IN[] = "0-9. NODATA";  // reals, characters, texts
static const char INTEGER_IN[] = "0-9 NODATA";
static const char TIME_IN[] = "0-9.NOTIME";
static const char NAME_IN[] = "a-z A-Z";  // network and station names
static const char COMPONENT_IN[] = "vneVNE";
static const char NO_INPUT[] = "";  // nested structures have their own forms

// ---------------------------------------------------------------- code tables
// Every table ends with a row whose text is nullptr. Code 0 says that nothing
// is given, except in the machine table, whose codes are characters.

const code_entry instrument_codes[] = {
    {0, "not specified"},
    {1, "sp regional network a"},
    {2, "sp wwssn"},
    {3, "lp wwssn"},
    {4, "sp dwwssn"},
    {5, "lp dwwssn"},
    {6, "hglp global network b"},
    {7, "lp hglp global network b"},
    {8, "sp sro"},
    {9, "lp sro"},
    {10, "sp asro"},
    {11, "lp asro"},
    {12, "sp rstn"},
    {13, "lp rstn"},
    {14, "sp local network c"},
    {201, "acceleration sensor"},
    {202, "velocity sensor"},
    {203, "displacement sensor"},
    {204, "strain sensor"},
    {205, "temperature sensor"},
    {206, "pressure sensor"},
    {207, "tilt sensor"},
    {208, "gravity sensor"},
    {209, "magnetic sensor"},
    {210, "radon sensor"},
    {300, "amplifier"},
    {301, "amp/vco"},
    {302, "filter"},
    {303, "summing amp"},
    {304, "transmitter"},
    {305, "receiver"},
    {306, "antenna"},
    {307, "battery"},
    {308, "solar cell"},
    {309, "discriminator"},
    {310, "discr. rack"},
    {311, "paper recorder"},
    {312, "film recorder"},
    {313, "smoked glass recorder"},
    {314, "atod converter"},
    {315, "computer"},
    {316, "clock"},
    {317, "time receiver"},
    {318, "magnetic tape"},
    {319, "magnetic disk"},
    {320, "optical disk"},
    {0, nullptr},
};

// Codes are the characters themselves, so '3' is stored as 51 in ASCII, not as 3. No printable
// character is 0, so code 0 occurs here only in the end row.
const code_entry machine_codes[] = {
    {'_', "not given"}, {'3', "sun 3"}, {'4', "sun 4"}, {'6', "80x86"},
    {'i', "ibm"},       {'v', "vax"},   {'x', "xdr"},   {0, nullptr},
};

// Designation, equipment kind and maker in columns. Designations and makers
// are placeholders of this library, lower case so that st_code_of finds them.
const code_entry model_codes[] = {
    {0, "none given"},
    {1, "gp-1      geophone             maker a"},
    {2, "gp-2      geophone             maker a"},
    {3, "gp-3      geophone             maker b"},
    {100, "av-100    amplifier/vco        maker c"},
    {101, "av-101    amplifier/vco        maker c"},
    {102, "av-102    amplifier/vco        maker c"},
    {103, "av-103    amplifier/vco        maker c"},
    {104, "av-104    amplifier/vco        maker d"},
    {105, "av-105    amplifier/vco        maker d"},
    {106, "av-106    amplifier/vco        maker d"},
    {107, "av-107    amplifier/vco        maker e"},
    {108, "av-108    amplifier/vco        maker e"},
    {200, "sa-200    summing amplifier    maker c"},
    {201, "sa-201    summing amplifier    maker d"},
    {300, "rt-300    radio transmitter    maker f"},
    {301, "rr-301    radio receiver       maker f"},
    {302, "rt-302    radio transmitter    maker f"},
    {303, "rr-303    radio receiver       maker f"},
    {304, "rt-304    radio transmitter    maker g"},
    {305, "rr-305    radio receiver       maker g"},
    {400, "an-400    antenna              maker h"},
    {401, "an-401    antenna              maker h"},
    {402, "an-402    antenna              maker h"},
    {403, "an-403    antenna              maker h"},
    {404, "an-404    antenna              maker j"},
    {405, "an-405    antenna              maker j"},
    {406, "an-406    antenna              maker j"},
    {407, "an-407    antenna              maker k"},
    {408, "an-408    antenna              maker k"},
    {500, "sp-500    solar panel          maker l"},
    {501, "sp-501    solar panel          maker l"},
    {0, nullptr},
};

const code_entry repair_codes[] = {
    {0, "none given"},
    {1, "initial installation"},
    {2, "routine site visit"},
    {3, "battery change needed"},
    {4, "vandalism"},
    {5, "flooding"},
    {6, "landslide"},
    {7, "seismic noise"},
    {8, "electronic noise"},
    {9, "seismically dead"},
    {10, "signal not zeroed"},
    {11, "signal too high"},
    {12, "signal too weak"},
    {13, "unit replacement"},
    {14, "reinstall after repair"},
    {15, "configuration change"},
    {0, nullptr},
};

// The one real row and the end row share code 0, so a loop over a table must stop on the null
// text, not on the code.
const code_entry comment_codes[] = {
    {0, "no comment"},
    {0, nullptr},
};

const code_entry rock_codes[] = {
    {0, "none given"},
    {1, "soil"},
    {0, nullptr},
};

// The codes add up like bits: 1 for the offset removed, 2 for the response correction, 4 for
// filtering. Code 5 is 4 + 1, filtered with the offset removed, and 7 is all three. A new state
// that can combine with these would need 8 and the sums up to 15.
const code_entry status_codes[] = {
    {0, "none"},
    {1, "dc offset removed"},
    {2, "corrected for instr. resp."},
    {3, "dc offset removed and corrected for instr. resp."},
    {4, "filtered"},
    {5, "filtered and dc offset removed"},
    {6, "filtered and corrected for instr. resp."},
    {7, "filtered, dc offset removed and corrected for instr. resp."},
    {0, nullptr},
};

// Lower-case texts, so some stand twice under different codes; st_code_of
// finds the first.
const code_entry phase_codes[] = {
    {0, "not given"},
    {1, "window"},
    {2, "f finis"},
    {3, "x maximum amplitude"},
    {50, "p first arrival"},
    {51, "p"},
    {52, "p*"},
    {53, "pp"},
    {54, "ppp"},
    {55, "pppp"},
    {56, "pps"},
    {57, "pg"},
    {58, "pn"},
    {59, "pdiffracted"},
    {60, "pcp"},
    {61, "pcppkp"},
    {62, "pcs"},
    {63, "pp"},
    {64, "ppp"},
    {65, "pkp"},
    {66, "pkppkp"},
    {67, "pkppks"},
    {68, "pkpsks"},
    {69, "pks"},
    {70, "ppks"},
    {71, "pkkp"},
    {72, "pkks"},
    {73, "pcppkp"},
    {74, "pcspkp"},
    {100, "s first s wave"},
    {101, "s"},
    {102, "s*"},
    {103, "ss"},
    {104, "sss"},
    {105, "ssss"},
    {106, "sg"},
    {107, "sn"},
    {108, "scs"},
    {109, "spcs"},
    {110, "ss"},
    {111, "sss"},
    {112, "ssss"},
    {113, "sscs"},
    {114, "scspkp"},
    {115, "scp"},
    {116, "sks"},
    {117, "skks"},
    {118, "skkks"},
    {119, "skssks"},
    {120, "skp"},
    {121, "skkp"},
    {122, "skkkp"},
    {201, "lg"},
    {202, "lr"},
    {203, "lr2"},
    {204, "lr3"},
    {205, "lr4"},
    {206, "lq"},
    {207, "lq2"},
    {208, "lq3"},
    {209, "lq4"},
    {301, "t"},
    {0, nullptr},
};

// Network, operating institution and its town in columns; placeholders of
// this library.
const code_entry organisation_codes[] = {
    {0, "not given"},
    {101, "network a     seismological institute a    town a"},
    {102, "network b     geophysical observatory b    town b"},
    {103, "network c     university department c      town c"},
    {104, "network d     geological survey d          town d"},
    {120, "network e     earth sciences institute e   town e"},
    {0, nullptr},
};

// ---------------------------------------------------------------- catalogue
// Made from the table of layouts.h, in type order. Form rows run 3, 5, 7 ...
// (3, 4, 5 ... in "origin"); fields that would fall below row 23 go to
// column 55 beside the earlier ones.

// The type number of each record, for its entries.
#define TYPE_OF_RECORD(constant, number, record, name, size) type_of_##record = constant,
// The entry macros below receive only the record's name, so they paste it onto type_of_ to get
// back the type constant.
enum { ST_RECORDS(TYPE_OF_RECORD) };
#undef TYPE_OF_RECORD

// An entry from a row's catalogue columns, with the count and offset of its
// member.
static constexpr field_descr entry(int32_t type, int32_t count, size_t offset, const char *name, int32_t kind,
                                   const code_entry *codes, const char *default_text, const char *format,
                                   int32_t nested_type, int32_t row, int32_t column, const char *input) {
    // The values follow the member order of field_descr, not the parameter order: the name comes
    // before the kind, and count and offset after it. The offset needs its cast because braces do
    // not allow a narrowing from size_t.
    return {type,        name, kind,   count, static_cast<int32_t>(offset), codes, default_text, format,
            nested_type, row,  column, input};
}

// The table's own type and offset columns are dropped here. The offset comes from offsetof, so it
// follows the compiled record. The trailing comma lets the expansions stand one after another in
// the initialiser.
#define ENTRY(record, type, member, offset, ...) entry(type_of_##record, 1, offsetof(record, member), __VA_ARGS__),
// An array member still makes a single entry; its length goes into the entry's count, and
// st_format_field steps through the elements.
#define ARRAY_ENTRY(record, type, member, offset, count, ...) \
    entry(type_of_##record, count, offsetof(record, member), __VA_ARGS__),
// Rows of this third sort leave nothing in the catalogue. NO_COUNT below and ST_NO_ENTRY in the
// header drop the same rows, and they must go on agreeing or the indexes shift.
#define NO_ENTRY(...)
#define ENTRIES_OF(constant, number, record, name, size) ST_FIELDS_##record(ENTRY, ARRAY_ENTRY, NO_ENTRY)

// The header counts ST_FIELD_ENTRIES from the same field lists, with 1 added for the hand-written
// row of type 0. A surplus row would not compile, but a missing one would silently leave a zeroed
// entry at the end, so rows belong in the lists and not here.
const field_descr field_catalogue[ST_FIELD_ENTRIES] = {
    // Type 0 "no struct" has no bytes.
    {ST_NO_STRUCT, "junk", KIND_TEXT, 1, 0, nullptr, "", "%s", 0, 3, 25, REAL_IN},
    ST_RECORDS(ENTRIES_OF)};

#undef ENTRY
#undef ARRAY_ENTRY
#undef NO_ENTRY
#undef ENTRIES_OF

// Every type has its place in the table.
#define NUMBER_OF(constant, number, record, name, size) number,
static constexpr int record_numbers[] = {ST_NO_STRUCT, ST_RECORDS(NUMBER_OF)};
#undef NUMBER_OF
// Compares each position with the number standing there, at compile time. A swapped, repeated or
// skipped number gives a mismatch at the first place it disturbs.
static constexpr bool in_type_order() {
    for (int type = 0; type < ST_TYPES; ++type)
        if (record_numbers[type] != type) return false;
    return true;
}
// The tables below are indexed directly by type number, so a row out of order would give a type
// another one's length, name and fields. The size is tested first: with a wrong row count the &&
// stops before in_type_order could read past the array.
static_assert(sizeof record_numbers / sizeof record_numbers[0] == ST_TYPES && in_type_order(),
              "ST_RECORDS holds every type 1..31 once, in type order");

// Each field turns into the text +1, whatever its arguments, so a list of three fields becomes 0
// +1 +1 +1, which is 3. The leading 0 in ENTRIES_OF keeps the expression valid for a record
// without any counted field.
#define ENTRY_COUNT(...) +1
#define NO_COUNT(...)
#define ENTRIES_OF(constant, number, record, name, size) (0 ST_FIELDS_##record(ENTRY_COUNT, ENTRY_COUNT, NO_COUNT)),
// The first 1 stands for the "junk" row of type 0, which is written by hand in field_catalogue and
// has no field list to count.
static constexpr int entries_of[ST_TYPES] = {1, ST_RECORDS(ENTRIES_OF)};
#undef ENTRY_COUNT
#undef NO_COUNT
#undef ENTRIES_OF

// Adds up the entries of all lower types. Type 0 starts at 0, type 1 at 1 after the single "junk"
// row, and type 2 at 1 plus the entries of type 1. The sum has to fit in 16 bits.
static constexpr int16_t first_entry(int type) {
    int first = 0;
    for (int t = 0; t < type; ++t) first += entries_of[t];
    return static_cast<int16_t>(first);
}

#define FIRST_OF(constant, number, record, name, size) first_entry(constant),
const int16_t first_descr[ST_TYPES] = {0, ST_RECORDS(FIRST_OF)};
#undef FIRST_OF

// Types 9 and 30 end with bytes that no entry describes (504..507, 30..31).
#define LENGTH_OF(constant, number, record, name, size) static_cast<int16_t>(sizeof(record)),
// Taken from the compiled record and not from its last entry, so bytes without an entry are
// included. Type 0 has length 0 although it has a catalogue row.
const int16_t struct_lengths[ST_TYPES] = {0, ST_RECORDS(LENGTH_OF)};
#undef LENGTH_OF

#define NAME_OF(constant, number, record, name, size) {constant, name},
// Serves both as a code table, hence the end row, and as an array indexed by type number. The end
// row sits at index ST_TYPES, just past the last type.
const code_entry struct_names[] = {{ST_NO_STRUCT, "no struct"}, ST_RECORDS(NAME_OF){0, nullptr}};
#undef NAME_OF

// Indexes the table instead of searching it, which relies on the type order asserted above. The
// range check also keeps callers from getting the null text of the end row.
const char *st_type_name(int type) {
    if (type < 0 || type >= ST_TYPES) return "unknown type";
    return struct_names[type].text;
}

// Gives the step between elements that st_format_field uses. A text counts as single characters,
// so its full width is the field's count and not this result. An unknown kind gives 0.
int32_t st_element_size(const field_descr &field) {
    switch (field.kind) {
    case KIND_CHAR:
    case KIND_CODE8:
    case KIND_TEXT:
    case KIND_FLAGS8: return 1;
    case KIND_INT16:
    case KIND_UINT16: return 2;
    case KIND_INT32:
    case KIND_REAL32:
    case KIND_TIME32: return 4;
    case KIND_REAL64:
    case KIND_TIME64:
    case KIND_DEGREES: return 8;
    case KIND_NESTED:
    case KIND_ARRAY:
    case KIND_COMPLEX:
        // The nested type is used as an index into struct_lengths, so a number outside the table
        // gives 0 instead of a read beyond it.
        if (field.nested_type < 0 || field.nested_type >= ST_TYPES) return 0;
        return struct_lengths[field.nested_type];
    default: return 0;
    }
}

// The entries of a type run up to where the next type starts, so the count is the difference of
// two neighbouring starts.
int st_field_count(int type) {
    if (type < 0 || type >= ST_TYPES) return 0;
    // first_descr has no row after the last type, so for type 31 the end is the size of the whole
    // catalogue.
    int end = type + 1 < ST_TYPES ? first_descr[type + 1] : ST_FIELD_ENTRIES;
    return end - first_descr[type];
}

// The conversion letter of a print format and whether an 'l' stands before it.
static char conversion_of(const char *format, bool &is_long) {
    is_long = false;
    // Only the first conversion in the format is looked at. The empty format of the nested kinds
    // has no percent sign and gives 0, which st_format_field takes as nothing to show.
    const char *p = strchr(format, '%');
    if (!p) return 0;
    // Flags, width and precision are passed over because they are not in the letter set: "%-8ld"
    // sets is_long at the l and returns d, "%6.2f" returns f. The loop must end at the NUL itself,
    // since strchr would also find the set's terminator.
    for (++p; *p; ++p) {
        if (*p == 'l') is_long = true;
        else if (strchr("cdiuxXfFeEgGs", *p)) return *p;
    }
    return 0;
}

// Works in three steps: find the conversion the format asks for, read the raw bytes by the field's
// kind, then cast the value to the argument type that conversion takes. Texts leave early by a
// path of their own.
int st_format_field(const field_descr &field, const char *base, int32_t element, char *out, size_t size) {
    // Done before any check, so each return of 0 further down leaves a valid empty string. With
    // size 0 there is no byte to write and out is not touched.
    if (size > 0) out[0] = '\0';
    bool is_long;
    char conversion = conversion_of(field.format, is_long);
    if (conversion == 0 || size == 0 || element < 0 || element >= field.count) return 0;
    // For a 16-bit array at offset 10, element 3 lies at 10 + 3 * 2 = 16. The range check above
    // has to come first, as it bounds this address.
    const char *at = base + field.offset + static_cast<ptrdiff_t>(element) * st_element_size(field);

    // A text is shown whole from its first character; element was only range-checked and does not
    // move the start.
    if (field.kind == KIND_TEXT) {
        // A text fills its width without a NUL when it is that long.
        char text[256];
        // Leaves room for the NUL: a count of 5 copies 5 bytes, while a count of 256 or more is
        // cut to 255.
        size_t width =
            static_cast<size_t>(field.count) < sizeof text ? static_cast<size_t>(field.count) : sizeof text - 1;
        memcpy(text, base + field.offset, width);
        text[width] = '\0';
        return snprintf(out, size, field.format, text);
    }

    // The value is kept in both forms, because the field's kind decides how it is read and the
    // format decides which form is printed.
    long long whole = 0;
    double real = 0.0;
    bool is_real = false;
    switch (field.kind) {
    // Read as unsigned so that a byte FFh gives 255; the coded kind below reads the same byte as
    // -1.
    case KIND_CHAR: whole = static_cast<unsigned char>(*at); break;
    case KIND_CODE8: whole = static_cast<signed char>(*at); break;
    case KIND_FLAGS8: whole = static_cast<unsigned char>(*at); break;
    case KIND_INT16: {
        int16_t v;
        // Copied instead of read through a cast pointer, since a field in a raw block need not lie
        // on an address aligned for its type. The wider kinds below do the same.
        memcpy(&v, at, 2);
        whole = v;
        break;
    }
    case KIND_UINT16: {
        uint16_t v;
        memcpy(&v, at, 2);
        whole = v;
        break;
    }
    case KIND_INT32:
    case KIND_TIME32: {
        int32_t v;
        memcpy(&v, at, 4);
        whole = v;
        break;
    }
    case KIND_REAL32: {
        float v;
        memcpy(&v, at, 4);
        real = v;
        is_real = true;
        break;
    }
    case KIND_REAL64:
    case KIND_TIME64:
    case KIND_DEGREES: {
        double v;
        memcpy(&v, at, 8);
        real = v;
        is_real = true;
        break;
    }
    default: return 0;  // nested structures are shown by their own entries
    }
    // Fills in the other form, so a whole number can go to a %f format and a real to %d. A real is
    // converted only inside the range of long long, because beyond it the cast is undefined; a NaN
    // fails both comparisons too, and whole then stays 0.
    if (!is_real) real = static_cast<double>(whole);
    else if (real > -9.2e18 && real < 9.2e18) whole = static_cast<long long>(real);

    // The argument must match the format's conversion, not the field's width.
    switch (conversion) {
    case 'c': return snprintf(out, size, field.format, static_cast<int>(whole));
    case 'd':
    case 'i':
        // A variadic call does not convert to what the format expects, so the l must be matched by
        // a long; int and long differ in width on some platforms.
        if (is_long) return snprintf(out, size, field.format, static_cast<long>(whole));
        return snprintf(out, size, field.format, static_cast<int>(whole));
    case 'u':
    case 'x':
    case 'X':
        if (is_long) return snprintf(out, size, field.format, static_cast<unsigned long>(whole));
        return snprintf(out, size, field.format, static_cast<unsigned>(whole));
    // Only text fields have a string to pass. For any other kind %s would take the number as a
    // pointer, so nothing is printed.
    case 's': return 0;
    default: return snprintf(out, size, field.format, real);
    }
}

// Returns a copy, so the block needs no particular alignment and may be reused afterwards.
descriptrace st_descriptor(const char *block, int32_t len_struct) {
    descriptrace d;
    std::memset(&d, 0, sizeof d);
    // A negative length counts as 0; cast directly it would become a huge size and the whole
    // descriptor would be copied from the block.
    size_t n = len_struct < 0 ? 0 : static_cast<size_t>(len_struct);
    std::memcpy(&d, block, n < sizeof d ? n : sizeof d);
    return d;
}

void st_station_name(const descriptrace &d, char name[6]) {
    // Clearing all six bytes first provides both the terminator and the padding, as the copy at
    // the end writes only the characters kept.
    std::memset(name, 0, 6);
    // The length is found in two passes: forward to the first NUL or the end of the member, then
    // back over blanks. "AB  " gives 2, and a name of blanks alone gives 0 and an empty result.
    size_t n = 0;
    while (n < sizeof d.sta.station && d.sta.station[n] != '\0') n++;
    while (n > 0 && d.sta.station[n - 1] == ' ') n--;
    std::memcpy(name, d.sta.station, n);
}

// Compares only the first four characters, so any ending after IRIG matches and the member needs
// no NUL.
bool st_time_code(const descriptrace &d) { return std::strncmp(d.sta.station, "IRIG", 4) == 0; }

// Times a trace may start at: 1900-01-01 up to the end of 2100.
constexpr double EARLIEST_START = -2208988800.0;
// The first second of 2101, which is itself excluded: the test below uses >=.
constexpr double LATEST_START = 4133980800.0;

// Judges the corrected values, start plus time correction and rate plus rate correction, so a
// plausible raw value with a wild correction is caught as well.
bool st_timing_damaged(const descriptrace &d) {
    double start = d.initial_sample_time + d.time_correction;
    float rate = d.samples_per_second + d.rate_correction;
    return !std::isfinite(d.initial_sample_time) || !std::isfinite(d.time_correction) || !std::isfinite(start) ||
           start < EARLIEST_START || start >= LATEST_START || !std::isfinite(rate) || !(rate > 0.0f);
}

// Clears the lowest bit: a length of 141 gives 140, and 140 stays as it is.
int32_t st_data_offset(int32_t len_struct) { return len_struct & ~1; }

// With 1000 bytes got and a length of 141, the data starts at 140 and 860 / 2 = 430 samples fit.
// An announced 500 is then cut to 430, while 400 is returned unchanged.
int32_t st_sample_count(const descriptrace &d, int32_t got, int32_t len_struct) {
    int32_t data_offset = st_data_offset(len_struct);
    // A block that ends at or before the data has room for none, which also avoids a negative
    // count. The division drops an odd last byte.
    int32_t room = got > data_offset ? (got - data_offset) / 2 : 0;
    return d.number_of_samples < 0 ? 0 : d.number_of_samples < room ? d.number_of_samples : room;
}
