// The miniSEED importer: scans the headers of miniSEED data records
// (through libmseed), joins the records of each channel into traces, decodes
// the samples straight into the traces' blocks (integer samples in 16 bits,
// each record's shifted as far as it needs, so that memory holds no more
// than the samples written), and writes them as one demultiplexed ZEKO
// waveform file of 16-bit samples for TREMOLIX.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "event.h"  // MAX_TRACES: one ZEKO file feeds the picker's station table
#include "platform.h"
#include "seed_id.h"

// Gap samples filled in one run, at most: more would only come from a
// damaged sampling rate, and would exhaust the memory.
constexpr int64_t IMPORT_MAX_FILLED = 33554432;

// Stored samples stay within +-32767, and so does every sample minus the
// trace's mean level, so the picker's 16-bit mean removal never wraps.
constexpr int32_t IMPORT_SAMPLE_LIMIT = 32767;

// Status values of the importer's routines and exit statuses of mseed2zeko;
// on any failure the output is not written (an earlier file stays whole).
// The sampling rates a recording can plausibly have; a trace outside them
// has damaged timing and is refused with its name.
constexpr double IMPORT_RATE_LOWEST = 0.001;
constexpr double IMPORT_RATE_HIGHEST = 1000000.0;

constexpr int IMPORT_OK = 0;
constexpr int IMPORT_USAGE = 1;           // wrong usage, nothing selected, too many traces
constexpr int IMPORT_DAMAGED = 9;         // a missing, unreadable or damaged input (9 is also
                                          // the platform's unhandled-failure status)
constexpr int IMPORT_NO_MEMORY = 10;      // not enough memory for the traces
constexpr int IMPORT_OUTPUT_FAILED = 11;  // the output could not be created or written

// How libmseed hands out a record's samples, and how a trace holds them:
// in the narrowest type that keeps every value of its records exactly.
enum sample_kind : int8_t {
    SAMPLES_NONE = 0,  // no samples (text records)
    SAMPLES_INT32,
    SAMPLES_FLOAT32,
    SAMPLES_FLOAT64,
};

// Bytes of one sample of a kind (0 for SAMPLES_NONE).
size_t sample_size(int kind);

// One miniSEED data record as its header tells.
struct mseed_record {
    int64_t start;     // first sample, microseconds since 1970
    double rate;       // samples per second
    int32_t channel;   // index into mseed_scan::channels
    int32_t count;     // samples the header announces
    int32_t sequence;  // the record's number among all records scanned
    int8_t kind;       // sample_kind of its samples
};

// A record where decoding can begin: the first two of a file, then one
// every few MiB.
struct decode_start {
    int32_t file;      // index of the input
    int32_t sequence;  // the record's sequence number
    int64_t offset;    // its byte offset in the file
    int32_t before;    // records of the file before it
};

// The work memory of a walk through a file's records: what is read, then
// a margin that a damaged record's decoding may read into, zero. Taken from
// calloc, which has a block this large cleared by the system page by page
// as it is first used: a small file costs no clearing of the whole margin.
template <typename T>
struct cleared_allocator {
    using value_type = T;
    cleared_allocator() = default;
    template <typename U>
    cleared_allocator(const cleared_allocator<U> &) {}
    T *allocate(size_t n) {
        void *p = std::calloc(n, sizeof(T));
        if (!p) throw std::bad_alloc();  // as the standard allocator fails
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { std::free(p); }
    // Growing leaves the new elements as calloc made them: zero.
    template <typename U>
    void construct(U *) {}
    template <typename U, typename... A>
    void construct(U *p, A &&...a) {
        ::new (p) U(std::forward<A>(a)...);
    }
    bool operator==(const cleared_allocator &) const { return true; }
    bool operator!=(const cleared_allocator &) const { return false; }
};
using walk_memory = std::vector<char, cleared_allocator<char>>;

// Inputs up to this size are read whole once, for the scan and every
// decoding: a walk would read them in one piece anyway.
constexpr int64_t HELD_MOST = 2 << 20;

// An input held in memory: its bytes, then the walk's margin of zero bytes,
// in a block of pages of its own. A released block is kept for the next
// import (a few of them): clearing a fresh margin every time costs more than
// reading the file, and a kept block needs clearing only where the file
// before was longer.
struct held_input {
    char *bytes = nullptr;  // the block, or nullptr
    int64_t size = -1;      // bytes of the file; -1: not held, read as walked
    size_t dirty = 0;       // bytes of the block that may not be zero
    held_input() = default;
    held_input(held_input &&other) noexcept { *this = std::move(other); }
    held_input &operator=(held_input &&other) noexcept;
    held_input(const held_input &) = delete;
    held_input &operator=(const held_input &) = delete;
    ~held_input();
};

// Reads a regular file of at most HELD_MOST bytes whole (one open, one
// look at its size, one read). returns false, with nothing held, for any
// other file or a read that does not give the whole file: it is then
// walked from the file, which reports what is wrong with it.
bool hold_input(const std::string &host_path, held_input &held);

// The headers of every data record of the files scanned, in file order.
struct mseed_scan {
    std::vector<channel_id> channels;  // every channel met, in the order met
    std::vector<mseed_record> records;
    std::vector<decode_start> starts;  // in file order
    std::vector<held_input> held;      // by input, where the caller held them
};

// Scans the data records of a miniSEED file (input number `file`) through
// the DOS name resolver, reading their headers only (the samples are
// decoded by mseed_decode_range); a large file of records of one length in
// parts on up to `threads` threads, with the same outcome.
//   scan: the file's channels and records are added.
//   problem: on failure, what went wrong and where (byte offset).
//   damaged_at: on failure at a record, its byte offset; else -1.
//   returns IMPORT_OK, IMPORT_DAMAGED for a file that cannot be read, holds
//   no miniSEED data record, or has a damaged or truncated record header
//   (one whose start is not a possible date included). err_code is the
//   errno of a failed open or read, else 0.
int mseed_scan_file(const char *name, int32_t file, int threads, mseed_scan &scan, std::string &problem, int &err_code,
                    int64_t &damaged_at);

// Whether a channel is chosen by the patterns ("*" any text, "?" one
// character, letters in either case). A pattern without dots matches the
// channel code; STA.CHA, NET.STA.CHA and NET.STA.LOC.CHA match those parts.
// An empty list chooses every channel.
bool channel_selected(const std::vector<std::string> &patterns, const channel_id &id);

// How records become traces.
struct import_settings {
    std::vector<std::string> patterns;  // channel selection; empty = all
    double max_gap;                     // seconds; longer gaps start a new trace
};

// A stretch of a trace that no record covered, filled with the mean level.
struct trace_gap {
    int64_t first;  // index of the first filled sample
    int64_t count;  // filled samples
};

// Room in front of a trace's samples for its descriptor: the block then
// goes to the stream library as it is.
constexpr size_t TRACE_HEAD = 64;
static_assert(sizeof(descriptrace) <= TRACE_HEAD && TRACE_HEAD % 8 == 0, "descriptor room");

// A trace's block: TRACE_HEAD bytes, then its samples.
struct block_free {
    void operator()(char *p) const { std::free(p); }
};
using trace_block = std::unique_ptr<char, block_free>;

// The samples of one channel joined in time order.
struct import_trace {
    channel_id id;
    int64_t start;  // first sample, microseconds since 1970
    double rate;    // samples per second
    int8_t kind;    // sample_kind of the samples held
    int64_t count;  // samples, gaps included
    std::vector<trace_gap> gaps;
    trace_block block;  // the samples after TRACE_HEAD bytes, as
                        // count values of the kind (gap samples
                        // not set), or as the 16-bit stored samples
                        // when narrow; empty until allocated
    // Of the samples decoded:
    bool decoded;            // whether there are any
    double lowest, highest;  // the smallest and the largest value
    int64_t integer_sum;     // their sum (SAMPLES_INT32 traces: with gaps, or
                             // decoded before the block is had)
    // The recorded values of an integer trace are never held: its first
    // decoding takes in the figures above and stores the samples in 16 bits
    // (narrow), each record's shifted down by the least power of two that
    // makes it fit (record_plan::shifts), which stay where the scale is
    // 2^0. Else a second walk scales them (narrow, by 2^scale): the stored
    // samples of a record shifted by less than the scale are rounded from
    // what is stored, the others decoded again. When those figures cannot
    // settle the scale, the second walk fills a block of the recorded values.
    bool again;   // walked a second time, into the block
    bool narrow;  // the block holds the stored samples
    int scale;    // their scale exponent
};

// What one decoding learns of a trace's samples, as in import_trace.
struct trace_extremes {
    bool decoded;
    double lowest, highest;
    int64_t integer_sum;
};

// Where a record's samples go.
struct record_place {
    int32_t position;  // index in the trace of the first sample taken
    int16_t trace;     // index of the trace; -1: nowhere, decoded to be checked
    uint16_t skip;     // leading samples left out (an overlap's)
};

// A piece of a plan: record_plan::PIECE places in pages of their own, which
// go back to the system when the piece is released (from the heap they
// would stay with the process, under the traces' blocks). A place is kept
// with its trace number plus one, so that the zero pages the system gives
// hold no place, and only the pages of the places set are touched. One
// piece released with few places set is cleared and kept for the next
// plan, so that a small import maps and faults no pages for its places.
struct piece_unmap {
    int32_t used = 0;  // places from the piece's start that may be set
    void operator()(record_place *p) const;
};
using place_piece = std::unique_ptr<record_place, piece_unmap>;

// The places of the records by their sequence number, in pieces that are
// released once decoded.
struct record_plan {
    static constexpr int32_t PIECE = 8192;
    std::vector<place_piece> pieces;  // empty pieces hold no place
    bool short_of_memory = false;     // a piece could not be had
    bool kept = false;                // pieces stay for a second walk
    // By sequence number, for the records of integer traces (empty when
    // there are none): their stored samples are sign * (|value| >> shift).
    std::vector<uint8_t> shifts;
};

// A record's place (one with trace -1 when the plan holds none for it).
record_place place_of(const record_plan &plan, int32_t sequence);

// Joins the records into traces, one per channel, sorted by network,
// station, location, channel and time. Records of a channel are taken in
// time order; a record starting within half a sample of where the trace
// ends continues it; a later start is a gap, filled when it lasts at most
// max_gap seconds and the run's IMPORT_MAX_FILLED allows, else a new trace
// begins; an earlier start overlaps, and the samples already held win. A
// change of sampling rate starts a new trace. Records without samples or
// rate are left out.
//   records: the chosen records.
//   traces: filled with the traces' names, times, kinds, sizes and gaps.
//   plan: the place of every record joined.
//   notes: one line for every gap, overlap, new trace or left-out record.
void join_records(std::vector<mseed_record> &records, const std::vector<channel_id> &channels, double max_gap,
                  std::vector<import_trace> &traces, record_plan &plan, std::vector<std::string> &notes);

// Gives every trace without one its block (an integer trace a block of 16
// bits until it is settled). returns false when memory runs out (the
// blocks given are released again).
bool allocate_traces(std::vector<import_trace> &traces);

// Whether a trace's records are walked twice (integer samples).
bool decoded_twice(const import_trace &t);

// After the first decoding of an integer trace: its scale from its
// extremes and sum where they settle it (narrow), and whether it is
// walked again into its block (a scale other than 2^0, or none settled:
// then its block is released for one of the recorded values).
void settle_integer_trace(import_trace &t);

// The stored samples of n recorded integer values: value / 2^k rounded, as
// make_zeko_trace scales them.
void scale_integers(const int32_t *v, int64_t n, int k, int16_t *out);

// The least shift j that leaves every |value| >> j of n integer values
// within 16 bits, and the values so shifted, signs kept: what a first
// decoding stores.
int integer_shift(const int32_t *v, int64_t n);
int integer_shift_of(int32_t lowest, int32_t highest);  // of values from lowest to highest
void shift_integers(const int32_t *v, int64_t n, int j, int16_t *out);

// n stored samples of a first decoding, shifted by j, rounded in place to
// the recorded values / 2^k, as scale_integers gives them, for k > j.
void round_shifted(int16_t *s, int64_t n, int j, int k);

// Has the system provide the pages of the large blocks without changing
// what they hold, so that a helper thread can do it while the samples are
// decoded into them.
void prefault_traces(const std::vector<import_trace> &traces);

// Whether a trace's block is large enough (8 MiB) for threads to pay.
bool large_traces(const std::vector<import_trace> &traces);

// A stretch of a scanned file to decode: from a start to the next one.
struct decode_range {
    const char *name;  // the file
    decode_start start;
    int64_t stop_at;                   // byte offset where it ends; -1: the end of the file
    int32_t end_sequence;              // the sequence number after its last record
    bool again = false;                // the second walk: only the records of traces
                                       // walked again, into their blocks
    const held_input *held = nullptr;  // the file in memory, or nullptr
};

// The stretches between the starts of a scan, in file order.
void decode_ranges(const mseed_scan &scan, const std::vector<std::string> &inputs, std::vector<decode_range> &ranges);

// Decodes the records of a stretch of a file that mseed_scan_file scanned,
// in the same order, and copies their samples into their places in the
// traces (an integer trace's first decoding also takes in their extremes
// and sum);
// the plan's pieces wholly within the stretch are released unless kept.
// Every record is decoded and checked, whether it has a place or not;
// the second walk (range.again) takes only the records of the traces
// walked again, into their blocks, and leaves the extremes: those it can
// scale from the stored samples by their headers alone, the others
// decoded. Stretches
// of one scan can be decoded at the same time in several threads, each
// with its own extremes and memory.
//   traces: may be empty when no record has a place.
//   extremes: one per trace, taking in the samples placed.
//   memory: work memory, kept for the next call.
//   failed_at: on failure, the damaged record's byte offset (-1 for a read).
//   returns IMPORT_OK, or IMPORT_DAMAGED with problem and err_code set as
//   for mseed_scan_file: samples that do not decode, fewer than the header
//   announces, Steim frames whose last sample is not the one they record,
//   or float samples that are not finite.
int mseed_decode_range(const decode_range &range, record_plan &plan, std::vector<import_trace> &traces,
                       std::vector<trace_extremes> &extremes, walk_memory &memory, std::string &problem, int &err_code,
                       int64_t &failed_at);

// The exponent k of the smallest power of two 2^k such that every sample
// divided by it and rounded, and that value minus the truncated mean of
// them all, lie within +-IMPORT_SAMPLE_LIMIT. k is 0 or more for integer
// data; float data may get a negative k, to keep their resolution.
// The values must be finite (the reader refuses records that are not).
int scale_exponent(const std::vector<double> &values, bool integer_data);

// Value / 2^exponent, rounded to the nearest integer (halves away from 0).
int32_t scaled_sample(double value, int exponent);

// A trace as written: its descriptor, 16-bit samples and scale.
struct zeko_trace {
    channel_id id;
    descriptrace descriptor;
    int scale_exponent;   // stored = recorded / 2^scale_exponent
    trace_block block;    // the descriptor, then the 16-bit samples
    size_t block_length;  // bytes of the block to write
};

// Fills the gaps with the mean level, finds the scale in one pass over the
// samples, scales them in a second one, narrowing them to 16 bits in the
// trace's own block, which the written trace takes over, and builds the
// descriptor: station (5 characters), network (4), component letter (the
// last letter of the channel code), start time, rate, sample count,
// minimum, maximum and mean of the stored samples, corrections 0.
void make_zeko_trace(import_trace &trace, zeko_trace &out);

// The text of the comment structure recorded after a scaled trace.
std::string scale_comment(int scale_exponent);

// Writes the traces as one ZEKO file through the stream library: each
// trace descriptor with its samples as data, followed by a comment
// structure with the scale when the samples were scaled and one with the
// channel's SEED name (seed_comment); each block is released once written.
// A file (or a new name) is replaced whole: written to a temporary file
// beside it, synced and renamed over it; a failure leaves the old file as it
// was. A device or a pipe is written directly and never removed.
//   returns IMPORT_OK, or IMPORT_OUTPUT_FAILED with problem set.
//   prepared: a temporary file that prepare_output made for the name, or
//   nullptr (or one that was not made): the file is opened here.
int write_zeko_file(const char *name, std::vector<zeko_trace> &traces, std::string &problem,
                    replacement *prepared = nullptr);

// Makes the temporary file that write_zeko_file replaces a regular file
// (or a new name) with, and has the system provide `bytes` of room in it
// ahead, while the samples are still decoded: on a memory file system
// that is most of the time of the write. Nothing is made for a device, a
// pipe or a name that cannot be written (write_zeko_file reports it).
// The caller abandons r unless it hands it to write_zeko_file.
void prepare_output(const char *name, int64_t bytes, replacement &r);

// The default output name: the first input's name with its extension
// replaced by ".DMX" and dots in the rest of its last component turned
// into "_" (the phase file name is cut at the first dot).
std::string default_output_name(const std::string &input);

// Formats microseconds since 1970 as "YYYY-MM-DD hh:mm:ss.ssssss" cut to
// `decimals` decimals of the second.
std::string format_time(int64_t microseconds, int decimals);

// ---------------------------------------------------------------- one import

// One import: miniSEED files in, one ZEKO file out.
struct import_request {
    std::vector<std::string> inputs;  // miniSEED files (DOS names)
    std::string output;               // the ZEKO file to write
    import_settings settings;         // channel selection, longest filled gap
    std::string channel_list;         // the selection as given, for the report
                                      // that nothing matches
    bool quiet = false;               // no line per trace; scale factors are
                                      // still reported
    FILE *report = nullptr;           // notes and trace lines; nullptr: none
    int threads = 0;                  // decoding threads; 0: one a core, at
                                      // most IMPORT_THREADS
};

// Decoding threads of an import at most, unless asked for more.
constexpr int IMPORT_THREADS = 4;

// A trace as written.
struct imported_trace {
    channel_id id;
    int64_t start;  // first sample, microseconds since 1970
    double rate;    // samples per second
    int32_t samples;
    int scale_exponent;  // stored = recorded / 2^scale_exponent
};

// What one import did.
struct import_outcome {
    std::vector<imported_trace> traces;  // as written, in file order
    std::string problem;                 // why it failed: one or more lines, without the
                                         // program's name; empty on success
    bool usage_hint;                     // the failure is a wrong use of the options
};

// Reads, joins, scales and writes, as mseed2zeko does; callable any number
// of times in one process. Every input is read and checked before the output
// is touched; the output must not be one of the inputs (the same file by
// device and inode, or the same name).
//   outcome: filled (cleared first).
//   returns IMPORT_OK; IMPORT_USAGE when the output is an input, no channel
//   is chosen, the channels hold no samples, there are more than MAX_TRACES
//   traces or a trace is too long; IMPORT_DAMAGED when an input is missing,
//   unreadable or damaged; IMPORT_NO_MEMORY when the traces' samples find no
//   room; IMPORT_OUTPUT_FAILED when the output cannot be created or written.
int import_files(const import_request &request, import_outcome &outcome);
