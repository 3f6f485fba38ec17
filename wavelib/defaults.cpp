// Structure blocks filled with their no-data defaults, and the look-ups
// between codes and texts.
#include "defaults.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "report.h"

// Writes an entry's default text at `at` by the entry's kind, in the first
// element only.
static void apply_default(const field_descr &field, char *at) {
    const char *text = field.default_text;
    long whole = strtol(text, nullptr, 10);  // "-32767." reads as -32767
    double real = strtod(text, nullptr);
    switch (field.kind) {
    case KIND_CHAR: *at = text[0]; break;
    case KIND_CODE8:
    case KIND_FLAGS8: *at = static_cast<char>(whole); break;
    case KIND_TEXT: {
        size_t length = strlen(text);
        if (length > static_cast<size_t>(field.count)) length = static_cast<size_t>(field.count);
        memcpy(at, text, length);
        if (length < static_cast<size_t>(field.count)) at[length] = '\0';
        break;
    }
    case KIND_INT16: {
        int16_t v = static_cast<int16_t>(whole);
        memcpy(at, &v, sizeof v);
        break;
    }
    case KIND_UINT16: {
        uint16_t v = static_cast<uint16_t>(whole);
        memcpy(at, &v, sizeof v);
        break;
    }
    case KIND_INT32:
    case KIND_TIME32: {
        int32_t v = static_cast<int32_t>(whole);
        memcpy(at, &v, sizeof v);
        break;
    }
    case KIND_REAL32: {
        float v = static_cast<float>(real);
        memcpy(at, &v, sizeof v);
        break;
    }
    case KIND_REAL64:
    case KIND_TIME64:
    case KIND_DEGREES: memcpy(at, &real, sizeof real); break;
    default: break;
    }
}

// Nesting goes at most three levels deep (calibration, calib/points, complex
// number). An entry that would reach past its type's length is skipped
// (type 0's placeholder).
static void fill(int type, char *room) {
    for (int i = first_descr[type]; i < ST_FIELD_ENTRIES && field_catalogue[i].struct_type == type; ++i) {
        const field_descr &field = field_catalogue[i];
        if (field.offset + st_element_size(field) * field.count > struct_lengths[type]) continue;
        if (field.nested_type != 0) fill(field.nested_type, room + field.offset);
        else apply_default(field, room + field.offset);
    }
}

void st_fill_defaults(int type, char *room) {
    if (type < 0 || type >= ST_TYPES || !room) return;
    memset(room, 0, static_cast<size_t>(struct_lengths[type]));
    fill(type, room);
}

void st_create(int type, char *&block, int32_t extra_length) {
    block = nullptr;
    if (type < 0 || type >= ST_TYPES) {
        st_report(0, 0, "st_create: unknown structure type %d", type);
        return;
    }
    long long length = static_cast<long long>(struct_lengths[type]) + extra_length;
    // A negative extra length would leave no room for the structure, and no
    // block may outgrow the 32-bit lengths of a tag.
    char *room = nullptr;
    if (extra_length >= 0 && length <= INT32_MAX)
        room = static_cast<char *>(malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (!room) {
        st_report(0, 0, "Unable to halloc pointer in st_create of length %lld", length);
        return;
    }
    st_fill_defaults(type, room);
    block = room;
}

int16_t st_code_of(const char *text, const code_entry *table) {
    if (!text || !table) return 0;
    char folded[100];
    size_t length = 0;
    for (; length < sizeof folded - 1 && text[length]; ++length) {
        char c = text[length];
        folded[length] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    folded[length] = '\0';
    for (const code_entry *row = table; row->text; ++row)
        if (strncmp(row->text, folded, length) == 0) return static_cast<int16_t>(row->code);
    return 0;
}

const char *st_text_of(int32_t code, const code_entry *table) {
    if (table)
        for (const code_entry *row = table; row->text; ++row)
            if (row->code == code) return row->text;
    return "this code undefined";
}
