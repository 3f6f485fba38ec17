// The file inspector on files made by the library's writing side, and on
// damaged files.
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One structure of every type with its defaults; the muxdata goes last, as
// without data it takes the rest of the file. The trace carries five samples.
void write_every_type(const std::string &path) {
    st_reset_streams();
    FILE *out = st_open(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only, not from the calling test, which then goes on
    // with an incomplete file.
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < ST_TYPES; i++) {
        // Below ST_MUXDATA the type is i itself; from there on i + 1 steps over it, and the last
        // round brings it in. Each type is thus written exactly once, with the muxdata at the end.
        int type = i < ST_MUXDATA ? i : i == ST_TYPES - 1 ? ST_MUXDATA : i + 1;
        // Ten bytes are room for the five 2-byte samples below.
        int32_t extra = type == ST_DESCRIPTRACE ? 10 : 0;
        char *block;
        st_create(type, block, extra);
        ASSERT_NE(block, nullptr);
        if (type == ST_DESCRIPTRACE) {
            const int16_t samples[5] = {1, 2, 3, 4, -5};
            // The data type has to match the samples copied in behind the descriptor, as the dump
            // is later expected to show them as type 's' values.
            reinterpret_cast<descriptrace *>(block)->data_type = 's';
            memcpy(block + sizeof(descriptrace), samples, sizeof samples);
        }
        int32_t length = struct_lengths[type] + extra;
        // A successful put returns the full length, structure plus data, so a short write shows up
        // here.
        ASSERT_EQ(st_put(block, static_cast<int16_t>(type), length, out), length);
        st_free(block);
    }
    st_close(out);
    st_reset_streams();
}

// Gives the raw bytes of a structure tag, with lengths that need not match what follows, so that
// callers can build damaged files by joining strings.
std::string tag(int16_t type, int32_t len_struct, int32_t len_data, char sync = 'S') {
    structtag t{sync, ST_MACHINE, type, len_struct, len_data};
    return std::string(reinterpret_cast<const char *>(&t), sizeof t);
}

// The line of a field, from its name to the end of the line.
std::string line_of(const std::string &out, const std::string &name, size_t from = 0) {
    // The spaces around the name keep a longer word from matching, and the search takes the first
    // hit at or after from. A missing field gives an empty string, which fails the caller's
    // comparison instead of stopping the test.
    size_t at = out.find("  " + name + " ", from);
    if (at == std::string::npos) return "";
    return out.substr(at, out.find('\n', at) - at);
}

TEST(Zekodump, ShowsEveryFieldOfEveryTypeWithItsDefault) {
    std::string dir = make_temp_dir("zekodump");
    write_every_type(dir + "/ALL.DMX");
    // The file was written as ALL.DMX, so where file names are case sensitive this run succeeds
    // only if the program finds a name in the other case.
    run_result r = run_program("zekodump", {"all.dmx"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;

    for (int type = 0; type < ST_TYPES; type++) {
        std::string head = "type " + std::to_string(type) + " \"" + st_type_name(type) + "\", structure " +
                           std::to_string(struct_lengths[type]) + " bytes";
        EXPECT_NE(r.out.find(head), std::string::npos) << head;
        for (int i = 0; i < st_field_count(type); i++) {
            // The catalogue is one flat table in which the fields of a type start at
            // first_descr[type]. The check below looks for the name anywhere in the output, not
            // just under its own type.
            const field_descr &f = field_catalogue[first_descr[type] + i];
            EXPECT_NE(r.out.find("  " + std::string(f.name)), std::string::npos) << type << " " << f.name;
        }
    }
    EXPECT_NE(r.out.find("32 structures\n"), std::string::npos);

    // Field lookups start at this heading because other structures may have fields of the same
    // name earlier in the output.
    size_t trace = r.out.find("\"descriptrace\"");
    struct Case {
        const char *field;
        const char *shown;
    } cases[] = {
        {"network", "unk"},
        {"component", "_"},
        {"instrument type", "0  (not specified)"},
        {"initial sample time", "-2147472000.000000  (not given)"},
        {"time correction", "-2147472000.000000"},
        {"number of samples", "-32767"},
        {"samples per second", "-32767.000000"},
        {"rate correction", "-32767.000000"},
        {"digitized by", "0  (not given)"},
        {"data type", "s"},
    };
    for (const Case &c : cases) {
        std::string line = line_of(r.out, c.field, trace);
        EXPECT_NE(line.find(c.shown), std::string::npos) << c.field << ": " << line;
    }
    // The header still shows -32767 as its number of samples, so the count of 5 has to come from
    // the data length: 10 bytes at 2 bytes each.
    EXPECT_NE(r.out.find("data: 5 elements of data type 's', first 1, last -5"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "machine type").find("6  (80x86)"), std::string::npos);
}

TEST(Zekodump, ReportsDamageAndForeignFilesAsTheLibraryDoes) {
    std::string dir = make_temp_dir("zekodump");
    // A well-formed block to damage: the tag, then 64 bytes of structure and 20 of data, 84 in
    // all.
    const std::string trace = tag(ST_DESCRIPTRACE, 64, 20) + std::string(84, '\0');
    // The numbers in the messages follow from the bytes. 'X' is 88 in ASCII; 64 plus 1 << 30 is
    // 1073741888, of which only 64 bytes are there; 50 bytes less the 12 of the tag leave 38 of
    // the expected 84. In the last row a whole block is read first, and the error comes from the 3
    // bytes of the next tag.
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"sync wrong", "X" + trace.substr(1), "st_first: initial structtag.sync=88"},
        {"negative length", tag(ST_DESCRIPTRACE, -1, 0), "st_get: reading struct id=7 returns 0 expect -1"},
        {"oversized data", tag(ST_DESCRIPTRACE, 64, 1 << 30) + std::string(64, '\0'), "returns 64 expect 1073741888"},
        {"truncated block", trace.substr(0, 50), "returns 38 expect 84"},
        {"truncated tag", trace + trace.substr(0, 3), "st_get: read of structtag returns 3"},
    };
    for (const Case &c : cases) {
        write_file(dir + "/bad.dmx", c.bytes);
        run_result r = run_program("zekodump", {"bad.dmx"}, dir);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find("ZEKO Library error in zekodump"), std::string::npos) << c.name << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << r.err;
    }
    // The second byte of the tag is the machine type, so replacing it makes the file look foreign.
    // Unlike the damage above, this is only reported on standard error: the dump still goes
    // through and the status stays 0.
    write_file(dir + "/sun.dmx", tag(ST_EVENT, 18, 0).replace(1, 1, "3") + std::string(18, '\0'));
    run_result foreign = run_program("zekodump", {"sun.dmx"}, dir);
    EXPECT_EQ(foreign.status, 0);
    EXPECT_NE(foreign.out.find("data 0 bytes, machine type 3 (sun 3)\n"), std::string::npos) << foreign.out;
    EXPECT_NE(foreign.err.find("machine type 3 is different from current type 6"), std::string::npos);

    run_result usage = run_program("zekodump", {}, dir);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: zekodump FILE"), std::string::npos);
}

}  // namespace
