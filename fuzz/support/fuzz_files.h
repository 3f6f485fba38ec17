// Scratch files of the fuzz harnesses: the readers under test take file
// names, so each input is written to a file of this process first.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Removes a file, or a folder with the files a killed run left in it (a
// temporary file of a replacement, for instance).
inline void fuzz_remove_name(const char *path) {
    if (remove(path) == 0 || errno != ENOTEMPTY) return;
    if (DIR *folder = opendir(path)) {
        while (const dirent *entry = readdir(folder)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
            unlinkat(dirfd(folder), entry->d_name, 0);
        }
        closedir(folder);
    }
    remove(path);
}

// A helper process that outlives the harness by a moment: the harness
// sends it each scratch name through a pipe, and when the pipe closes (the
// harness ended in any way: the fuzzer's crash, timeout and out-of-memory
// ends skip the exit handlers, and a kill skips everything) it removes the
// names, the latest first, so that a folder goes after its files.
//   returns the pipe's writing end, or -1 when there is no helper (the
//   exit handler still removes the names).
inline int fuzz_cleaner() {
    static const int pipe_end = [] {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return -1;
        pid_t pid = fork();
        if (pid < 0) {
            close(ends[0]);
            close(ends[1]);
            return -1;
        }
        if (pid == 0) {
            close(ends[1]);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            static char names[1 << 16];
            size_t used = 0;
            for (;;) {
                ssize_t n = read(ends[0], names + used, sizeof names - 1 - used);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                used += static_cast<size_t>(n);
            }
            names[used] = '\0';
            // Each name ends in a newline: from the last to the first.
            for (size_t end = used; end > 0;) {
                names[end - 1] = '\0';
                size_t start = end - 1;
                while (start > 0 && names[start - 1] != '\0' && names[start - 1] != '\n') start--;
                if (start < end - 1) fuzz_remove_name(names + start);
                end = start;
            }
            _exit(0);
        }
        close(ends[0]);
        return ends[1];
    }();
    return pipe_end;
}

// Removes the file (or empty folder) when the process ends, however it ends.
inline void fuzz_remove_at_exit(const std::string &path) {
    static std::vector<std::string> paths;
    if (paths.empty())
        atexit([]() {
            for (auto p = paths.rbegin(); p != paths.rend(); ++p) fuzz_remove_name(p->c_str());
        });
    paths.push_back(path);
    int cleaner = fuzz_cleaner();
    std::string line = path + "\n";
    if (cleaner >= 0 && write(cleaner, line.data(), line.size()) != static_cast<ssize_t>(line.size())) abort();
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
