// Reading miniSEED data records through libmseed, twice: a scan of the
// headers, which the joining of the traces needs, and the decoding of the
// samples straight into their traces. A file is read through the DOS name
// resolver in large pieces and parsed record by record from memory, so
// every damaged record is caught with its byte offset.
#include <libmseed.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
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

bool power_of_two_length(size_t n) { return n >= MINRECLEN && n <= MAXRECLEN && (n & (n - 1)) == 0; }

std::string at_byte(size_t offset) { return "record at byte " + std::to_string(offset); }

void copy_id(char (&to)[11], const char *from) { std::snprintf(to, sizeof to, "%s", from); }

// Bytes per sample of the encodings of fixed width, else 0 (Steim frames
// are bounded by the library itself).
int sample_width(int encoding) {
    switch (encoding) {
    case DE_ASCII: return 1;
    case DE_INT16:
    case DE_CDSN:
    case DE_SRO:
    case DE_DWWSSN:
    case DE_GEOSCOPE163:
    case DE_GEOSCOPE164: return 2;
    case DE_GEOSCOPE24: return 3;
    case DE_INT32:
    case DE_FLOAT32: return 4;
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

bool leap_year(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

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
// the record cannot hold is damage, and nothing is decoded. A decoded
// record is checked as well.
//   decode: whether the samples are decoded.
//   why: set when the record is damaged though libmseed returned 0; then
//   log, libmseed's diagnostics, is cleared unless they tell of the damage.
int parse_record(char *record, int length, MSRecord **msr, int reclen, bool decode, std::string &why,
                 std::string &log) {
    why.clear();
    if (decode) {
        // The scan has read every header whole, so a record is first decoded
        // at once; only a record that turns out damaged (its file changed
        // since) goes the careful way, for the same report as at the scan.
        // Decoding a changed header can read past the record, but not past
        // the walk's memory, which has DECODE_REACH bytes to spare.
        int r = msr_parse(record, length, msr, reclen, 1, 0);
        if (r == 0 && *msr && ((*msr)->numsamples == (*msr)->samplecnt || (*msr)->sampletype == 'a') &&
            steim_ends_right(*msr, record))
            return 0;
        log.clear();
    }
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
    if (!decode) return 0;
    r = msr_parse(record, length, msr, reclen, 1, 0);
    if (r != 0 || !*msr) return r;
    if ((*msr)->numsamples != (*msr)->samplecnt && (*msr)->sampletype != 'a')
        why = std::to_string((*msr)->numsamples) + " of " + std::to_string((*msr)->samplecnt) + " samples decoded";
    else if (!steim_ends_right(*msr, record)) why = "the decoded samples do not end at the record's last value";
    return 0;
}

// A file read in large pieces, at least one whole record (or the rest of
// the file) in memory at the position.
constexpr size_t WALK_PIECE = 2u << 20;

// The most libmseed decodes past a record's start, whatever its header
// says: a data offset of at most 65535 bytes and 65535 samples of 8 bytes.
constexpr size_t DECODE_REACH = 65535 + 65535 * 8;

struct record_walk {
    const char *name;
    FILE *file;          // nullptr for a file held in memory
    walk_memory &bytes;  // `piece` bytes read, then room to spare
    char *data;          // where the bytes are: bytes, or the held file
    size_t piece;        // bytes read into memory at most
    size_t begin;        // the position in bytes
    size_t end;          // bytes read into bytes
    int64_t offset;      // the position's byte offset in the file
    int64_t size;        // bytes of the file, -1 when it is no regular file
    bool at_end;         // the file is read to its end
    int found;           // data records so far
};

// Opens the walk at a record: byte offset `offset`, `found` records before.
// A walk that decodes keeps DECODE_REACH bytes to spare after what it reads.
// A file held in memory is walked there, read to its end.
int open_walk(const char *name, int64_t offset, int found, bool decode, const held_input *held, record_walk &w) {
    w.name = name;
    w.begin = w.end = 0;
    w.offset = offset;
    w.size = -1;
    w.at_end = false;
    w.found = found;
    if (held && held->size >= 0 && offset <= held->size) {
        w.file = nullptr;
        w.data = held->bytes;
        w.size = held->size;
        w.piece = static_cast<size_t>(held->size);
        w.begin = static_cast<size_t>(offset);
        w.end = static_cast<size_t>(held->size);
        w.at_end = true;
        return 0;
    }
    errno = 0;
    w.file = dos_fopen(name, "rb");
    if (!w.file) return errno ? errno : ENOENT;
    struct stat st;
    if (fstat(fileno(w.file), &st) == 0 && S_ISREG(st.st_mode)) w.size = st.st_size;
    if (offset > 0 && fseeko(w.file, static_cast<off_t>(offset), SEEK_SET) != 0) return errno ? errno : EIO;
    // Filled up to `piece` (no more than the file holds); the rest is room
    // for a damaged record's decoding to read into.
    w.piece = WALK_PIECE;
    if (w.size >= 0) w.piece = static_cast<size_t>(std::max<int64_t>(1, std::min<int64_t>(w.piece, w.size - offset)));
    size_t room = w.piece + (decode ? DECODE_REACH : 0);
    // A fresh block when it grows, zero throughout as the system gives it.
    if (w.bytes.size() < room) w.bytes = walk_memory(room);
    w.data = w.bytes.data();
    return 0;
}

// Makes a whole record, or the rest of the file, readable at the position.
// returns 0 or an errno value.
int fill_walk(record_walk &w) {
    if (w.at_end || w.end - w.begin >= static_cast<size_t>(MAXRECLEN)) return 0;
    std::memmove(w.data, w.data + w.begin, w.end - w.begin);
    w.end -= w.begin;
    w.begin = 0;
    while (!w.at_end && w.end < w.piece) {
        errno = 0;
        size_t want = w.piece - w.end;
        size_t n = std::fread(w.data + w.end, 1, want, w.file);
        w.end += n;
        if (n < want) {
            if (std::ferror(w.file)) return errno ? errno : EIO;
            w.at_end = true;
        }
    }
    return 0;
}

// Bytes from the position to the end of the file.
int64_t bytes_left(const record_walk &w) {
    if (w.size >= w.offset && w.size - w.offset >= static_cast<int64_t>(w.end - w.begin)) return w.size - w.offset;
    return static_cast<int64_t>(w.end - w.begin);
}

// Whether the rest of the file is padding. A stretch of padding longer than
// what is in memory is read through; then the walk's position is lost, and
// only the first piece, kept in `first`, can still be parsed.
//   returns 1 padding to the end, 0 not padding (position kept), -1 not
//   padding after a long stretch of it, or -errno - 1 when a read fails.
int padding_to_end(record_walk &w, std::string &first) {
    if (!only_padding(w.data + w.begin, w.end - w.begin)) return 0;
    if (w.at_end) return 1;
    first.assign(w.data + w.begin, std::min(w.end - w.begin, static_cast<size_t>(MAXRECLEN)));
    for (;;) {
        w.begin = w.end;
        int err = fill_walk(w);
        if (err) return -err - 1;
        if (!only_padding(w.data + w.begin, w.end - w.begin)) return -1;
        if (w.at_end) return 1;
    }
}

constexpr int WALK_RECORD = 0;
constexpr int WALK_END = 1;
constexpr int WALK_FAILED = 2;

// What a failed step of the walk tells.
struct walk_failure {
    std::string problem;
    int err_code;  // errno of a failed read, else 0
    int64_t at;    // byte offset of the damaged record, -1 for a read
};

// The record at the walk's position, parsed (decode: with its samples).
//   returns WALK_RECORD (*msr holds it), WALK_END, or WALK_FAILED.
int next_record(record_walk &w, bool decode, MSRecord **msr, std::string &log, walk_failure &failure) {
    int err = fill_walk(w);
    if (err == 0 && w.begin == w.end) return WALK_END;
    std::string first;
    int padding = err == 0 && w.found > 0 ? padding_to_end(w, first) : 0;
    if (padding == 1) return WALK_END;
    if (padding < -1) err = -padding - 1;
    if (err != 0) {
        failure = {failure_name(err, w.name), err, -1};
        return WALK_FAILED;
    }
    char *record = padding == -1 ? &first[0] : w.data + w.begin;
    int64_t left = padding == -1 ? std::max(w.size - w.offset, static_cast<int64_t>(first.size())) : bytes_left(w);
    int in_memory =
        static_cast<int>(padding == -1 ? first.size() : std::min(w.end - w.begin, static_cast<size_t>(MAXRECLEN)));
    int chunk = left > MAXRECLEN ? MAXRECLEN : static_cast<int>(left);
    chunk = std::min(chunk, in_memory);

    std::string why;
    log.clear();
    int r = parse_record(record, chunk, msr, -1, decode, why, log);
    if (r > 0 && power_of_two_length(static_cast<size_t>(left)) && left == chunk) {
        // The last record of a file without a length blockette: the rest
        // of the file is the record.
        log.clear();
        r = parse_record(record, chunk, msr, chunk, decode, why, log);
    }
    const std::string where = r != 0 || !*msr || !why.empty() || (*msr)->reclen <= 0 || (*msr)->reclen > left
                                  ? at_byte(static_cast<size_t>(w.offset))
                                  : std::string();
    if (r > 0) {
        failure = {where + " is cut off (" + std::to_string(left) + " bytes left, a whole record needs more)", 0,
                   w.offset};
        return WALK_FAILED;
    }
    if (r < 0 || !*msr || !why.empty()) {
        // libmseed's own diagnostics say more than its generic codes.
        std::string text = !log.empty()   ? log
                           : !why.empty() ? why
                           : r < 0        ? std::string(ms_errorstr(r))
                                          : std::string("damaged data");
        failure = {where + ": " + text, 0, w.offset};
        return WALK_FAILED;
    }
    if ((*msr)->reclen <= 0 || (*msr)->reclen > left) {
        failure = {where + ": record length " + std::to_string((*msr)->reclen) + " does not fit the file", 0, w.offset};
        return WALK_FAILED;
    }
    return WALK_RECORD;
}

void step_walk(record_walk &w, const MSRecord *msr) {
    w.begin += static_cast<size_t>(msr->reclen);
    w.offset += msr->reclen;
    ++w.found;
}

void close_walk(record_walk &w) {
    if (w.file) std::fclose(w.file);
    w.file = nullptr;
}

// The kind of samples libmseed decodes an encoding to; encodings it does
// not know fail when decoded.
int8_t kind_of_encoding(int encoding) {
    switch (encoding) {
    case DE_ASCII: return SAMPLES_NONE;
    case DE_FLOAT32:
    case DE_GEOSCOPE24:
    case DE_GEOSCOPE163:
    case DE_GEOSCOPE164: return SAMPLES_FLOAT32;
    case DE_FLOAT64: return SAMPLES_FLOAT64;
    default: return SAMPLES_INT32;
    }
}

int8_t kind_of_samples(char sampletype) {
    switch (sampletype) {
    case 'i': return SAMPLES_INT32;
    case 'f': return SAMPLES_FLOAT32;
    case 'd': return SAMPLES_FLOAT64;
    default: return SAMPLES_NONE;
    }
}

int32_t channel_number(std::vector<channel_id> &channels, std::map<std::string, int32_t> &known, const MSRecord *msr) {
    channel_id id = {};
    copy_id(id.network, msr->network);
    copy_id(id.station, msr->station);
    copy_id(id.location, msr->location);
    copy_id(id.channel, msr->channel);
    std::string key(reinterpret_cast<const char *>(&id), sizeof id);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    int32_t n = static_cast<int32_t>(channels.size());
    channels.push_back(id);
    known.emplace(key, n);
    return n;
}

// Decoding begins at the first record of a file, then, in a file larger
// than a stretch, at the second (the first record of all is decoded alone,
// see decode_inputs) and at a record once every stretch of this many bytes,
// a sixteenth of the file within bounds, so that threads share even a file
// of a few MiB.
int64_t stretch_bytes(int64_t file_size) {
    constexpr int64_t LEAST = 1 << 20, MOST = 4 << 20;
    return file_size < 0 ? MOST : std::max(LEAST, std::min(MOST, file_size / 16));
}

// Files from this size on are scanned in parts at the same time.
constexpr int64_t SCAN_IN_PARTS = 8 << 20;

// The records of a stretch of a file, scanned on their own: from a record at
// `from` (or a guess at one) up to the first record at or after `to`, their
// channels numbered in the order met within the stretch and their sequence
// numbers counted from 0 in it.
struct scan_part {
    int64_t from = 0;
    int64_t to = -1;                   // -1: the end of the file
    bool probe = false;                // a file of SCAN_IN_PARTS or more: stop after the first record
    const held_input *held = nullptr;  // the file in memory, or nullptr
    std::vector<channel_id> channels;
    std::vector<mseed_record> records;
    std::vector<std::pair<int32_t, int64_t>> starts;  // index in the part, byte offset
    int64_t end = 0;                                  // byte offset after the last record taken
    int64_t size = -1;                                // bytes of the file, -1 when it is no regular file
    int step = WALK_END;                              // WALK_RECORD: stopped at `to` (or the probe's record)
    walk_failure failure;
};

void scan_part_records(const char *name, scan_part &part, std::string &log) {
    walk_memory memory;
    record_walk w = {name, nullptr, memory, nullptr, 0, 0, 0, 0, -1, false, 0};
    int err = open_walk(name, part.from, part.from > 0 ? 1 : 0, false, part.held, w);
    part.end = part.from;
    part.size = w.size;
    if (err != 0) {
        close_walk(w);
        part.failure = {failure_name(err, name), err, -1};
        part.step = WALK_FAILED;
        return;
    }
    const int64_t stretch = stretch_bytes(w.size);
    std::map<std::string, int32_t> known;
    MSRecord *msr = nullptr;
    int32_t last_channel = -1;
    int64_t last_start = 0;
    part.step = WALK_RECORD;
    while (part.to < 0 || w.offset < part.to) {
        if (part.probe && !part.records.empty() && w.size >= SCAN_IN_PARTS) break;
        part.step = next_record(w, false, &msr, log, part.failure);
        if (part.step != WALK_RECORD) break;
        mseed_record rec;
        rec.start = msr->starttime;
        rec.rate = msr_samprate(msr);
        // The channel is most often the one before.
        const channel_id *last = last_channel >= 0 ? &part.channels[static_cast<size_t>(last_channel)] : nullptr;
        if (last && std::strcmp(last->station, msr->station) == 0 && std::strcmp(last->channel, msr->channel) == 0 &&
            std::strcmp(last->network, msr->network) == 0 && std::strcmp(last->location, msr->location) == 0)
            rec.channel = last_channel;
        else rec.channel = last_channel = channel_number(part.channels, known, msr);
        rec.count = static_cast<int32_t>(msr->samplecnt);
        rec.sequence = static_cast<int32_t>(part.records.size());
        if (rec.sequence == 0 || (part.from == 0 && rec.sequence == 1 && w.size > stretch) ||
            w.offset - last_start >= stretch) {
            part.starts.push_back({rec.sequence, w.offset});
            last_start = w.offset;
        }
        rec.kind = kind_of_encoding(msr->encoding);
        part.records.push_back(rec);
        step_walk(w, msr);
    }
    part.end = w.offset;
    msr_free(&msr);
    close_walk(w);
}

// Adds a part's records to the scan, after the file's `before` records.
void merge_part(scan_part &part, int32_t file, int32_t before, mseed_scan &scan,
                std::map<std::string, int32_t> &known) {
    std::vector<int32_t> number(part.channels.size());
    for (size_t c = 0; c < part.channels.size(); ++c) {
        const channel_id &id = part.channels[c];
        std::string key(reinterpret_cast<const char *>(&id), sizeof id);
        auto it = known.find(key);
        if (it == known.end()) {
            it = known.emplace(key, static_cast<int32_t>(scan.channels.size())).first;
            scan.channels.push_back(id);
        }
        number[c] = it->second;
    }
    const int32_t base = static_cast<int32_t>(scan.records.size());
    for (const std::pair<int32_t, int64_t> &s : part.starts)
        scan.starts.push_back({file, base + s.first, s.second, before + s.first});
    for (mseed_record r : part.records) {
        r.channel = number[static_cast<size_t>(r.channel)];
        r.sequence += base;
        scan.records.push_back(r);
    }
    std::vector<mseed_record>().swap(part.records);
}

// Scans a file; a large one in parts at the same time, one a thread: its
// first record gives the length that the parts begin at multiples of. Each
// part is taken only where the part before ended right at its start (fixed
// record lengths), else the rest of the file is scanned in one walk; so is a
// part that failed, for the report of a walk alone (libmseed's diagnostics
// are worded in one buffer for the process). The records, channels and
// failures are those of one walk through the whole file.
int scan_records(const char *name, int32_t file, int threads, mseed_scan &scan, std::string &problem, int &err_code,
                 int64_t &damaged_at, std::string &log) {
    const held_input *held =
        static_cast<size_t>(file) < scan.held.size() && scan.held[static_cast<size_t>(file)].size >= 0
            ? &scan.held[static_cast<size_t>(file)]
            : nullptr;
    std::vector<scan_part> parts(1);
    parts[0].probe = threads > 1;
    parts[0].held = held;
    scan_part_records(name, parts[0], log);
    if (parts[0].step == WALK_RECORD && parts[0].to < 0) {
        const int64_t length = parts[0].end, size = parts[0].size;
        const int64_t records = (size - length) / length;
        for (int i = 0; i < threads; ++i) {
            scan_part p;
            p.held = held;
            p.from = length + records * i / threads * length;
            p.to = i + 1 < threads ? length + records * (i + 1) / threads * length : -1;
            if (p.to < 0 || p.to > p.from) parts.push_back(std::move(p));
        }
        std::vector<std::thread> helpers;
        for (size_t i = 2; i < parts.size(); ++i)
            helpers.emplace_back([name, &parts, i]() {
                std::string own_log;
                std::string *outer = diagnostics;
                diagnostics = &own_log;
                scan_part_records(name, parts[i], own_log);
                diagnostics = outer;
            });
        if (parts.size() > 1) scan_part_records(name, parts[1], log);
        for (std::thread &t : helpers) t.join();
    }

    std::map<std::string, int32_t> known;
    for (size_t i = 0; i < scan.channels.size(); ++i)
        known.emplace(std::string(reinterpret_cast<const char *>(&scan.channels[i]), sizeof(channel_id)),
                      static_cast<int32_t>(i));
    size_t total = scan.records.size();
    for (const scan_part &p : parts) total += p.records.size();
    scan.records.reserve(total);
    const size_t first_record = scan.records.size();
    scan_part *last = &parts[0];
    merge_part(parts[0], file, 0, scan, known);
    for (size_t i = 1; i < parts.size() && last->step == WALK_RECORD; ++i) {
        scan_part &p = parts[i];
        if (p.from != last->end || p.step == WALK_FAILED) {
            scan_part rest;
            rest.held = held;
            rest.from = last->end;
            log.clear();
            scan_part_records(name, rest, log);
            p = std::move(rest);
            merge_part(p, file, static_cast<int32_t>(scan.records.size() - first_record), scan, known);
            last = &p;
            break;
        }
        merge_part(p, file, static_cast<int32_t>(scan.records.size() - first_record), scan, known);
        last = &p;
    }
    if (last->step == WALK_FAILED) {
        problem = last->failure.problem;
        err_code = last->failure.err_code;
        damaged_at = last->failure.at;
        return IMPORT_DAMAGED;
    }
    if (scan.records.size() == first_record && last->end == 0) {
        problem = "empty file, no miniSEED data record";
        return IMPORT_DAMAGED;
    }
    return IMPORT_OK;
}

// Float records can hold NaN or infinity, which no 16-bit sample can show.
template <class T>
bool all_finite(const T *s, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(s[i])) return false;
    return true;
}

template <class T>
void widen(const T *from, int64_t n, double *to) {
    for (int64_t i = 0; i < n; ++i) to[i] = static_cast<double>(from[i]);
}

// The trace's extremes (and for integers the sum) take in n samples just
// placed, while they are at hand.
// record_lo and record_hi, when given, get the record's own extremes.
template <class T>
void take_in(const T *v, int64_t n, bool with_sum, trace_extremes &t, T *record_lo = nullptr, T *record_hi = nullptr) {
    if (n <= 0) return;
    T lo = v[0], hi = v[0];
    for (int64_t i = 1; i < n; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    if (record_lo) *record_lo = lo;
    if (record_hi) *record_hi = hi;
    if (!t.decoded || static_cast<double>(lo) < t.lowest) t.lowest = static_cast<double>(lo);
    if (!t.decoded || static_cast<double>(hi) > t.highest) t.highest = static_cast<double>(hi);
    t.decoded = true;
    // The sum gives the gaps' mean level; without gaps it is not needed.
    if (std::is_same<T, int32_t>::value && with_sum) {
        int64_t sum = 0;
        for (int64_t i = 0; i < n; ++i) sum += static_cast<int64_t>(v[i]);
        t.integer_sum += sum;
    }
}

// Copies a decoded record's samples into its place. returns false when the
// place cannot take them (the file changed since it was scanned).
bool place_samples(const MSRecord *msr, int8_t kind, record_place p, int32_t sequence, bool again,
                   std::vector<import_trace> &traces, std::vector<trace_extremes> &extremes, record_plan &plan) {
    if (p.trace < 0 || static_cast<size_t>(p.trace) >= traces.size()) return false;
    import_trace &t = traces[static_cast<size_t>(p.trace)];
    int64_t n = msr->numsamples - p.skip;
    if (n < 0 || p.position < 0 || p.position + n > t.count) return false;
    size_t width = sample_size(kind);
    const char *from = static_cast<const char *>(msr->datasamples) + width * p.skip;
    if (!t.block) return false;
    char *to = t.block.get() + TRACE_HEAD;
    if (decoded_twice(t) && !again) {
        // The first decoding: the figures that settle the scale, and the
        // samples in 16 bits, shifted as far as the record needs.
        if (kind != SAMPLES_INT32 || !t.narrow || extremes.size() != traces.size() ||
            static_cast<size_t>(sequence) >= plan.shifts.size())
            return false;
        const int32_t *v = reinterpret_cast<const int32_t *>(from);
        int32_t lo = 0, hi = 0;
        take_in(v, n, true, extremes[static_cast<size_t>(p.trace)], &lo, &hi);
        const int j = integer_shift_of(lo, hi);
        shift_integers(v, n, j, reinterpret_cast<int16_t *>(to) + p.position);
        plan.shifts[static_cast<size_t>(sequence)] = static_cast<uint8_t>(j);
        return true;
    }
    if (again) {
        if (kind != SAMPLES_INT32 || !t.again) return false;
        const int32_t *v = reinterpret_cast<const int32_t *>(from);
        if (t.narrow) scale_integers(v, n, t.scale, reinterpret_cast<int16_t *>(to) + p.position);
        else std::memcpy(to + width * static_cast<size_t>(p.position), from, width * static_cast<size_t>(n));
        return true;
    }
    if (extremes.size() != traces.size()) return false;
    trace_extremes &e = extremes[static_cast<size_t>(p.trace)];
    bool with_sum = !t.gaps.empty();
    if (t.kind == kind) {
        std::memcpy(to + width * static_cast<size_t>(p.position), from, width * static_cast<size_t>(n));
        if (kind == SAMPLES_INT32) take_in(reinterpret_cast<const int32_t *>(from), n, with_sum, e);
        else if (kind == SAMPLES_FLOAT32) take_in(reinterpret_cast<const float *>(from), n, with_sum, e);
        else take_in(reinterpret_cast<const double *>(from), n, with_sum, e);
        return true;
    }
    if (t.kind != SAMPLES_FLOAT64) return false;
    double *d = reinterpret_cast<double *>(to) + p.position;
    if (kind == SAMPLES_INT32) widen(reinterpret_cast<const int32_t *>(from), n, d);
    else if (kind == SAMPLES_FLOAT32) widen(reinterpret_cast<const float *>(from), n, d);
    else return false;
    take_in(d, n, with_sum, e);
    return true;
}

int decode_records(const decode_range &range, record_plan &plan, std::vector<import_trace> &traces,
                   std::vector<trace_extremes> &extremes, walk_memory &memory, std::string &problem, int &err_code,
                   int64_t &failed_at, std::string &log) {
    record_walk w = {range.name, nullptr, memory, nullptr, 0, 0, 0, 0, -1, false, 0};
    err_code = open_walk(range.name, range.start.offset, range.start.before, true, range.held, w);
    if (err_code != 0) {
        close_walk(w);
        problem = failure_name(err_code, range.name);
        return IMPORT_DAMAGED;
    }
    MSRecord *msr = nullptr;
    walk_failure failure;
    int step = WALK_END;
    int32_t sequence = range.start.sequence;
    // The second walk: only the records of traces walked again; every
    // record was checked by the first. A record stored with a shift below
    // its trace's scale is rounded from its stored samples, the others are
    // decoded again.
    constexpr int PASS = 0, ROUND = 1, DECODE = 2;
    auto work_of = [&](int32_t at) {
        if (!range.again) return DECODE;
        record_place p = place_of(plan, at);
        if (p.trace < 0 || static_cast<size_t>(p.trace) >= traces.size() || !traces[static_cast<size_t>(p.trace)].again)
            return PASS;
        const import_trace &t = traces[static_cast<size_t>(p.trace)];
        if (!t.narrow || static_cast<size_t>(at) >= plan.shifts.size()) return DECODE;
        return plan.shifts[static_cast<size_t>(at)] < t.scale ? ROUND : DECODE;
    };
    int work = work_of(sequence);
    while ((range.stop_at < 0 || w.offset < range.stop_at) &&
           (step = next_record(w, work == DECODE, &msr, log, failure)) == WALK_RECORD) {
        if (work == ROUND) {
            record_place p = place_of(plan, sequence);
            import_trace &t = traces[static_cast<size_t>(p.trace)];
            int64_t n = msr->samplecnt - p.skip;
            if (n < 0 || p.position < 0 || p.position + n > t.count || !t.block) {
                failure = {at_byte(static_cast<size_t>(w.offset)) + ": the record changed while the file was read", 0,
                           w.offset};
                step = WALK_FAILED;
                break;
            }
            round_shifted(reinterpret_cast<int16_t *>(t.block.get() + TRACE_HEAD) + p.position, n,
                          plan.shifts[static_cast<size_t>(sequence)], t.scale);
        }
        if (work != DECODE) {
            ++sequence;
            step_walk(w, msr);
            work = work_of(sequence);
            continue;
        }
        int8_t kind = kind_of_samples(msr->sampletype);
        bool finite =
            kind == SAMPLES_FLOAT32   ? all_finite(static_cast<const float *>(msr->datasamples), msr->numsamples)
            : kind == SAMPLES_FLOAT64 ? all_finite(static_cast<const double *>(msr->datasamples), msr->numsamples)
                                      : true;
        if (!finite) {
            failure = {at_byte(static_cast<size_t>(w.offset)) + ": a sample is not a finite number", 0, w.offset};
            step = WALK_FAILED;
            break;
        }
        record_place p = place_of(plan, sequence);
        if (p.trace >= 0 && kind != SAMPLES_NONE &&
            !place_samples(msr, kind, p, sequence, range.again, traces, extremes, plan)) {
            failure = {at_byte(static_cast<size_t>(w.offset)) + ": the record changed while the file was read", 0,
                       w.offset};
            step = WALK_FAILED;
            break;
        }
        ++sequence;
        step_walk(w, msr);
        work = work_of(sequence);
    }
    msr_free(&msr);
    close_walk(w);
    if (step == WALK_FAILED) {
        problem = failure.problem;
        err_code = failure.err_code;
        failed_at = failure.at;
        return IMPORT_DAMAGED;
    }
    // The pieces of the plan that lie wholly within the stretch are done with.
    if (plan.kept) return IMPORT_OK;
    for (int32_t piece = (range.start.sequence + record_plan::PIECE - 1) / record_plan::PIECE;
         (piece + 1) * static_cast<int64_t>(record_plan::PIECE) <= range.end_sequence; ++piece)
        if (static_cast<size_t>(piece) < plan.pieces.size()) plan.pieces[static_cast<size_t>(piece)].reset();
    return IMPORT_OK;
}

}  // namespace

size_t sample_size(int kind) {
    switch (kind) {
    case SAMPLES_INT32: return sizeof(int32_t);
    case SAMPLES_FLOAT32: return sizeof(float);
    case SAMPLES_FLOAT64: return sizeof(double);
    default: return 0;
    }
}

namespace {

// Bytes of a held block: the largest file held, one byte more, the margin.
constexpr size_t HELD_BLOCK = static_cast<size_t>(HELD_MOST) + 1 + DECODE_REACH;

// Blocks kept for later imports, at most HELD_KEPT.
constexpr size_t HELD_KEPT = 4;
struct kept_block {
    char *bytes;
    size_t dirty;
};
std::mutex kept_lock;
std::vector<kept_block> kept_blocks;

}  // namespace

held_input &held_input::operator=(held_input &&other) noexcept {
    if (this != &other) {
        this->~held_input();
        bytes = other.bytes;
        size = other.size;
        dirty = other.dirty;
        other.bytes = nullptr;
        other.size = -1;
        other.dirty = 0;
    }
    return *this;
}

held_input::~held_input() {
    if (!bytes) return;
    {
        std::lock_guard<std::mutex> hold(kept_lock);
        if (kept_blocks.size() < HELD_KEPT) {
            kept_blocks.push_back({bytes, dirty});
            bytes = nullptr;
        }
    }
    if (bytes) munmap(bytes, HELD_BLOCK);
    bytes = nullptr;
    size = -1;
    dirty = 0;
}

bool hold_input(const std::string &host_path, held_input &held) {
    held = held_input();
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(HELD_MOST)) {
        {
            std::lock_guard<std::mutex> hold(kept_lock);
            if (!kept_blocks.empty()) {
                held.bytes = kept_blocks.back().bytes;
                held.dirty = kept_blocks.back().dirty;
                kept_blocks.pop_back();
            }
        }
        if (!held.bytes) {
            void *block = mmap(nullptr, HELD_BLOCK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            held.bytes = block == MAP_FAILED ? nullptr : static_cast<char *>(block);
        }
        if (held.bytes) {
            // One byte more than the file holds: a short read is its end.
            const size_t size = static_cast<size_t>(st.st_size);
            ssize_t got = read(fd, held.bytes, size + 1);
            const size_t written = got > 0 ? static_cast<size_t>(got) : 0;
            if (written < held.dirty) std::memset(held.bytes + written, 0, held.dirty - written);
            held.dirty = written;
            if (got == static_cast<ssize_t>(size)) held.size = static_cast<int64_t>(size);
        }
    }
    close(fd);
    if (held.size < 0) held = held_input();
    return held.size >= 0;
}

record_place place_of(const record_plan &plan, int32_t sequence) {
    size_t piece = static_cast<size_t>(sequence / record_plan::PIECE);
    size_t at = static_cast<size_t>(sequence % record_plan::PIECE);
    if (sequence < 0 || piece >= plan.pieces.size() || !plan.pieces[piece]) return {0, -1, 0};
    record_place p = plan.pieces[piece].get()[at];
    p.trace = static_cast<int16_t>(p.trace - 1);
    return p;
}

int mseed_scan_file(const char *name, int32_t file, int threads, mseed_scan &scan, std::string &problem, int &err_code,
                    int64_t &damaged_at) {
    problem.clear();
    err_code = 0;
    damaged_at = -1;
    init_mseed_log();
    std::string log;
    std::string *outer = diagnostics;
    diagnostics = &log;
    int status = scan_records(name, file, threads, scan, problem, err_code, damaged_at, log);
    diagnostics = outer;
    return status;
}

void decode_ranges(const mseed_scan &scan, const std::vector<std::string> &inputs, std::vector<decode_range> &ranges) {
    ranges.clear();
    for (size_t i = 0; i < scan.starts.size(); ++i) {
        const decode_start &s = scan.starts[i];
        bool next_in_file = i + 1 < scan.starts.size() && scan.starts[i + 1].file == s.file;
        int32_t end =
            i + 1 < scan.starts.size() ? scan.starts[i + 1].sequence : static_cast<int32_t>(scan.records.size());
        ranges.push_back(
            {inputs[static_cast<size_t>(s.file)].c_str(), s, next_in_file ? scan.starts[i + 1].offset : -1, end});
        const size_t file = static_cast<size_t>(s.file);
        if (file < scan.held.size() && scan.held[file].size >= 0) ranges.back().held = &scan.held[file];
    }
}

int mseed_decode_range(const decode_range &range, record_plan &plan, std::vector<import_trace> &traces,
                       std::vector<trace_extremes> &extremes, walk_memory &memory, std::string &problem, int &err_code,
                       int64_t &failed_at) {
    problem.clear();
    err_code = 0;
    failed_at = -1;
    init_mseed_log();
    std::string log;
    std::string *outer = diagnostics;
    diagnostics = &log;
    int status = decode_records(range, plan, traces, extremes, memory, problem, err_code, failed_at, log);
    diagnostics = outer;
    return status;
}
