// Console: one key without echo, clearing the screen, the bell, the width.
#include "platform.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// Handles single keys, clearing, the bell and the width of the terminal; with redirected streams a
// key is a plain byte read, clearing does nothing and the width is 0.
int console_getch() {
    fflush(stdout);
    if (!isatty(STDIN_FILENO)) {
        int c = getchar();
        return c == EOF ? -1 : c;
    }
    termios saved, raw;
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // One byte is enough to end the read, and no timeout applies.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    int c = getchar();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return c == EOF ? -1 : c;
}

void console_clear() {
    if (isatty(STDOUT_FILENO)) {
        fputs("\x1b[2J\x1b[H", stdout);
        fflush(stdout);
    }
}

void console_bell() {
    putchar('\a');
    fflush(stdout);
}

int console_columns() {
    if (!isatty(STDOUT_FILENO)) return 0;
    winsize size = {};
    // A terminal that reports no width counts as 80 columns.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}
