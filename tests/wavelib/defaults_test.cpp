// Blocks made by st_create, and the look-ups between codes and texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "defaults.h"
#include "run.h"
#include "stream.h"

// Fields of packed records are compared through unary plus: a copy, as
// a reference to a misaligned member is not allowed.
namespace {

// Owns one block made by st_create or st_get and frees it when the scope ends, so a test that
// returns early at a failed ASSERT still gives its block back.
struct block_holder {
    char *block = nullptr;
    ~block_holder() { st_free(block); }
};

}  // namespace

// With no extra bytes asked for, every value read here comes from the defaults alone. They follow
// the kind of field: -2147472000.0 for times held as doubles, -32767 for counts and rates, '_' for
// letters, 0 for codes and "unk" for the network.
TEST(Create, TraceDescriptorHoldsNoData) {
    block_holder h;
    st_create(ST_DESCRIPTRACE, h.block, 0);
    ASSERT_NE(h.block, nullptr);
    const descriptrace *d = reinterpret_cast<const descriptrace *>(h.block);
    EXPECT_EQ(+d->initial_sample_time, -2147472000.0);
    EXPECT_EQ(+d->time_correction, -2147472000.0);
    EXPECT_EQ(+d->number_of_samples, -32767);
    EXPECT_EQ(+d->num_clipped_samples, -32767);
    EXPECT_EQ(+d->samples_per_second, -32767.0f);
    EXPECT_EQ(+d->rate_correction, -32767.0f);
    EXPECT_EQ(+d->local_time_diff, -32767);
    EXPECT_EQ(+d->data_type, '_');
    EXPECT_EQ(+d->digitized_by, 0);
    EXPECT_STREQ(d->sta.network, "unk");
    EXPECT_EQ(+d->sta.station[0], '\0');
    EXPECT_EQ(+d->sta.component, '_');
    EXPECT_EQ(+d->sta.instrument_type, 0);
}

// The data area starts right after the 48-byte structure, so 48 + 100 gives the 148 bytes that may
// be written. Filling it before the defaults are checked shows that the two areas do not overlap.
TEST(Create, FeatureWithRoomForData) {
    block_holder h;
    st_create(ST_FEATURE, h.block, 100);
    ASSERT_NE(h.block, nullptr);
    memset(h.block + 48, 'x', 100);  // the 148-byte block is ours to fill
    const feature *f = reinterpret_cast<const feature *>(h.block);
    EXPECT_EQ(+f->observed_phase, 0);
    EXPECT_EQ(+f->phase_time, -2147472000.0);
    EXPECT_EQ(+f->time_of_pick, ST_NO_TIME);
    EXPECT_EQ(+f->phase_amplitude, -32767.0f);
    EXPECT_EQ(+f->pick_reader, -32767);
    EXPECT_EQ(+f->onset_descriptor, '_');
    EXPECT_STREQ(f->sta.network, "unk");
}

// In an array of nested records only element 0 takes the defaults and the later ones read as zero.
// Code that walks such an array cannot expect -32767 to mark an unset element beyond the first.
TEST(Create, NestedArraysAndOtherKinds) {
    char *block;
    st_create(ST_CALIBRATION, block, 0);
    ASSERT_NE(block, nullptr);
    const calibration *c = reinterpret_cast<const calibration *>(block);
    EXPECT_STREQ(c->sta.network, "unk");
    EXPECT_EQ(+c->normalization_factor, -32767.0f);
    EXPECT_EQ(+c->calibration[0].pole.real, -32767.0f);
    EXPECT_EQ(+c->calibration[0].zero.imaginary, -32767.0f);
    EXPECT_EQ(+c->calibration[1].pole.real, 0.0f) << "only the first element takes defaults";
    EXPECT_EQ(+c->ending_time, ST_NO_TIME);
    EXPECT_EQ(memcmp(c->undescribed, "\0\0\0\0", 4), 0);
    st_free(block);

    // The buffer is not cleared, neither at first nor between the calls below, so each check
    // counts on the st_fill_defaults just above it having written the field. The alignment of 8
    // suits the doubles in the records laid over it.
    alignas(8) char room[76];
    st_fill_defaults(ST_EQUIPMENT, room);
    const equipment *e = reinterpret_cast<const equipment *>(room);
    EXPECT_STREQ(e->next_comp.network, "unk");
    EXPECT_EQ(+e->serial_number[0], '\0');
    EXPECT_EQ(+e->date_effective, ST_NO_TIME);

    st_fill_defaults(ST_STATIONCOMP, room);
    const stationcomp *s = reinterpret_cast<const stationcomp *>(room);
    EXPECT_EQ(+s->latitude, -32767.0);
    EXPECT_EQ(+s->annotated_comment, 0);
    EXPECT_EQ(+s->polarity, '_');

    // A default tag already carries the sync letter 'S' and the machine code '6', while its data
    // length is still the unset value -32767 and has to be filled in before the tag describes a
    // record.
    st_fill_defaults(ST_STRUCTURE_TAG, room);
    const structtag *t = reinterpret_cast<const structtag *>(room);
    EXPECT_EQ(+t->sync, 'S');
    EXPECT_EQ(+t->machine, '6');
    EXPECT_EQ(+t->len_data, -32767);

    st_fill_defaults(ST_ERROR, room);
    const error_covariance *v = reinterpret_cast<const error_covariance *>(room);
    EXPECT_EQ(+v->covariance_matrix[0], -32767.0f);
    // The rule for arrays holds for plain numbers too: element 0 is -32767 and element 9 is zero.
    EXPECT_EQ(+v->covariance_matrix[9], 0.0f);

    st_fill_defaults(ST_MOMENT, room);
    const moment *m = reinterpret_cast<const moment *>(room);
    EXPECT_EQ(+m->datatypes, 0);
    EXPECT_EQ(+m->unused[0], '_');

    st_fill_defaults(ST_ATODINFO, room);
    EXPECT_EQ(+reinterpret_cast<const atodinfo *>(room)->device_flags, 0);

    st_fill_defaults(ST_DETECTOR, room);
    EXPECT_STREQ(reinterpret_cast<const detector *>(room)->network_node_id, "unk");
}

TEST(Create, LeavesEverythingAfterTheStructure) {
    // The structure takes the first 64 bytes and the 8 after it stand guard: 0xab is none of the
    // defaults, so a write past the end shows at its index.
    alignas(8) char room[64 + 8];
    memset(room, 0xab, sizeof room);
    st_fill_defaults(ST_DESCRIPTRACE, room);
    for (size_t i = 64; i < sizeof room; ++i) EXPECT_EQ(static_cast<unsigned char>(room[i]), 0xab) << i;

    // Type 0 has no bytes; its placeholder entry writes nothing.
    st_fill_defaults(ST_NO_STRUCT, room + 64);
    EXPECT_EQ(static_cast<unsigned char>(room[64]), 0xab);
    // A length of 0 + 0 still yields a pointer that is not null, which keeps null free to mean
    // that st_create failed.
    char *empty;
    st_create(ST_NO_STRUCT, empty, 0);
    EXPECT_NE(empty, nullptr);
    st_free(empty);
}

// A refusal is not fatal: st_create reports it, sets the caller's pointer to null and returns. The
// reported length is the structure plus the extra bytes in more than 32 bits: 508 + 2147483647 =
// 2147484155 for the calibration, and 48 - 1 = 47 for the feature, which would not hold its own
// structure.
TEST(Create, RefusesWhatCannotBeAllocated) {
    struct refusal {
        const char *name;
        int type;
        int32_t extra;
        const char *message;
    };
    const refusal cases[] = {
        {"beyond 32-bit lengths", ST_CALIBRATION, INT32_MAX,
         "Unable to halloc pointer in st_create of length 2147484155"},
        {"negative extra length", ST_FEATURE, -1, "Unable to halloc pointer in st_create of length 47"},
        {"unknown type", 32, 0, "st_create: unknown structure type 32"},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts out as something other than null, so the check for null below passes
        // only if st_create itself has cleared it.
        char *block = reinterpret_cast<char *>(&block);
        testing::internal::CaptureStderr();
        st_create(c.type, block, c.extra);
        std::string report = testing::internal::GetCapturedStderr();
        EXPECT_EQ(block, nullptr);
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
}

// One block of every type with a few bytes of data, written and read back.
TEST(Create, EveryTypeSurvivesWriteAndRead) {
    st_reset_streams();
    const std::string name = make_temp_dir("defaults") + "/every.dmx";
    // Six bytes hold the four of "data", one letter for the type and a newline. They also make
    // three whole two-byte samples for the muxdata block.
    const int32_t extra = 6;
    std::string written[ST_TYPES];
    FILE *out = st_open(name.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (int type = 0; type < ST_TYPES; ++type) {
        char *block;
        st_create(type, block, extra);
        ASSERT_NE(block, nullptr) << type;
        int32_t length = struct_lengths[type] + extra;
        memcpy(block + struct_lengths[type], "data", 4);
        // The letter differs from type to type ('A' for 0, 'B' for 1), so blocks delivered in the
        // wrong order cannot pass for one another.
        block[length - 2] = static_cast<char>('A' + type);
        block[length - 1] = '\n';
        if (type == ST_MUXDATA) {  // reading counts the samples from the letter
            reinterpret_cast<muxdata *>(block)->data_type = 's';
            // Reading replaces this count by one worked out from the data, 6 / 2 = 3 for letter
            // 's'. Storing the same number beforehand keeps the block read equal to the block
            // written.
            reinterpret_cast<muxdata *>(block)->number_of_samples = extra / 2;
        }
        EXPECT_EQ(st_put(block, static_cast<int16_t>(type), length, out), length) << type;
        written[type].assign(block, static_cast<size_t>(length));
        st_free(block);
    }
    EXPECT_EQ(st_close(out), 0);

    FILE *in = st_open(name.c_str(), "r+b");
    ASSERT_NE(in, nullptr);
    for (int type = 0; type < ST_TYPES; ++type) {
        SCOPED_TRACE(st_type_name(type));
        block_holder h;
        int16_t got_type;
        int32_t len_struct;
        int32_t count = st_get(h.block, got_type, len_struct, in);
        EXPECT_EQ(got_type, type);
        EXPECT_EQ(len_struct, struct_lengths[type]);
        ASSERT_EQ(count, struct_lengths[type] + extra);
        EXPECT_EQ(std::string(h.block, static_cast<size_t>(count)), written[type]);
    }
    char *none;
    int16_t got_type;
    int32_t len_struct;
    EXPECT_EQ(st_get(none, got_type, len_struct, in), -1);
    st_close(in);
    st_reset_streams();
}

// A look-up ignores case and takes the first row whose text begins with the given text, so the
// order of the rows decides between several candidates. No match gives 0, as do a missing text and
// a missing table.
TEST(CodeTables, CodeOfText) {
    // A row with a null text ends a table, so this one has no entries.
    const code_entry empty[] = {{0, nullptr}};
    // Row 8 has 100 characters and differs from a run of 'a' only in the last. With both sides cut
    // to 99 characters the 150 letters below match it; uncut, they would be longer than the row
    // and match nothing.
    const std::string long_text = std::string(99, 'a') + "b";
    const code_entry long_rows[] = {{7, "short"}, {8, long_text.c_str()}, {0, nullptr}};
    struct lookup {
        const char *text;
        const code_entry *table;
        int16_t code;
    };
    const lookup cases[] = {
        {"p", phase_codes, 50},  // "p first arrival" is the first text beginning with p
        {"P", phase_codes, 50},
        {"pp", phase_codes, 53},  // the first of the two "pp" rows
        {"PKP", phase_codes, 65},
        {"Pg", phase_codes, 57},
        {"", phase_codes, 0},  // an empty text matches the first row
        {"zz", phase_codes, 0},
        {"pg ", phase_codes, 0},  // a longer text does not match a shorter row
        {"80", machine_codes, '6'},
        {"Vax", machine_codes, 'v'},
        {"velocity", instrument_codes, 202},
        {"p", empty, 0},
        {"p", nullptr, 0},
        {nullptr, phase_codes, 0},
    };
    for (const lookup &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        EXPECT_EQ(st_code_of(c.text, c.table), c.code);
    }
    // Only the first 99 characters take part.
    EXPECT_EQ(st_code_of(std::string(150, 'A').c_str(), long_rows), 8);
}

// The way back needs the exact code. A code without a row and a missing table both give a fixed
// text instead of null, so the result can be printed as it is.
TEST(CodeTables, TextOfCode) {
    EXPECT_STREQ(st_text_of(57, phase_codes), "pg");
    EXPECT_STREQ(st_text_of(63, phase_codes), "pp");
    EXPECT_STREQ(st_text_of(0, phase_codes), "not given");
    EXPECT_STREQ(st_text_of(301, phase_codes), "t");
    EXPECT_STREQ(st_text_of(999, phase_codes), "this code undefined");
    EXPECT_STREQ(st_text_of('_', machine_codes), "not given");
    EXPECT_STREQ(st_text_of(7, status_codes), "filtered, dc offset removed and corrected for instr. resp.");
    EXPECT_STREQ(st_text_of(15, repair_codes), "configuration change");
    EXPECT_STREQ(st_text_of(320, instrument_codes), "optical disk");
    EXPECT_STREQ(st_text_of(0, nullptr), "this code undefined");
}
