// Reading miniSEED data records through libmseed. The file is read whole
// through the DOS name resolver and parsed record by record from memory, so
// every damaged record is caught with its byte offset.
#include <libmseed.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mseed_import.h"
#include "platform.h"

namespace {

// libmseed's diagnostics of the record being parsed; it reports a failed
// integrity check only as a warning, which for us means damaged data.
struct mseed_log_state {
    bool ready;
    std::string text;     // messages since the last clear
    bool damaged;         // a message that means the record is damaged
};
mseed_log_state mseed_log = {false, "", false};

void note_diagnostic(char *message) {
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
    if (!mseed_log.text.empty()) mseed_log.text += "; ";
    mseed_log.text += m;
    if (m.find("integrity") != std::string::npos || m.find("Impossible") != std::string::npos ||
        m.find("only decoded") != std::string::npos)
        mseed_log.damaged = true;
}

void drop_log(char *) {}

void init_mseed_log() {
    if (mseed_log.ready) return;
    ms_loginit(drop_log, nullptr, note_diagnostic, nullptr);
    mseed_log.ready = true;
}

void clear_log() {
    mseed_log.text.clear();
    mseed_log.damaged = false;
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

// msr_parse, with the header read first: libmseed decodes the samples for
// the header's record length and sample count without looking at where the
// data end, so a length beyond them or a count of fixed-width samples that
// the record cannot hold is damage, and nothing is decoded.
int parse_record(char *record, int length, MSRecord **msr, int reclen) {
    int r = msr_parse(record, length, msr, reclen, 0, 0);
    if (r != 0 || !*msr || !(*msr)->fsdh) return r;
    // The length blockette can name a length beyond the bytes there are.
    if ((*msr)->reclen <= 0 || (*msr)->reclen > length) {
        mseed_log.text = "record length " + std::to_string((*msr)->reclen) + " does not fit the file";
        mseed_log.damaged = true;
        return 0;
    }
    int64_t room = static_cast<int64_t>((*msr)->reclen) - (*msr)->fsdh->data_offset;
    int width = sample_width((*msr)->encoding);
    if (width > 0 && (*msr)->samplecnt > 0 && (room < 0 || (*msr)->samplecnt > room / width)) {
        mseed_log.text = std::to_string((*msr)->samplecnt) + " samples do not fit the record";
        mseed_log.damaged = true;
        return 0;
    }
    msr_free(msr);
    return msr_parse(record, length, msr, reclen, 1, 0);
}

}  // namespace

int mseed_read_file(const char *name, std::vector<mseed_record> &records,
                    std::string &problem, int &err_code) {
    problem.clear();
    err_code = 0;
    init_mseed_log();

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
        clear_log();
        int r = parse_record(bytes.data() + offset, chunk, &msr, -1);
        if (r > 0 && power_of_two_length(left) && left == static_cast<size_t>(chunk)) {
            // The last record of a file without a length blockette: the rest
            // of the file is the record.
            clear_log();
            r = parse_record(bytes.data() + offset, chunk, &msr, chunk);
        }
        if (r > 0) {
            problem = at_byte(offset) + " is cut off (" + std::to_string(left) +
                      " bytes left, a whole record needs more)";
            msr_free(&msr);
            return IMPORT_DAMAGED;
        }
        if (r < 0 || !msr || mseed_log.damaged) {
            // libmseed's own diagnostics say more than its generic codes.
            std::string why = !mseed_log.text.empty() ? mseed_log.text
                              : r < 0                 ? std::string(ms_errorstr(r))
                                                      : std::string("damaged data");
            problem = at_byte(offset) + ": " + why;
            msr_free(&msr);
            return IMPORT_DAMAGED;
        }
        if (msr->reclen <= 0 || static_cast<size_t>(msr->reclen) > left) {
            problem = at_byte(offset) + ": record length " + std::to_string(msr->reclen) +
                      " does not fit the file";
            msr_free(&msr);
            return IMPORT_DAMAGED;
        }
        if (msr->numsamples != msr->samplecnt && msr->sampletype != 'a') {
            problem = at_byte(offset) + ": " + std::to_string(msr->numsamples) + " of " +
                      std::to_string(msr->samplecnt) + " samples decoded";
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
