// Writes the seed corpus of the miniSEED fuzz target into the folder given
// as the argument: small files packed with libmseed in the encodings the
// importer meets, sound and damaged.
#include <libmseed.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// msr_pack calls this for each finished record; out is the string given to it as handler data. The
// bytes are copied because the record buffer belongs to libmseed.
void collect(char *record, int length, void *out) {
    static_cast<std::string *>(out)->append(record, static_cast<size_t>(length));
}

std::string pack(const char *station, const char *channel, const char *start, double rate, std::vector<int32_t> samples,
                 int encoding, int reclen = 512) {
    MSRecord *msr = msr_init(nullptr);
    snprintf(msr->network, sizeof msr->network, "XY");
    snprintf(msr->station, sizeof msr->station, "%s", station);
    snprintf(msr->channel, sizeof msr->channel, "%s", channel);
    std::string time = start;
    // ms_timestr2hptime takes a writable char pointer, hence the local copy of start.
    msr->starttime = ms_timestr2hptime(&time[0]);
    msr->samprate = rate;
    msr->reclen = reclen;
    msr->encoding = static_cast<int8_t>(encoding);
    msr->byteorder = 1;
    msr->dataquality = 'D';
    std::vector<float> floats(samples.begin(), samples.end());
    std::vector<int16_t> shorts(samples.begin(), samples.end());
    msr->datasamples = encoding == DE_FLOAT32 ? static_cast<void *>(floats.data())
                       : encoding == DE_INT16 ? static_cast<void *>(shorts.data())
                                              : static_cast<void *>(samples.data());
    msr->numsamples = static_cast<int64_t>(samples.size());
    msr->samplecnt = msr->numsamples;
    msr->sampletype = encoding == DE_FLOAT32 ? 'f' : 'i';
    std::string bytes;
    int64_t packed = 0;
    // The flush argument of 1 also packs the last, partly filled record; without it, samples too
    // few to fill a record would be left out.
    msr_pack(msr, collect, &bytes, &packed, 1, 0);
    // msr_free would free datasamples, but that memory belongs to a vector, so the pointer is
    // cleared first.
    msr->datasamples = nullptr;
    msr_free(&msr);
    return bytes;
}

// The last value, from + step * (n - 1), must fit in 32 bits: 50 values in steps of 40000000 end
// at 1960000000, while a 55th would overflow. A step of 0 gives a constant trace.
std::vector<int32_t> ramp(int n, int32_t from, int32_t step) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = from + step * i;
    return v;
}

}  // namespace

int main(int argc, char **argv) {
    std::string out = argc > 1 ? argv[1] : "mseed-seeds";
    const char *t0 = "2020-01-01T00:00:00";
    // Kept in a variable because three seeds use it: whole, cut to 300 bytes (inside its first
    // 512-byte record) and followed by junk.
    std::string steim2 = pack("ABC", "HHZ", t0, 100.0, ramp(300, -1000, 7), DE_STEIM2);
    // In "gap-and-overlap" the pieces cover 0 to 1 s, 2 to 2.5 s and 1.8 to 2.3 s, so the third
    // reaches back into the gap and overlaps the second by 0.3 s; the constants 10, 40 and 70 tell
    // the pieces apart. In "rate-change" the 200 Hz piece starts at 1 s, just where the 100
    // samples at 100 Hz end, so there is no gap.
    struct seed {
        const char *name;
        std::string bytes;
    } seeds[] = {
        {"steim2", steim2},
        {"steim1", pack("ABC", "HHN", t0, 100.0, ramp(200, 5, -3), DE_STEIM1)},
        {"int32-big", pack("ABC", "HHE", t0, 20.0, ramp(50, 0, 40000000), DE_INT32, 256)},
        {"int16", pack("DEF", "EHZ", t0, 50.0, ramp(60, -30, 1), DE_INT16, 256)},
        {"float32", pack("DEF", "EHN", t0, 10.0, ramp(40, 0, 3), DE_FLOAT32, 256)},
        {"gap-and-overlap",
         pack("GAP", "HHZ", t0, 100.0, ramp(100, 10, 0), DE_INT32, 512) +
             pack("GAP", "HHZ", "2020-01-01T00:00:02", 100.0, ramp(50, 40, 0), DE_INT32, 512) +
             pack("GAP", "HHZ", "2020-01-01T00:00:01.800000", 100.0, ramp(50, 70, 0), DE_INT32, 512)},
        {"rate-change", pack("RT", "HHZ", t0, 100.0, ramp(100, 1, 1), DE_STEIM2) +
                            pack("RT", "HHZ", "2020-01-01T00:00:01", 200.0, ramp(100, 1, 1), DE_STEIM2)},
        {"truncated", steim2.substr(0, 300)},
        {"junk-after", steim2 + std::string(100, 'x')},
    };
    for (const seed &s : seeds) {
        std::string path = out + "/" + s.name + ".mseed";
        FILE *f = fopen(path.c_str(), "wb");
        // fclose is part of the test because buffered bytes may reach the disk only then, and a
        // full disk can show up that late.
        if (!f || fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size() || fclose(f) != 0) {
            fprintf(stderr, "mseed_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
