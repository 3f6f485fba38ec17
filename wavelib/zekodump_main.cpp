// zekodump FILE: lists every structure of a ZEKO file, its lengths and its
// fields by their catalogue names, and summarises each data block.
//
// The file is read through the stream library, so a damaged file ends the
// program with the library's report and status 1. Usage errors end with 2.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "usage.h"
#include "wavelib.h"

static const char HELP[] = "Usage: zekodump FILE\n"
                           "Lists every structure of a ZEKO file: its type, its lengths and its fields\n"
                           "by their catalogue names, with a summary of each data block (element count,\n"
                           "first and last element).\n"
                           "Exit status: 0 done; 1 damaged or unreadable file (the library's report on\n"
                           "standard error); 2 wrong usage.\n";

// Declared ahead because show_field and show_fields call each other for nested structures.
static void show_fields(int type, const char *base, int64_t room, int depth);

static void indent(int depth) { printf("%*s", 2 * depth, ""); }

// The integer value of one element of an integer-like field, for code look-ups.
static int64_t integer_at(const field_descr &field, const char *at) {
    // Signedness matters for the look-up: byte 0xFF gives 255 as a character or flags but -1 as an
    // 8-bit code. Wider values go through memcpy because a field's address need not be aligned for
    // its type.
    switch (field.kind) {
    case KIND_CHAR:
    case KIND_FLAGS8: return static_cast<unsigned char>(*at);
    case KIND_CODE8: return static_cast<signed char>(*at);
    case KIND_INT16: {
        int16_t v;
        memcpy(&v, at, sizeof v);
        return v;
    }
    case KIND_UINT16: {
        uint16_t v;
        memcpy(&v, at, sizeof v);
        return v;
    }
    case KIND_INT32:
    case KIND_TIME32: {
        int32_t v;
        memcpy(&v, at, sizeof v);
        return v;
    }
    default: return 0;
    }
}

static double time_at(const field_descr &field, const char *at) {
    // Anything but KIND_TIME32 is read as an 8-byte real, so callers must pass time fields alone.
    if (field.kind == KIND_TIME32) return static_cast<double>(integer_at(field, at));
    double v;
    memcpy(&v, at, sizeof v);
    return v;
}

static void show_field(const field_descr &field, const char *base, int64_t room, int depth) {
    const bool nested = field.kind == KIND_NESTED || field.kind == KIND_ARRAY || field.kind == KIND_COMPLEX;
    // The count of a text field is part of its size, not a number of values to print, so the text
    // is formatted once as a whole.
    const int32_t elements = field.kind == KIND_TEXT ? 1 : field.count;
    // The whole field must fit, not just its first element: two 4-byte elements at offset 20 end
    // at 28, and with 24 bytes of room the notice is printed and nothing is read. The 64-bit
    // arithmetic keeps the product from overflowing.
    const int64_t end = field.offset + static_cast<int64_t>(st_element_size(field)) * field.count;
    if (end > room) {
        indent(depth);
        printf("%-*s (past the end of the structure)\n", 30 - 2 * depth, field.name);
        return;
    }
    if (nested) {
        int32_t size = st_element_size(field);
        for (int32_t e = 0; e < field.count; e++) {
            indent(depth);
            if (field.count > 1) printf("%s [%" PRId32 "]\n", field.name, e);
            else printf("%s\n", field.name);
            // Offsets inside a nested type count from its own start, so base moves to the element
            // and room shrinks to one element's size.
            show_fields(field.nested_type, base + field.offset + static_cast<int64_t>(e) * size, size, depth + 1);
        }
        return;
    }
    indent(depth);
    // The width shrinks as the indent grows, so values line up in one column at every ordinary
    // depth.
    printf("%-*s", 30 - 2 * depth, field.name);
    char text[512];
    for (int32_t e = 0; e < elements; e++) {
        st_format_field(field, base, e, text, sizeof text);
        printf(" %s", text);
    }
    const char *at = base + field.offset;
    if (field.codes) {
        // The code text belongs to the first element, since at stays at the start of the field.
        printf("  (%s)", st_text_of(static_cast<int32_t>(integer_at(field, at)), field.codes));
    } else if (field.kind == KIND_TIME32 || field.kind == KIND_TIME64) {
        double t = time_at(field, at);
        // The marker for a missing time is tested first, as time_string would turn it into a date
        // like any other number.
        printf("  (%s)", t == ST_NO_TIME ? "not given" : time_string(t, 6));
    }
    putchar('\n');
}

// The fields of a structure of the type at base, of which room bytes exist.
static void show_fields(int type, const char *base, int64_t room, int depth) {
    // Guards the catalogue index both for types read from the file and for nested types; a type
    // outside the catalogue shows no fields.
    if (type < 0 || type >= ST_TYPES) return;
    int first = first_descr[type];
    for (int i = 0; i < st_field_count(type); i++) show_field(field_catalogue[first + i], base, room, depth);
}

// Element count and first and last values of a block of samples.
static void show_samples(char letter, const char *data, int64_t bytes) {
    const int size = st_sample_size(letter);
    // A letter without a size would divide by zero below, and a block shorter than one sample has
    // no first element to read.
    if (size == 0 || bytes < size) {
        printf("  data: %" PRId64 " bytes of data type '%c'\n", bytes, letter);
        return;
    }
    int64_t count = bytes / size;
    char first[64], last[64];
    // The last element is the last complete one: 10 bytes of 'l' make 2 elements, the last at byte
    // 4, with 2 bytes reported as left over. With a single element both pointers are the same.
    const char *ends[2] = {data, data + (count - 1) * size};
    char *texts[2] = {first, last};
    for (int k = 0; k < 2; k++) {
        const char *at = ends[k];
        switch (letter) {
        case 's':
        case 'r': {
            int16_t v;
            memcpy(&v, at, 2);
            snprintf(texts[k], 64, "%d", v);
            break;
        }
        case 'l': {
            int32_t v;
            memcpy(&v, at, 4);
            snprintf(texts[k], 64, "%" PRId32, v);
            break;
        }
        case 'f': {
            float v;
            memcpy(&v, at, 4);
            snprintf(texts[k], 64, "%g", static_cast<double>(v));
            break;
        }
        case 'd':
        case 'v': {
            double v;
            memcpy(&v, at, 8);
            snprintf(texts[k], 64, "%g", v);
            break;
        }
        case 'c': {
            float re, im;
            memcpy(&re, at, 4);
            memcpy(&im, at + 4, 4);
            snprintf(texts[k], 64, "(%g, %g)", static_cast<double>(re), static_cast<double>(im));
            break;
        }
        // Of the letters with a size, just 't' comes here; its 12 bytes become 24 hex digits, well
        // within the 64-byte text.
        default: {
            int n = 0;
            for (int b = 0; b < size; b++)
                n += snprintf(texts[k] + n, 64 - static_cast<size_t>(n), "%02x", static_cast<unsigned char>(at[b]));
        }
        }
    }
    printf("  data: %" PRId64 " elements of data type '%c', first %s, last %s", count, letter, first, last);
    if (bytes % size) printf(", %" PRId64 " bytes left over", bytes % size);
    putchar('\n');
}

// Needs at least one byte, because it reads both data[0] and data[bytes - 1]; run calls it when
// delivered is above 0.
static void show_bytes(const char *data, int64_t bytes) {
    printf("  data: %" PRId64 " bytes, first %02x, last %02x\n", bytes, static_cast<unsigned char>(data[0]),
           static_cast<unsigned char>(data[bytes - 1]));
}

// The sample letter of a structure that has one, else 0.
static char sample_letter(int16_t type, const char *block, int32_t len_struct) {
    size_t at = type == ST_DESCRIPTRACE ? offsetof(descriptrace, data_type)
                : type == ST_MUXDATA    ? offsetof(muxdata, data_type)
                                        : 0;
    // Offset 0 stands for a type without a letter. The length test covers a structure that ends
    // before its letter; the data is then summarised as plain bytes.
    if (at == 0 || static_cast<size_t>(len_struct) <= at) return 0;
    return block[at];
}

// Returns the exit status. Each pass of the loop takes one structure with its data from st_get,
// prints it and frees it, so memory use follows the largest block rather than the file.
static int run(int argc, char **argv) {
    if (help_asked(argc, argv)) return print_help(HELP);
    if (argc != 2 || strcmp(argv[1], "?") == 0) {
        fputs("usage: zekodump FILE\n", stderr);
        return 2;
    }
    st_set_program("zekodump");
    FILE *in = st_open(argv[1], "rb");
    if (!in) return 1;
    int32_t index = 0;
    for (;;) {
        char *block;
        int16_t type;
        int32_t len_struct;
        int32_t count = st_get(block, type, len_struct, in);
        // The block decides the end, not the count: a block of exactly 1016 bytes returns the same
        // number as a refused call.
        if (!block) break;
        structtag tag;
        // The tag describes the structure delivered last, so it must be fetched before the next
        // st_get. For a muxdata block running to the end of the file its len_data is the length
        // found, not the 0 stored in the file.
        st_current_tag(in, tag);
        int32_t len_data = tag.len_data;
        // With a 100-byte structure and 4000 bytes of data, count is 4100 and delivered 4000. If
        // memory ran short, count is 100 and delivered 0, which is below len_data and prints the
        // skipped notice.
        int32_t delivered = count - len_struct;
        printf("structure %" PRId32 ": type %d \"%s\", structure %" PRId32 " bytes", index, type, st_type_name(type),
               len_struct);
        // The range test comes first because type indexes struct_lengths.
        if (type >= 0 && type < ST_TYPES && len_struct != struct_lengths[type])
            printf(" (catalogue length %d)", struct_lengths[type]);
        printf(", data %" PRId32 " bytes", len_data);
        if (delivered < len_data) printf(" (skipped, not enough memory)");
        // Written elsewhere: the numbers are shown as they stand, unconverted.
        if (tag.machine != ST_MACHINE)
            printf(", machine type %c (%s)", tag.machine, st_text_of(tag.machine, machine_codes));
        putchar('\n');
        // The room is the length found in the file, not the catalogue length, so fields missing
        // from a shorter structure are marked instead of being read out of the data behind it.
        show_fields(type, block, len_struct, 1);
        if (delivered > 0) {
            char letter = sample_letter(type, block, len_struct);
            if (letter) show_samples(letter, block + len_struct, delivered);
            else show_bytes(block + len_struct, delivered);
        }
        // st_get hands ownership of the block to the caller, and the sample data lies in the same
        // block, so it is freed after the summary.
        st_free(block);
        index++;
    }
    printf("%" PRId32 " structures\n", index);
    st_close(in);
    return 0;
}

// Standard output that could not be written is a failure, not a success.
int main(int argc, char **argv) { return finish_output(run(argc, argv)); }
