// File systems for the fault tests: a small full-able one and a file that
// cannot be written even by root. Both need the right to mount (root on
// Linux); without it the helpers return false and the test skips.
#pragma once

#include <string>

// Mounts a tmpfs of `bytes` on the folder `dir` (created when missing).
bool mount_small_fs(const std::string &dir, long bytes);

// Makes the existing file `path` read-only for everyone, root included,
// by binding it read-only onto itself.
bool bind_read_only(const std::string &path);

// Undoes either of the two (lazily, so that nothing keeps it busy).
void unmount(const std::string &path);

// Whether /dev/full is the character device that fails every write: a test
// that needs it checks this and skips otherwise.
bool have_full_device();
