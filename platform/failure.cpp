// The unhandled-failure report: what the DOS run-time printed when a file
// operation failed that the program did not check itself.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char *failure_name(int code, const char *file_name) {
    switch (code) {
    case FAIL_PAST_END: return "Input past end of file";
    case FAIL_BAD_NAME: return "Bad file name";
    case FAIL_BAD_NUMBER: return "Invalid numeric format";
    case FAIL_IN_USE: return "File in use by another run";
    case FAIL_NOT_FILE: return "Not a regular file";
    case ENOTDIR: return "Path not found";
    case ENOENT: {
        // The file itself is missing when its directory exists.
        std::string path;
        return dos_resolve(file_name ? file_name : "", path) == 0 ? "File not found" : "Path not found";
    }
    case EINVAL:
    case ENAMETOOLONG:
    case EILSEQ:
    case EISDIR: return "Bad file name";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    default: return strerror(code);
    }
}

static void (*failure_hook)() = nullptr;

void set_unhandled_failure_hook(void (*hook)()) { failure_hook = hook; }

void unhandled_failure(int code, const char *file_name) {
    fflush(stdout);
    fprintf(stderr, "\nRun-time error: %s: %s\n", failure_name(code, file_name), file_name ? file_name : "");
    fflush(stderr);
    remove_pending_temps();
    if (failure_hook) failure_hook();
    exit(UNHANDLED_EXIT);
}
