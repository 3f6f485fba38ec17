// Tagged-structure streams of ZEKO waveform files.
//
// A file is a plain sequence of records: a 12-byte tag, the structure it
// announces, then the structure's data block (for a trace descriptor: its
// samples). There is no file header and no trailer. Positions in a stream
// are counted in structures; seeking rewinds and reads forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "layouts.h"  // structtag, the 12-byte tag, in the writer's byte order

constexpr char ST_SYNC_CHAR = 'S';
constexpr char ST_MACHINE = '6';  // 80x86, the only code this library writes

// Structure types of next_tag with a meaning of their own.
constexpr int16_t TAG_UNREAD = -843;  // first tag not read yet (standard input)
constexpr int16_t TAG_EOF = -999;     // end of file, no next structure

// Stream modes.
constexpr int16_t ST_CLOSED = 0;
constexpr int16_t ST_READING = 1;
constexpr int16_t ST_WRITING = 2;

// Largest piece handed to one platform read or write.
constexpr int32_t ST_PIECE = 32767;

// Sets up the table with the three standard streams unless already done.
// Fatal report when the table cannot be allocated.
void st_initit();

// Opens a stream. name "stdin" (type "r...") and "stdout", "stderr"
// (type "w..." or "a...") give the standard streams; any other name is opened
// through the DOS name resolver with the whole type text (for example
// "r+b"). A reading stream has its first tag read at once.
//   returns the stream, or nullptr after a report. Every failure is fatal:
//   the program ends with status 1.
FILE *st_open(const char *name, const char *type);

// A file the caller opened for writing (the temporary file of a file
// replaced whole) taken as a writing stream under `name`, for the reports;
// st_release hands it back. returns the file, or nullptr after a fatal
// report as for st_open.
FILE *st_take(FILE *file, const char *name);

// Flushes a stream taken with st_take and resets its entry, leaving the
// file open to its owner. A failed flush is reported as st_close reports
// a failed close. returns the flush result (0 = success), or 1016 for a
// bad file number.
int st_release(FILE *stream);

// Reads the next structure and its data into one new block.
//   block: the block (structure, then its data at block + len_struct), owned
//          by the caller, released with st_free; nullptr unless delivered.
//   type, len_struct: the structure's type and length, 0 unless delivered.
//   returns the bytes in the block (len_struct + len_data; len_struct alone
//   when memory ran short and the data was skipped), -1 at the end of the
//   stream, 1016 when the stream is not open for reading (a block of exactly
//   1016 bytes returns the same value; check block to tell them apart).
//   A damaged file (bad sync, lengths that are negative or run past the end,
//   short reads) is reported and ends the program with status 1.
// Type 6 (muxdata): len_data 0 means the data runs to the end of the file;
// number_of_samples is set to the data bytes / element size of data_type,
// 0 for a letter without a size (reported) and left alone when the
// structure is too short to hold the field. A foreign machine code is
// reported once per open stream; nothing is converted.
int32_t st_get(char *&block, int16_t &type, int32_t &len_struct, FILE *stream);

// As st_get, but the data block is passed over, not read: the block holds
// the structure alone and the count is len_struct (a muxdata structure's
// number_of_samples is then 0). Lengths are checked and damage reported as
// st_get does. A block handed back by st_unget is delivered whole.
int32_t st_get_structure(char *&block, int16_t &type, int32_t &len_struct, FILE *stream);

// The tag of the structure st_get delivered last (its len_data as the tag
// gave it, or as found for a muxdata block running to the end of the file).
//   returns false, tag zeroed, for a stream that is not open.
bool st_current_tag(FILE *stream, structtag &tag);

// Hands the block just delivered back, so that the next st_get delivers it
// again. The stream owns the block until then (st_rewind and st_close free
// it). returns 0; -1 when the stream is not open for reading, at position 0
// or already holding a block; 1016 for a bad file number.
int32_t st_unget(char *block, FILE *stream);

// The type of the next structure without reading it (TAG_EOF at the end);
// 1016 when the stream is not open for reading.
int32_t st_peek(FILE *stream);

// Structures delivered (or written) since open or rewind; 1016 when the
// stream is not open.
int32_t st_tell(FILE *stream);

// Back to the first structure of a file (a reading stream has its first
// tag read again). returns 0, or 1016 for the standard streams, closed
// entries and bad file numbers.
int32_t st_rewind(FILE *stream);

// Positions the stream so that the next st_get delivers the structure with
// index target (from 0). ptrname 0: target = offset; 1: st_tell + offset;
// 2: number of structures - |offset| (not for standard streams). Any other
// ptrname is fatal.
//   returns 0; -1 when the target lies outside the stream (the stream then
//   stands at its end, or at its start for a negative target); 1016 when
//   refused.
int32_t st_seek(FILE *stream, int32_t offset, int ptrname);

// Writes a tag {'S', '6', type, catalogue length of type, rest as data} and
// total_length bytes of the block.
//   returns total_length, or 1016 after a report (not fatal); a type outside
//   0..31 or a total_length shorter than the type's length is refused so
//   that no damaged tag is ever written.
int32_t st_put(const char *block, int16_t type, int32_t total_length, FILE *stream);

// Flushes a writing stream. returns the flush result (0 = success), -1 when
// not open for writing, 1016 for a bad file number.
int st_flush(FILE *stream);

// Closes the stream and resets its entry; a pushed-back block is freed.
// The standard streams are flushed and stay open for the rest of the
// program. returns the close result (0 = success), or 1016 for a bad file
// number.
int st_close(FILE *stream);

// Releases a block from st_get or st_create (nullptr is ignored).
void st_free(char *block);

// Bytes of one sample of a type-6 "type of data" letter: c, d, v 8; f, l 4;
// r, s 2; t 12; 0 for any other letter.
int32_t st_sample_size(char letter);

// The largest block st_get allocates whole; a larger one takes the
// out-of-memory path (structure only, data skipped). Default: no limit.
void st_set_block_limit(int64_t bytes);

// Called after a fatal stream report instead of ending the program, for
// harnesses that must survive damaged input; it must not return (a
// returning hook still ends the program). nullptr restores the default.
void st_set_fatal_hook(void (*hook)());

// File numbers the stream table covers (0 before set-up); a stream with a
// larger number was never opened through the library.
int st_table_size();

// Closes every stream opened by name and empties the table (tests).
void st_reset_streams();
