// Reading miniSEED data records through libmseed. The file is read whole
// through the DOS name resolver and parsed record by record from memory, so
// every damaged record is caught with its byte offset.
#include <libmseed.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "mseed_import.h"
#include "platform.h"

namespace {

// libmseed's diagnostics word a damage report; whether a record is damaged
// comes from its return codes and our own checks. The text is collected
// for the calling thread only, while one of its files is read.
thread_local std::string *diagnostics = nullptr;

void note_diagnostic(char *message) {
    if (!diagnostics) return;
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    if (!diagnostics->empty()) *diagnostics += "; ";
    *diagnostics += m;
}

void drop_log(char *) {}

void init_mseed_log() {
    static std::once_flag once;
    std::call_once(once, [] { ms_loginit(drop_log, nullptr, note_diagnostic, nullptr); });
}

// Padding after the last record: zero bytes or blanks.
bool only_padding(const char *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0 && p[i] != ' ') return false;
    return true;
}

bool power_of_two_length(size_t n) {
    return n >= MINRECLEN && n <= MAXRECLEN && (n & (n - 1)) == 0;
}

std::string at_byte(size_t offset) {
    return "record at byte " + std::to_string(offset);
}

void copy_id(char (&to)[11], const char *from) {
    std::snprintf(to, sizeof to, "%s", from);
}

// Moves the decoded samples of a record into `rec`. returns false for a
// sample type we cannot take (text records).
bool take_samples(const MSRecord *msr, mseed_record &rec) {
    rec.samples.resize(static_cast<size_t>(msr->numsamples));
    switch (msr->sampletype) {
    case 'i': {
        const int32_t *s = static_cast<const int32_t *>(msr->datasamples);
        for (int64_t i = 0; i < msr->numsamples; ++i) rec.samples[i] = s[i];
        rec.integer_data = true;
        return true;
    }
    case 'f': {
        const float *s = static_cast<const float *>(msr->datasamples);
        for (int64_t i = 0; i < msr->numsamples; ++i) rec.samples[i] = s[i];
        rec.integer_data = false;
        return true;
    }
    case 'd': {
        const double *s = static_cast<const double *>(msr->datasamples);
        for (int64_t i = 0; i < msr->numsamples; ++i) rec.samples[i] = s[i];
        rec.integer_data = false;
        return true;
    }
    default:
        rec.samples.clear();
        return false;
    }
}

// Float records can hold NaN or infinity, which no 16-bit sample can show.
bool all_finite(const std::vector<double> &samples) {
    for (double x : samples)
        if (!std::isfinite(x)) return false;
    return true;
}

// Reads the whole file. returns 0 or an errno value.
int read_whole_file(const char *name, std::vector<char> &bytes) {
    bytes.clear();
    errno = 0;
    FILE *f = dos_fopen(name, "rb");
    if (!f) return errno ? errno : ENOENT;
    char piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + n);
    int err = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    return err;
}

// Bytes per sample of the encodings of fixed width, else 0 (Steim frames
// are bounded by the library itself).
int sample_width(int encoding) {
    switch (encoding) {
    case DE_ASCII: return 1;
    case DE_INT16: case DE_CDSN: case DE_SRO: case DE_DWWSSN:
    case DE_GEOSCOPE163: case DE_GEOSCOPE164: return 2;
    case DE_GEOSCOPE24: return 3;
    case DE_INT32: case DE_FLOAT32: return 4;
    case DE_FLOAT64: return 8;
    default: return 0;
    }
}

// A 32-bit word of a record's data in its byte order (1 big-endian).
int32_t data_word(const char *at, int byteorder) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(at);
    uint32_t w = byteorder == 0 ? (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0])
                                : (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    return static_cast<int32_t>(w);
}

// Steim data end where the first frame says: its third word holds the last
// sample. Damaged frames decode to another last sample.
bool steim_ends_right(const MSRecord *msr, const char *record) {
    if (msr->encoding != DE_STEIM1 && msr->encoding != DE_STEIM2) return true;
    if (msr->numsamples <= 0 || msr->sampletype != 'i') return true;
    int64_t at = static_cast<int64_t>(msr->fsdh->data_offset) + 8;
    if (at + 4 > msr->reclen) return false;
    int byteorder = msr->byteorder;
    if (byteorder != 0 && byteorder != 1) {
        // No order given: the one in which the header's year reads right.
        int year = data_word(record + 18, 1) & 0xffff;
        byteorder = year >= 1900 && year <= 2100 ? 1 : 0;
    }
    const int32_t *s = static_cast<const int32_t *>(msr->datasamples);
    return s[msr->numsamples - 1] == data_word(record + at, byteorder);
}

bool leap_year(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The record's start as "YYYY,DDD,hh:mm:ss.ffff" when it is not a possible
// date, else empty. libmseed takes the header's byte order from the year and
// day, and reads a header that fits neither order in the other one without a
// word; a day 366 of a common year or a fraction beyond 9999 it rolls over.
std::string impossible_start(const char *record) {
    const unsigned char *b = reinterpret_cast<const unsigned char *>(record);
    unsigned big[3] = {unsigned(b[20]) << 8 | b[21], unsigned(b[22]) << 8 | b[23], unsigned(b[28]) << 8 | b[29]};
    unsigned little[3] = {unsigned(b[21]) << 8 | b[20], unsigned(b[23]) << 8 | b[22], unsigned(b[29]) << 8 | b[28]};
    auto possible = [](const unsigned *f) {
        return f[0] >= 1900 && f[0] <= 2100 && f[1] >= 1 && f[1] <= (leap_year(f[0]) ? 366u : 365u) && f[2] <= 9999;
    };
    if (possible(big) || possible(little)) return "";
    const unsigned *f = big[0] >= 1900 && big[0] <= 2100 ? big : little[0] >= 1900 && little[0] <= 2100 ? little : big;
    char text[48];
    std::snprintf(text, sizeof text, "%04u,%03u,%02u:%02u:%02u.%04u", f[0], f[1], b[24], b[25], b[26], f[2]);
    return text;
}

// msr_parse, with the header read first: libmseed decodes the samples for
// the header's record length and sample count without looking at where the
// data end, so a length beyond them or a count of fixed-width samples that
// the record cannot hold is damage, and nothing is decoded. The decoded
// record is checked as well.
//   why: set when the record is damaged though libmseed returned 0; then
//   log, libmseed's diagnostics, is cleared unless they tell of the damage.
int parse_record(char *record, int length, MSRecord **msr, int reclen, std::string &why,
                 std::string &log) {
    why.clear();
    if (length >= 48 && MS_ISVALIDHEADER(record)) {
        std::string start = impossible_start(record);
        if (!start.empty()) {
            why = "start " + start + " is not a possible date";
            return 0;
        }
    }
    int r = msr_parse(record, length, msr, reclen, 0, 0);
    if (r != 0 || !*msr || !(*msr)->fsdh) return r;
    // The length blockette can name a length beyond the bytes there are.
    if ((*msr)->reclen <= 0 || (*msr)->reclen > length) {
        why = "record length " + std::to_string((*msr)->reclen) + " does not fit the file";
        log.clear();
        return 0;
    }
    int64_t room = static_cast<int64_t>((*msr)->reclen) - (*msr)->fsdh->data_offset;
    int width = sample_width((*msr)->encoding);
    if (width > 0 && (*msr)->samplecnt > 0 && (room < 0 || (*msr)->samplecnt > room / width)) {
        why = std::to_string((*msr)->samplecnt) + " samples do not fit the record";
        log.clear();
        return 0;
    }
    msr_free(msr);
    r = msr_parse(record, length, msr, reclen, 1, 0);
    if (r != 0 || !*msr) return r;
    if ((*msr)->numsamples != (*msr)->samplecnt && (*msr)->sampletype != 'a')
        why = std::to_string((*msr)->numsamples) + " of " + std::to_string((*msr)->samplecnt) +
              " samples decoded";
    else if (!steim_ends_right(*msr, record))
        why = "the decoded samples do not end at the record's last value";
    return 0;
}

int read_records(const char *name, std::vector<mseed_record> &records, std::string &problem,
                 int &err_code, std::string &log) {
    std::vector<char> bytes;
    err_code = read_whole_file(name, bytes);
    if (err_code != 0) {
        problem = failure_name(err_code, name);
        return IMPORT_DAMAGED;
    }

    size_t offset = 0;
    int found = 0;
    while (offset < bytes.size()) {
        size_t left = bytes.size() - offset;
        if (found > 0 && only_padding(bytes.data() + offset, left)) break;
        int chunk = left > static_cast<size_t>(MAXRECLEN) ? MAXRECLEN : static_cast<int>(left);

        MSRecord *msr = nullptr;
        std::string why;
        log.clear();
        int r = parse_record(bytes.data() + offset, chunk, &msr, -1, why, log);
        if (r > 0 && power_of_two_length(left) && left == static_cast<size_t>(chunk)) {
            // The last record of a file without a length blockette: the rest
            // of the file is the record.
            log.clear();
            r = parse_record(bytes.data() + offset, chunk, &msr, chunk, why, log);
        }
        if (r > 0) {
            problem = at_byte(offset) + " is cut off (" + std::to_string(left) +
                      " bytes left, a whole record needs more)";
            msr_free(&msr);
            return IMPORT_DAMAGED;
        }
        if (r < 0 || !msr || !why.empty()) {
            // libmseed's own diagnostics say more than its generic codes.
            std::string text = !log.empty() ? log : !why.empty() ? why
                               : r < 0       ? std::string(ms_errorstr(r))
                                             : std::string("damaged data");
            problem = at_byte(offset) + ": " + text;
            msr_free(&msr);
            return IMPORT_DAMAGED;
        }
        if (msr->reclen <= 0 || static_cast<size_t>(msr->reclen) > left) {
            problem = at_byte(offset) + ": record length " + std::to_string(msr->reclen) +
                      " does not fit the file";
            msr_free(&msr);
            return IMPORT_DAMAGED;
        }

        mseed_record rec;
        copy_id(rec.id.network, msr->network);
        copy_id(rec.id.station, msr->station);
        copy_id(rec.id.location, msr->location);
        copy_id(rec.id.channel, msr->channel);
        rec.start = msr->starttime;
        rec.rate = msr_samprate(msr);
        rec.integer_data = true;
        // Text records (logs) carry no samples; join_records leaves them out.
        take_samples(msr, rec);
        if (!all_finite(rec.samples)) {
            problem = at_byte(offset) + ": a sample is not a finite number";
            msr_free(&msr);
            return IMPORT_DAMAGED;
        }
        records.push_back(std::move(rec));
        ++found;

        offset += static_cast<size_t>(msr->reclen);
        msr_free(&msr);
    }
    if (found == 0) {
        problem = bytes.empty() ? "empty file, no miniSEED data record"
                                : "no miniSEED data record";
        return IMPORT_DAMAGED;
    }
    return IMPORT_OK;
}

}  // namespace

int mseed_read_file(const char *name, std::vector<mseed_record> &records,
                    std::string &problem, int &err_code) {
    problem.clear();
    err_code = 0;
    init_mseed_log();
    std::string log;
    std::string *outer = diagnostics;
    diagnostics = &log;
    int status = read_records(name, records, problem, err_code, log);
    diagnostics = outer;
    return status;
}
