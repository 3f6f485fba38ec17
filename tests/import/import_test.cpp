// The miniSEED importer: its routines, and mseed2zeko run on small miniSEED
// files that the tests pack themselves with libmseed.
#include <libmseed.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue.h"
#include "mseed_import.h"
#include "platform.h"
#include "run.h"
#include "stream.h"

namespace {

// ---------------------------------------------------------------- fixtures

// Scratch folders, removed when the tests end.
struct scratch_folders : ::testing::Environment {
    // Filled by scratch() as folders are made and read once in TearDown. A test therefore never
    // cleans up after itself, and a folder stays on disk for inspection while later tests run.
    std::vector<std::string> paths;
    // GoogleTest calls this once after the last test has run. A path that no longer exists is no
    // error for remove_all, which then just returns 0.
    void TearDown() override {
        for (const std::string &p : paths) std::filesystem::remove_all(p);
    }
};
// The registration happens while the program's statics are initialised, which is before main can
// start the tests. GoogleTest takes ownership of the object and deletes it itself, so nothing here
// may free it. The cast is needed because the call hands back the base class pointer, which has no
// paths member.
scratch_folders *const scratch_list =
    static_cast<scratch_folders *>(::testing::AddGlobalTestEnvironment(new scratch_folders));

// The folder is registered as soon as it exists, so it is removed even when a failing ASSERT
// leaves the test early. Tests should take their folders from here and not from make_temp_dir
// directly, or nothing will clear them away.
std::string scratch(const std::string &tag) {
    std::string dir = make_temp_dir(tag);
    scratch_list->paths.push_back(dir);
    return dir;
}

// One channel's stretch of evenly spaced samples, the input of pack(). The strings are borrowed,
// so they have to live until pack() returns; a temporary's c_str() inside the same call expression
// lasts just long enough.
struct channel_data {
    const char *network;
    const char *station;
    const char *location;
    const char *channel;
    const char *start;  // "YYYY-MM-DDThh:mm:ss.ffffff"
    double rate;
    // Held as integers whatever the encoding; pack() converts them for DE_FLOAT32. Values up to
    // 2^24 in size survive that conversion exactly.
    std::vector<int32_t> samples;
};

// The callback that msr_pack runs for each finished record. Its last argument is the pointer given
// to msr_pack, here the string in pack(), so the records end up one after another in the order
// they were packed.
void collect_record(char *record, int length, void *out) {
    static_cast<std::string *>(out)->append(record, static_cast<size_t>(length));
}

// The samples packed as miniSEED records of reclen bytes.
std::string pack(const channel_data &c, int encoding = DE_STEIM2, int reclen = 512) {
    // A null argument makes libmseed allocate a fresh record structure, which the msr_free at the
    // end gives back. In between, its fields are filled by hand because there is no source record
    // to copy a header from.
    MSRecord *msr = msr_init(nullptr);
    std::snprintf(msr->network, sizeof msr->network, "%s", c.network);
    std::snprintf(msr->station, sizeof msr->station, "%s", c.station);
    std::snprintf(msr->location, sizeof msr->location, "%s", c.location);
    std::snprintf(msr->channel, sizeof msr->channel, "%s", c.channel);
    // The time parser takes a non-const char pointer, so the text is copied into a string of our
    // own first.
    std::string start = c.start;
    msr->starttime = ms_timestr2hptime(&start[0]);
    msr->samprate = c.rate;
    msr->reclen = reclen;
    msr->encoding = static_cast<int8_t>(encoding);
    // 1 means big-endian. The tests that patch header bytes in place, such as the year at byte 20
    // or the rate at byte 32, write their values in this order and depend on it.
    msr->byteorder = 1;
    msr->dataquality = 'D';
    // Both vectors must outlive the msr_pack call, since the record structure just points at their
    // storage. The integers are copied because the structure wants a pointer to writable data and
    // the argument is const.
    std::vector<int32_t> samples = c.samples;
    std::vector<float> floats(samples.begin(), samples.end());
    if (encoding == DE_FLOAT32) msr->datasamples = floats.data();
    else msr->datasamples = samples.data();
    msr->numsamples = static_cast<int64_t>(samples.size());
    msr->samplecnt = msr->numsamples;
    // This names the type of the samples in memory, not the encoding on disk. DE_INT16 and the
    // Steim encodings are also packed from 32-bit integers, hence 'i' for everything but floats.
    msr->sampletype = encoding == DE_FLOAT32 ? 'f' : 'i';
    std::string bytes;
    int64_t packed = 0;
    // The 1 asks for a flush: the last record is written even when the samples do not fill it.
    // Without it three samples would yield no record, and longer inputs would lose their tail.
    msr_pack(msr, collect_record, &bytes, &packed, 1, 0);
    // msr_free also frees datasamples. Left set, it would hand the storage of one of the vectors
    // above to free(), and the vector would release it a second time.
    msr->datasamples = nullptr;  // ours, not the library's
    msr_free(&msr);
    return bytes;
}

// Makes from, from + step, and so on, n values in all. For example ramp(700, -50, 1) ends at -50 +
// 699 = 649, the last sample the round trip test looks for. The products and sums are 32-bit, so
// the last value has to fit there.
std::vector<int32_t> ramp(int n, int32_t from, int32_t step) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = from + step * i;
    return v;
}

// A packed field by value: gtest binds its arguments to references, which a
// misaligned field must not have.
template <class T>
T value(T field) {
    return field;
}

// One structure of a ZEKO file as read back through the stream library.
struct zeko_item {
    // Tells which of the accessors below applies: descriptor() and sample() are for
    // ST_DESCRIPTRACE, comment_text() for ST_COMMENT. None of them checks, so a test asserts the
    // type or filters with traces_of() first.
    int16_t type;
    std::vector<char> block;
    // Copied out with memcpy because the block is a plain byte buffer with no promise of the
    // structure's alignment. The copy's own fields may still be misaligned inside the packed
    // structure, which is why the tests read them through value().
    descriptrace descriptor() const {
        descriptrace d;
        std::memcpy(&d, block.data(), sizeof d);
        return d;
    }
    // The 16-bit samples lie directly behind the descriptor, so sample i starts 2 * i bytes after
    // it. The index is not checked; tests compare number_of_samples or the block size before they
    // rely on it.
    int16_t sample(size_t i) const {
        int16_t s;
        std::memcpy(&s, block.data() + sizeof(descriptrace) + 2 * i, 2);
        return s;
    }
    // Takes the text's length from the size of the block and not from the length stored in the
    // comment, so padding or a stray terminator behind the text would show up as a mismatch in the
    // tests.
    std::string comment_text() const {
        return std::string(block.data() + sizeof(comment), block.size() - sizeof(comment));
    }
};

std::vector<zeko_item> read_zeko(const std::string &path) {
    std::vector<zeko_item> items;
    FILE *f = st_open(path.c_str(), "rb");
    char *block = nullptr;
    int16_t type = 0;
    int32_t len_struct = 0;
    int32_t n;
    // st_get delivers the next structure in block, its type in type and the number of bytes as its
    // result. Reading stops at -1 or at a null block, so the result holds the structures in file
    // order up to that point.
    while ((n = st_get(block, type, len_struct, f)) != -1 && block) {
        // The bytes are copied before st_free gives the library's block back, so the items stay
        // usable after the file is closed.
        items.push_back({type, std::vector<char>(block, block + n)});
        st_free(block);
    }
    st_close(f);
    return items;
}

// Keeps the file's order, so index 0 is the first trace written. Comments that follow a trace are
// dropped here; tests that look at them index the full list instead.
std::vector<zeko_item> traces_of(const std::vector<zeko_item> &items) {
    std::vector<zeko_item> t;
    for (const zeko_item &i : items)
        if (i.type == ST_DESCRIPTRACE) t.push_back(i);
    return t;
}

// What one run of the program left behind: its status and printed text, the structures of OUT.DMX,
// and the folder it ran in. The items stay empty when no output was written, so check the status
// before indexing them.
struct import_run {
    run_result result;
    std::vector<zeko_item> items;
    std::string dir;
};

// Writes the files into a fresh folder and runs mseed2zeko on them with
// -o OUT.DMX and the extra arguments.
import_run run_import(const std::vector<std::string> &files, const std::vector<std::string> &extra = {},
                      const std::string &tag = "import") {
    import_run r;
    r.dir = scratch(tag);
    // The extra options go between the output name and the inputs, so an option and its value stay
    // together and the file names come last.
    std::vector<std::string> args = {"-o", "OUT.DMX"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (size_t i = 0; i < files.size(); ++i) {
        // The inputs are called in0.mseed, in1.mseed and so on, in the order given. The expected
        // messages of the damage tests contain these names, so a change here has to be carried
        // over to them.
        std::string name = "in" + std::to_string(i) + ".mseed";
        write_file(r.dir + "/" + name, files[i]);
        args.push_back(name);
    }
    // The program runs inside the scratch folder, which is why inputs and output are passed as
    // bare names and appear that way in its messages.
    r.result = run_program("mseed2zeko", args, r.dir);
    if (file_exists(r.dir + "/OUT.DMX")) r.items = read_zeko(r.dir + "/OUT.DMX");
    return r;
}

// Seconds since 1970 for a time given as text. libmseed counts in microseconds, hence the
// division; the result can be compared directly with initial_sample_time.
double epoch(const char *text) {
    std::string t = text;
    return static_cast<double>(ms_timestr2hptime(&t[0])) / 1e6;
}

// ---------------------------------------------------------------- routines

TEST(ImportScale, SmallestPowerOfTwoThatFits) {
    // Each row gives a trace and the least k for which its values divided by 2^k fit. Fitting
    // means two things: each rounded sample stays within -32767 to 32767, and so does its distance
    // from the stored mean level.
    struct row {
        const char *name;
        std::vector<double> values;
        bool integer_data;
        int exponent;
    };
    // One sample of 32767 and 39 of -2000 have the mean -1130.8, which truncates to -1130. The
    // samples fit unscaled, but 32767 + 1130 = 33897 does not. Halved, the peak is 16384 and the
    // mean about -565, and both conditions hold.
    std::vector<double> far_from_mean(40, -2000.0);
    far_from_mean[0] = 32767;
    // Mean -2.9999999, which "average noise" holds as -3.0f: the picker's
    // mean level is -3, and 32765 - (-3) would wrap.
    std::vector<double> mean_as_float(10000000, -3.0);
    // The sum is -30000000 + 32768 - 32767, one above ten million times -3, so the exact mean is
    // -2.9999999. Truncated as a double that would be -2 and 32765 + 2 = 32767 would pass; as a
    // float it is -3 and gives 32768. The row fails if the float step is dropped.
    mean_as_float[0] = 32765;
    std::fill(mean_as_float.begin() + 1, mean_as_float.begin() + 1 + 32767, -4.0);
    const std::vector<row> rows = {
        {"within range", {32767, -32767, 0}, true, 0},
        {"one past the top", {32768, 0, 0}, true, 1},
        {"rounding up past the top", {65535, 0, 0}, true, 2},  // 32767.5 rounds to 32768
        {"rounded down fits", {65533, 0}, true, 1},
        {"large", {100000, -70000}, true, 2},
        {"all zero", {0, 0, 0}, true, 0},
        {"far from the mean", far_from_mean, true, 1},  // 32767 - (-1130) would wrap
        {"mean level as the picker reads it", mean_as_float, true, 1},
        {"small floats are scaled up", {0.001, -0.0005}, false, -24},
        {"float in range", {20000.4, -3.0}, false, 0},
        {"huge floats", {1e30, -1e30}, false, 85},  // 1e30 / 2^85 = 25849
    };
    for (const row &r : rows) EXPECT_EQ(scale_exponent(r.values, r.integer_data), r.exponent) << r.name;
    // 6 / 4 is 1.5 and becomes 2, and the negative value mirrors it. 100001 / 4 = 25000.25 shows
    // that less than a half is dropped.
    EXPECT_EQ(scaled_sample(6, 2), 2);  // 1.5 away from zero
    EXPECT_EQ(scaled_sample(-6, 2), -2);
    EXPECT_EQ(scaled_sample(100001, 2), 25000);
}

// Guards against rounding twice. Take 5 with j = 1 and k = 2: rounding 2.5 to 3 and then 1.5 to 2
// would differ from 5 / 4 = 1.25, which gives 1. The stored form must keep enough for
// round_shifted to reach the same answer as scale_integers on the recorded value.
TEST(ImportScale, StoredShiftedSamplesRoundAsTheRecordedValues) {
    // A first decoding stores each record shifted by the least j that fits
    // 16 bits; rounding those to any larger k must give what scaling the
    // recorded values gives, halves and the extremes of 32 bits included.
    std::vector<int32_t> v = {
        0,       1,       -1,    2,      -2,    3,      -3,      32767,      -32767,    32768,     -32768,
        65535,   -65535,  65536, -65536, 98303, -98303, 1 << 20, -(1 << 20), INT32_MAX, INT32_MIN, INT32_MIN + 1,
        1234567, -7654321};
    // The step of 37 spreads values on both sides of the 16-bit limits over many different
    // remainders, without testing each integer.
    for (int32_t x = -70000; x <= 70000; x += 37) v.push_back(x);
    // The two records cover different ranges of j. The first contains INT32_MIN and so starts at
    // 17, while the small second one fits unshifted and runs through each j from 0 to 17.
    for (const std::vector<int32_t> &record : {v, std::vector<int32_t>{5, -3, 700}}) {
        const int64_t n = static_cast<int64_t>(record.size());
        const int least = integer_shift(record.data(), n);
        for (int j = least; j <= 17; ++j)  // 17: the most any record needs
            for (int k = j + 1; k < 36; ++k) {
                // Fresh buffers for each pair, because round_shifted works in place and would
                // otherwise start from samples already rounded to the previous k. The bound of 36
                // goes past the point where even INT32_MIN vanishes: at 2^32 it is -0.5 and rounds
                // to -1, at 2^33 it is 0.
                std::vector<int16_t> stored(record.size()), scaled(record.size());
                shift_integers(record.data(), n, j, stored.data());
                round_shifted(stored.data(), n, j, k);
                scale_integers(record.data(), n, k, scaled.data());
                ASSERT_EQ(stored, scaled) << "j " << j << " k " << k;
            }
    }
    EXPECT_EQ(integer_shift(v.data(), static_cast<int64_t>(v.size())), 17);  // 2^31 >> 16 is 32768
    const int32_t fits[] = {32767, -32767, 0};
    EXPECT_EQ(integer_shift(fits, 3), 0);
    // -32768 would fit an int16_t, yet it needs a shift: the accepted range is symmetric and ends
    // at -32767.
    const int32_t one_past[] = {-32768};
    EXPECT_EQ(integer_shift(one_past, 1), 1);
}

// The scale as a search over every exponent: each sample scaled and
// checked, then the stored mean, one exponent after the other.
int exponent_by_search(const std::vector<double> &values, bool integer_data) {
    // The plain reference for scale_exponent, slow but easy to check by eye. It climbs from a
    // starting exponent that cannot lie above the answer and returns the first one that meets both
    // conditions, so the result is the smallest.
    double peak = 0.0;
    for (double x : values) peak = std::max(peak, std::fabs(x));
    // A trace of zeros fits at any exponent, and log2 of zero would be minus infinity in the next
    // line, so it gets 0 here.
    if (!(peak > 0.0)) return 0;
    // Integers are never scaled up, so their search starts at 0. Floats start one below the power
    // suggested by the peak, but not below -64. For a peak of 0.001 the logarithm is -24.97, its
    // floor -25, and the search begins at -26 to find -24.
    int k = integer_data ? 0 : std::max(static_cast<int>(std::floor(std::log2(peak / 32767))) - 1, -64);
    for (; k < 1100; ++k) {
        // The extremes start at 0 and not at the first sample, so the range tested always includes
        // zero.
        double sum = 0.0, lo = 0.0, hi = 0.0;
        bool fits = true;
        for (double x : values) {
            // ldexp with -k divides by 2^k exactly for ordinary values, and round takes halves
            // away from zero, the same rule that scaled_sample is tested for above.
            double s = std::round(std::ldexp(x, -k));
            fits = fits && std::fabs(s) <= 32767;
            sum += s;
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        // The mean is taken from the rounded samples, narrowed to float and then truncated, in
        // that order. Any other order can move the level by one and with it the exponent in
        // borderline traces.
        double mean = std::trunc(static_cast<float>(sum / static_cast<double>(values.size())));
        if (fits && hi - mean <= 32767 && lo - mean >= -32767) return k;
    }
    // Not reached with finite input: a double is below 2^1024, so at k near 1100 each sample has
    // long been rounded to 0 and fits.
    return k;
}

TEST(ImportScale, TheSameExponentAsASearchOverEveryOne) {
    // Traces whose spread is near the range, so that the stored mean
    // decides between neighbouring exponents, and plain ones.
    uint32_t state = 12345;
    // A small congruential generator in wrapping 32-bit arithmetic with a fixed start, so a
    // failing trial number stands for the same trace on each run. The shift drops the low bits,
    // which repeat after short periods in such a generator.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int trial = 0; trial < 400; ++trial) {
        // Two trials in three use integer data. Their spans run from 2^0 to 2^39, those of the
        // floats from 2^-20 to 2^19, so scaling down, scaling up and no scaling all come up.
        bool integer_data = trial % 3 != 0;
        double span = std::ldexp(1.0, static_cast<int>(next() % 40) - (integer_data ? 0 : 20));
        // Each fourth trial is shifted by most of its span, which moves the mean well away from
        // zero.
        double offset = (trial % 4 == 0) ? span * 0.9 : 0.0;
        std::vector<double> values(1 + next() % 300);
        for (double &x : values) {
            double u = static_cast<double>(next() % 100001) / 100000.0;
            // Most samples at one end, a few at the other: a mean far from the middle.
            double v = (next() % 50 == 0 ? u : -u * (trial % 2 ? 1.0 : 0.02)) * span + offset;
            // Integer data must hold whole numbers, as recorded counts would; the offset and the
            // fraction u have made v fractional.
            x = integer_data ? std::round(v) : v;
        }
        EXPECT_EQ(scale_exponent(values, integer_data), exponent_by_search(values, integer_data)) << "trial " << trial;
    }
}

// The parts of a pattern are matched from the channel backwards: one part is the channel, two are
// station and channel, three add the network, and four include the location. "BK.CMB.HHZ"
// therefore matches at any location, while "BK.CMB..HHZ" asks for an empty one and does not match
// 00. Letter case is ignored, and no pattern at all chooses everything.
TEST(ImportSelection, Patterns) {
    struct row {
        const char *patterns;
        bool chosen;
    };
    const std::vector<row> rows = {
        {"", true},           {"HHZ", true},           {"hh?", true},          {"??Z", true},
        {"*Z", true},         {"EH?", false},          {"CMB.HH?", true},      {"XX.HH?", false},
        {"BK.CMB.HHZ", true}, {"BK.CMB.00.HHZ", true}, {"BK.CMB..HHZ", false}, {"BK.*.*.*", true},
        {"EHZ,HHZ", true},    {"A.B.C.D.E", false},
    };
    for (const row &r : rows) {
        std::vector<std::string> patterns;
        std::string list = r.patterns;
        size_t from = 0;
        // Splits at the commas and leaves through one of the breaks, since list itself never
        // changes. The empty string skips the loop and gives an empty vector, not a vector with
        // one empty pattern, which would be a different question to channel_selected.
        while (!list.empty()) {
            size_t comma = list.find(',', from);
            patterns.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        EXPECT_EQ(channel_selected(patterns, {"BK", "CMB", "00", "HHZ"}), r.chosen) << r.patterns;
    }
}

// Dots within the file name become underscores so that the new name keeps a single dot, before
// DMX. Dots in folder names stay, as in v1.2, and a name without an extension just gets one added.
TEST(ImportNames, DefaultOutputName) {
    EXPECT_EQ(default_output_name("BG_ACR_2012082505145960.mseed"), "BG_ACR_2012082505145960.DMX");
    EXPECT_EQ(default_output_name("/data/v1.2/BK.CMB..HHZ.2020.mseed"), "/data/v1.2/BK_CMB__HHZ_2020.DMX");
    EXPECT_EQ(default_output_name("C:\\QUAKES\\EV12"), "C:\\QUAKES\\EV12.DMX");
    EXPECT_EQ(format_time(1583298367250000LL, 3), "2020-03-04 05:06:07.250");
    // A time before 1970 has to be rounded down and not towards zero: one second before the epoch
    // is 23:59:59 of the previous day.
    EXPECT_EQ(format_time(-1000000LL, 0), "1969-12-31 23:59:59");
}

// A comment structure on a structure of the given type, with the text.
std::vector<char> comment_block(const std::string &text, int16_t on = ST_DESCRIPTRACE) {
    // The third field holds the length of the text, which follows the structure without a
    // terminator. The length is always true here; tests that need a false one alter the block
    // afterwards.
    comment c = {on, ST_NO_NUMBER, static_cast<int16_t>(text.size()), ST_NO_NUMBER};
    std::vector<char> block(sizeof c + text.size());
    std::memcpy(block.data(), &c, sizeof c);
    std::memcpy(block.data() + sizeof c, text.data(), text.size());
    return block;
}

TEST(ImportNames, SeedCommentsReadBack) {
    channel_id id = {"BK", "CMB", "00", "HHZ"};
    EXPECT_EQ(seed_comment(id), "SEED BK.CMB.00.HHZ");
    struct row {
        const char *name;
        std::vector<char> block;
        const char *read;  // the name read back, or nullptr when refused
    };
    // The stored length still says 18 characters while 14 remain in the block. A reader that
    // trusts the field alone would run past the end.
    std::vector<char> cut = comment_block("SEED BK.CMB.00.HHZ");
    cut.resize(cut.size() - 4);
    const std::vector<row> rows = {
        {"full name", comment_block("SEED BK.CMB.00.HHZ"), "BK.CMB.00.HHZ"},
        {"no location", comment_block("SEED XY.ABCDE..EHE"), "XY.ABCDE..EHE"},
        {"longest codes", comment_block("SEED 0123456789.ABCDEFGHIJ.LL.CCCCCCCCCC"),
         "0123456789.ABCDEFGHIJ.LL.CCCCCCCCCC"},
        {"block shorter than the text", cut, nullptr},
        {"the scale comment", comment_block("SCALE 2^2: samples are the recorded values divided by 4"), nullptr},
        {"on another structure", comment_block("SEED BK.CMB.00.HHZ", ST_COMMENT), nullptr},
        {"three codes", comment_block("SEED BK.CMB.HHZ"), nullptr},
        {"five codes", comment_block("SEED BK.CMB.00.HH.Z"), nullptr},
        {"code too long", comment_block("SEED BK.CMBCMBCMBCMB.00.HHZ"), nullptr},
        {"no structure", {}, nullptr},
    };
    for (const row &r : rows) {
        // Filled beforehand with recognisable codes, so the loop can tell that a refused comment
        // leaves the caller's channel_id untouched: it must still read "n.s.l.c".
        channel_id got = {"n", "s", "l", "c"};
        // For the row without a structure the vector is empty, so the size is 0 and the pointer
        // may be null; the reader has to refuse before touching it.
        bool read = read_seed_comment(r.block.data(), static_cast<int32_t>(r.block.size()), got);
        EXPECT_EQ(read, r.read != nullptr) << r.name;
        EXPECT_EQ(source_name(got), r.read ? r.read : "n.s.l.c") << r.name;
    }
}

// ---------------------------------------------------------------- library

// The text written to a report stream.
std::string report_text(FILE *f) {
    // Reads a stream that was just written. Rewinding does more than go back to the start: C
    // requires a repositioning or a flush between writing to and reading from the same stream.
    std::string text;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

TEST(ImportFiles, RunsRepeatedlyInOneProcessAndReportsInsteadOfExiting) {
    std::string dir = scratch("import-library");
    // Two channels that behave differently. HHZ fits 16 bits, while the 70000 in HHN needs 2^2,
    // since half of it, 35000, is still too large. The quiet row picks HHN to see that its scale
    // is reported all the same.
    write_file(dir + "/good.mseed", pack({"XY", "LIB", "00", "HHZ", "2020-01-01T00:00:00", 100.0, ramp(900, -400, 1)}) +
                                        pack({"XY", "LIB", "00", "HHN", "2020-01-01T00:00:00", 50.0, {70000, 1, 2}}));
    // Cut at byte 700 the first record of 512 bytes is whole and the second lacks its end, hence
    // the byte 512 in the expected problem.
    std::string cut = pack({"XY", "LIB", "", "HHZ", "2020-01-01T00:00:00", 100.0, ramp(2000, 0, 37)});
    write_file(dir + "/cut.mseed", cut.substr(0, 700));

    struct row {
        const char *name;
        std::vector<std::string> inputs;
        std::string output;
        std::vector<std::string> patterns;
        int status;
        const char *problem;
        bool usage_hint;
        bool quiet;
    };
    // The order matters. The failing rows that name A.DMX come before the one that writes it,
    // because each of them asserts that this file does not exist.
    const std::vector<row> rows = {
        {"damaged",
         {dir + "/good.mseed", dir + "/cut.mseed"},
         dir + "/A.DMX",
         {},
         IMPORT_DAMAGED,
         "/cut.mseed: record at byte 512 is cut off",
         false,
         false},
        {"missing", {dir + "/none.mseed"}, dir + "/A.DMX", {}, IMPORT_DAMAGED, "cannot read ", false, false},
        {"output is an input",
         {dir + "/good.mseed"},
         dir + "/good.mseed",
         {},
         IMPORT_USAGE,
         "is also an input; choose another with -o",
         true,
         false},
        {"nothing chosen",
         {dir + "/good.mseed"},
         dir + "/A.DMX",
         {"EHZ"},
         IMPORT_USAGE,
         "no channel matches 'EHZ'",
         false,
         false},
        {"output folder missing",
         {dir + "/good.mseed"},
         dir + "/no/A.DMX",
         {},
         IMPORT_OUTPUT_FAILED,
         "cannot create ",
         false,
         false},
        {"good", {dir + "/good.mseed"}, dir + "/A.DMX", {}, IMPORT_OK, "", false, false},
        {"good again, quiet", {dir + "/good.mseed"}, dir + "/B.DMX", {"HHN"}, IMPORT_OK, "", false, true},
    };
    for (const row &r : rows) {
        // A new request and outcome for each row, so nothing can carry over in them; what the test
        // looks for is state kept inside the importer from one call to the next.
        import_request request;
        request.inputs = r.inputs;
        request.output = r.output;
        request.settings.patterns = r.patterns;
        request.settings.max_gap = 60.0;
        // The choice as the user typed it, apart from the split patterns. It is the text quoted in
        // "no channel matches 'EHZ'".
        request.channel_list = r.patterns.empty() ? "" : r.patterns[0];
        request.quiet = r.quiet;
        // An unnamed file that disappears when closed. It is read back before the fclose below and
        // leaves nothing in the folder that is being checked.
        request.report = std::tmpfile();
        import_outcome outcome;
        EXPECT_EQ(import_files(request, outcome), r.status) << r.name;
        // Searching for an empty string always succeeds, so for the good rows this line proves
        // nothing; that their problem is empty is checked separately below.
        EXPECT_NE(outcome.problem.find(r.problem), std::string::npos) << r.name << ": " << outcome.problem;
        EXPECT_EQ(outcome.usage_hint, r.usage_hint) << r.name;
        std::string said = report_text(request.report);
        std::fclose(request.report);
        if (r.status != IMPORT_OK) {
            EXPECT_TRUE(outcome.traces.empty()) << r.name;
            // The one exception is the row whose output is also its input: that file exists
            // because the test wrote it.
            if (r.output != dir + "/good.mseed") {
                EXPECT_FALSE(file_exists(r.output)) << r.name;
            }
            continue;
        }
        EXPECT_TRUE(outcome.problem.empty()) << r.name;
        // The summary handed to the caller is compared with what is really in the file, trace by
        // trace and in the same order.
        std::vector<zeko_item> written = traces_of(read_zeko(r.output));
        ASSERT_EQ(outcome.traces.size(), written.size()) << r.name;
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(outcome.traces[i].samples, value(written[i].descriptor().number_of_samples)) << r.name;
        // Quiet drops the line that describes each channel but keeps the note on the scale and the
        // closing count, so the whole text can be compared here.
        if (request.quiet) {
            ASSERT_EQ(outcome.traces.size(), 1u);
            EXPECT_EQ(outcome.traces[0].scale_exponent, 2);
            EXPECT_EQ(std::string(outcome.traces[0].id.channel), "HHN");
            EXPECT_EQ(said, "XY.LIB.00.HHN: SCALE 2^2: samples are the recorded values divided by 4\n"
                            "1 trace written to " +
                                r.output + "\n");
        } else {
            EXPECT_EQ(outcome.traces.size(), 2u);
            EXPECT_NE(said.find("XY.LIB.00.HHZ      LIB   Z  2020-01-01 00:00:00.000  100 Hz  900 samples\n"),
                      std::string::npos)
                << said;
        }
    }

    // No report stream: nothing is said, the file is still written.
    import_request silent;
    silent.inputs = {dir + "/good.mseed"};
    silent.output = dir + "/C.DMX";
    silent.settings.max_gap = 60.0;
    // Set to false on purpose: with quiet on, most of the report would be missing anyway and the
    // null stream would hardly be tried.
    silent.quiet = false;
    silent.report = nullptr;
    import_outcome outcome;
    EXPECT_EQ(import_files(silent, outcome), IMPORT_OK) << outcome.problem;
    EXPECT_EQ(traces_of(read_zeko(dir + "/C.DMX")).size(), 2u);
}

// A held input is followed by zero bytes however long the input held in
// the same block before it was: a damaged record's decoding may read there.
TEST(ImportFiles, AHeldInputIsFollowedByZeroBytesAfterALongerOne) {
    const std::string dir = scratch("held");
    const std::string longer = dir + "/LONG.mseed", shorter = dir + "/SHORT.mseed";
    write_file(longer, std::string(5000, 'L'));
    write_file(shorter, "short");
    // Repeated so that the short file meets a block in which the long one has already been, in the
    // later rounds after several changes of hands.
    for (int round = 0; round < 3; round++) {
        {
            // The inner scope ends this object before the short file is held. Without it both
            // would be alive at once and could not share a block.
            held_input held;
            ASSERT_TRUE(hold_input(longer, held));
            EXPECT_EQ(held.size, 5000);
        }  // its block kept for the next
        held_input held;
        ASSERT_TRUE(hold_input(shorter, held));
        ASSERT_EQ(held.size, 5);
        EXPECT_EQ(std::string(held.bytes, 5), "short");
        // Counts zeros from byte 5 up to byte 6000, which is beyond the 5000 bytes of the longer
        // file, so a single leftover 'L' lowers the count of 5995.
        EXPECT_EQ(std::count(held.bytes + 5, held.bytes + 6000, '\0'), 5995) << round;
    }
    held_input none;
    EXPECT_FALSE(hold_input(dir, none));  // a folder is walked, which reports it
    EXPECT_FALSE(hold_input(dir + "/MISSING.mseed", none));
    // A failed hold leaves the object in a state that can be recognised: size -1, which no real
    // file has, and no bytes.
    EXPECT_EQ(none.size, -1);
    EXPECT_EQ(none.bytes, nullptr);
}

TEST(ImportFiles, LongFilesDecodeInStretchesOnSeveralThreads) {
    // Three channels of 256-byte Steim-2 records in turns, more than two
    // pieces of the plan of them: samples that jump by 2^21 take a word
    // each. HHE has a gap of one second in the middle.
    std::string dir = scratch("import-threads");
    // At 100 Hz this is 120.4 s, a whole number of tenths, so each turn's start time can be
    // written exactly and the turns join without a gap or an overlap.
    const int per_turn = 12040;
    std::string bytes;
    for (int turn = 0; turn < 20; ++turn)
        for (int c = 0; c < 3; ++c) {
            std::vector<int32_t> v(per_turn);
            // Neighbouring samples differ by 2^21, which makes the file long with few samples. The
            // small term turn * 10 + c marks turn and channel, so a stretch decoded into the wrong
            // place does not go unnoticed.
            for (int i = 0; i < per_turn; ++i) v[static_cast<size_t>(i)] = (i % 2 ? 1 : -1) * (1 << 20) + turn * 10 + c;
            // Counts tenths of a second since midnight. From turn 10 on HHE starts 10 tenths
            // later, and that second at 100 Hz is the 100 filled samples expected below.
            int tenths = turn * per_turn / 10 + (c == 2 && turn >= 10 ? 10 : 0);
            char start[40];
            std::snprintf(start, sizeof start, "2020-01-01T%02d:%02d:%02d.%06d", tenths / 36000, tenths / 600 % 60,
                          tenths / 10 % 60, tenths % 10 * 100000);
            bytes += pack({"XY", "THR", "", c == 0 ? "HHZ" : c == 1 ? "HHN" : "HHE", start, 100.0, v}, DE_STEIM2, 256);
        }
    const size_t records = bytes.size() / 256;
    // Makes sure the file really is long enough to be divided. If PIECE grew, the test would
    // otherwise pass without trying what it is for.
    ASSERT_GT(records, 2u * record_plan::PIECE);
    write_file(dir + "/long.mseed", bytes);

    std::vector<std::string> written;
    for (int threads : {1, 4}) {
        import_request request;
        request.inputs = {dir + "/long.mseed"};
        request.output = dir + "/T" + std::to_string(threads) + ".DMX";
        request.settings.max_gap = 60.0;
        request.threads = threads;
        import_outcome outcome;
        ASSERT_EQ(import_files(request, outcome), IMPORT_OK) << outcome.problem;
        ASSERT_EQ(outcome.traces.size(), 3u);
        // The traces come out ordered by channel name, HHE, HHN, HHZ, not in the order of the
        // file, where HHZ is first.
        EXPECT_EQ(outcome.traces[0].samples, 20 * per_turn + 100);  // HHE, the gap filled
        EXPECT_EQ(outcome.traces[1].samples, 20 * per_turn);
        written.push_back(read_file(request.output));
    }
    // Compares the two files byte for byte, so the number of threads may not show in the samples,
    // the statistics or the order of structures.
    EXPECT_EQ(written[0], written[1]);

    // Two records with damaged frames in different stretches: the earlier
    // one is reported, as a single thread would.
    std::string bad = bytes;
    // Changes 32 bytes in the first data frame of each record but leaves its first two words and
    // the header alone. The record still looks right when the file is walked and fails when it is
    // decoded.
    for (size_t damaged : {records - 40, size_t(9000)})
        for (size_t i = damaged * 256 + 64 + 8; i < damaged * 256 + 64 + 40; ++i)
            bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    write_file(dir + "/bad.mseed", bad);
    import_request request;
    // The intact file goes first, so the importer has to attribute the damage to the second input
    // and count the byte position from that file's start: 9000 * 256 = 2304000.
    request.inputs = {dir + "/long.mseed", dir + "/bad.mseed"};
    request.output = dir + "/BAD.DMX";
    request.settings.max_gap = 60.0;
    request.threads = 4;
    import_outcome outcome;
    EXPECT_EQ(import_files(request, outcome), IMPORT_DAMAGED);
    EXPECT_NE(outcome.problem.find("bad.mseed: record at byte " + std::to_string(9000 * 256) + ": "), std::string::npos)
        << outcome.problem;
    EXPECT_FALSE(file_exists(request.output));
}

TEST(ImportFiles, LargeFilesScanInPartsWithTheOutcomeOfOneWalk) {
    // More than 8 MiB of 512-byte records of one channel (a word a sample),
    // padded at the end; in the second file a 256-byte record after the
    // first puts every later record off the multiples of 512 where the
    // parts of the scan begin.
    std::string dir = scratch("import-scan-parts");
    // Turns a sample number at 100 Hz into its start time, so pieces packed separately join
    // exactly. Sample 130 gives 00:00:01.300000: 130 / 100 is one second and the remaining 30
    // samples are 10000 microseconds each.
    auto at_sample = [](int64_t i) {
        char start[40];
        std::snprintf(start, sizeof start, "2020-01-01T%02d:%02d:%02d.%06d", static_cast<int>(i / 360000),
                      static_cast<int>(i / 6000 % 60), static_cast<int>(i / 100 % 60),
                      static_cast<int>(i % 100 * 10000));
        return std::string(start);
    };
    const int total = 1900000;
    std::vector<int32_t> v(total);
    // The jumps of about 2^21 keep the records from being compressed to a few bytes, and i % 1000
    // makes nearby samples differ, so that stretches put together in a wrong order change the
    // output.
    for (int i = 0; i < total; ++i) v[static_cast<size_t>(i)] = (i % 2 ? 1 : -1) * (1 << 20) + i % 1000;
    auto part = [&](int from, int to, int reclen) {
        std::vector<int32_t> piece(v.begin() + from, v.begin() + to);
        return pack({"XY", "BIG", "", "HHZ", at_sample(from).c_str(), 100.0, piece}, DE_STEIM2, reclen);
    };
    const std::string even = part(0, total, 512) + std::string(3000, '\0');
    const std::string first = part(0, 100, 512);
    // The same samples as in even, split at 100 and 130. The middle piece of 30 samples takes a
    // single 256-byte record, which moves what follows to 768, 1280 and so on.
    const std::string odd = first + part(100, 130, 256) + part(130, total, 512);
    ASSERT_GT(even.size(), 8u << 20);
    // The shift of the later records relies on the first piece being exactly one record long.
    ASSERT_EQ(first.size(), 512u);
    // A record near the end with a year that no byte order makes possible.
    std::string damaged = even;
    // The number of whole records without the padding, times three quarters: a record far enough
    // in that a part of the scan other than the first should meet it.
    const size_t bad = (even.size() - 3000) / 512 * 3 / 4;
    // Bytes 20 and 21 hold the year. Both are cleared so that it reads as 0 in either byte order
    // and the record cannot pass as a little-endian one.
    damaged[bad * 512 + 20] = damaged[bad * 512 + 21] = '\0';
    write_file(dir + "/even.mseed", even);
    write_file(dir + "/odd.mseed", odd);
    write_file(dir + "/damaged.mseed", damaged);

    for (const char *name : {"even", "odd", "damaged"}) {
        std::vector<std::string> written, problems;
        for (int threads : {1, 4}) {
            import_request request;
            request.inputs = {dir + "/" + name + ".mseed"};
            request.output = dir + "/" + name + std::to_string(threads) + ".DMX";
            request.settings.max_gap = 60.0;
            request.threads = threads;
            import_outcome outcome;
            int status = import_files(request, outcome);
            EXPECT_EQ(status, std::string(name) == "damaged" ? IMPORT_DAMAGED : IMPORT_OK) << name << outcome.problem;
            problems.push_back(outcome.problem);
            // A missing output is noted as an empty string, so for the damaged file the comparison
            // below says that neither run left one.
            written.push_back(file_exists(request.output) ? read_file(request.output) : "");
        }
        EXPECT_EQ(written[0], written[1]) << name;
        EXPECT_EQ(problems[0], problems[1]) << name;
        if (std::string(name) == "damaged")
            EXPECT_NE(problems[0].find("record at byte " + std::to_string(bad * 512) + ": start "), std::string::npos)
                << problems[0];
        else EXPECT_EQ(read_zeko(dir + "/" + name + "4.DMX").size(), 3u) << name;  // trace, scale, SEED name
    }
}

TEST(ImportFiles, ALargeOutputMadeReadyWhileDecodingLeavesNoTraceOfAFailure) {
    // 17 M samples (34 MB written) in few bytes: the temporary file is made
    // and given its room while the samples are decoded. A record near the
    // end that does not decode leaves the earlier output as it was and no
    // temporary file; the whole input replaces it.
    std::string dir = scratch("import-prepared");
    const int total = 17000000;
    std::vector<int32_t> v(total);
    for (int i = 0; i < total; ++i) v[static_cast<size_t>(i)] = i % 7;
    const std::string good = pack({"XY", "PRE", "", "HHZ", "2020-01-01T00:00:00", 100.0, v}, DE_STEIM2, 4096);
    std::string bad = good;
    // The third record from the end, so nearly everything has been decoded and the output has long
    // been prepared when the fault is met.
    const size_t damaged = good.size() / 4096 - 3;
    for (size_t i = damaged * 4096 + 64 + 8; i < damaged * 4096 + 64 + 40; ++i)
        bad[i] = static_cast<char>(bad[i] ^ 0x5A);
    write_file(dir + "/good.mseed", good);
    write_file(dir + "/bad.mseed", bad);
    // Something recognisable that is not an event file: if the failed import touches the output in
    // any way, the comparison below shows it.
    write_file(dir + "/OUT.DMX", "the earlier output\n");
    // Looks through the folder for names containing the mark that temporary files carry. It is
    // called after the failure and again after the success, since either path could leave one
    // behind.
    auto no_temporary_file = [&dir]() {
        for (const auto &entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(REPLACE_TEMP_MARK), std::string::npos) << entry.path();
    };
    import_request request;
    request.output = dir + "/OUT.DMX";
    request.settings.max_gap = 60.0;
    request.threads = 4;
    import_outcome outcome;
    request.inputs = {dir + "/bad.mseed"};
    EXPECT_EQ(import_files(request, outcome), IMPORT_DAMAGED);
    EXPECT_NE(outcome.problem.find("record at byte " + std::to_string(damaged * 4096)), std::string::npos)
        << outcome.problem;
    EXPECT_EQ(read_file(request.output), "the earlier output\n");
    no_temporary_file();
    request.inputs = {dir + "/good.mseed"};
    ASSERT_EQ(import_files(request, outcome), IMPORT_OK) << outcome.problem;
    no_temporary_file();
    const std::vector<zeko_item> traces = traces_of(read_zeko(request.output));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(value(traces[0].descriptor().number_of_samples), total);
    // The values 0 to 6 need no scale, so the last stored sample equals the recorded one: 16999999
    // % 7 = 2. It shows that the end of the block was filled and not just given room.
    EXPECT_EQ(traces[0].sample(total - 1), (total - 1) % 7);
    // The room made ahead lies within what was written.
    struct stat st;
    ASSERT_EQ(stat(request.output.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the file system's block size. The 64 KiB
    // allowed on top cover rounding up to whole blocks; room reserved ahead and not given back
    // would exceed them.
    EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, static_cast<int64_t>(st.st_size) + (64 << 10));
}

// ---------------------------------------------------------------- program

TEST(Mseed2Zeko, RoundTripOfNamesTimesRatesAndValues) {
    // Both extremes stay within 16 bits, so the samples must come back unchanged. Their sum is 22,
    // which gives the mean of 22 / 8 checked further down.
    std::vector<int32_t> z = {5, -3, 12, 0, 7, 30000, -30000, 1};
    std::string file = pack({"XY", "ABCDE", "00", "HHZ", "2020-03-04T05:06:07.250000", 100.0, z}) +
                       pack({"XY", "ABCDE", "00", "HHN", "2020-03-04T05:06:07.250000", 100.0, ramp(700, -50, 1)}) +
                       pack({"XY", "ABC", "", "EHE", "2020-03-04T05:06:08.000000", 20.0, ramp(10, 0, 2)}, DE_INT32);
    import_run r = run_import({file});
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    std::vector<zeko_item> t = traces_of(r.items);
    ASSERT_EQ(t.size(), 3u);
    // Nothing scaled: each trace is followed by its SEED name alone.
    ASSERT_EQ(r.items.size(), 6u);
    const char *names[] = {"XY.ABC..EHE", "XY.ABCDE.00.HHN", "XY.ABCDE.00.HHZ"};
    // The structures come in pairs, the trace at 2 * i and its name at 2 * i + 1. A scale comment
    // between them would shift the pairs, which is why the count of 6 is asserted first.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.items[2 * i].type, ST_DESCRIPTRACE);
        ASSERT_EQ(r.items[2 * i + 1].type, ST_COMMENT);
        EXPECT_EQ(r.items[2 * i + 1].comment_text(), std::string("SEED ") + names[i]);
        channel_id id = {};
        const std::vector<char> &block = r.items[2 * i + 1].block;
        ASSERT_TRUE(read_seed_comment(block.data(), static_cast<int32_t>(block.size()), id)) << names[i];
        EXPECT_EQ(source_name(id), names[i]);
    }

    // Sorted by station and channel: ABC EHE, ABCDE HHN, ABCDE HHZ.
    const descriptrace e = t[0].descriptor();
    // The station field is compared over its full five bytes because it has no room for a
    // terminator when the code has five letters. Shorter codes are filled up with zero bytes, and
    // the comparison includes those.
    EXPECT_EQ(std::string(e.sta.station, 5), std::string("ABC\0\0", 5));
    EXPECT_EQ(value(e.sta.component), 'E');
    EXPECT_FLOAT_EQ(value(e.samples_per_second), 20.0f);
    EXPECT_EQ(value(e.number_of_samples), 10);
    EXPECT_DOUBLE_EQ(value(e.initial_sample_time), epoch("2020-03-04T05:06:08"));
    EXPECT_FLOAT_EQ(value(e.average_noise), 9.0f);

    const descriptrace d = t[2].descriptor();
    EXPECT_EQ(std::string(d.sta.network, 4), std::string("XY\0\0", 4));
    EXPECT_EQ(std::string(d.sta.station, 5), "ABCDE");
    EXPECT_EQ(value(d.sta.component), 'Z');
    EXPECT_EQ(value(d.sta.instrument_type), 0);
    EXPECT_DOUBLE_EQ(value(d.initial_sample_time), epoch("2020-03-04T05:06:07.25"));
    EXPECT_FLOAT_EQ(value(d.samples_per_second), 100.0f);
    EXPECT_EQ(value(d.number_of_samples), 8);
    EXPECT_FLOAT_EQ(value(d.minimum_data_value), -30000.0f);
    EXPECT_FLOAT_EQ(value(d.maximum_data_value), 30000.0f);
    EXPECT_FLOAT_EQ(value(d.average_noise), 22.0f / 8.0f);
    EXPECT_EQ(value(d.data_type), 's');
    EXPECT_EQ(value(d.time_correction), 0.0);
    EXPECT_EQ(value(d.rate_correction), 0.0f);
    EXPECT_EQ(t[2].block.size(), sizeof(descriptrace) + 2 * z.size());
    for (size_t i = 0; i < z.size(); ++i) EXPECT_EQ(t[2].sample(i), z[i]) << i;

    // The 700 samples of HHN span several records.
    EXPECT_EQ(value(t[1].descriptor().number_of_samples), 700);
    EXPECT_EQ(t[1].sample(699), 649);
    EXPECT_NE(r.result.out.find("3 traces written to OUT.DMX"), std::string::npos) << r.result.out;
}

TEST(Mseed2Zeko, SamplesBeyondSixteenBitsAreScaledAndTheFactorRecorded) {
    // Half of 100000 is still 50000, so the factor is 4. 6 / 4 = 1.5 goes to 2 and 100001 / 4 =
    // 25000.25 to 25000. The mean is that of the stored samples: 32500 / 6.
    std::vector<int32_t> big = {100000, -70000, 6, -6, 100001, 0};
    import_run r = run_import({pack({"XY", "BIG", "", "HHZ", "2020-01-01T00:00:00", 100.0, big})});
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_EQ(r.items.size(), 3u);
    ASSERT_EQ(r.items[0].type, ST_DESCRIPTRACE);
    const std::vector<int16_t> stored = {25000, -17500, 2, -2, 25000, 0};
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(r.items[0].sample(i), stored[i]) << i;
    EXPECT_FLOAT_EQ(value(r.items[0].descriptor().maximum_data_value), 25000.0f);
    EXPECT_FLOAT_EQ(value(r.items[0].descriptor().minimum_data_value), -17500.0f);
    EXPECT_FLOAT_EQ(value(r.items[0].descriptor().average_noise), 32500.0f / 6.0f);

    ASSERT_EQ(r.items[1].type, ST_COMMENT);
    EXPECT_EQ(r.items[1].comment_text(), "SCALE 2^2: samples are the recorded values divided by 4");
    EXPECT_NE(r.result.out.find("scaled down by 4"), std::string::npos) << r.result.out;
    ASSERT_EQ(r.items[2].type, ST_COMMENT);
    EXPECT_EQ(r.items[2].comment_text(), "SEED XY.BIG..HHZ");
}

// Integer traces are decoded twice and never held as recorded: the first
// decoding's extremes and sum settle the scale, or, where the sum's bounds
// leave the stored mean's fit open, the trace is held as recorded after
// all. Either way the stored samples are the values scaled as a search over
// every exponent has it, gaps filled with the recorded mean level.
TEST(Mseed2Zeko, IntegerTracesScaledFromTheirFirstDecoding) {
    struct row {
        const char *name;
        std::vector<int32_t> before, after;  // after: 100 samples later, a gap of 100 between
        int exponent;
    };
    // Returns v with count copies of x added at the end. The vector is taken by value, so the
    // argument is never changed.
    auto with = [](std::vector<int32_t> v, size_t count, int32_t x) {
        v.insert(v.end(), count, x);
        return v;
    };
    // At 2^1 the extremes 32766 and -3 span more than the range: the stored
    // mean decides. 100000 samples of -5 each scale to -2.5 rounded away,
    // -3; bounds of the sum alone put the mean between -2.7 and -1.7, whose
    // fits differ: held as recorded; the mean -2.67 truncates to -2, which
    // does not fit, and 2^2 does.
    const std::vector<int32_t> open_mean = with({65532}, 100000, -5);
    // At 2^1 the samples are 32766 and a hundred times -3: the sum 32466 over 101 samples gives
    // 321.4. The distance from the peak to 321 fits easily.
    const std::vector<int32_t> settled_mean = with({65532}, 100, -5);  // the mean 321, whatever the bounds
    const std::vector<row> rows = {
        {"within 16 bits", {30000, -2000, 5, 0}, {}, 0},
        {"scaled, the mean settled by the bounds", settled_mean, {}, 1},
        {"scaled, the mean left open by the bounds", open_mean, {}, 2},
        {"gap filled at the recorded mean level", ramp(200, -30000, 300), {40000, 12, -7}, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> files = {pack({"XY", "INT", "", "HHZ", "2020-01-01T00:00:00", 100.0, r.before})};
        const size_t gap = r.after.empty() ? 0 : 100;
        if (!r.after.empty()) {
            // The later piece begins after the samples so far plus the gap: 200 + 100 samples at
            // 100 Hz put it at second 3, written as 03.000000 by the format below.
            const double seconds = static_cast<double>(r.before.size() + gap) / 100.0;
            char start[40];
            std::snprintf(start, sizeof start, "2020-01-01T00:%02d:%09.6f", static_cast<int>(seconds) / 60,
                          std::fmod(seconds, 60.0));
            files.push_back(pack({"XY", "INT", "", "HHZ", start, 100.0, r.after}));
        }
        import_run run = run_import(files);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        std::vector<zeko_item> t = traces_of(run.items);
        ASSERT_EQ(t.size(), 1u);
        // The mean covers the recorded samples alone and is worked out before the gap is filled.
        // For the gap row it is 10005 / 203 = 49.3, and the filled samples are this value scaled
        // like any other, so 24.6 is stored as 25.
        std::vector<double> recorded(r.before.begin(), r.before.end());
        recorded.insert(recorded.end(), r.after.begin(), r.after.end());
        double mean = 0.0;
        for (double v : recorded) mean += v;
        mean /= static_cast<double>(recorded.size());
        std::vector<double> values(r.before.begin(), r.before.end());
        values.insert(values.end(), gap, mean);
        values.insert(values.end(), r.after.begin(), r.after.end());
        ASSERT_EQ(value(t[0].descriptor().number_of_samples), static_cast<int32_t>(values.size()));
        // The exponent is taken over the filled trace, gap included, because that is what has to
        // fit in the file.
        const int k = scale_exponent(values, true);
        EXPECT_EQ(k, r.exponent);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(t[0].sample(i), scaled_sample(values[i], k)) << "sample " << i;
    }

    // Two channels in one file, one of them scaled: only its records are
    // decoded again, the other's samples stay as the first decoding stored them.
    std::string both = pack({"XY", "TWO", "", "HHZ", "2020-01-01T00:00:00", 100.0, ramp(3000, -20000, 20)}) +
                       pack({"XY", "TWO", "", "HHN", "2020-01-01T00:00:00", 100.0, ramp(3000, -20000, 3)});
    import_run pair = run_import({both});
    ASSERT_EQ(pair.result.status, 0) << pair.result.err;
    std::vector<zeko_item> two = traces_of(pair.items);
    ASSERT_EQ(two.size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        // The component letter tells the two apart. HHZ climbs to -20000 + 2999 * 20 = 39980 and
        // needs 2^1, while HHN stays between -20000 and -11003 and is stored as recorded.
        const bool scaled = value(two[c].descriptor().sta.component) == 'Z';
        const std::vector<int32_t> recorded = ramp(3000, -20000, scaled ? 20 : 3);
        const std::vector<double> values(recorded.begin(), recorded.end());
        const int k = scale_exponent(values, true);
        EXPECT_EQ(k, scaled ? 1 : 0);
        for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(two[c].sample(i), scaled_sample(values[i], k)) << i;
    }

    // A gapped trace whose sum may pass 2^53 (2^22 samples, one of them
    // 2^31 - 1): its mean level is added in trace order from the recorded
    // values, held as recorded.
    std::vector<int32_t> large(4194304, 0);
    large[0] = INT32_MAX;
    // 4194304 samples at 100 Hz last 41943.04 s, so they end at 11:39:03.04. The second piece
    // starts one second later, which leaves 100 samples to fill.
    import_run run = run_import({pack({"XY", "BIG", "", "HHZ", "2020-01-01T00:00:00", 100.0, large}, DE_INT32, 4096),
                                 pack({"XY", "BIG", "", "HHZ", "2020-01-01T11:39:04.040000", 100.0, {3, 3}})});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    std::vector<zeko_item> t = traces_of(run.items);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(value(t[0].descriptor().number_of_samples), 4194304 + 100 + 2);
    EXPECT_EQ(t[0].sample(0), 16384);  // 2^31 / 2^17
    // The mean level is about 512, and divided by 2^17 that rounds to 0. The recorded 3s behind
    // the gap vanish in the same way.
    EXPECT_EQ(t[0].sample(4194304), 0);
    EXPECT_EQ(t[0].sample(4194304 + 100), 0);
}

TEST(Mseed2Zeko, GapsAreFilledOrStartANewTraceAndOverlapsKeepTheFirstSamples) {
    // 100 samples from 00:00:00, then 50 more from 00:00:02: a gap of 1 s.
    std::string first = pack({"XY", "GAP", "", "HHZ", "2020-01-01T00:00:00", 100.0, std::vector<int32_t>(100, 10)});
    std::string later = pack({"XY", "GAP", "", "HHZ", "2020-01-01T00:00:02", 100.0, std::vector<int32_t>(50, 40)});

    // The mean level is (100 * 10 + 50 * 40) / 150 = 20. It is weighted by the number of samples;
    // halfway between the two levels would be 25.
    import_run filled = run_import({later, first});  // out of order on purpose
    ASSERT_EQ(filled.result.status, 0) << filled.result.err;
    std::vector<zeko_item> t = traces_of(filled.items);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(value(t[0].descriptor().number_of_samples), 250);
    EXPECT_EQ(t[0].sample(99), 10);
    EXPECT_EQ(t[0].sample(100), 20);  // the mean level of the recorded samples
    EXPECT_EQ(t[0].sample(199), 20);
    EXPECT_EQ(t[0].sample(200), 40);
    EXPECT_NE(filled.result.out.find("XY.GAP..HHZ: gap of 1.000 s (100 samples) at 2020-01-01 00:00:01.000, "
                                     "filled with the mean level"),
              std::string::npos)
        << filled.result.out;

    // The gap of 1 s is now longer than the limit of 0.5 s, so the same input gives two traces and
    // the second keeps its own start time.
    import_run split = run_import({first, later}, {"--max-gap", "0.5"});
    ASSERT_EQ(split.result.status, 0) << split.result.err;
    t = traces_of(split.items);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(value(t[1].descriptor().number_of_samples), 50);
    EXPECT_DOUBLE_EQ(value(t[1].descriptor().initial_sample_time), epoch("2020-01-01T00:00:02"));
    EXPECT_NE(split.result.out.find("a new trace begins"), std::string::npos) << split.result.out;

    // A damaged rate of about 10^9 Hz (factor and multiplier 32767, bytes
    // 32-35) would turn the 2 s gap into billions of samples: it is damaged
    // timing, refused with the trace's name before anything is filled.
    std::string fast = first + later;
    // Patches the rate in each 512-byte record of both pieces, so they still agree with each other
    // and belong to one trace. The rate is 32767 * 32767 = 1073676289 Hz, printed as 1.07368e+09.
    for (size_t at = 0; at < fast.size(); at += 512) std::memcpy(&fast[at + 32], "\x7f\xff\x7f\xff", 4);
    import_run too_many = run_import({fast});
    EXPECT_EQ(too_many.result.status, IMPORT_DAMAGED) << too_many.result.err;
    EXPECT_NE(too_many.result.err.find("damaged timing in XY.GAP..HHZ: a sampling rate of 1.07368e+09 Hz"),
              std::string::npos)
        << too_many.result.err;

    // 50 samples from 00:00:00.80 overlap the last 20 of the first 100.
    std::string overlapping =
        pack({"XY", "GAP", "", "HHZ", "2020-01-01T00:00:00.800000", 100.0, std::vector<int32_t>(50, 70)});
    // The overlapping piece covers samples 80 to 129, and the first 20 of these are already there,
    // so 100 + 50 - 20 = 130 remain. Giving the first file twice adds a record that brings nothing
    // new and has to be left out whole.
    import_run over = run_import({first, overlapping, first});
    ASSERT_EQ(over.result.status, 0) << over.result.err;
    t = traces_of(over.items);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(value(t[0].descriptor().number_of_samples), 130);
    EXPECT_EQ(t[0].sample(99), 10);
    EXPECT_EQ(t[0].sample(100), 70);
    EXPECT_NE(over.result.out.find("overlap of 0.200 s"), std::string::npos) << over.result.out;
    EXPECT_NE(over.result.out.find("record lies within data already read; left out"), std::string::npos)
        << over.result.out;
}

TEST(Mseed2Zeko, DamagedOrMissingInputIsReportedWithTheFileName) {
    std::string good = pack({"XY", "DMG", "", "HHZ", "2020-01-01T00:00:00", 100.0, ramp(2000, 0, 37)});
    ASSERT_GE(good.size(), 2048u);
    // One whole record and 300 bytes of the next, enough for a header, so it is the missing rest
    // and not an unreadable start that is reported.
    std::string cut = good.substr(0, 512 + 300);
    std::string bad_header = good;
    std::memcpy(&bad_header[512], "garbage!garbage!garbage!", 24);
    std::string bad_frames = good;
    // Flips bits in the data frame of the second record and leaves the header intact, so the fault
    // can come to light in decoding alone.
    for (size_t i = 512 + 64 + 8; i < 512 + 64 + 48; ++i) bad_frames[i] = static_cast<char>(bad_frames[i] ^ 0x5A);

    // A float record whose first sample is NaN (data offset at bytes 44-45).
    std::string not_a_number = pack({"XY", "DMG", "", "HHZ", "2020-01-01T00:00:00", 100.0, {1, 2, 3}}, DE_FLOAT32);
    // The offset is put together from two big-endian bytes. The casts to unsigned char keep a byte
    // of 0x80 or more from becoming negative and spoiling the sum.
    size_t data_at = static_cast<size_t>(static_cast<unsigned char>(not_a_number[44]) << 8 |
                                         static_cast<unsigned char>(not_a_number[45]));
    // 7f c0 00 00 is a quiet NaN as a big-endian 32-bit float. memcpy with an explicit length is
    // needed because the literal contains zero bytes.
    std::memcpy(&not_a_number[data_at], "\x7f\xc0\x00\x00", 4);

    // A 16-bit record whose header claims 3900 samples (bytes 30-31).
    std::string too_many = pack({"XY", "DMG", "", "HHZ", "2020-01-01T00:00:00", 100.0, {1, 2, 3}}, DE_INT16, 256);
    // 0x0f3c is 3900. At two bytes a sample that is 7800 bytes, far more than the 256 of the
    // record.
    std::memcpy(&too_many[30], "\x0f\x3c", 2);
    // A text record whose length blockette (bytes 52-54) names 2^20 bytes in
    // a file of 512, with 60000 characters.
    std::string too_long = pack({"XY", "DMG", "", "HHZ", "2020-01-01T00:00:00", 100.0, {1, 2, 3}}, DE_INT32);
    std::memcpy(&too_long[30], "\xea\x60", 2);
    // The three bytes are encoding 0 for text, byte order 1 for big-endian, and the exponent 0x14
    // = 20 for a length of 2^20. With one byte a character, 60000 of them would fit the claimed
    // length, so the length itself must be checked against the file.
    std::memcpy(&too_long[52], "\x00\x01\x14", 3);

    struct row {
        const char *name;
        std::string bytes;
        const char *message;
    };
    const std::vector<row> rows = {
        {"more samples than the record holds", too_many,
         "damaged miniSEED in in0.mseed: record at byte 0: 3900 samples do not fit the record"},
        {"record length beyond the file", too_long,
         "damaged miniSEED in in0.mseed: record at byte 0: record length 1048576 does not fit the file"},
        {"float NaN", not_a_number, "damaged miniSEED in in0.mseed: record at byte 0: a sample is not a finite number"},
        {"record cut off", cut, "damaged miniSEED in in0.mseed: record at byte 512 is cut off"},
        {"header overwritten", bad_header, "damaged miniSEED in in0.mseed: record at byte 512"},
        {"steim frames damaged", bad_frames, "damaged miniSEED in in0.mseed: record at byte 512"},
        {"not miniSEED", "just some text\n", "damaged miniSEED in in0.mseed"},
        {"empty", "", "damaged miniSEED in in0.mseed: empty file"},
    };
    for (const row &r : rows) {
        import_run run = run_import({r.bytes});
        EXPECT_EQ(run.result.status, IMPORT_DAMAGED) << r.name;
        EXPECT_NE(run.result.err.find(r.message), std::string::npos) << r.name << ": " << run.result.err;
        // Damage of any kind must not leave a partial event file behind, not even when the first
        // record was good.
        EXPECT_FALSE(file_exists(run.dir + "/OUT.DMX")) << r.name;
    }

    std::string dir = scratch("import-missing");
    // Run directly because run_import always creates the files it passes on.
    run_result missing = run_program("mseed2zeko", {"nothere.mseed"}, dir);
    EXPECT_EQ(missing.status, IMPORT_DAMAGED);
    EXPECT_NE(missing.err.find("cannot read nothere.mseed: File not found"), std::string::npos) << missing.err;
}

TEST(Mseed2Zeko, ImpossibleDatesAreDamagedInput) {
    // Year at bytes 20-21, day of the year at 22-23 of the second record.
    std::string good = pack({"XY", "DAT", "", "HHZ", "2019-12-31T23:59:50", 1.0, ramp(400, 0, 1)}, DE_INT32);
    ASSERT_GE(good.size(), 1024u);
    struct row {
        const char *name;
        const char *year_day;  // four bytes, big-endian
        const char *message;   // nullptr: imported
    };
    // The four bytes are year and day of the year: 07 e3 is 2019, 07 e4 is 2020, 01 6d to 01 6f
    // are days 365 to 367. Day 366 is taken for 2020 and refused for 2019, so the check has to
    // know leap years.
    const std::vector<row> rows = {
        {"year 0", "\x00\x00\x01\x00", "record at byte 512: start 0000,256,"},
        {"year 65535", "\xff\xff\x00\x10", "record at byte 512: start 65535,016,"},
        {"day 0", "\x07\xe3\x00\x00", "record at byte 512: start 2019,000,"},
        {"day 367", "\x07\xe4\x01\x6f", "record at byte 512: start 2020,367,"},
        {"day 366 of a common year", "\x07\xe3\x01\x6e", "record at byte 512: start 2019,366,"},
        {"day 366 of a leap year", "\x07\xe4\x01\x6e", nullptr},
        {"day 365 of a common year", "\x07\xe3\x01\x6d", nullptr},
    };
    for (const row &r : rows) {
        std::string bytes = good;
        // Exactly four bytes are copied, as several of the values contain zeros where a string
        // copy would stop. The first record keeps its date, which is why the messages name byte
        // 512.
        std::memcpy(&bytes[512 + 20], r.year_day, 4);
        import_run run = run_import({bytes});
        if (!r.message) {
            EXPECT_EQ(run.result.status, 0) << r.name << ": " << run.result.err;
            continue;
        }
        EXPECT_EQ(run.result.status, IMPORT_DAMAGED) << r.name;
        EXPECT_NE(run.result.err.find(std::string("damaged miniSEED in in0.mseed: ") + r.message), std::string::npos)
            << r.name << ": " << run.result.err;
        EXPECT_NE(run.result.err.find("is not a possible date"), std::string::npos) << r.name;
        EXPECT_FALSE(file_exists(run.dir + "/OUT.DMX")) << r.name;
    }
}

TEST(Mseed2Zeko, ImplausibleSamplingRatesAreDamagedTimingNamedByTrace) {
    // Rate factor and multiplier at bytes 32-35: 10^9 Hz, 10^-9 Hz (periods),
    // 2 MHz, 0.0005 Hz refused; 0.002 Hz and 500 kHz taken.
    const std::string good = pack({"XY", "RAT", "00", "HHZ", "2020-01-01T00:00:00", 100.0, ramp(400, 0, 1)});
    struct row {
        const char *factor_multiplier;
        bool refused;
    } rows[] = {
        {"\x7f\xff\x7f\xff", true}, {"\x80\x01\x80\x01", true},  {"\x4e\x20\x00\x64", true},
        {"\xf8\x30\x00\x01", true}, {"\xfe\x0c\x00\x01", false}, {"\x13\x88\x00\x64", false},
    };
    // In miniSEED a negative factor or multiplier divides. 80 01 twice is -32767 and -32767, a
    // rate of 1 / 32767^2 Hz; f8 30 is -2000 and gives 1 / 2000 = 0.0005 Hz; fe 0c is -500 and
    // gives 0.002 Hz. 4e 20 with 00 64 is 20000 * 100 = 2 MHz, and 13 88 with 00 64 is 5000 * 100
    // = 500 kHz.
    for (const row &r : rows) {
        std::string bytes = good;
        for (size_t at = 0; at < bytes.size(); at += 512) std::memcpy(&bytes[at + 32], r.factor_multiplier, 4);
        import_run run = run_import({bytes});
        if (!r.refused) {
            EXPECT_EQ(run.result.status, 0) << run.result.err;
            continue;
        }
        EXPECT_EQ(run.result.status, IMPORT_DAMAGED) << run.result.err;
        EXPECT_NE(run.result.err.find("damaged timing in XY.RAT.00.HHZ: a sampling rate of "), std::string::npos)
            << run.result.err;
        EXPECT_NE(run.result.err.find(" is outside 0.001 Hz to 1e+06 Hz"), std::string::npos) << run.result.err;
        EXPECT_FALSE(file_exists(run.dir + "/OUT.DMX"));
    }
}

TEST(Mseed2Zeko, AFifoOrDeviceGivenByNameIsRefusedBeforeItIsOpened) {
    std::string dir = scratch("import-fifo");
    ASSERT_EQ(mkfifo((dir + "/pipe.mseed").c_str(), 0666), 0);
    // /dev/zero never ends, so reading it as a file would go on until memory ran out. It is
    // reached through a link, so the check has to look at what the name leads to.
    ASSERT_EQ(symlink("/dev/zero", (dir + "/device.mseed").c_str()), 0);
    // The third name is the same pipe written with "./", and the message must repeat each name
    // just as it was given.
    for (const char *name : {"pipe.mseed", "device.mseed", "./pipe.mseed"}) {
        run_result r = run_program("mseed2zeko", {name}, dir);  // an open of the FIFO would wait for ever
        EXPECT_EQ(r.status, IMPORT_DAMAGED) << name;
        EXPECT_NE(r.err.find(std::string("cannot read ") + name + ": not a file"), std::string::npos) << r.err;
    }
    // Through a link, ".." is the folder the link leads into, not the one the
    // name shows: there it is a file, read and found damaged.
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "/sub/deeper").c_str(), 0777), 0);
    write_file(dir + "/sub/pipe.mseed", "no miniSEED");
    // link leads to sub/deeper, so link/../pipe.mseed is sub/pipe.mseed. Shortening the name as
    // text would make it pipe.mseed, the FIFO, and the answer would wrongly be "not a file".
    ASSERT_EQ(symlink("sub/deeper", (dir + "/link").c_str()), 0);
    run_result r = run_program("mseed2zeko", {"-o", "OUT.DMX", "link/../pipe.mseed"}, dir);
    EXPECT_EQ(r.status, IMPORT_DAMAGED);
    EXPECT_NE(r.err.find("damaged miniSEED in link/../pipe.mseed"), std::string::npos) << r.err;
}

TEST(Mseed2Zeko, DenormalAndZeroFloatTracesGetAValidScale) {
    // Eight float64 samples of +-2^-1070 to 2^-1063: below the doubles' normal
    // range, where the scale's logarithm once came to minus infinity.
    import_run tiny = run_import({read_file(source_dir() + "/tests/import/crashes/float64_denormal.mseed")});
    ASSERT_EQ(tiny.result.status, 0) << tiny.result.err;
    ASSERT_EQ(tiny.items.size(), 3u);
    EXPECT_EQ(value(tiny.items[0].descriptor().number_of_samples), 8);
    // The scale stops at 2^-64. Even the largest sample, 2^-1063, becomes just 2^-999 and is
    // stored as 0, but the import succeeds and the comment names the factor used.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(tiny.items[0].sample(i), 0) << i;
    EXPECT_EQ(tiny.items[1].comment_text(),
              "SCALE 2^-64: samples are the recorded values multiplied by 18446744073709551616");
    EXPECT_NE(tiny.result.out.find("scaled up by 18446744073709551616"), std::string::npos) << tiny.result.out;

    import_run zero = run_import({pack({"XY", "ZER", "", "HHZ", "2020-01-01T00:00:00", 100.0, {0, 0, 0}}, DE_FLOAT32)});
    ASSERT_EQ(zero.result.status, 0) << zero.result.err;
    ASSERT_EQ(zero.items.size(), 2u);  // the trace and its name: no scale
    EXPECT_EQ(zero.items[1].comment_text(), "SEED XY.ZER..HHZ");
    EXPECT_EQ(zero.result.out.find("scaled"), std::string::npos) << zero.result.out;
}

TEST(Mseed2Zeko, TheOutputNeverReplacesAnInputAndIsReplacedWhole) {
    std::string dir = scratch("import-paths");
    std::string recording = pack({"XY", "LNK", "", "HHZ", "2020-01-01T00:00:00", 100.0, ramp(300, 0, 3)});
    std::filesystem::create_directory(dir + "/real");
    write_file(dir + "/real/IN.mseed", recording);
    std::filesystem::create_directory_symlink("real", dir + "/link");
    std::filesystem::create_hard_link(dir + "/real/IN.mseed", dir + "/hard.mseed");

    // One file under three names: through a linked folder, as a hard link, and in other letter
    // case. The last is refused even where the file system tells the cases apart.
    for (const char *output : {"link/IN.mseed", "hard.mseed", "REAL/in.MSEED"}) {
        run_result same = run_program("mseed2zeko", {"-o", output, "real/IN.mseed"}, dir);
        EXPECT_EQ(same.status, IMPORT_USAGE) << output << ": " << same.err;
        EXPECT_NE(same.err.find("is also an input"), std::string::npos) << output << ": " << same.err;
        // A refusal that came after the output was opened would already have emptied the
        // recording, so its bytes are compared as well.
        EXPECT_EQ(read_file(dir + "/real/IN.mseed"), recording) << output;
    }

    // An output that is a link is replaced by the event file; what it
    // pointed to stays, and no temporary file is left.
    write_file(dir + "/kept.txt", "someone else's file\n");
    std::filesystem::create_symlink("kept.txt", dir + "/OUT.DMX");
    run_result linked = run_program("mseed2zeko", {"-o", "OUT.DMX", "real/IN.mseed"}, dir);
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(read_file(dir + "/kept.txt"), "someone else's file\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/OUT.DMX"));
    EXPECT_EQ(traces_of(read_zeko(dir + "/OUT.DMX")).size(), 1u);
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(REPLACE_TEMP_MARK), std::string::npos) << entry.path();

    // A pipe is written into, not replaced, and its reader sees one writer
    // from the first byte to the last.
    std::string pipe_path = dir + "/PIPE.DMX";
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);
    std::string piped;
    // The reader needs its own thread because opening a FIFO waits for the other side. It reads
    // until read() returns 0, when the last writer has closed; if the program opened the pipe
    // twice, the text would end early or be cut.
    std::thread reader([&] {
        int fd = open(pipe_path.c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) piped.append(buffer, size_t(n));
        if (fd >= 0) close(fd);
    });
    run_result into_pipe = run_program("mseed2zeko", {"-o", "PIPE.DMX", "real/IN.mseed"}, dir, "", {}, 20);
    // Keeps the join below from hanging. If the program never opened the pipe, the reader is still
    // waiting in open(), and this brief writer releases it to read an end of file. With no reader
    // left, the non-blocking open fails at once and nothing is closed.
    int unblock = open(pipe_path.c_str(), O_WRONLY | O_NONBLOCK);  // a reader still waiting to open
    if (unblock >= 0) close(unblock);
    reader.join();
    EXPECT_EQ(into_pipe.status, 0) << into_pipe.err;
    // OUT.DMX was written from the same input above, so the pipe must have carried exactly those
    // bytes.
    EXPECT_EQ(piped, read_file(dir + "/OUT.DMX"));
    struct stat st;
    // lstat looks at the name itself, so a regular file or a link put in the pipe's place would be
    // noticed.
    ASSERT_EQ(lstat(pipe_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A device that cannot take the file is reported and stays a device.
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "/dev/full is not the full device";
    run_result full = run_program("mseed2zeko", {"-o", "/dev/full", "real/IN.mseed"}, dir);
    EXPECT_EQ(full.status, IMPORT_OUTPUT_FAILED);
    EXPECT_NE(full.err.find("could not write /dev/full"), std::string::npos) << full.err;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The exit status tells a damaged input from a want of memory and from an
// output that cannot be written; none of them touches an earlier output.
TEST(Mseed2Zeko, StatusTellsInputMemoryAndOutputApart) {
    std::string good = pack({"XY", "MEM", "", "HHZ", "2020-01-01T00:00:00", 9000.0, {1, 2, 3}});
    // An hour's gap at 9000 Hz, filled: a block of some 65 MB.
    std::string gap = good + pack({"XY", "MEM", "", "HHZ", "2020-01-01T01:00:00", 9000.0, {4, 5, 6}});
    std::string dir = scratch("import-statuses");
    write_file(dir + "/good.mseed", good);
    write_file(dir + "/gap.mseed", gap);
    write_file(dir + "/cut.mseed", good.substr(0, 300));
    write_file(dir + "/OLD.DMX", "earlier");

    // Run under an address-space limit in kilobytes (0: none).
    auto import_under = [&](long limit_kb, const std::string &input, const std::string &output) {
        // The limit is set in a shell, so it holds for the program and not for the tests. With &&
        // the program does not start at all if the limit cannot be set.
        std::string limit = limit_kb > 0 ? "ulimit -v " + std::to_string(limit_kb) + " && " : "";
        // The first argument after the script becomes $0 and the rest "$@", so names need no
        // quoting. exec puts the program in the shell's place, and the status returned is its own.
        // One thread keeps the need for address space small and steady.
        return run_program("/bin/sh",
                           {"-c", limit + "exec \"$0\" \"$@\"", bin_path("mseed2zeko"), "-q", "-j", "1", "-g", "3600",
                            "-o", output, input},
                           dir);
    };
    struct row {
        const char *name;
        std::string input, output;
        int status;
        const char *message;
    };
    const std::vector<row> rows = {
        {"damaged input", "cut.mseed", "OLD.DMX", IMPORT_DAMAGED, "damaged miniSEED in cut.mseed"},
        {"output folder missing", "good.mseed", "no/OLD.DMX", IMPORT_OUTPUT_FAILED, "cannot create no/OLD.DMX"},
    };
    for (const row &r : rows) {
        run_result res = import_under(0, r.input, r.output);
        EXPECT_EQ(res.status, r.status) << r.name << ": " << res.err;
        EXPECT_NE(res.err.find(r.message), std::string::npos) << r.name << ": " << res.err;
        EXPECT_EQ(read_file(dir + "/OLD.DMX"), "earlier") << r.name;
    }
    // Proves that the gap can be filled when there is room, so the failure under the limit further
    // down is due to memory and not to the input.
    ASSERT_EQ(import_under(0, "gap.mseed", "GAP.DMX").status, 0);

#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than any limit leaves";
#endif
    // The least address space in which the small import runs, then the same
    // with 16 MB to spare for the gap's 65 MB.
    long least = 0;
    // Tries limits from 16 MB in steps of 8 MB up to 1 GB and keeps the first that works.
    // Searching for it avoids a fixed number, which would depend on the libraries loaded.
    for (long kb = 16384; kb <= 1048576 && least == 0; kb += 8192)
        if (import_under(kb, "good.mseed", "SMALL.DMX").status == 0) least = kb;
    ASSERT_GT(least, 0) << "the small import does not run under 1 GB of address space";
    // The program is sure to start under this limit, since the small import ran with 16 MB less,
    // but the block of some 65 MB cannot be had.
    run_result short_of_memory = import_under(least + 16384, "gap.mseed", "OLD.DMX");
    EXPECT_EQ(short_of_memory.status, IMPORT_NO_MEMORY) << short_of_memory.err;
    EXPECT_NE(short_of_memory.err.find("not enough memory for the samples"), std::string::npos) << short_of_memory.err;
    EXPECT_EQ(read_file(dir + "/OLD.DMX"), "earlier");
}

TEST(Mseed2Zeko, AtMost128TracesAndChannelChoice) {
    std::string many;
    // The stations S000 to S128 give one trace each, 129 in all and so one more than a file may
    // hold.
    for (int i = 0; i < 129; ++i) {
        char station[8];
        std::snprintf(station, sizeof station, "S%03d", i);
        many += pack({"XY", station, "", "HHZ", "2020-01-01T00:00:00", 100.0, {1, 2, 3}});
    }
    import_run refused = run_import({many});
    EXPECT_EQ(refused.result.status, IMPORT_USAGE);
    EXPECT_NE(refused.result.err.find("129 traces, but a ZEKO file for TREMOLIX holds at most 128"), std::string::npos)
        << refused.result.err;
    EXPECT_FALSE(file_exists(refused.dir + "/OUT.DMX"));

    // S00? matches ten stations and S12* nine. The same input that was refused is now accepted, so
    // the limit applies to the traces chosen and not to those present.
    import_run chosen = run_import({many}, {"--channels", "S00?.HHZ,S12*.*"});
    ASSERT_EQ(chosen.result.status, 0) << chosen.result.err;
    EXPECT_EQ(traces_of(chosen.items).size(), 19u);  // S000-S009 and S120-S128

    import_run none = run_import({many}, {"-c", "EHZ"});
    EXPECT_EQ(none.result.status, IMPORT_USAGE);
    EXPECT_NE(none.result.err.find("no channel matches 'EHZ'"), std::string::npos) << none.result.err;
}

TEST(Mseed2Zeko, HelpAndWrongUsage) {
    std::string dir = scratch("import-usage");
    run_result help = run_program("mseed2zeko", {"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    for (const char *text : {"--output", "--channels", "--max-gap", "--jobs", "Exit status", "9 an input file",
                             "10 not enough", "11 the output"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    struct row {
        std::vector<std::string> args;
        const char *message;
    };
    // None of the files named here exists in the folder. The answer must still be IMPORT_USAGE and
    // not IMPORT_DAMAGED, so the arguments have to be judged before any input is read.
    const std::vector<row> rows = {
        {{}, "no miniSEED file given"},
        {{"-x", "a.mseed"}, "unknown option -x"},
        {{"--max-gap", "soon", "a.mseed"}, "--max-gap needs seconds"},
        {{"a.mseed", "-o"}, "option -o needs a value"},
        {{"-o", "a.mseed", "a.mseed"}, "is also an input"},
        {{"-j", "0", "a.mseed"}, "--jobs needs a number of threads from 1 to 64, not '0'"},
    };
    for (const row &r : rows) {
        run_result res = run_program("mseed2zeko", r.args, dir);
        EXPECT_EQ(res.status, IMPORT_USAGE) << r.message;
        EXPECT_NE(res.err.find(r.message), std::string::npos) << res.err;
    }
}

TEST(Mseed2Zeko, RealRecordingPickedInBatchMode) {
    std::string source = real_data_dir() + "BG_ACR_2012082505145960.mseed";
    ASSERT_TRUE(file_exists(source)) << source;
    if (!file_exists(bin_path("tremolix"))) GTEST_SKIP() << "needs tremolix";
    std::string dir = scratch("import-real");
    // Works on a copy because both programs put their results beside the input. Without -o the
    // event file gets its name from the input, hence acr.DMX.
    write_file(dir + "/acr.mseed", read_file(source));
    run_result imported = run_program("mseed2zeko", {"acr.mseed"}, dir);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("3 traces written to acr.DMX"), std::string::npos) << imported.out;

    run_result picked = run_program("tremolix", {"/B", "acr.DMX"}, dir);
    ASSERT_EQ(picked.status, 0) << picked.out << picked.err;
    // The year is printed as years since 1900, so 112 stands for 2012.
    EXPECT_NE(picked.out.find("Initial Sample Time = 08/25/112 05:14 29.600"), std::string::npos) << picked.out;
    EXPECT_TRUE(file_exists(dir + "/ACR.PHA")) << picked.out;

    // The analyst's P is at 05:14:59.60; the vertical's automatic P is close.
    const std::string z = "Station: ACR, Component: Z, P arrival: 08/25/112 05:14 ";
    size_t at = picked.out.find(z);
    ASSERT_NE(at, std::string::npos) << picked.out;
    EXPECT_NEAR(std::stod(picked.out.substr(at + z.size(), 6)), 59.60, 0.1) << picked.out;
}

TEST(PickScore, ScoresAFolderOfRecordingsAgainstItsPicks) {
    std::string source = real_data_dir();
    const std::string name = "NC_PSM_2007120702123974.mseed";
    ASSERT_TRUE(file_exists(source + name)) << source + name;
    if (!file_exists(bin_path("tremolix"))) GTEST_SKIP() << "needs tremolix";
    // Analyst times with and without a fraction of the second.
    for (const char *p_time : {"2007-12-07T02:12:39.740Z", "2007-12-07T02:12:39Z"}) {
        std::string dir = scratch("pickscore");
        write_file(dir + "/" + name, read_file(source + name));
        // The header line and one row for the recording, with its three channels separated by
        // spaces in a single field. The P time changes from one round to the next and the S time
        // stays.
        write_file(dir + "/picks.csv", "file,network,station,channels,p_time,s_time\n" + name + ",NC,PSM,EHE EHN EHZ," +
                                           p_time + ",2007-12-07T02:12:42.570Z\n");
        // The script is told with --bin where the programs are and gets the folder as its
        // argument. It finds the recording through picks.csv, so the file name there has to match
        // the copy.
        run_result r = run_program(source_dir() + "/bench/picks/pickscore", {"--bin", bin_path(""), dir}, dir);
        ASSERT_EQ(r.status, 0) << p_time << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("1 recordings of " + dir + ", 3 traces"), std::string::npos) << r.out;
        for (const char *row : {"vertical            1      1 ", "all traces          3      3 "})
            EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    }
}

}  // namespace
