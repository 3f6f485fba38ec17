// DOS text lines: CR LF written, CR LF or LF accepted.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int text_read_line(FILE *f, char *buf, int size) {
    int n = 0;
    int c = EOF;
    while (n < size - 1) {
        c = getc(f);
        if (c == EOF || c == '\n') break;
        if (c == '\r') {
            int next = getc(f);
            if (next == '\n' || next == EOF) {
                c = '\n';
                break;
            }
            ungetc(next, f);
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    if (n == size - 1 && c != '\n') {
        // A piece that fills the buffer exactly: swallow a line end that
        // follows at once, so the line does not yield an empty extra piece.
        // (A lone CR met here is dropped: only one byte can be given back.)
        int next = getc(f);
        if (next == '\r') next = getc(f);
        if (next != '\n' && next != EOF) ungetc(next, f);
        return n;
    }
    if (c == EOF && n == 0) return -1;
    return n;
}

int text_read_record(FILE *f, char *rec, int width) {
    int n = 0;
    int c;
    while ((c = getc(f)) != EOF) {
        if (c == '\n') break;
        if (c == '\r') {
            int next = getc(f);
            if (next == '\n' || next == EOF) break;
            ungetc(next, f);
        }
        if (n < width) rec[n] = static_cast<char>(c);
        n++;
    }
    rec[n < width ? n : width] = '\0';
    if (c == EOF && n == 0) return -1;
    return n;
}

bool stop_at_line_for(const char *value, long self, long &line) {
    line = 0;
    if (!value) return false;
    char *end = nullptr;
    long pid = std::strtol(value, &end, 10);
    if (end == value || *end != ':' || pid != self) return false;
    const char *count = end + 1;
    line = std::strtol(count, &end, 10);
    if (end == count || *end != '\0' || line < 1) line = 0;
    return line > 0;
}

// Counts the lines written; at the one STOP_AT_LINE_VARIABLE names, the
// file is flushed and the process stops itself.
static void line_written(FILE *f) {
    static long stop_at = -1;  // -1: not yet looked up; 0: never
    static long written = 0;
    if (stop_at < 0) {
        long line = 0;
        stop_at = stop_at_line_for(std::getenv(STOP_AT_LINE_VARIABLE), static_cast<long>(getpid()), line) ? line : 0;
    }
    if (stop_at == 0 || ++written != stop_at) return;
    std::fflush(f);
    raise(SIGSTOP);
}

int text_write_line(FILE *f, const char *text) {
    if (fputs(text, f) == EOF || fputs("\r\n", f) == EOF) return errno ? errno : EIO;
    line_written(f);
    return 0;
}

int text_write_record(FILE *f, const char *text, int length) {
    size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    if (fwrite(text, 1, n, f) != n || fputs("\r\n", f) == EOF) return errno ? errno : EIO;
    line_written(f);
    return 0;
}

std::string csv_cell(const std::string &text) {
    std::string cell = text;
    if (!cell.empty() && std::strchr("=+-@\t\r", cell[0]) != nullptr) cell.insert(0, "'");
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c == '\r' || c == '\n' ? ' ' : c;
    }
    return out + "\"";
}
