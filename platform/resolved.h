// What the resolver knows besides a name, for the platform's own file
// operations: the state of the file it found, and the folder listings it
// keeps while a worker's call runs.
#ifndef QK_PLATFORM_RESOLVED_H
#define QK_PLATFORM_RESOLVED_H

#include <string>
#include <sys/stat.h>

// dos_resolve, and what the resolver saw of the name it returns: the
// file's state in st (RESOLVED_FILE), no entry of that name nor of any
// spelling folded to it (RESOLVED_NONE), or nothing (the caller looks).
enum { RESOLVED_UNSEEN, RESOLVED_FILE, RESOLVED_NONE };
int dos_resolve_seen(const char *dos_name, std::string &host_path, struct stat &st, int &seen);

// A name made (present) or removed by the platform: the listing kept of
// its folder follows it, the other listings are dropped, for they may be
// the same folder spelt another way.
void dos_listing_changed(const std::string &host_path, bool present);
void dos_listings_drop();

// Listings kept from here (on) until the hold ends, all dropped at both:
// a worker holds them for one call, whose own changes go through the
// platform; a program on its own lists a folder for every lookup.
void dos_listings_hold(bool on);

// The bytes of the regular file open on fd, of `size` bytes when it was
// looked at: read to its end, at most `most` bytes and one more kept.
//   returns 0, or the errno of a failed read (bytes empty then).
int read_open_file(int fd, size_t size, size_t most, std::string &bytes);

#endif
