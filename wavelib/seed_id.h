// The miniSEED name of a channel, the one type every program uses for it,
// and the comment structure in which the importer records it after each
// trace of a ZEKO file, so that programs which read the event file get the
// whole name back. Needs no libmseed.
#pragma once

#include <cstdint>
#include <string>

// The miniSEED name of a channel: network, station, location and channel
// codes, NUL-terminated; unknown parts are empty.
struct channel_id {
    char network[11];
    char station[11];
    char location[11];
    char channel[11];
};

// The "NET.STA.LOC.CHA" name of a channel (an empty location gives "..").
std::string source_name(const channel_id &id);

// The text of the comment structure recorded after a trace: "SEED " and the
// channel's source name.
std::string seed_comment(const channel_id &id);

// Reads a SEED comment back.
//   block, length: a comment structure with its text, as st_get delivers it.
//   id: set when the comment is one (for a trace descriptor, "SEED " and four
//   dot-separated codes of at most 10 characters each), else untouched.
//   returns whether it was.
bool read_seed_comment(const char *block, int32_t length, channel_id &id);
