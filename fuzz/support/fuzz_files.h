// Scratch files of the fuzz harnesses: the readers under test take file
// names, so each input is written to a file of this process first.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Removes the file when the process ends.
inline void fuzz_remove_at_exit(const std::string &path) {
    static std::vector<std::string> paths;
    if (paths.empty())
        atexit([]() {
            for (const std::string &p : paths) unlink(p.c_str());
        });
    paths.push_back(path);
}

// stem, the process id and the extension, in /dev/shm where it is writable
// (else /tmp); removed when the process ends.
inline std::string fuzz_scratch_name(const char *stem, const char *extension) {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string path = std::string(dir) + "/" + stem + std::to_string(getpid()) + extension;
    fuzz_remove_at_exit(path);
    return path;
}

// Writes the bytes as the whole file; a harness that cannot is broken.
inline void fuzz_write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}
