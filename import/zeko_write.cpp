// Writing the imported traces through the stream library's writing side.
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
bool put_structure(const std::vector<char> &block, int16_t type, FILE *stream) {
    int32_t before = st_tell(stream);
    st_put(block.data(), type, static_cast<int32_t>(block.size()), stream);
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
    return put_structure(block, ST_COMMENT, stream);
}

}  // namespace

int write_zeko_file(const char *name, const std::vector<zeko_trace> &traces,
                    std::string &problem) {
    problem.clear();
    // The stream library's failure to open ends the program; ours is a
    // report the caller can go on from.
    errno = 0;
    FILE *probe = dos_fopen(name, "wb");
    if (!probe) {
        int err = errno;
        problem = std::string("cannot create ") + name + (err ? std::string(": ") + std::strerror(err) : "");
        return IMPORT_DAMAGED;
    }
    std::fclose(probe);
    FILE *stream = st_open(name, "wb");
    bool ok = true;
    std::vector<char> block;
    for (const zeko_trace &t : traces) {
        size_t data = t.samples.size() * sizeof(int16_t);
        block.resize(sizeof(descriptrace) + data);
        std::memcpy(block.data(), &t.descriptor, sizeof(descriptrace));
        if (data > 0) std::memcpy(block.data() + sizeof(descriptrace), t.samples.data(), data);
        if (!put_structure(block, ST_DESCRIPTRACE, stream)) {
            ok = false;
            break;
        }
        if ((t.scale_exponent != 0 && !put_comment(scale_comment(t.scale_exponent), block, stream)) ||
            !put_comment(seed_comment(t.id), block, stream)) {
            ok = false;
            break;
        }
    }
    errno = 0;
    if (st_close(stream) != 0) ok = false;
    if (!ok) {
        int err = errno;
        problem = std::string("could not write ") + name + (err ? std::string(": ") + std::strerror(err) : "");
        dos_remove(name);
        return IMPORT_DAMAGED;
    }
    return IMPORT_OK;
}
