// Channel names and their comment structure.
#include "seed_id.h"

#include <algorithm>
#include <cstring>

#include "catalogue.h"

namespace {

// Shared by the writer and the reader, so both agree on what marks a SEED comment.
const char seed_prefix[] = "SEED ";
// Leaves out the terminating NUL: 5 characters.
constexpr size_t seed_prefix_length = sizeof seed_prefix - 1;

}  // namespace

std::string source_name(const channel_id &id) {
    return std::string(id.network) + "." + id.station + "." + id.location + "." + id.channel;
}

std::string seed_comment(const channel_id &id) { return seed_prefix + source_name(id); }

bool read_seed_comment(const char *block, int32_t length, channel_id &id) {
    if (!block || length < static_cast<int32_t>(sizeof(comment))) return false;
    comment c;
    std::memcpy(&c, block, sizeof c);
    if (c.structure_identifier != ST_DESCRIPTRACE || c.comment_length < 0) return false;
    // A declared length that runs past the block is cut to the bytes present.
    size_t text_length = std::min(static_cast<size_t>(c.comment_length), static_cast<size_t>(length) - sizeof c);
    std::string text(block + sizeof c, text_length);
    if (text.compare(0, seed_prefix_length, seed_prefix) != 0) return false;

    // Four codes between dots, each fitting its field.
    char parts[4][11];
    size_t from = seed_prefix_length;
    // In "SEED GR.BFO..BHZ" the codes start at 5, 8, 12 and 13: the dot at 12 ends an empty
    // location, and the last code runs to the end.
    for (int i = 0; i < 4; ++i) {
        size_t dot = i < 3 ? text.find('.', from) : text.size();
        if (dot == std::string::npos || dot - from >= sizeof parts[i]) return false;
        std::string code = text.substr(from, dot - from);
        // An embedded NUL would cut the copied code short; a dot in the last code means a fifth
        // part.
        if (code.find('\0') != std::string::npos || (i == 3 && code.find('.') != std::string::npos)) return false;
        std::memcpy(parts[i], code.c_str(), code.size() + 1);
        from = dot + 1;
    }
    // Copied after all four codes have passed, so a late refusal leaves no half-filled id.
    std::memcpy(id.network, parts[0], sizeof id.network);
    std::memcpy(id.station, parts[1], sizeof id.station);
    std::memcpy(id.location, parts[2], sizeof id.location);
    std::memcpy(id.channel, parts[3], sizeof id.channel);
    return true;
}
