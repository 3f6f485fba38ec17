// The tools' file handling: every failure the DOS programs left unchecked
// ends with the unhandled-failure report.
#include "tools.h"

#include "platform.h"

#include <cerrno>
#include <sys/stat.h>

// Callers use the result without a null test; this relies on unhandled_failure not returning.
FILE *tool_open(const char *name, const char *mode) {
    if (name[0] == '\0') unhandled_failure(FAIL_BAD_NAME, name);
    // Cleared so that an older error is not reported; if the open sets none, ENOENT stands in.
    errno = 0;
    FILE *f = dos_fopen(name, mode);
    if (!f) unhandled_failure(errno ? errno : ENOENT, name);
    struct stat st;
    // Opening a directory for reading can succeed on POSIX systems, so the open stream is checked
    // too.
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        unhandled_failure(EISDIR, name);
    }
    return f;
}

void tool_write_line(FILE *f, const char *text, const char *name) {
    int status = text_write_line(f, text);
    if (status) unhandled_failure(status, name);
}

void tool_write_record(FILE *f, const char *text, int length, const char *name) {
    int status = text_write_record(f, text, length);
    if (status) unhandled_failure(status, name);
}

void tool_close(FILE *f, const char *name) {
    // Must be read before fclose, after which the stream may not be touched. An earlier error
    // turns even a successful close into EIO.
    bool failed = ferror(f) != 0;   // a read or write that went wrong earlier
    errno = 0;
    int status = fclose(f) == 0 ? 0 : (errno ? errno : EIO);
    if (status == 0 && failed) status = EIO;
    if (status) unhandled_failure(status, name);
}

// Compares device and inode, so two links to one file match; a name that cannot be resolved or
// found gives false.
bool tool_same_file(const char *a, const char *b) {
    std::string path_a, path_b;
    struct stat st_a, st_b;
    return dos_resolve(a, path_a) == 0 && dos_resolve(b, path_b) == 0 && stat(path_a.c_str(), &st_a) == 0 &&
           stat(path_b.c_str(), &st_b) == 0 && st_a.st_dev == st_b.st_dev && st_a.st_ino == st_b.st_ino;
}
