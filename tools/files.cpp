// The tools' file handling: every failure the DOS programs left unchecked
// ends with the unhandled-failure report.
#include "tools.h"

#include "platform.h"

#include <cerrno>
#include <sys/stat.h>

FILE *tool_open(const char *name, const char *mode) {
    if (name[0] == '\0') unhandled_failure(FAIL_BAD_NAME, name);
    errno = 0;
    FILE *f = dos_fopen(name, mode);
    if (!f) unhandled_failure(errno ? errno : ENOENT, name);
    struct stat st;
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
    bool failed = ferror(f) != 0;   // a read or write that went wrong earlier
    errno = 0;
    int status = fclose(f) == 0 ? 0 : (errno ? errno : EIO);
    if (status == 0 && failed) status = EIO;
    if (status) unhandled_failure(status, name);
}
