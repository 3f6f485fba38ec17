// The catalogue against the packed records: every entry's offset and width
// must be those of the record's member, fields must not overlap or reach
// past their type's length, and the code tables must hold their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"
#include "defaults.h"

namespace {

// Where the compiler put one member of a record, in bytes from the record's start.
struct member {
    size_t offset;
    size_t size;
};

// One record as compiled, to be held against the catalogue entries of the same type number.
struct layout {
    int type;
    size_t size;                  // sizeof the record
    std::vector<member> members;  // in record order, undescribed bytes left out
};

// The members of every record as the compiler laid them out, from the table
// of layouts.h.
#define MEMBER(record, type, field, ...) member{offsetof(record, field), sizeof(record::field)},
// Expands to nothing, so bytes without a catalogue entry leave no member and the remaining ones
// still pair up with the entries by position.
#define NOT_DESCRIBED(...)
// Pastes the record's name onto ST_FIELDS_ to reach its own field list. The size comes from
// sizeof, not from the table's size column, so the comparison is with what the compiler really
// did.
#define LAYOUT(constant, number, record, name, size) \
    layout{number, sizeof(record), {ST_FIELDS_##record(MEMBER, MEMBER, NOT_DESCRIBED)}},

const std::vector<layout> &layouts() {
    static const std::vector<layout> all = {ST_RECORDS(LAYOUT)};
    return all;
}

#undef MEMBER
#undef NOT_DESCRIBED
#undef LAYOUT

// Bytes taken by the whole field, all its elements together.
int32_t width_of(const field_descr &f) { return st_element_size(f) * f.count; }

// The kinds whose entries refer to another type through nested_type instead of holding a plain
// value.
bool is_nested(int kind) { return kind == KIND_NESTED || kind == KIND_ARRAY || kind == KIND_COMPLEX; }

// Levels of structures nested in a type; stops counting at 10 (a cycle).
int nesting_depth(int type, int level = 0) {
    // Type 0, a number out of range and the tenth level all end the descent. A type without nested
    // fields gives 0, one that holds such a type gives 1, and a cycle gives 10, which fails the
    // limit the test sets.
    if (level >= 10 || type <= 0 || type >= ST_TYPES) return level;
    int deepest = level;
    for (int i = first_descr[type]; i < first_descr[type] + st_field_count(type); ++i)
        if (field_catalogue[i].nested_type != 0)
            deepest = std::max(deepest, nesting_depth(field_catalogue[i].nested_type, level + 1));
    return deepest;
}

}  // namespace

// Checks the index and the entries against each other: each type owns one unbroken run of entries,
// and the runs follow one another in type order.
TEST(Catalogue, HoldsEveryTypeInOrder) {
    EXPECT_EQ(ST_TYPES, 32);
    EXPECT_EQ(ST_FIELD_ENTRIES, 267);
    int total = 0;
    for (int type = 0; type < ST_TYPES; ++type) {
        SCOPED_TRACE(type);
        // Fatal, because the next check reads the type's first entry.
        ASSERT_GE(st_field_count(type), 1);
        EXPECT_EQ(field_catalogue[first_descr[type]].struct_type, type);
        // The run that starts at entry 0 has no entry before it to look at.
        if (first_descr[type] > 0) {
            EXPECT_EQ(field_catalogue[first_descr[type] - 1].struct_type, type - 1);
        }
        total += st_field_count(type);
    }
    // Together with the order checked below, this leaves no entry uncounted and none counted for
    // two types.
    EXPECT_EQ(total, ST_FIELD_ENTRIES);
    for (int i = 1; i < ST_FIELD_ENTRIES; ++i)
        EXPECT_LE(field_catalogue[i - 1].struct_type, field_catalogue[i].struct_type) << i;
    // Numbers just outside 0 to 31 must give no fields, so loops over such a type do nothing.
    EXPECT_EQ(st_field_count(-1), 0);
    EXPECT_EQ(st_field_count(32), 0);
}

TEST(Catalogue, MatchesThePackedRecords) {
    // One fewer than the 32 types, as one type has no record behind it.
    ASSERT_EQ(layouts().size(), 31u);
    for (const layout &l : layouts()) {
        SCOPED_TRACE(std::string("type ") + std::to_string(l.type) + " " + st_type_name(l.type));
        EXPECT_EQ(static_cast<size_t>(struct_lengths[l.type]), l.size);
        // Fatal, since the loop below uses the member's index to find the entry and would
        // otherwise compare with entries of the next type.
        ASSERT_EQ(static_cast<size_t>(st_field_count(l.type)), l.members.size());
        for (size_t i = 0; i < l.members.size(); ++i) {
            // Members and entries are paired by position, not by name, so a field added to a
            // record needs its entry at the same place in the order.
            const field_descr &f = field_catalogue[first_descr[l.type] + static_cast<int>(i)];
            SCOPED_TRACE(f.name);
            EXPECT_EQ(static_cast<size_t>(f.offset), l.members[i].offset);
            EXPECT_EQ(static_cast<size_t>(width_of(f)), l.members[i].size);
        }
    }
    // The lengths the stream layer and the picker rely on.
    EXPECT_EQ(struct_lengths[ST_DESCRIPTRACE], 64);
    EXPECT_EQ(struct_lengths[ST_MUXDATA], 32);
    EXPECT_EQ(struct_lengths[ST_STRUCTURE_TAG], 12);
}

TEST(Catalogue, FieldsFitWithoutOverlap) {
    for (int type = 1; type < ST_TYPES; ++type) {
        SCOPED_TRACE(type);
        // First byte after the fields seen so far; a field may start there or later, but not
        // before.
        int32_t end = 0;
        for (int i = first_descr[type]; i < first_descr[type] + st_field_count(type); ++i) {
            const field_descr &f = field_catalogue[i];
            SCOPED_TRACE(f.name);
            ASSERT_GT(width_of(f), 0);
            EXPECT_GE(f.offset, end) << "overlaps the field before it";
            // Single characters may stand at odd offsets, but values of two bytes or more and
            // nested structures must start at even ones.
            if (st_element_size(f) >= 2 || is_nested(f.kind)) {
                EXPECT_EQ(f.offset % 2, 0) << "odd offset";
            }
            end = f.offset + width_of(f);
            EXPECT_LE(end, struct_lengths[type]) << "reaches past the structure";
        }
        // Only types 9 and 30 carry bytes no entry describes.
        int32_t undescribed = type == ST_CALIBRATION ? 4 : type == ST_TIMECORRECTION ? 2 : 0;
        // The last field has to end exactly at the structure's length, less the bytes known to be
        // undescribed: 4 for the calibration type, 2 for the time correction.
        EXPECT_EQ(end + undescribed, struct_lengths[type]);
    }
    EXPECT_EQ(struct_lengths[ST_NO_STRUCT], 0);
    EXPECT_STREQ(field_catalogue[0].name, "junk");
}

// Sorts each entry into one of three groups, nested, coded or plain, and checks the format, code
// table and default that go with that group.
TEST(Catalogue, KindsFormatsAndDefaultsAgree) {
    for (const field_descr &f : field_catalogue) {
        SCOPED_TRACE(std::to_string(f.struct_type) + " " + f.name);
        // The range check relies on KIND_CHAR being the lowest kind and KIND_UINT16 the highest.
        ASSERT_GE(f.kind, KIND_CHAR);
        ASSERT_LE(f.kind, KIND_UINT16);
        EXPECT_GE(f.count, 1);
        if (is_nested(f.kind)) {
            EXPECT_GT(f.nested_type, 0);
            EXPECT_LT(f.nested_type, ST_TYPES);
            // Limits the depth below the nested type, so a structure that contained itself would
            // be caught here.
            EXPECT_LE(nesting_depth(f.nested_type), 2) << "nesting must end";
            EXPECT_STREQ(f.format, "");
            EXPECT_EQ(f.codes, nullptr);
            if (f.kind == KIND_COMPLEX) {
                EXPECT_EQ(f.nested_type, ST_COMPLEX_NUMBER);
            }
            // Among the nested kinds only an array may have more than one element.
            if (f.kind != KIND_ARRAY) {
                EXPECT_EQ(f.count, 1);
            }
            continue;
        }
        EXPECT_EQ(f.nested_type, 0);
        EXPECT_EQ(f.format[0], '%');
        if (f.codes) {
            // The default of a coded field is a row of its table.
            int32_t code = f.kind == KIND_CHAR ? f.default_text[0] : atoi(f.default_text);
            // A character code is looked up by its character value, a number by its parsed text:
            // "_" has to be found as 95, while atoi would make it 0.
            EXPECT_STRNE(st_text_of(code, f.codes), "this code undefined");
            continue;
        }
        switch (f.kind) {
        case KIND_INT16:
        case KIND_INT32:
        case KIND_REAL32:
        case KIND_DEGREES: EXPECT_STREQ(f.default_text, "-32767."); break;
        case KIND_TIME32:
        case KIND_TIME64:
        case KIND_REAL64: EXPECT_STREQ(f.default_text, "-2147472000"); break;
        case KIND_FLAGS8:
        case KIND_UINT16: EXPECT_STREQ(f.default_text, "0"); break;
        case KIND_CHAR:
            if (f.struct_type != ST_STRUCTURE_TAG) {
                EXPECT_STREQ(f.default_text, "_");
            }
            break;
        // A default may fill the field to its last byte, with no room left for a NUL.
        case KIND_TEXT: EXPECT_LE(strlen(f.default_text), static_cast<size_t>(f.count)); break;
        // Reached by kinds that have no plain default listed above, so an entry of such a kind has
        // to bring a code table.
        default: ADD_FAILURE() << "kind " << f.kind << " without a code table";
        }
    }
}

TEST(Catalogue, CodeTablesHoldTheirRows) {
    struct table_case {
        const char *name;
        const code_entry *table;
        int rows;
        // Codes can be numbers or characters; the machine table starts at '_', the others at 0.
        int32_t first_code;
    };
    const table_case cases[] = {
        {"instrument", instrument_codes, 46, 0},
        {"machine", machine_codes, 7, '_'},
        {"model", model_codes, 32, 0},
        {"repair", repair_codes, 16, 0},
        {"comment", comment_codes, 1, 0},
        {"rock", rock_codes, 2, 0},
        {"status", status_codes, 8, 0},
        {"phase", phase_codes, 62, 0},
        {"organisation", organisation_codes, 6, 0},
        {"structure names", struct_names, 32, 0},
    };
    for (const table_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<int32_t> codes;
        int rows = 0;
        // A row with a null text ends the table and is not counted, so a table without it would be
        // read past its end.
        for (const code_entry *row = c.table; row->text; ++row, ++rows) {
            // The insertion reports false when the code is already in the set.
            EXPECT_TRUE(codes.insert(row->code).second) << "code " << row->code << " twice";
            EXPECT_NE(row->text[0], '\0');
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(c.table[0].code, c.first_code);
    }
    // Row and type number must agree for every type, so a row can be picked by the type number.
    for (int type = 0; type < ST_TYPES; ++type) EXPECT_EQ(struct_names[type].code, type);
    EXPECT_STREQ(st_type_name(ST_DESCRIPTRACE), "descriptrace");
    EXPECT_STREQ(st_type_name(ST_CALIB_POINTS), "calib/points");
    EXPECT_STREQ(st_type_name(32), "unknown type");
    EXPECT_STREQ(st_type_name(-1), "unknown type");
}

namespace {

// Finds a field by name; nth counts from 0 among fields of the same name and goes down only on a
// match. With "spare" and 1 the first match lowers it to 0 and the second is returned. When
// nothing matches, the test is marked failed and an empty static entry keeps the reference valid.
const field_descr &entry(int type, const char *name, int nth = 0) {
    for (int i = first_descr[type]; i < first_descr[type] + st_field_count(type); ++i)
        if (strcmp(field_catalogue[i].name, name) == 0 && nth-- == 0) return field_catalogue[i];
    static const field_descr none{};
    ADD_FAILURE() << "no field " << name << " in type " << type;
    return none;
}

// The base is the start of the record, not of the field, as the entry brings its own offset.
std::string shown(const field_descr &f, const char *base, int32_t element = 0) {
    char out[128];
    st_format_field(f, base, element, out, sizeof out);
    return out;
}

}  // namespace

TEST(Catalogue, FieldsShowWithTheirFormats) {
    alignas(8) char trace[64];
    // Filling in the defaults first gives the fields the test does not set a known content.
    st_fill_defaults(ST_DESCRIPTRACE, trace);
    descriptrace *d = reinterpret_cast<descriptrace *>(trace);
    memcpy(d->sta.network, "ABCD", 4);  // full width, no NUL before the station name
    // Copies the NUL as well, so the name ends after two characters and the format pads it to
    // five.
    memcpy(d->sta.station, "XY", 3);
    d->number_of_samples = 1234567;
    d->time_correction = 0.25;
    // The station entries are used with the trace's own base, which works because the station part
    // lies at the start of the trace record.
    EXPECT_EQ(shown(entry(ST_STATION_IDENT, "network"), trace), "ABCD");
    EXPECT_EQ(shown(entry(ST_STATION_IDENT, "station name"), trace), "XY   ");
    EXPECT_EQ(shown(entry(ST_DESCRIPTRACE, "number of samples"), trace), "1234567");
    EXPECT_EQ(shown(entry(ST_DESCRIPTRACE, "time correction"), trace), "+0.250000");
    EXPECT_EQ(shown(entry(ST_DESCRIPTRACE, "initial sample time"), trace), "-2147472000.000000");
    EXPECT_EQ(shown(entry(ST_DESCRIPTRACE, "data type"), trace), "_");
    // A nested entry has an empty format and shows as nothing; its parts are shown through the
    // nested type's own entries.
    EXPECT_EQ(shown(entry(ST_DESCRIPTRACE, "station/component"), trace), "");

    // An int16 under "%ld", a flags byte under "%x", an unsigned under "%u".
    alignas(8) char settings[36];
    st_fill_defaults(ST_TRIGSETTING, settings);
    // The second field called "spare" in this type, as nth counts from 0.
    EXPECT_EQ(shown(entry(ST_TRIGSETTING, "spare", 1), settings), "-32767");
    alignas(8) char tensor[32];
    st_fill_defaults(ST_MOMENT, tensor);
    reinterpret_cast<moment *>(tensor)->datatypes = 0xab;
    // The top bit of 0xab is set, so a sign-extended byte would show as ffffffab.
    EXPECT_EQ(shown(entry(ST_MOMENT, "datatypes"), tensor), "ab");
    EXPECT_EQ(shown(entry(ST_MOMENT, "moment tensor"), tensor, 0), "-32767.000000");
    // The elements run from 0 to 5, and an index beyond them gives empty text instead of the bytes
    // that follow.
    EXPECT_EQ(shown(entry(ST_MOMENT, "moment tensor"), tensor, 6), "") << "past the last element";
    alignas(8) char atod[12];
    st_fill_defaults(ST_ATODINFO, atod);
    // The largest 16-bit value, which would show as -1 if it were read as signed.
    reinterpret_cast<atodinfo *>(atod)->device_flags = 65535;
    EXPECT_EQ(shown(entry(ST_ATODINFO, "device flags"), atod), "65535");

    // "%s" over a full-width text stops at the field's end.
    alignas(8) char inst[82];
    st_fill_defaults(ST_INSTRUMENT, inst);
    memcpy(reinterpret_cast<instrument *>(inst)->study_id, "STUDY1", 6);
    EXPECT_EQ(shown(entry(ST_INSTRUMENT, "study ID"), inst), "STUDY1");
}
