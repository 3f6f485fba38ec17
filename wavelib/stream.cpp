// Tagged-structure streams: the stream table and the operations on it.
#include "stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "catalogue.h"
#include "platform.h"
#include "report.h"

// One entry of the stream table, indexed by the stream's file number.
struct stream_entry {
    structtag current_tag;  // tag of the structure last delivered by st_get
    structtag next_tag;     // tag of the next structure, read ahead
    char *pushed_back;      // block handed back by st_unget, or nullptr;
                            // the stream owns it until st_get delivers it again
    int32_t position;       // structures delivered (reading) or written (writing); past 16 bits
    int16_t mode;           // ST_CLOSED, ST_READING or ST_WRITING
    const char *file_name;  // the caller's name text (not copied); "" when closed
    FILE *file;             // the open stream, nullptr when closed
    int32_t delivered;      // bytes in the block last delivered by st_get
    int16_t warned;         // 1 once a foreign machine code was reported
    int64_t file_size;      // bytes of a regular file when opened; -1 otherwise
    int64_t offset;         // bytes read so far (regular files)
    char *buffer;           // the file's read buffer, ours, or nullptr
};

// The process-wide stream table. count is 0 before set-up, at least 3 after.
struct stream_table {
    stream_entry *entries;
    int count;
};

static stream_table streamtags = {nullptr, 0};

static struct {
    int64_t block_limit;   // largest block allocated whole; negative = no limit
    void (*fatal_hook)();  // runs after a fatal report, or nullptr
} stream_settings = {-1, nullptr};

static const char *const standard_names[3] = {"stdin", "stdout", "stderr"};

static const char NO_STORAGE[] = "Could not allocate storage in st_get, trying to skip the data.\n";

// First block size for a stream whose size is unknown.
constexpr int64_t ST_GROW_START = 1 << 20;

// Hands a message to st_report. code is an errno value, a library code or
// 0 (none); errno is set to match it so that the report never shows a stale
// host text. A fatal report ends the program (after the hook, if any).
static void deliver_report(int fatal, int32_t code, const char *message) {
    errno = code > 0 && code < ST_ERR_0 ? code : 0;
    st_report(0, code, "%s", message);
    if (!fatal) return;
    if (stream_settings.fatal_hook) stream_settings.fatal_hook();
    fflush(stdout);
    exit(1);
}

// A report that has no stream to name, or whose text names it.
__attribute__((format(printf, 3, 4))) static void stream_report(int fatal, int32_t code, const char *format, ...) {
    char message[1024];
    va_list values;
    va_start(values, format);
    vsnprintf(message, sizeof message, format, values);
    va_end(values);
    deliver_report(fatal, code, message);
}

// The structure index of a located_report about the file as a whole.
constexpr int64_t WHOLE_FILE = -1;

// A report about a stream that its text does not name: the file's name
// follows the text, and the index (from 0, as st_seek counts) of the
// structure concerned.
__attribute__((format(printf, 5, 6))) static void located_report(const stream_entry &entry, int64_t structure,
                                                                 int fatal, int32_t code, const char *format, ...) {
    char message[1024];
    va_list values;
    va_start(values, format);
    int n = vsnprintf(message, sizeof message, format, values);
    va_end(values);
    size_t used = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof message - 1);
    if (structure == WHOLE_FILE) snprintf(message + used, sizeof message - used, " (%s)", entry.file_name);
    else
        snprintf(message + used, sizeof message - used, " (%s, structure index %lld)", entry.file_name,
                 static_cast<long long>(structure));
    deliver_report(fatal, code, message);
}

static void reset_entry(stream_entry &entry) {
    entry = stream_entry{};
    entry.file_name = "";
    entry.file_size = -1;
}

// Notes the size and position of a regular file, so that tags can be
// checked against what is left without asking the system every time.
static void note_file_size(stream_entry &entry, FILE *stream) {
    struct stat info;
    off_t here = -1;
    entry.file_size = -1;
    if (fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode) && (here = ftello(stream)) >= 0) {
        entry.file_size = info.st_size;
        entry.offset = here;
    }
}

static void set_up_if_needed() {
    if (streamtags.count < 3) st_initit();
}

// The one entry check of the stream calls: the table set up, then the
// entry of the stream, or nullptr after a report (not fatal) naming the
// call for a bad file number.
static stream_entry *entry_for(const char *call, FILE *stream) {
    set_up_if_needed();
    int fd = stream ? fileno(stream) : -1;
    if (fd < 0 || fd >= streamtags.count) {
        stream_report(0, 0, "%s: illegal file descriptor", call);
        return nullptr;
    }
    return &streamtags.entries[fd];
}

void st_initit() {
    if (streamtags.count >= 3) return;
    auto *entries = static_cast<stream_entry *>(calloc(3, sizeof(stream_entry)));
    if (!entries) {
        stream_report(1, errno, "st_initit: unable to malloc streamtags for stdio");
        return;
    }
    FILE *files[3] = {stdin, stdout, stderr};
    for (int i = 0; i < 3; i++) {
        reset_entry(entries[i]);
        entries[i].mode = i == 0 ? ST_READING : ST_WRITING;
        entries[i].file_name = standard_names[i];
        entries[i].file = files[i];
    }
    entries[0].next_tag.id_struct = TAG_UNREAD;  // its size noted when first read
    streamtags.entries = entries;
    streamtags.count = 3;
}

static void warn_machine(stream_entry &entry, int64_t structure, const char *who, char machine) {
    if (entry.warned) return;
    entry.warned = 1;
    located_report(entry, structure, 0, 0, "%s: machine type %c is different from current type %c", who, machine,
                   ST_MACHINE);
}

static void set_eof(structtag &tag) {
    tag = structtag{};
    tag.id_struct = TAG_EOF;
}

// Reads the tag that follows into next_tag; a clean end of the file gives
// TAG_EOF. first: the stream's first tag. held (may be nullptr) is freed
// before a report. returns false after a report.
static bool read_next_tag(stream_entry &entry, FILE *stream, bool first, char *held) {
    const char *who = first ? "st_first" : "st_get";
    // Read ahead: the tag belongs to the structure after the one delivered.
    const int64_t structure = first ? 0 : static_cast<int64_t>(entry.position) + 1;
    structtag tag;
    errno = 0;
    size_t got = fread(&tag, 1, sizeof tag, stream);
    entry.offset += static_cast<int64_t>(got);
    if (got == sizeof tag) {
        if (tag.sync != ST_SYNC_CHAR) {
            free(held);
            const int sync = static_cast<unsigned char>(tag.sync);
            if (first) located_report(entry, structure, 1, ST_SYNC, "st_first: initial structtag.sync=%d ", sync);
            else located_report(entry, structure, 1, ST_SYNC, "st_get: structtag.sync=%d", sync);
            return false;
        }
        entry.next_tag = tag;
        if (tag.machine != ST_MACHINE) warn_machine(entry, structure, who, tag.machine);
        return true;
    }
    if (got == 0 && !ferror(stream)) {
        set_eof(entry.next_tag);
        return true;
    }
    int failure = errno;
    free(held);
    located_report(entry, structure, 1, failure, "%s: read of structtag returns %d", who, static_cast<int>(got));
    return false;
}

// The table's entry for an open file, the table grown to it and the entry
// reset; nullptr after a fatal report.
static stream_entry *table_entry(FILE *stream) {
    int fd = fileno(stream);
    if (fd >= streamtags.count) {
        auto *grown = static_cast<stream_entry *>(
            realloc(streamtags.entries, static_cast<size_t>(fd + 1) * sizeof(stream_entry)));
        if (!grown) {
            int failure = errno;
            if (fd > 2) fclose(stream);
            stream_report(1, failure, "st_open: Unable to realloc streamtags");
            return nullptr;
        }
        for (int i = streamtags.count; i <= fd; i++) reset_entry(grown[i]);
        streamtags.entries = grown;
        streamtags.count = fd + 1;
    }
    stream_entry &entry = streamtags.entries[fd];
    // A stale entry: its file was closed behind the table's back.
    free(entry.pushed_back);
    free(entry.buffer);
    reset_entry(entry);
    return &entry;
}

// Standard input's size is noted only when it is read: most programs never
// read it as a stream.
static void first_read_of_stdin(stream_entry &entry) {
    note_file_size(entry, stdin);
    read_next_tag(entry, stdin, true, nullptr);
}

// A file read as a stream that is smaller than ST_BUFFER_MOST gets a
// buffer that holds it whole: it is read at once, and the data passed over
// are passed over in memory. A larger one keeps the system's small buffer,
// which a seek over its data refills with little.
constexpr int64_t ST_BUFFER_LEAST = 4096;
constexpr int64_t ST_BUFFER_MOST = 256 * 1024;

FILE *st_open(const char *name, const char *type) {
    set_up_if_needed();
    FILE *stream = nullptr;
    struct stat opened;  // of a file opened by name
    bool by_name = false;
    if (strcmp(name, "stdin") == 0) {
        if (type[0] != 'r') {
            stream_report(1, errno, "Unable to fopen stdin with type=%s", type);
            return nullptr;
        }
        stream = stdin;
    } else if (strcmp(name, "stdout") == 0 || strcmp(name, "stderr") == 0) {
        if (type[0] != 'w' && type[0] != 'a') {
            stream_report(1, errno, "Unable to fopen %s with type=%s", name, type);
            return nullptr;
        }
        stream = name[3] == 'o' ? stdout : stderr;
    } else {
        // The platform sees the whole type first; it refuses (without making
        // a file) any type it does not know.
        stream = dos_fopen_state(name, type, opened);
        if (!stream) {
            stream_report(1, errno, "Unable to open %s with access=%s", name, type);
            return nullptr;
        }
        if (type[0] != 'r' && type[0] != 'w' && type[0] != 'a') {
            fclose(stream);
            stream_report(1, 0, "st_open: unrecognized file type %s", type);
            return nullptr;
        }
        by_name = true;
    }
    stream_entry *entry = table_entry(stream);
    if (!entry) return nullptr;
    entry->file_name = name;
    entry->file = stream;
    if (by_name && type[0] != 'a') {
        // Just opened at its start; the platform looked at the file already.
        entry->file_size = S_ISREG(opened.st_mode) ? static_cast<int64_t>(opened.st_size) : -1;
        entry->offset = 0;
    } else {
        note_file_size(*entry, stream);
    }
    if (type[0] == 'r' && !strchr(type, '+') && fileno(stream) > 2 && entry->file_size >= 0 &&
        entry->file_size < ST_BUFFER_MOST) {
        size_t size = static_cast<size_t>(std::max(entry->file_size + 1, ST_BUFFER_LEAST));
        entry->buffer = static_cast<char *>(malloc(size));
        if (entry->buffer) setvbuf(stream, entry->buffer, _IOFBF, size);
    }
    if (type[0] == 'r') {
        entry->mode = ST_READING;
        read_next_tag(*entry, stream, true, nullptr);
    } else {
        entry->mode = ST_WRITING;
    }
    return stream;
}

FILE *st_take(FILE *file, const char *name) {
    set_up_if_needed();
    stream_entry *entry = table_entry(file);
    if (!entry) return nullptr;
    // Its size and position are of no use to a writing stream.
    entry->file_name = name;
    entry->file = file;
    entry->mode = ST_WRITING;
    return file;
}

// A block of n bytes (at least one, so that a delivered block is never
// nullptr), or nullptr when memory or the block limit says no.
static char *allocate_block(int64_t n) {
    if (stream_settings.block_limit >= 0 && n > stream_settings.block_limit) return nullptr;
    return static_cast<char *>(malloc(static_cast<size_t>(std::max<int64_t>(n, 1))));
}

// A block grown to n bytes, or nullptr (the block untouched) when memory or
// the block limit says no.
static char *grow_block(char *block, int64_t n) {
    if (stream_settings.block_limit >= 0 && n > stream_settings.block_limit) return nullptr;
    return static_cast<char *>(realloc(block, static_cast<size_t>(n)));
}

int32_t st_sample_size(char letter) {
    switch (letter) {
    case 'c':
    case 'd':
    case 'v': return 8;
    case 'f':
    case 'l': return 4;
    case 'r':
    case 's': return 2;
    case 't': return 12;
    default: return 0;
    }
}

// Bytes left in the stream's file after the current position, or -1 when
// the stream is no regular file (a pipe, a terminal). fresh: ask the system
// again, for a file that may have grown since it was opened.
static int64_t bytes_left(stream_entry &entry, FILE *stream, bool fresh) {
    if (fresh) note_file_size(entry, stream);
    if (entry.file_size < 0) return -1;
    return std::max<int64_t>(entry.file_size - entry.offset, 0);
}

// Passes over count bytes of data: seeks where it can, reads elsewhere. A
// file read whole into its buffer is passed over there: a seek would read
// it again.
// returns the bytes passed over.
//   at: bytes of the structure read since entry.offset.
static int64_t skip_bytes(const stream_entry &entry, FILE *stream, int64_t count, int64_t at) {
    const bool in_buffer = entry.buffer && entry.file_size >= 0 && count <= entry.file_size - entry.offset - at;
    if (!in_buffer && fseeko(stream, static_cast<off_t>(count), SEEK_CUR) == 0) return count;
    char scratch[4096];
    int64_t done = 0;
    while (done < count) {
        size_t piece = static_cast<size_t>(std::min<int64_t>(sizeof scratch, count - done));
        size_t got = fread(scratch, 1, piece, stream);
        done += static_cast<int64_t>(got);
        if (got != piece) break;
    }
    return done;
}

// The reports below concern the structure being read: its index is the
// number of structures delivered before it.

// The report of a structure and data block the file does not hold whole:
// got of the wanted bytes are (or would be) there.
static void report_short_structure(const stream_entry &entry, int32_t code, const structtag &tag, int64_t got,
                                   int64_t wanted) {
    located_report(entry, entry.position, 1, code, "st_get: reading struct id=%d returns %ld expect %ld", tag.id_struct,
                   static_cast<long>(got), static_cast<long>(wanted));
}

static void report_no_block(const stream_entry &entry, const structtag &tag) {
    located_report(entry, entry.position, 1, errno, "st_get: halloc fails for struct %d with length %d", tag.id_struct,
                   tag.len_struct);
}

// The one read of a structure's bytes: count bytes from `at` (bytes of the
// structure and its data taken from the file before) into block + at, or
// passed over when keep is false. A short read frees the block and is
// reported; returns false then.
static bool checked_read(const stream_entry &entry, FILE *stream, const structtag &tag, char *block, int64_t at,
                         int64_t count, bool keep) {
    errno = 0;
    int64_t got = keep ? static_cast<int64_t>(fread(block + at, 1, static_cast<size_t>(count), stream))
                       : skip_bytes(entry, stream, count, at);
    if (got == count) return true;
    int failure = errno;
    free(block);
    report_short_structure(entry, failure, tag, at + got, at + count);
    return false;
}

// The lengths of the structure about to be read, checked against what the
// file holds before anything is allocated; a damaged tag reads as the short
// read it would cause. A muxdata block of length 0 gets the rest of the
// file. returns the bytes left in the file (-1: unknown), or LENGTHS_BAD
// after the report.
constexpr int64_t LENGTHS_BAD = -2;
static int64_t checked_lengths(stream_entry &entry, FILE *stream, structtag &tag) {
    int64_t left = bytes_left(entry, stream, false);
    if (tag.id_struct == ST_MUXDATA && tag.len_data == 0) {
        left = bytes_left(entry, stream, true);
        if (left < 0) located_report(entry, entry.position, 0, 0, "Cannot get length of %d", fileno(stream));
        else tag.len_data = static_cast<int32_t>(std::clamp<int64_t>(left - tag.len_struct, 0, INT32_MAX));
    }
    int64_t wanted = static_cast<int64_t>(tag.len_struct) + tag.len_data;
    if (left >= 0 && wanted > left) left = bytes_left(entry, stream, true);
    if (tag.len_struct < 0 || tag.len_data < 0 || wanted > INT32_MAX || (left >= 0 && wanted > left)) {
        int64_t there = left < 0 ? 0 : std::min(left, std::max<int64_t>(wanted, 0));
        report_short_structure(entry, 0, tag, there, wanted);
        return LENGTHS_BAD;
    }
    return left;
}

// A structure on its way into a block.
struct arriving {
    char *block = nullptr;
    int64_t whole = 0;  // bytes that go into the block
    int64_t read = 0;   // bytes of the structure and data taken from the file
    int64_t skip = 0;   // data bytes to pass over after the block
};

// Reads the structure, and its data when with_data, into one new block.
// When memory runs short the data is passed over instead (said on standard
// output). A stream of unknown size (a pipe) cannot vouch for its lengths:
// its block grows as the bytes actually arrive. returns false after a report.
static bool read_block(const stream_entry &entry, FILE *stream, const structtag &tag, int64_t left, bool with_data,
                       arriving &in) {
    in.whole = with_data ? static_cast<int64_t>(tag.len_struct) + tag.len_data : tag.len_struct;
    in.skip = with_data ? 0 : tag.len_data;
    int64_t room = left >= 0 ? in.whole : std::min<int64_t>(in.whole, ST_GROW_START);
    in.block = allocate_block(room);
    if (!in.block) {
        fputs(NO_STORAGE, stdout);
        in.whole = room = tag.len_struct;
        in.skip = tag.len_data;
        in.block = allocate_block(room);
        if (!in.block) {
            report_no_block(entry, tag);
            return false;
        }
    }
    while (in.read < in.whole) {
        // A file whose size vouches for the lengths is read in one piece; a
        // stream of unknown size in pieces, whose ends a short read reports.
        int64_t piece = left >= 0 ? in.whole - in.read : std::min<int64_t>(ST_PIECE, in.whole - in.read);
        if (in.read + piece > room) {
            int64_t bigger = std::min(in.whole, std::max(2 * room, in.read + piece));
            char *grown = grow_block(in.block, bigger);
            if (!grown && in.read < tag.len_struct) {
                free(in.block);
                report_no_block(entry, tag);
                return false;
            }
            if (!grown) {  // the structure is in: pass over the rest of the data
                fputs(NO_STORAGE, stdout);
                in.skip = in.whole - in.read;
                in.whole = tag.len_struct;
                break;
            }
            in.block = grown;
            room = bigger;
        }
        if (!checked_read(entry, stream, tag, in.block, in.read, piece, true)) return false;
        in.read += piece;
    }
    return true;
}

// Passes over the data not delivered. A stream of unknown size goes in the
// pieces a whole read takes, so that a short one reports the same figures.
static bool skip_data(const stream_entry &entry, FILE *stream, const structtag &tag, int64_t left, bool with_data,
                      arriving &in) {
    while (in.skip > 0) {
        int64_t piece = in.skip;
        if (!with_data && left < 0) piece = std::min(in.skip, ST_PIECE - in.read % ST_PIECE);
        if (!checked_read(entry, stream, tag, in.block, in.read, piece, false)) return false;
        in.read += piece;
        in.skip -= piece;
    }
    return true;
}

// A muxdata structure gets the number of samples its block holds: the data
// bytes over the element size of its data type, 0 for a letter without a
// size (reported); a structure too short to hold the field is left alone.
static void note_sample_count(const stream_entry &entry, const structtag &tag, char *block, int64_t whole) {
    constexpr int32_t samples_end = offsetof(muxdata, number_of_samples) + sizeof(int32_t);
    if (tag.id_struct != ST_MUXDATA || tag.len_struct < samples_end) return;
    char letter = block[offsetof(muxdata, data_type)];
    int32_t size = st_sample_size(letter);
    int32_t samples = 0;
    if (size == 0)
        located_report(entry, entry.position, 0, 0, "Unknown data type %c in structure type %d", letter, ST_MUXDATA);
    else samples = static_cast<int32_t>((whole - tag.len_struct) / size);
    memcpy(block + offsetof(muxdata, number_of_samples), &samples, sizeof samples);
}

// st_get and st_get_structure: the next structure, with its data or not.
static int32_t get_next(char *&block, int16_t &type, int32_t &len_struct, FILE *stream, bool with_data) {
    block = nullptr;
    type = 0;
    len_struct = 0;
    stream_entry *entry = entry_for("st_get", stream);
    if (!entry) return ST_IO;
    if (entry->mode != ST_READING) {
        stream_report(0, 0, "st_get: %s is not open for reading. Mode=%d", entry->file_name, entry->mode);
        return ST_IO;
    }
    if (entry->pushed_back) {
        block = entry->pushed_back;
        entry->pushed_back = nullptr;
        entry->position++;
        type = entry->current_tag.id_struct;
        len_struct = entry->current_tag.len_struct;
        return entry->delivered;
    }
    // Only standard input starts unread; a file's own tag with this number
    // is an ordinary (odd) structure type.
    if (entry->next_tag.id_struct == TAG_UNREAD && fileno(stream) == 0) first_read_of_stdin(*entry);
    if (entry->next_tag.id_struct == TAG_EOF) return -1;

    entry->current_tag = entry->next_tag;
    const structtag &tag = entry->current_tag;
    const int64_t left = checked_lengths(*entry, stream, entry->current_tag);
    if (left == LENGTHS_BAD) return ST_IO;
    arriving in;
    if (!read_block(*entry, stream, tag, left, with_data, in)) return ST_IO;
    note_sample_count(*entry, tag, in.block, in.whole);
    if (!skip_data(*entry, stream, tag, left, with_data, in)) return ST_IO;
    entry->offset += in.read;
    if (!read_next_tag(*entry, stream, false, in.block)) return ST_IO;

    entry->position++;
    entry->delivered = static_cast<int32_t>(in.whole);
    type = tag.id_struct;
    len_struct = tag.len_struct;
    block = in.block;
    return entry->delivered;
}

int32_t st_get(char *&block, int16_t &type, int32_t &len_struct, FILE *stream) {
    return get_next(block, type, len_struct, stream, true);
}

int32_t st_get_structure(char *&block, int16_t &type, int32_t &len_struct, FILE *stream) {
    return get_next(block, type, len_struct, stream, false);
}

int32_t st_unget(char *block, FILE *stream) {
    stream_entry *entry = entry_for("st_unget", stream);
    if (!entry) return ST_IO;
    if (entry->mode != ST_READING) {
        stream_report(0, 0, "st_unget: %s not open for reading", entry->file_name);
        return -1;
    }
    if (entry->position == 0) {
        stream_report(0, errno, "st_unget: Unable unget at beginning of file %s", entry->file_name);
        return -1;
    }
    if (entry->pushed_back) {
        stream_report(0, errno, "st_unget: can only unget one structure for file %s", entry->file_name);
        return -1;
    }
    if (!block) return -1;  // nothing was delivered (end of stream)
    entry->pushed_back = block;
    entry->position--;
    return 0;
}

int32_t st_peek(FILE *stream) {
    stream_entry *entry = entry_for("st_peek", stream);
    if (!entry) return ST_IO;
    if (entry->mode != ST_READING) {
        stream_report(0, 0, "st_peek: %s is not open for reading", entry->file_name);
        return ST_IO;
    }
    if (entry->pushed_back) return entry->current_tag.id_struct;
    int fd = fileno(stream);
    if (entry->next_tag.id_struct == TAG_UNREAD && fd == 0) first_read_of_stdin(*entry);
    return entry->next_tag.id_struct;
}

int32_t st_tell(FILE *stream) {
    stream_entry *entry = entry_for("st_tell", stream);
    if (!entry) return ST_IO;
    if (entry->mode == ST_CLOSED) {
        stream_report(0, 0, "st_tell: %s is not open", entry->file_name);
        return ST_IO;
    }
    return entry->position;
}

int32_t st_rewind(FILE *stream) {
    stream_entry *entry = entry_for("st_rewind", stream);
    if (!entry) return ST_IO;
    int fd = fileno(stream);
    if (fd <= 2) {
        stream_report(0, 0, "st_rewind: can not rewind %s", entry->file_name);
        return ST_IO;
    }
    if (entry->mode == ST_CLOSED) {
        stream_report(0, 0, "st_rewind: %s is not open", entry->file_name);
        return ST_IO;
    }
    entry->current_tag = structtag{};
    entry->next_tag = structtag{};
    entry->position = 0;
    entry->delivered = 0;
    free(entry->pushed_back);
    entry->pushed_back = nullptr;
    rewind(stream);
    note_file_size(*entry, stream);
    // A writing stream has no tag to read; it writes over the file from its start.
    if (entry->mode == ST_READING) read_next_tag(*entry, stream, true, nullptr);
    return 0;
}

// Number of structures of a file stream, their data passed over; -1 after
// a reported failure.
static int64_t count_structures(FILE *stream) {
    if (st_rewind(stream) != 0) return -1;
    int64_t count = 0;
    for (;;) {
        char *block;
        int16_t type;
        int32_t len_struct;
        int32_t got = st_get_structure(block, type, len_struct, stream);
        if (!block) {
            if (got == -1) break;
            return -1;
        }
        st_free(block);
        count++;
    }
    if (st_rewind(stream) != 0) return -1;
    return count;
}

int32_t st_seek(FILE *stream, int32_t offset, int ptrname) {
    stream_entry *entry = entry_for("st_seek", stream);
    if (!entry) return ST_IO;
    int fd = fileno(stream);
    int64_t target = 0;
    switch (ptrname) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(entry->position) + offset; break;
    case 2: {
        if (fd <= 2) {
            stream_report(0, 0, "st_seek: can not seek from end of %s", entry->file_name);
            return ST_IO;
        }
        int64_t count = count_structures(stream);
        if (count < 0) return ST_IO;
        target = count - std::abs(static_cast<int64_t>(offset));
        break;
    }
    default:
        located_report(*entry, WHOLE_FILE, 1, 0, "st_seek: ptrname must be 0, 1, or 2, not %d", ptrname);
        return ST_IO;
    }
    if (entry->position > target) {
        if (fd <= 2) {
            stream_report(0, 0, "st_seek: can not seek backwards on %s", entry->file_name);
            return ST_IO;
        }
        if (st_rewind(stream) != 0) return ST_IO;
    }
    if (target < 0) return -1;  // stands at the start
    // Every read moves forward or ends the stream, so this loop ends; the
    // structures passed have their data skipped, not read.
    while (entry->position < target) {
        char *block;
        int16_t type;
        int32_t len_struct;
        int32_t got = st_get_structure(block, type, len_struct, stream);
        if (!block) return got == -1 ? -1 : ST_IO;
        st_free(block);
    }
    return 0;
}

int32_t st_put(const char *block, int16_t type, int32_t total_length, FILE *stream) {
    stream_entry *entry = entry_for("st_put", stream);
    if (!entry) return ST_IO;
    if (entry->mode != ST_WRITING) {
        stream_report(0, 0, "st_put: %s is not open for writing. Mode=%d", entry->file_name, entry->mode);
        return ST_IO;
    }
    if (type < 0 || type >= ST_TYPES) {
        stream_report(0, 0, "st_put: unknown structure type %d for %s", type, entry->file_name);
        return ST_IO;
    }
    int32_t length = struct_lengths[type];
    if (total_length < length || (!block && total_length > 0)) {
        stream_report(0, 0, "st_put: block of %ld bytes is shorter than structure type %d (%d)",
                      static_cast<long>(total_length), type, length);
        return ST_IO;
    }
    structtag tag;
    tag.sync = ST_SYNC_CHAR;
    tag.machine = ST_MACHINE;
    tag.id_struct = type;
    tag.len_struct = length;
    tag.len_data = total_length - length;
    errno = 0;
    size_t wrote = fwrite(&tag, 1, sizeof tag, stream);
    if (wrote != sizeof tag) {
        located_report(*entry, entry->position, 0, errno, "st_put: tag: wrote only %d out of %d",
                       static_cast<int>(wrote), static_cast<int>(sizeof tag));
        return ST_IO;
    }
    int64_t done = 0;
    int64_t asked = 0;
    while (asked < total_length) {
        size_t piece = static_cast<size_t>(std::min<int64_t>(ST_PIECE, total_length - asked));
        errno = 0;
        done += static_cast<int64_t>(fwrite(block + asked, 1, piece, stream));
        asked += static_cast<int64_t>(piece);
        if (done != asked) {
            located_report(*entry, entry->position, 0, errno, "st_put: data: wrote only %ld out of %ld",
                           static_cast<long>(done), static_cast<long>(asked));
            return ST_IO;
        }
    }
    entry->position++;
    return total_length;
}

int st_flush(FILE *stream) {
    stream_entry *entry = entry_for("st_flush", stream);
    if (!entry) return ST_IO;
    if (entry->mode != ST_WRITING) {
        stream_report(0, 0, "st_flush: %s not open for writing", entry->file_name);
        return -1;
    }
    errno = 0;
    int result = fflush(stream);
    if (result != 0) stream_report(0, errno, "st_flush: fflush of %s returns %d", entry->file_name, result);
    return result;
}

int st_close(FILE *stream) {
    stream_entry *entry = entry_for("st_close", stream);
    if (!entry) return ST_IO;
    int fd = fileno(stream);
    const stream_entry closing = *entry;
    free(entry->pushed_back);
    reset_entry(*entry);
    errno = 0;
    // The standard streams stay usable for the program's own messages.
    int result = fd <= 2 ? (fd == 0 ? 0 : fflush(stream)) : fclose(stream);
    int failure = errno;
    free(closing.buffer);
    errno = failure;
    if (result != 0) located_report(closing, WHOLE_FILE, 0, errno, "fclose returns %d", result);
    return result;
}

int st_release(FILE *stream) {
    stream_entry *entry = entry_for("st_release", stream);
    if (!entry) return ST_IO;
    const stream_entry releasing = *entry;
    free(entry->pushed_back);
    reset_entry(*entry);
    errno = 0;
    int result = fflush(stream);
    if (result != 0) located_report(releasing, WHOLE_FILE, 0, errno, "fclose returns %d", result);
    return result;
}

bool st_current_tag(FILE *stream, structtag &tag) {
    tag = structtag{};
    int fd = stream ? fileno(stream) : -1;
    if (fd < 0 || fd >= streamtags.count || streamtags.entries[fd].mode == ST_CLOSED) return false;
    tag = streamtags.entries[fd].current_tag;
    return true;
}

int st_table_size() { return streamtags.count; }

void st_free(char *block) { free(block); }

void st_set_block_limit(int64_t bytes) { stream_settings.block_limit = bytes; }

void st_set_fatal_hook(void (*hook)()) { stream_settings.fatal_hook = hook; }

void st_reset_streams() {
    for (int i = 0; i < streamtags.count; i++) {
        stream_entry &entry = streamtags.entries[i];
        free(entry.pushed_back);
        if (i > 2 && entry.file) fclose(entry.file);
        free(entry.buffer);
    }
    free(streamtags.entries);
    streamtags.entries = nullptr;
    streamtags.count = 0;
}
