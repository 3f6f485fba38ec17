// The library's failure reporter.
#include "report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds a failure report on standard error from the caller's message, the host's errno text and a
// library text found here by code. The program name is shared state, registered beforehand and
// read by later reports. These texts must keep the order of the header's codes, without gaps,
// because the lookup goes by position.
static const char *const error_texts[] = {
    "Error 0",
    "Illegal day",
    "Illegal month",
    "Illegal year",
    "Illegal value",
    "Not enough data",
    "Convergence failure",
    "Underflow",
    "No such station",
    "Structure sizes mismatch",
    "Singular matrix",
    "Focal depth too great",
    "No such phase",
    "Constraints are inconsistent",
    "Solution is unbounded",
    "Structure tag sync code wrong",
    "Serious zeko I/O error",
    "Can not bracket root",
};

static struct {
    const char *program;  // registered program name, or nullptr
} reporter;

const char *st_error_text(int32_t code) {
    if (code < ST_ERR_0 || code > ST_BRACKET) return nullptr;
    // Code 1004 gives index 4, "Illegal value".
    return error_texts[code - ST_ERR_0];
}

// Keeps the pointer alone, so the text must outlive the reports that follow.
void st_set_program(const char *name) { reporter.program = name; }

void st_report(int fatal, int32_t code, const char *format, ...) {
    // Saved first, because the writes below may change errno.
    int host_error = errno;
    fputs("\nZEKO Library error", stderr);
    if (reporter.program) fprintf(stderr, " in %s", reporter.program);
    fputs(":\n\n      ", stderr);
    va_list values;
    va_start(values, format);
    vfprintf(stderr, format, values);
    va_end(values);
    fputs("\n   ", stderr);
    const char *host_text = host_error > 0 ? strerrordesc_np(host_error) : nullptr;
    if (host_text) fprintf(stderr, "   %s\n", host_text);
    if (code != host_error && st_error_text(code)) fprintf(stderr, "   %s\n", st_error_text(code));
    errno = 0;
    if (fatal) {
        fflush(stdout);
        exit(1);
    }
}
