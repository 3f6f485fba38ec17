// grfview: replays a plot file through the plot primitives in a display
// mode and shows it in the window (any key ends) or writes it as PNG.
//   grfview FILE.GRF [-o FILE.PNG] [/Mn]
// The display mode is /Mn, else DISPLAYMODE of [GRAFOX] in the QUAKEKIT.INI
// beside the program, else 3 (640 x 480, 16 colours).
#include "plot.h"

#include "pc.h"
#include "platform.h"
#include "usage.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char HELP[] = "usage: grfview FILE.GRF [-o FILE.PNG] [/Mn]\n"
                    "  Shows a saved plot in display mode n (1 to 10) as it was drawn;\n"
                    "  with -o the screen is written as a PNG file instead.\n"
                    "  Without /Mn the mode is DISPLAYMODE of [GRAFOX] in the QUAKEKIT.INI\n"
                    "  beside the program, else 3. In the window any key ends the view.\n"
                    "Exit status: 0 done; 1 the plot file is damaged (what was read is shown);\n"
                    "2 wrong usage, an unreadable plot file, no display, or the PNG file could\n"
                    "not be written.\n";

void usage() { fputs(HELP, stderr); }

// /Mn or -Mn with digits only; a path such as /mnt/PLOT0000.GRF is a file.
bool is_mode_switch(const char *a) {
    if ((a[0] != '/' && a[0] != '-') || (a[1] != 'M' && a[1] != 'm') || !a[2]) return false;
    for (const char *c = a + 2; *c; c++)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// Status values of the viewer.
constexpr int VIEW_OK = 0;
constexpr int VIEW_DAMAGED = 1;  // the plot file could not be replayed to its end
constexpr int VIEW_USAGE = 2;    // bad command line, unreadable file, nowhere to show it

}  // namespace

static int run(int argc, char **argv) {
    if (help_asked(argc, argv)) return print_help(HELP);
    const char *plot_file = nullptr;
    const char *png_file = nullptr;
    int mode = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "-o") == 0 && i + 1 < argc) {
            png_file = argv[++i];
        } else if (is_mode_switch(a)) {
            long m = strtol(a + 2, nullptr, 10);
            if (m < 1 || m > VIDEO_MODE_COUNT) {
                fprintf(stderr, "grfview: no display mode %s\n", a + 2);
                return VIEW_USAGE;
            }
            mode = static_cast<int>(m);
        } else if (!plot_file && a[0] != '-') {
            plot_file = a;
        } else {
            usage();
            return VIEW_USAGE;
        }
    }
    if (!plot_file) {
        usage();
        return VIEW_USAGE;
    }
    if (png_file) pc_no_window();  // the PNG only: no window, not even for a moment
    if (!png_file && pc_headless()) {
        fputs("grfview: no display to show the plot on; write it with -o FILE.PNG\n", stderr);
        return VIEW_USAGE;
    }
    if (!dos_exists(plot_file)) {
        fprintf(stderr, "grfview: cannot read %s\n", plot_file);
        return VIEW_USAGE;
    }

    std::string ini = program_directory(argv[0]) + "QUAKEKIT.INI";
    if (mode == 0) {
        plot_settings s{};  // no file: the defaults
        if (dos_exists(ini.c_str())) PLTINI(ini.c_str(), s);
        mode = s.display_mode ? s.display_mode : 3;
    }
    // The viewer never keeps what it draws.
    INIPLT(ini.c_str(), static_cast<int16_t>(mode), 0, "", -1);
    OPNPLT(PLOT_SCREEN);

    int32_t records, offset;
    int status = plot_replay(plot_file, records, offset);

    int result = VIEW_OK;
    if (status != REPLAY_OK) {
        fprintf(stderr, "grfview: %s: damaged plot file: %s at byte %ld (%ld records drawn)\n", plot_file,
                replay_status_text(status), static_cast<long>(offset), static_cast<long>(records));
        result = status == REPLAY_OPEN_FAILED ? VIEW_USAGE : VIEW_DAMAGED;
    }
    if (png_file) {
        int error = pc_save_png(png_file);
        if (error) {
            PLTPEN(0.0f, 0.0f, PEN_CLOSE);
            fprintf(stderr, "grfview: cannot write %s: %s\n", png_file, failure_name(error, png_file));
            return VIEW_USAGE;
        }
    } else {
        // Any key ends the view. Closing the window ends the run through the
        // platform's rule for input that will not come.
        while (poll_key() == 0) {}
    }
    PLTPEN(0.0f, 0.0f, PEN_CLOSE);
    return result;
}

// Standard output that could not be written is a failure, not a success.
int main(int argc, char **argv) { return finish_output(run(argc, argv)); }
