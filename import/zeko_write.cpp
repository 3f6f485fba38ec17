// Writing the imported traces through the stream library's writing side.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mseed_import.h"
#include "platform.h"
#include "stream.h"

namespace {

// st_put returns the length it wrote, which can equal its failure value;
// the stream position tells them apart.
bool put_structure(const char *block, size_t length, int16_t type, FILE *stream) {
    int32_t before = st_tell(stream);
    st_put(block, type, static_cast<int32_t>(length), stream);
    return st_tell(stream) == before + 1;
}

// A comment structure on the trace just written.
bool put_comment(const std::string &text, std::vector<char> &block, FILE *stream) {
    comment c;
    c.structure_identifier = ST_DESCRIPTRACE;
    c.field_number = ST_NO_NUMBER;
    c.comment_length = static_cast<int16_t>(text.size());
    c.unused = ST_NO_NUMBER;
    block.resize(sizeof c + text.size());
    std::memcpy(block.data(), &c, sizeof c);
    std::memcpy(block.data() + sizeof c, text.data(), text.size());
    return put_structure(block.data(), block.size(), ST_COMMENT, stream);
}

// Opens the stream the traces go to: a temporary file beside a regular
// file (or a new name), written through its own descriptor and renamed
// over the name at the end; a device or a pipe is written directly. r.file
// stays open until the end, so that a reader of a pipe sees one writer
// from the first byte to the last.
//   returns the stream, or nullptr with problem set.
FILE *open_output(const char *name, replacement &r, std::string &problem) {
    // The stream library's failure to open ends the program; ours is a
    // report the caller can go on from, so the file is opened here first.
    int err = output_open(name, r);
    if (err != 0) {
        problem = std::string("cannot create ") + name + ": " + failure_name(err, name);
        return nullptr;
    }
    return r.temp_path.empty() ? st_open(name, "wb") : st_take(r.file, r.temp_path.c_str());
}

}  // namespace

void prepare_output(const char *name, int64_t bytes, replacement &r) {
    if (dos_special_file(name) || output_open(name, r) != 0) return;
    if (r.temp_path.empty()) {  // a device or a pipe behind a link: opened when written
        replace_abandon(r);
        return;
    }
    // Room beyond the end, which the writes then fill: the file's length
    // stays what is written.
    if (bytes > 0) fallocate(fileno(r.file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

int write_zeko_file(const char *name, std::vector<zeko_trace> &traces, std::string &problem, replacement *prepared) {
    problem.clear();
    replacement r;
    FILE *stream = nullptr;
    if (prepared && prepared->file && !prepared->temp_path.empty()) {
        r = std::move(*prepared);
        *prepared = replacement();
        // Written from its start, within the room made ahead.
        stream = st_take(r.file, r.temp_path.c_str());
    } else {
        stream = open_output(name, r, problem);
    }
    if (!stream) {
        replace_abandon(r);
        return IMPORT_OUTPUT_FAILED;
    }
    bool ok = true;
    std::vector<char> block;
    for (zeko_trace &t : traces) {
        const char *trace = t.block.get() + TRACE_HEAD - sizeof(descriptrace);
        bool written = put_structure(trace, t.block_length, ST_DESCRIPTRACE, stream);
        t.block.reset();
        if (!written || (t.scale_exponent != 0 && !put_comment(scale_comment(t.scale_exponent), block, stream)) ||
            !put_comment(seed_comment(t.id), block, stream)) {
            ok = false;
            break;
        }
    }
    errno = 0;
    if ((r.temp_path.empty() ? st_close(stream) : st_release(stream)) != 0) ok = false;
    int err = ok ? 0 : errno;
    // The temporary file is synced and takes the name; a failure leaves the
    // old file as it was.
    if (ok) {
        err = replace_commit(r);
        ok = err == 0;
    } else {
        replace_abandon(r);
    }
    if (!ok) {
        problem = std::string("could not write ") + name + (err ? std::string(": ") + failure_name(err, name) : "");
        return IMPORT_OUTPUT_FAILED;
    }
    return IMPORT_OK;
}
