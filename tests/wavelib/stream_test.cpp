/*
 * Runs the stream library on small files built byte by byte, and checks what it delivers, reports
 * and refuses. The helpers put together tags, structures and data, the fixture writes them to a
 * temporary directory, and the tests open them and read block after block until the pointer comes
 * back null. Damage ends the process, so those cases run as death tests in a child, while misuse
 * and failed writes are checked in place through captured output. The stream table and the block
 * limit are shared by the whole process, so the fixture resets both after each test.
 */
#include "catalogue.h"
#include "mounts.h"
#include "report.h"
#include "run.h"
#include "stream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>

namespace {

// Makes the 12 bytes of a tag: sync letter, machine code, 16-bit type and two 32-bit lengths. The
// lengths are taken as given and need not agree with what follows, which is how the damaged files
// are made.
std::string tag_bytes(int16_t type, int32_t len_struct, int32_t len_data, char sync = 'S', char machine = '6') {
    structtag tag{sync, machine, type, len_struct, len_data};
    return std::string(reinterpret_cast<const char *>(&tag), sizeof tag);
}

// A tag and its structure and data, lengths taken from the parts.
std::string record(int16_t type, const std::string &body, const std::string &data = "", char machine = '6') {
    return tag_bytes(type, static_cast<int32_t>(body.size()), static_cast<int32_t>(data.size()), 'S', machine) + body +
           data;
}

// Byte i is i * 7 + seed, cut to 8 bits: seed 2 gives 2, 9, 16 and so on. The first byte is the
// seed itself, which SeekCountsStructures uses to tell records apart. The sequence repeats only
// after 256 bytes, so a lost or doubled 32,767-byte piece would shift the rest and show.
std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) & 0xff);
    return s;
}

// A 32-byte muxdata structure, all zero but for the network, the data letter and the sample count.
// Tests pass a wrong count to see the reader replace it.
std::string muxdata_body(char letter, int32_t samples = 0) {
    muxdata m{};
    memcpy(m.network, "unk", 3);
    m.data_type = letter;
    m.number_of_samples = samples;
    return std::string(reinterpret_cast<const char *>(&m), sizeof m);
}

// Copies the number out, since its place in the block need not be aligned for a direct read.
int32_t samples_of(const char *block) {
    int32_t n;
    memcpy(&n, block + offsetof(muxdata, number_of_samples), sizeof n);
    return n;
}

// What one st_get hands out. The block belongs to the caller, who releases it with st_free unless
// it goes back through st_unget; a null block means the end or a refusal.
struct got {
    int32_t count;
    char *block;
    int16_t type;
    int32_t len_struct;
};

// The members hold nothing definite before the call, so every test that looks at g.block after the
// end relies on st_get setting it to null.
got get(FILE *f) {
    got g;
    g.count = st_get(g.block, g.type, g.len_struct, f);
    return g;
}

// Gives each test an empty stream table and its own directory. The block limit is put back in
// TearDown and not in the tests, so it is restored even when an ASSERT leaves a test early.
class Streams : public testing::Test {
  protected:
    void SetUp() override {
        st_reset_streams();
        dir = make_temp_dir("streams");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        st_reset_streams();
        st_set_block_limit(-1);
    }
    // Writes a file; the returned name stays valid for the whole test, as
    // the stream table keeps the caller's text.
    const char *file(const std::string &name, const std::string &bytes) {
        // A deque does not move its elements when it grows at the end. In a vector, growth would
        // move the strings, and the pointers already given to st_open would dangle.
        names.push_back(dir + "/" + name);
        write_file(names.back(), bytes);
        return names.back().c_str();
    }
    FILE *open_with(const std::string &name, const std::string &bytes) { return st_open(file(name, bytes), "r+b"); }
    std::string dir;
    std::deque<std::string> names;
};

// The end can be asked for again and again: each call gives -1, a null block and type 0, and the
// position stays at 0 because nothing was delivered.
TEST_F(Streams, EmptyFileEndsAtOnceAndForEver) {
    FILE *f = open_with("empty.dmx", "");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(st_peek(f), TAG_EOF);
    for (int i = 0; i < 3; i++) {
        got g = get(f);
        EXPECT_EQ(g.count, -1);
        EXPECT_EQ(g.block, nullptr);
        EXPECT_EQ(g.type, 0);
    }
    EXPECT_EQ(st_tell(f), 0);
    EXPECT_EQ(st_close(f), 0);
}

// A block is the structure with its data directly behind it, and len_struct says where the data
// begins. The returned count covers both parts, here 64 + 100000, and st_tell counts blocks
// delivered, not bytes.
TEST_F(Streams, BlocksHoldStructureThenData) {
    const std::string trace = pattern(64, 1), samples = pattern(100000, 2), feature = pattern(48, 3);
    FILE *f = open_with("two.dmx", record(ST_DESCRIPTRACE, trace, samples) + record(ST_FEATURE, feature));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(st_peek(f), ST_DESCRIPTRACE);

    got g = get(f);
    ASSERT_NE(g.block, nullptr);
    EXPECT_EQ(g.count, 64 + 100000);  // more than one 32,767-byte piece
    EXPECT_EQ(g.type, ST_DESCRIPTRACE);
    EXPECT_EQ(g.len_struct, 64);
    EXPECT_EQ(std::string(g.block, static_cast<size_t>(g.count)), trace + samples);
    EXPECT_EQ(st_tell(f), 1);
    st_free(g.block);

    g = get(f);  // len_data 0: the block is the structure alone
    ASSERT_NE(g.block, nullptr);
    EXPECT_EQ(g.count, 48);
    EXPECT_EQ(std::string(g.block, 48), feature);
    st_free(g.block);
    EXPECT_EQ(st_peek(f), TAG_EOF);
    EXPECT_EQ(get(f).count, -1);
    EXPECT_EQ(st_tell(f), 2);
    st_close(f);
}

// The count shares its range with the error code ST_IO, which is 1016: a block of 64 + 952 bytes
// returns the same number as a refused call. Callers must therefore look at the block pointer and
// not at the count alone.
TEST_F(Streams, BlockOfExactly1016BytesLooksLikeFailure) {
    FILE *f = open_with("b1016.dmx", record(ST_DESCRIPTRACE, pattern(64, 0), pattern(952, 1)));
    got g = get(f);
    EXPECT_EQ(g.count, ST_IO);
    EXPECT_NE(g.block, nullptr);  // what tells it from a failure
    st_free(g.block);
    testing::internal::CaptureStderr();
    FILE *writer = st_open(file("w.dmx", ""), "wb");
    // Reading from a stream opened for writing gives the real failure: the same count, but a null
    // block and a report.
    got refused = get(writer);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.count, ST_IO);
    EXPECT_EQ(refused.block, nullptr);
    EXPECT_NE(err.find("is not open for reading. Mode=2"), std::string::npos) << err;
    st_close(writer);
    st_close(f);
}

// The reader works out number_of_samples from the bytes present and the sample size for the
// letter, and overwrites the 77 stored in the file. The division rounds down, so 17 bytes of
// 8-byte samples give 2. An unknown letter is reported and gives 0, but the block is still
// delivered whole.
TEST_F(Streams, MuxdataSampleCountFromLetter) {
    struct Case {
        const char *name;
        char letter;
        int32_t data_bytes;
        int32_t samples;
        bool reported;
    } cases[] = {
        {"s, 2 bytes", 's', 1000, 500, false}, {"r, 2 bytes", 'r', 6, 3, false},
        {"f, 4 bytes", 'f', 1000, 250, false}, {"l, 4 bytes", 'l', 8, 2, false},
        {"c, 8 bytes", 'c', 64, 8, false},     {"d, 8 bytes", 'd', 17, 2, false},
        {"v, 8 bytes", 'v', 8, 1, false},      {"t, 12 bytes", 't', 36, 3, false},
        {"unknown letter", 'q', 100, 0, true}, {"no data", 's', 0, 0, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // len_data 0 in the tag: the data runs to the end of the file.
        std::string bytes =
            tag_bytes(ST_MUXDATA, 32, 0) + muxdata_body(c.letter, 77) + pattern(static_cast<size_t>(c.data_bytes), 5);
        FILE *f = open_with("mux" + std::to_string(n++) + ".dmx", bytes);
        testing::internal::CaptureStderr();
        got g = get(f);
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(g.block, nullptr) << c.name;
        EXPECT_EQ(g.count, 32 + c.data_bytes) << c.name;
        EXPECT_EQ(samples_of(g.block), c.samples) << c.name;
        // Compares both ways: the report must appear for 'q' and must be absent for the known
        // letters.
        EXPECT_EQ(err.find("Unknown data type q in structure type 6") != std::string::npos, c.reported)
            << c.name << err;
        // The data took everything up to the end of the file, so no further tag is looked for.
        EXPECT_EQ(get(f).count, -1) << c.name;
        st_free(g.block);
        st_close(f);
    }
}

// One block can be handed back per stream, and the position goes back by one with it. The same
// pointer is delivered again, not a copy, so the caller must not free the block between st_unget
// and the next get.
TEST_F(Streams, UngetHandsTheSameBlockBackOnce) {
    FILE *f = open_with("unget.dmx", record(ST_EVENT, pattern(18, 1)) + record(ST_EVENT, pattern(18, 2)));
    testing::internal::CaptureStderr();
    EXPECT_EQ(st_unget(nullptr, f), -1);  // nothing delivered yet
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable unget at beginning of file"), std::string::npos) << err;

    got first = get(f);
    EXPECT_EQ(st_unget(first.block, f), 0);
    EXPECT_EQ(st_tell(f), 0);
    EXPECT_EQ(st_peek(f), ST_EVENT);
    // Handing the block back moved the position to 0, so this second attempt is refused as one at
    // the beginning of the file. The rule of one block at a time is tested below, on the second
    // structure, where the position is not 0.
    EXPECT_EQ(st_unget(first.block, f), -1);  // at the start again
    got again = get(f);
    EXPECT_EQ(again.block, first.block);
    // The stream remembers the count, type and structure length along with the block, so the
    // second delivery looks just like the first.
    EXPECT_EQ(again.count, 18);
    EXPECT_EQ(again.type, ST_EVENT);
    EXPECT_EQ(again.len_struct, 18);
    EXPECT_EQ(st_tell(f), 1);
    st_free(again.block);

    got second = get(f);
    EXPECT_EQ(std::string(second.block, 18), pattern(18, 2));
    EXPECT_EQ(st_unget(second.block, f), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(st_unget(second.block, f), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("can only unget one structure for file"), std::string::npos) << err;
    // The refused second st_unget leaves the block handed back before it in place.
    EXPECT_EQ(get(f).block, second.block);
    EXPECT_EQ(st_tell(f), 2);
    st_free(second.block);
    // A block still handed back when the stream closes goes with it.
    st_rewind(f);
    // No st_free follows for this block: after st_unget it belongs to the stream, and freeing it
    // here as well would release it twice.
    got held = get(f);
    EXPECT_EQ(st_unget(held.block, f), 0);
    EXPECT_EQ(st_close(f), 0);
}

// Offsets count structures. Origin 0 is the start, 1 the current position and 2 the end, where the
// sign of the offset makes no difference: -1 and +1 both reach the last structure. Going too far
// either way returns -1 and leaves the stream at that end of the file.
TEST_F(Streams, SeekCountsStructures) {
    std::string bytes;
    // The data grows from 0 to 40 bytes, so a seek cannot find a record by multiplying a fixed
    // size.
    for (int i = 0; i < 5; i++) bytes += record(ST_FEATURE, pattern(48, i), pattern(static_cast<size_t>(i * 10), i));
    FILE *f = open_with("five.dmx", bytes);
    auto next_index = [&]() {
        got g = get(f);
        if (!g.block) return -1;
        // Read as unsigned so that an index can't be mistaken for the -1 that stands for the end.
        int index = static_cast<unsigned char>(g.block[0]);  // pattern(48, i) starts with i
        st_free(g.block);
        return index;
    };
    struct Case {
        const char *name;
        int32_t offset;
        int ptrname;
        int32_t status;
        int next;  // index of the next structure delivered, -1 = end
    } cases[] = {
        {"to 0 from the start", 0, 0, 0, 0}, {"to 3 from the start", 3, 0, 0, 3},
        {"back to 1", 1, 0, 0, 1},           {"forward 2 from here", 2, 1, 0, 4},
        {"back 3 from here", -3, 1, 0, 2},   {"-1 from the end", -1, 2, 0, 4},
        {"+1 from the end", 1, 2, 0, 4},     {"5 from the end", 5, 2, 0, 0},
        {"to the end", 5, 0, 0, -1},         {"past the end stops there", 9, 0, -1, -1},
        {"before the start", -2, 0, -1, 0},
    };
    // The cases depend on their order, as each starts where the one before stopped, after
    // next_index has read one more structure. Case 3 delivers structure 1 and leaves position 2,
    // so "forward 2" reaches 4; reading that leaves 5, and "back 3" reaches 2.
    for (const Case &c : cases) {
        EXPECT_EQ(st_seek(f, c.offset, c.ptrname), c.status) << c.name;
        EXPECT_EQ(next_index(), c.next) << c.name;
    }
    // A wrong origin is fatal, unlike a wrong offset, so the call runs in a death test.
    EXPECT_EXIT(st_seek(f, 0, 3), testing::ExitedWithCode(1), "st_seek: ptrname must be 0, 1, or 2, not 3");
    st_close(f);
}

// Positions count past the 16 bits of the structures' own fields: a
// wrapped count would seek for ever or land on another structure.
TEST_F(Streams, PositionsCountPast32767Structures) {
    // Only the last of the 40000 two-byte records holds "zz", so the bytes show whether the seek
    // landed on it. In 16 signed bits 39999 would turn into -25537.
    std::string bytes;
    for (int i = 0; i < 40000; i++) bytes += record(ST_PROFILE, i == 39999 ? "zz" : "ab");
    FILE *f = open_with("many.dmx", bytes);
    EXPECT_EQ(st_seek(f, 39999, 0), 0);
    EXPECT_EQ(st_tell(f), 39999);
    got g = get(f);
    ASSERT_NE(g.block, nullptr);
    EXPECT_EQ(std::string(g.block, 2), "zz");
    st_free(g.block);
    EXPECT_EQ(st_tell(f), 40000);
    st_close(f);
}

// The machine code in the tag is only compared with the current one, and the bytes are delivered
// as they stand. The warning appears once for the stream although all three tags carry the foreign
// code.
TEST_F(Streams, ForeignMachineWarnedOnceAndNotConverted) {
    const std::string body = pattern(18, 9);
    FILE *f = nullptr;
    // The capture has to begin before the file is opened, because st_open already reads the first
    // tag and the warning comes from there.
    testing::internal::CaptureStderr();
    f = open_with("sun.dmx", record(ST_EVENT, body, "", '3') + record(ST_EVENT, body, "xy", '3') +
                                 record(ST_EVENT, body, "", '3'));
    int blocks = 0;
    for (got g = get(f); g.block; g = get(f), blocks++) {
        EXPECT_EQ(std::string(g.block, 18), body);
        st_free(g.block);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(blocks, 3);
    const std::string warning = "st_first: machine type 3 is different from current type 6";
    size_t at = err.find(warning);
    EXPECT_NE(at, std::string::npos) << err;
    // Searches on from the end of the first warning, and for the shorter text, so a second one
    // worded differently would be found as well.
    EXPECT_EQ(err.find("machine type", at + warning.size()), std::string::npos) << err;
    st_close(f);
}

// When the whole block cannot be had, st_get falls back to the structure alone. Under a limit of
// 1000 the 64 + 5000 bytes are refused and the 64 succeed. The caller sees this only in the count
// and in the line on standard output.
TEST_F(Streams, OutOfMemorySkipsTheData) {
    FILE *f = open_with("big.dmx",
                        record(ST_DESCRIPTRACE, pattern(64, 1), pattern(5000, 2)) + record(ST_FEATURE, pattern(48, 3)));
    st_set_block_limit(1000);
    testing::internal::CaptureStdout();
    got g = get(f);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Could not allocate storage in st_get, trying to skip the data.\n");
    ASSERT_NE(g.block, nullptr);
    EXPECT_EQ(g.count, 64);
    EXPECT_EQ(std::string(g.block, 64), pattern(64, 1));
    // Handed back and delivered again, the block keeps its true size.
    ASSERT_EQ(st_unget(g.block, f), 0);
    EXPECT_EQ(get(f).count, 64);
    st_free(g.block);
    // This structure arrives whole only if exactly 5000 bytes were passed over, so that the next
    // tag was found in its place.
    got next = get(f);
    ASSERT_NE(next.block, nullptr);
    EXPECT_EQ(std::string(next.block, 48), pattern(48, 3));
    st_free(next.block);

    // With a limit of 10 even the 64 bytes of the structure are refused. Nothing is left to
    // deliver, and the failure becomes fatal.
    st_set_block_limit(10);
    st_rewind(f);
    testing::internal::CaptureStdout();
    EXPECT_EXIT(get(f), testing::ExitedWithCode(1), "st_get: halloc fails for struct 7 with length 64");
    testing::internal::GetCapturedStdout();
    st_close(f);
}

// Damaged files end the program through the report, never by a crash.
TEST_F(Streams, DamagedFilesEndWithStatusOne) {
    // A sound record of 12 + 64 + 100 = 176 bytes, from which the cases are cut or altered. The
    // messages give what was read and what the tag promised: cutting after 12 + 64 + 40 bytes
    // leaves 104 of 164. The sum of the lengths must be kept in more than 32 bits, or 2000000000
    // twice could not be reported as 4000000000. Sync letters are printed as numbers, 88 for 'X'
    // and 115 for 's'.
    const std::string trace = record(ST_DESCRIPTRACE, pattern(64, 1), pattern(100, 2));
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
        bool at_open;
    } cases[] = {
        {"first byte not S", "X" + trace.substr(1), "st_first: initial structtag.sync=88 ", true},
        {"first tag cut", trace.substr(0, 7), "st_first: read of structtag returns 7", true},
        {"second tag cut", trace + trace.substr(0, 5), "st_get: read of structtag returns 5", false},
        {"second sync wrong", trace + "s" + trace.substr(1), "st_get: structtag.sync=115", false},
        {"block cut", trace.substr(0, 12 + 64 + 40), "st_get: reading struct id=7 returns 104 expect 164", false},
        {"structure cut", trace.substr(0, 12 + 30), "st_get: reading struct id=7 returns 30 expect 164", false},
        {"negative structure length", tag_bytes(7, -64, 0) + pattern(64, 0),
         "st_get: reading struct id=7 returns 0 expect -64", false},
        {"negative data length", tag_bytes(7, 64, -2000000000) + pattern(64, 0), "returns 0 expect -1999999936", false},
        {"absurd data length", tag_bytes(7, 64, 2000000000) + pattern(64, 0), "returns 64 expect 2000000064", false},
        {"lengths past 32 bits", tag_bytes(7, 2000000000, 2000000000), "returns 0 expect 4000000000", false},
        {"muxdata longer than the file", tag_bytes(6, 5000, 0) + muxdata_body('s'),
         "st_get: reading struct id=6 returns 32 expect 5000", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        const char *name = file("damaged" + std::to_string(n++) + ".dmx", c.bytes);
        // The first tag is read by st_open, so damage there ends the process before any get and
        // the open itself has to be the death test. In the other cases the first tag is sound, the
        // open succeeds here, and only the reading runs in the child.
        if (c.at_open) {
            EXPECT_EXIT(st_open(name, "rb"), testing::ExitedWithCode(1), c.message) << c.name;
        } else {
            FILE *f = st_open(name, "rb");
            ASSERT_NE(f, nullptr) << c.name;
            // Should the damage go unnoticed, this loop would reach the end and return, and the
            // death test would fail because the process did not exit.
            auto read_all = [f]() {
                for (got g = get(f); g.block; g = get(f)) st_free(g.block);
            };
            EXPECT_EXIT(read_all(), testing::ExitedWithCode(1), c.message) << c.name;
            st_close(f);
        }
    }
}

// A report about a file says which file, and which structure (counted
// from 0, as st_seek counts) the damage was met in, after the text.
TEST_F(Streams, ReportsNameTheFileAndTheStructure) {
    // The messages are regular expressions: the brackets around the place are escaped, and ".*"
    // stands for the temporary directory. Two sound records before the cut tag give structure
    // index 2.
    const std::string trace = record(ST_DESCRIPTRACE, pattern(64, 1), pattern(100, 2));
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"first byte not S", "X" + trace.substr(1),
         "st_first: initial structtag.sync=88  \\(.*/located0\\.dmx, "
         "structure index 0\\)"},
        {"third tag cut", trace + trace + trace.substr(0, 5),
         "st_get: read of structtag returns 5 \\(.*/located1\\.dmx, structure index 2\\)"},
        {"second block cut", trace + trace.substr(0, 12 + 64 + 40),
         "st_get: reading struct id=7 returns 104 expect 164 \\(.*/located2\\.dmx, structure index 1\\)"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const char *name = file("located" + std::to_string(n++) + ".dmx", c.bytes);
        // Opens the file inside the child as well, since the first case already ends in st_open.
        auto read_all = [name]() {
            FILE *f = st_open(name, "rb");
            for (got g = get(f); g.block; g = get(f)) st_free(g.block);
        };
        EXPECT_EXIT(read_all(), testing::ExitedWithCode(1), c.message) << c.name;
    }
    // A warning too: the foreign machine code met on the second structure.
    testing::internal::CaptureStderr();
    // The first record has the current machine code, so the open gives no warning. It comes from
    // st_get when the second tag is read, and thus carries that name and index 1. This text is
    // searched for as it stands, without escapes.
    FILE *f = open_with("foreign.dmx", trace + record(ST_EVENT, pattern(18, 9), "", '3'));
    for (got g = get(f); g.block; g = get(f)) st_free(g.block);
    st_close(f);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("st_get: machine type 3 is different from current type 6 (" + dir +
                       "/foreign.dmx, structure index 1)"),
              std::string::npos)
        << err;
}

TEST_F(Streams, TruncatedMuxdataHeaderIsLeftAlone) {
    // Too short to hold number_of_samples: nothing is written into it.
    FILE *f = open_with("shortmux.dmx", tag_bytes(ST_MUXDATA, 10, 0) + pattern(10, 4) + pattern(6, 5));
    got g = get(f);
    ASSERT_NE(g.block, nullptr);
    // The structure is short, but the rule for a len_data of 0 still holds: the 6 bytes up to the
    // end of the file count as data, 10 + 6 = 16.
    EXPECT_EQ(g.count, 16);
    EXPECT_EQ(std::string(g.block, 16), pattern(10, 4) + pattern(6, 5));
    st_free(g.block);
    st_close(f);
}

// The caller passes st_put one total length, and the tag splits it by the type: 70064 bytes of
// type 7 become 64 for the structure and 70000 for the data. The expected file is put together
// from tag_bytes, so the format is checked without the library's own reader.
TEST_F(Streams, WrittenFilesReadBackByteForByte) {
    const std::string trace = pattern(64, 1), samples = pattern(70000, 2), feature = pattern(48, 3);
    const char *name = file("out.dmx", "");
    FILE *w = st_open(name, "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(st_put((trace + samples).data(), ST_DESCRIPTRACE, 64 + 70000, w), 64 + 70000);
    EXPECT_EQ(st_put(feature.data(), ST_FEATURE, 48, w), 48);
    // Type 0 has no bytes, so a null block is accepted here. The tag alone is written, and it
    // counts as a structure in st_tell.
    EXPECT_EQ(st_put(nullptr, ST_NO_STRUCT, 0, w), 0);
    EXPECT_EQ(st_tell(w), 3);
    EXPECT_EQ(st_flush(w), 0);
    EXPECT_EQ(st_close(w), 0);
    EXPECT_EQ(read_file(name),
              tag_bytes(7, 64, 70000) + trace + samples + tag_bytes(10, 48, 0) + feature + tag_bytes(0, 0, 0));

    FILE *r = st_open(name, "r+b");
    got g = get(r);
    EXPECT_EQ(std::string(g.block, static_cast<size_t>(g.count)), trace + samples);
    st_free(g.block);
    g = get(r);
    EXPECT_EQ(std::string(g.block, static_cast<size_t>(g.count)), feature);
    st_free(g.block);
    g = get(r);
    // A count of 0 is a delivered block and not the end of the file, which is -1 with a null
    // block. A loop that stops at 0 would miss whatever follows an empty structure.
    EXPECT_EQ(g.count, 0);
    EXPECT_NE(g.block, nullptr);
    st_free(g.block);
    EXPECT_EQ(get(r).count, -1);
    st_close(r);
}

// A full disk: each failure is reported, returns its status and the program goes on.
TEST_F(Streams, WriteFailuresAreReportedNotFatal) {
    if (!have_full_device()) GTEST_SKIP() << "/dev/full is not the full device here";
    FILE *full = st_open("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // The two sizes fail at different moments. The 100000 bytes do not fit the stream's buffer, so
    // the write fails inside st_put; the 48 bytes stay in the buffer, st_put succeeds, and the
    // error shows only at the flush.
    const std::string big = pattern(100000, 1), feature = pattern(48, 2);
    std::string err;
    testing::internal::CaptureStderr();
    EXPECT_EQ(st_put(big.data(), ST_DESCRIPTRACE, 100000, full), ST_IO);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("st_put: "), std::string::npos) << err;
    EXPECT_NE(err.find("wrote only"), std::string::npos) << err;
    EXPECT_NE(err.find(strerror(ENOSPC)), std::string::npos) << err;
    // A put that failed isn't counted in the position.
    EXPECT_EQ(st_tell(full), 0);

    // Closing may try again to write what is still buffered and complain once more. That output is
    // captured only to keep it out of the test log.
    testing::internal::CaptureStderr();
    st_close(full);
    testing::internal::GetCapturedStderr();

    full = st_open("/dev/full", "wb");
    testing::internal::CaptureStderr();                           // (flushes every stream: before the put)
    EXPECT_EQ(st_put(feature.data(), ST_FEATURE, 48, full), 48);  // still in the buffer
    EXPECT_NE(st_flush(full), 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("st_flush: fflush of /dev/full returns -1"), std::string::npos) << err;
    testing::internal::CaptureStderr();
    st_close(full);
    testing::internal::GetCapturedStderr();
}

TEST_F(Streams, MisuseIsReportedAndRefused) {
    FILE *w = st_open(file("w.dmx", ""), "wb");
    FILE *r = open_with("r.dmx", record(ST_EVENT, pattern(18, 0)));
    FILE *foreign = tmpfile();                   // never opened through the library
    while (fileno(foreign) < st_table_size()) {  // make sure its number is beyond the table
        FILE *extra = tmpfile();
        fclose(foreign);
        foreign = extra;
    }
    char block[64] = {};
    // Runs one call with standard error captured and returns its status, leaving the text in err.
    // The lambdas in the table capture nothing, so they convert to plain function pointers, and
    // the stream and the block reach them as arguments.
    auto run = [](int32_t (*call)(FILE *, char *), FILE *f, char *b, std::string &err) {
        testing::internal::CaptureStderr();
        int32_t status = call(f, b);
        err = testing::internal::GetCapturedStderr();
        return status;
    };
    struct Call {
        const char *name;
        int32_t (*call)(FILE *, char *);
        FILE *stream;
        int32_t expected;
        const char *message;
    } calls[] = {
        {"put on a reading stream", [](FILE *f, char *b) { return st_put(b, ST_EVENT, 18, f); }, r, ST_IO,
         "is not open for writing. Mode=1"},
        {"put of an unknown type", [](FILE *f, char *b) { return st_put(b, 32, 18, f); }, w, ST_IO,
         "st_put: unknown structure type 32"},
        {"put shorter than the type", [](FILE *f, char *b) { return st_put(b, ST_DESCRIPTRACE, 63, f); }, w, ST_IO,
         "shorter than structure type 7"},
        {"put, bad file number", [](FILE *f, char *b) { return st_put(b, ST_EVENT, 18, f); }, foreign, ST_IO,
         "st_put: illegal file descriptor"},
        {"flush of a reading stream", [](FILE *f, char *) { return static_cast<int32_t>(st_flush(f)); }, r, -1,
         "st_flush: "},
        {"flush, bad file number", [](FILE *f, char *) { return static_cast<int32_t>(st_flush(f)); }, foreign, ST_IO,
         "st_flush: illegal file descriptor"},
        {"unget on a writing stream", [](FILE *f, char *b) { return st_unget(b, f); }, w, -1, "not open for reading"},
        {"unget, bad file number", [](FILE *f, char *b) { return st_unget(b, f); }, foreign, ST_IO,
         "st_unget: illegal file descriptor"},
        {"peek on a writing stream", [](FILE *f, char *) { return st_peek(f); }, w, ST_IO, "st_peek: "},
        {"peek, bad file number", [](FILE *f, char *) { return st_peek(f); }, foreign, ST_IO,
         "st_peek: illegal file descriptor"},
        {"tell, bad file number", [](FILE *f, char *) { return st_tell(f); }, foreign, ST_IO,
         "st_tell: illegal file descriptor"},
        {"rewind of stdout", [](FILE *f, char *) { return st_rewind(f); }, stdout, ST_IO,
         "st_rewind: can not rewind stdout"},
        {"rewind, bad file number", [](FILE *f, char *) { return st_rewind(f); }, foreign, ST_IO,
         "st_rewind: illegal file descriptor"},
        {"seek from the end of stdout", [](FILE *f, char *) { return st_seek(f, 0, 2); }, stdout, ST_IO,
         "st_seek: can not seek from end of stdout"},
        {"seek, bad file number", [](FILE *f, char *) { return st_seek(f, 0, 0); }, foreign, ST_IO,
         "st_seek: illegal file descriptor"},
        {"get, bad file number", [](FILE *f, char *) { return get(f).count; }, foreign, ST_IO,
         "st_get: illegal file descriptor"},
        {"close, bad file number", [](FILE *f, char *) { return static_cast<int32_t>(st_close(f)); }, foreign, ST_IO,
         "st_close: illegal file descriptor"},
    };
    // All the cases share the same streams, so a refused call must leave its stream as it was for
    // the next one. The position and the clean close of w afterwards confirm this.
    for (const Call &c : calls) {
        std::string err;
        EXPECT_EQ(run(c.call, c.stream, block, err), c.expected) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
    EXPECT_EQ(st_tell(w), 0);  // nothing was written by the refused puts
    EXPECT_EQ(st_close(w), 0);
    // Closing a standard stream only flushes it; its entry is closed.
    EXPECT_EQ(st_close(stdout), 0);
    // The message has two spaces before "is": the entry of a closed stream has no file name left
    // to print between them.
    testing::internal::CaptureStderr();
    EXPECT_EQ(st_tell(stdout), ST_IO);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("st_tell:  is not open"), std::string::npos) << err;
    // Closed with fclose, because the library has no entry for this stream and st_close refuses
    // it.
    fclose(foreign);
    st_close(r);
}

// The names stdin, stdout and stderr stand for the standard streams, and each works in its own
// direction only. The messages are regular expressions, so the dot in "NO.SUCH.DMX" accepts
// whichever separator the library prints between the two parts of the path.
TEST_F(Streams, OpenFailuresAreFatal) {
    struct Case {
        const char *name;
        const char *file;
        const char *type;
        const char *message;
    } cases[] = {
        {"stdin for writing", "stdin", "w", "Unable to fopen stdin with type=w"},
        {"stdout for reading", "stdout", "r", "Unable to fopen stdout with type=r"},
        {"stderr for reading", "stderr", "rb", "Unable to fopen stderr with type=rb"},
        {"no such file", "NO\\SUCH.DMX", "rb", "Unable to open NO.SUCH.DMX with access=rb"},
        // The platform refuses the type before the library looks at it.
        {"unknown type", "x.dmx", "q", "Unable to open x.dmx with access=q"},
    };
    for (const Case &c : cases) EXPECT_EXIT(st_open(c.file, c.type), testing::ExitedWithCode(1), c.message) << c.name;
}

// The table is indexed by file number and must grow past the number of the last file opened.
// Growth must carry over the entries already there, including the first tag that each stream has
// read.
TEST_F(Streams, TableGrowsAndKeepsEarlierStreams) {
    std::deque<FILE *> open;
    for (int i = 0; i < 12; i++)
        open.push_back(open_with("s" + std::to_string(i) + ".dmx", record(ST_EVENT, pattern(18, i))));
    EXPECT_GT(st_table_size(), fileno(open.back()));
    // Reading in the opposite order to opening reaches the oldest entries last, after the others
    // have been used and closed. Each file has its own seed, so mixed-up entries would show in the
    // bytes.
    for (int i = 11; i >= 0; i--) {
        got g = get(open[static_cast<size_t>(i)]);
        ASSERT_NE(g.block, nullptr);
        EXPECT_EQ(std::string(g.block, 18), pattern(18, i));
        st_free(g.block);
        EXPECT_EQ(st_close(open[static_cast<size_t>(i)]), 0);
    }
}

// A pipe cannot vouch for a tag's lengths: its block grows with the bytes
// that actually come, so a damaged length ends as a short read, not as a
// huge allocation.
TEST_F(Streams, PipesGrowTheirBlocks) {
    // Three megabytes need many pieces and several enlargements of the block, yet stay below the
    // limit of 8 << 20 set further down, so this case must succeed under the same limit as the
    // damaged one.
    const std::string big = pattern(3 << 20, 7);
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;  // nullptr: read to the end
    } cases[] = {
        {"three megabytes", record(ST_DESCRIPTRACE, pattern(64, 1), big) + record(ST_FEATURE, pattern(48, 2)), nullptr},
        {"absurd data length", tag_bytes(ST_DESCRIPTRACE, 64, 1 << 30) + pattern(100, 3), "returns 100 expect 32767"},
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string fifo = dir + "/pipe" + std::to_string(n++);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opening a pipe waits until the other end is opened too, so reader and writer have to be
        // separate processes.
        pid_t writer = fork();
        if (writer == 0) {
            FILE *w = fopen(fifo.c_str(), "wb");
            fwrite(c.bytes.data(), 1, c.bytes.size(), w);
            fclose(w);
            // _exit leaves at once, without flushing output buffers copied from the parent and
            // without running its exit handlers.
            _exit(0);
        }
        // Far below the claimed length: a whole allocation would take the
        // out-of-memory path and say so on standard output.
        st_set_block_limit(8 << 20);
        FILE *f = st_open(fifo.c_str(), "rb");
        if (c.message) {
            testing::internal::CaptureStdout();
            EXPECT_EXIT(get(f), testing::ExitedWithCode(1), c.message) << c.name;
            // Standard output must stay empty: the out-of-memory path would print its line there,
            // which would mean that the claimed length had been asked for in one go.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        } else {
            got g = get(f);
            ASSERT_NE(g.block, nullptr);
            EXPECT_EQ(g.count, 64 + static_cast<int32_t>(big.size()));
            // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of three
            // megabytes.
            EXPECT_TRUE(std::string(g.block + 64, big.size()) == big);
            st_free(g.block);
            g = get(f);
            EXPECT_EQ(g.count, 48);
            st_free(g.block);
            EXPECT_EQ(get(f).count, -1);
        }
        st_close(f);
        // Collects the finished writer, so that no child process is left over for the next case.
        waitpid(writer, nullptr, 0);
    }
}

// Reading structures alone passes over their data, with the lengths
// checked and damage reported as a whole read would.
TEST_F(Streams, StructuresAloneSkipTheirData) {
    // st_get_structure returns the structure's length as its count. How much data was passed over
    // can still be learned from st_current_tag, which describes the block delivered last.
    const std::string trace = record(ST_DESCRIPTRACE, pattern(64, 1), pattern(100, 2));
    const std::string mux =
        tag_bytes(ST_MUXDATA, static_cast<int32_t>(sizeof(muxdata)), 0) + muxdata_body('s', 99) + pattern(10, 3);
    FILE *f = open_with("alone.dmx", trace + mux);
    got g;
    g.count = st_get_structure(g.block, g.type, g.len_struct, f);
    ASSERT_NE(g.block, nullptr);
    EXPECT_EQ(g.count, 64);
    EXPECT_EQ(g.type, ST_DESCRIPTRACE);
    EXPECT_EQ(std::string(g.block, 64), pattern(64, 1));
    structtag tag;
    ASSERT_TRUE(st_current_tag(f, tag));
    EXPECT_EQ(tag.len_data, 100);
    st_free(g.block);
    g.count = st_get_structure(g.block, g.type, g.len_struct, f);
    ASSERT_NE(g.block, nullptr);
    EXPECT_EQ(g.count, static_cast<int32_t>(sizeof(muxdata)));
    // The 99 stored in the file is replaced here as well: the count describes the data in the
    // block, and there is none.
    EXPECT_EQ(samples_of(g.block), 0);  // no samples delivered
    ASSERT_TRUE(st_current_tag(f, tag));
    // The tag in the file says 0, meaning up to the end; the tag handed out has the real length
    // filled in.
    EXPECT_EQ(tag.len_data, 10);  // the rest of the file
    st_free(g.block);
    EXPECT_EQ(st_get_structure(g.block, g.type, g.len_struct, f), -1);
    // Structures read alone count in the position like whole ones.
    EXPECT_EQ(st_tell(f), 2);
    // Seeking passes over data too; a whole read after it is intact.
    ASSERT_EQ(st_seek(f, 1, 0), 0);
    g = get(f);
    ASSERT_NE(g.block, nullptr);
    // Ten bytes of two-byte samples give 5, so the seek stopped at the right tag and this time the
    // data was read.
    EXPECT_EQ(samples_of(g.block), 5);
    st_free(g.block);
    st_close(f);
    // Once the stream is closed there is no current tag, and the call says so by returning false.
    EXPECT_FALSE(st_current_tag(f, tag));

    // The expected texts are those of DamagedFilesEndWithStatusOne. Passing over data must not
    // hide that it is missing: the cut block still reports 104 of 164 bytes.
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"block cut", trace.substr(0, 12 + 64 + 40), "st_get: reading struct id=7 returns 104 expect 164"},
        {"absurd data length", tag_bytes(7, 64, 2000000000) + pattern(64, 0), "returns 64 expect 2000000064"},
        {"second tag cut", trace + trace.substr(0, 5), "st_get: read of structtag returns 5"},
        {"second sync wrong", trace + "s" + trace.substr(1), "st_get: structtag.sync=115"},
    };
    int n = 0;
    for (const Case &c : cases) {
        FILE *d = open_with("alone" + std::to_string(n++) + ".dmx", c.bytes);
        auto read_all = [d]() {
            char *block;
            int16_t type;
            int32_t len_struct;
            while (st_get_structure(block, type, len_struct, d) >= 0 && block) st_free(block);
        };
        EXPECT_EXIT(read_all(), testing::ExitedWithCode(1), c.message) << c.name;
        st_close(d);
    }

    // A pipe passes over the data in the pieces a whole read takes.
    std::string fifo = dir + "/alone-pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t writer = fork();
    if (writer == 0) {
        FILE *w = fopen(fifo.c_str(), "wb");
        // The tag claims 1 << 30 bytes of data, but only 36 follow the 64 of the structure.
        // Without a file size to check against, the shortage is met while the first piece is read.
        std::string bytes = tag_bytes(ST_DESCRIPTRACE, 64, 1 << 30) + pattern(100, 3);
        fwrite(bytes.data(), 1, bytes.size(), w);
        fclose(w);
        _exit(0);
    }
    FILE *p = st_open(fifo.c_str(), "rb");
    auto read_one = [p]() {
        char *block;
        int16_t type;
        int32_t len_struct;
        st_get_structure(block, type, len_struct, p);
    };
    EXPECT_EXIT(read_one(), testing::ExitedWithCode(1), "returns 100 expect 32767");
    st_close(p);
    waitpid(writer, nullptr, 0);
}

// Standard input is read lazily and cannot go back; each case runs in a
// child process whose standard input is a file.
TEST_F(Streams, StandardInput) {
    const char *name = file("in.dmx", record(ST_EVENT, pattern(18, 1)) + record(ST_EVENT, pattern(18, 2)));
    // Puts the file in place of standard input, runs the body and exits with its result. This
    // happens inside the death test's child, so the test's own standard input is not touched.
    // Status 9 means that the set-up failed, which keeps it apart from the 2 and 3 of the bodies.
    auto with_stdin = [name](int (*body)()) {
        int fd = open(name, O_RDONLY);
        if (fd < 0 || dup2(fd, 0) < 0) exit(9);
        exit(body());
    };
    // Without st_open: the entry set up for standard input reads its first tag on demand.
    EXPECT_EXIT(with_stdin([]() {
                    // Status 0 needs all three: the full count, the first byte of record 1, and a
                    // position of 1 afterwards.
                    got g = get(stdin);
                    int status = g.count == 18 && g.block[0] == pattern(18, 1)[0] && st_tell(stdin) == 1 ? 0 : 2;
                    st_free(g.block);
                    return status;
                }),
                testing::ExitedWithCode(0), "");
    EXPECT_EXIT(with_stdin([]() {
                    FILE *in = st_open("stdin", "rb");
                    got g = get(in);
                    // After one structure the position is 1. Going to 0 would mean reading
                    // backwards and is refused with a report, while going to 1 asks for no
                    // movement and succeeds.
                    int status = st_seek(in, 0, 0) == ST_IO && st_seek(in, 1, 0) == 0 ? 0 : 2;
                    st_free(g.block);
                    g = get(in);
                    // The refused seek must not have consumed anything, so the next block has to
                    // be the second record. Status 3 tells this failure from a wrong seek result,
                    // which gives 2.
                    if (status == 0 && !(g.block && g.block[0] == pattern(18, 2)[0])) status = 3;
                    st_free(g.block);
                    return status;
                }),
                testing::ExitedWithCode(0), "st_seek: can not seek backwards on stdin");
}

}  // namespace
