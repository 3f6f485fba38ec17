// vidshow: shows the test picture in one display mode and moves the cursor
// with mouse and keys; a left click fills a small box there, Esc ends.
//   vidshow MODE [CHIPSET]      MODE 1 to 10; CHIPSET 1 ET3000, 2 ET4000
#include "platform.h"
#include "testcard.h"
#include "usage.h"
#include "video.h"

#include <cstdio>
#include <cstdlib>

static const char HELP[] = "usage: vidshow MODE [CHIPSET]\n"
                           "  Shows the test picture in display mode MODE (1 to 10) and moves the\n"
                           "  cursor with the mouse and the keys; a left click fills a small box there,\n"
                           "  Esc ends. CHIPSET: 1 ET3000, 2 ET4000 (default).\n"
                           "Exit status: 0 ended with Esc; 2 wrong usage or no such display mode.\n";

static int run(int argc, char **argv) {
    if (help_asked(argc, argv)) return print_help(HELP);
    if (argc < 2 || argc > 3) {
        std::fputs(HELP, stderr);
        return 2;
    }
    int mode = std::atoi(argv[1]);
    current_video.chipset = static_cast<int16_t>(argc == 3 ? std::atoi(argv[2]) : 2);
    if (!set_video_mode(static_cast<int16_t>(mode))) {
        std::fprintf(stderr, "vidshow: no display mode %s\n", argv[1]);
        return 2;
    }
    draw_test_card();
    int w = current_video.width, h = current_video.height;
    locator loc = {};
    loc.row = static_cast<int16_t>(h / 2);
    loc.column = static_cast<int16_t>(w / 2);
    loc.colour = static_cast<int16_t>(current_video.colours - 1);
    loc.coarse_row = loc.coarse_column = 10;
    loc.fine_row = loc.fine_column = 1;
    loc.row_limit = static_cast<int16_t>(h);
    loc.column_limit = static_cast<int16_t>(w);
    int fill = 1;
    for (;;) {
        xor_cursor(loc.row, loc.column, loc.colour);
        track_cursor(loc);
        wait_buttons_up();
        xor_cursor(loc.row, loc.column, loc.colour);
        if (loc.key == static_cast<int16_t>(KEY_ESC)) break;
        if (loc.left_button) {
            fill_rect(loc.row, loc.column, static_cast<int16_t>(loc.row + 5), static_cast<int16_t>(loc.column + 5),
                      static_cast<int16_t>(fill));
            fill = fill % (current_video.colours - 1) + 1;
        }
    }
    restore_text_mode();
    std::printf("Ended at row %d column %d\n", loc.row, loc.column);
    return 0;
}

// Standard output that could not be written is a failure, not a success.
int main(int argc, char **argv) { return finish_output(run(argc, argv)); }
