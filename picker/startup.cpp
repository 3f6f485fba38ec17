// Banner, usage text, switches and the input name.
#include "startup.h"

#include "driver.h"
#include "platform.h"
#include "report.h"
#include "usage.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

// Turns the command line into the settings of a run. start_up prints the version, answers a
// request for help or usage, then folds the arguments from left to right over the defaults, so a
// later one can override an earlier one, and last makes the input name a full path. A result of -1
// tells the caller to go on; the 1 of the usage text and of a refused name is an exit status. It
// also sets program_path, from which run_driver finds QUAKEKIT.INI, so it has to run before the
// driver.
const char *program_path = nullptr;
run_options command_options;

void default_options(run_options &options) {
    snprintf(options.input_file, sizeof options.input_file, "%s", DEFAULT_INPUT);
    // Both 0 values below mean that no switch was given: ranged_switch with the limits used here
    // gives back at least 1, so /M and /C can't produce them.
    options.batch_state = 0;
    options.auto_pick = 1;
    options.display_mode = 0;
    options.chipset = 0;
    options.font_file[0] = '\0';
}

// Runs before any switch is read, so the font name it shows is the one default_options set, not
// one from the command line.
static void print_usage(const run_options &options) {
    static const char *const head[] = {
        "Usage: TREMOLIX [switches] inputfile <\xC4\xD9",
        "switches:",
        "          /B = Batch mode. (OFF)",
        "          /N = No auto pick when interactive. (AUTO)",
        "      /Mmode = Display mode:",
        "               1 =  2 color  720x348 Hercules Graphics Card",
        "               2 = 16 color  640x350 EGA",
        "              (3)= 16 color  640x480 VGA",
        "               4 = 16 color  800x600 SVGA",
        "               5 = 16 color 1024x768 SVGA < Tseng only",
        "      /Cchip = VGA Chipset:",
        "              (1)= Tseng Labs ET3000",
        "               2 = Tseng Labs ET4000",
    };
    // The rows hold no line end, so the loop adds it. They go through pc_fputs because the first
    // one has bytes outside ASCII.
    for (const char *line : head) {
        pc_fputs(line, stdout);
        putchar('\n');
    }
    printf("      /Ffont = font filename. (%s)\n", options.font_file);
    printf("   inputfile = ZEKO format waveform file. (%s)\n\n", DEFAULT_INPUT);
    printf("() indicates the default value.\n");
    printf("Arguments may be placed in any order, and are not case sensitive.\n");
}

// One string, joined from adjacent literals, so each row needs its own \n. The keys and files
// named here are plain text that nothing checks against the code: a change to them has to be made
// here too.
static const char HELP_TAIL[] = "\n"
                                "Picks the P and S arrivals and the coda end of one event's ZEKO waveform\n"
                                "file, automatically in batch mode (/B) or by hand on the picking screen,\n"
                                "and writes them to the phase file beside it (the input name with the\n"
                                "extension PHA). An earlier phase file of the event is read back instead of\n"
                                "picking automatically. Settings: QUAKEKIT.INI beside the program,\n"
                                "EPIF_LOC.INI in the current folder.\n"
                                "\n"
                                "On the picking screen the cursor follows the mouse, the arrow keys (10\n"
                                "pixels) and the keypad's 8, 2, 4 and 6 (1 pixel); a mouse button or any\n"
                                "other key ends the input where the cursor stands. In the whole trace at\n"
                                "the top a left click sets the start of the detail view, a right click its\n"
                                "end; in the detail view a left click picks P, a right click S, each\n"
                                "followed by its weight (and for P the onset and first motion) chosen in\n"
                                "the menu row. The menu boxes: FIRST, PREV, NEXT, LAST and JUMP (the\n"
                                "station chooser) show another trace, P, S and CODA pick after a prompt,\n"
                                "EXIT ends the run and writes the phase file (so does closing the window).\n"
                                "\n"
                                "With ANALYST=Y in [GRAFOX] of QUAKEKIT.INI (as shipped) the screen has\n"
                                "more, shown by a help line above the whole trace (H lists every key):\n"
                                "  + or =, -     twice, half the gain of the detail view; 0 the gain back\n"
                                "  Ctrl+wheel    the gain up or down (Shift or Alt with the wheel too)\n"
                                "  F             filter: none, the picker's high-pass copy (P15 Hz), the\n"
                                "                band-pass of BANDPASS= in [GRAFOX]; picks stay where they are\n"
                                "  wheel         zoom the detail view in or out around the cursor; I, O too\n"
                                "  Ctrl+Left/Right  pan the detail view by a quarter; W the whole trace\n"
                                "  drag          with a button held in the whole trace, carry the detail\n"
                                "                window along; in the detail view, carry the trace\n"
                                "  P, S          pick P or S at the cursor (in the detail view; else after\n"
                                "                the prompt), then the weight and so on in the menu row,\n"
                                "                by a click or the key named in the box (0-4, E, Q; E, 0, I;\n"
                                "                +, U, 0, D, -, N)\n"
                                "  C             the coda end at the cursor\n"
                                "  E             erase the pick (P or S) nearest the cursor\n"
                                "  U             undo the last pick entry or erase on the trace shown\n"
                                "  N, B          NEXT, PREV (PgDn, PgUp too); Home, End FIRST, LAST\n"
                                "  J             JUMP (the station chooser)\n"
                                "  X             EXIT\n"
                                "  T             the time axis and readout in clock time, or seconds again\n"
                                "  H             every key over the detail view; any key puts it away\n"
                                "A time axis under the detail view counts seconds from the trace start; the\n"
                                "time and amplitude under the cursor show at its top left.\n"
                                "Exit status: 0 after a complete run and after -h or --help; 1 after the\n"
                                "usage text, an invalid input name or a fatal error.\n";

// A switch value: optional blanks and sign, then digits; no digits gives 0.
static long switch_value(const char *text) {
    while (*text == ' ' || *text == '\t') text++;
    // One sign at most is taken: "--5" stops at the second sign and gives 0. Text after the digits
    // is ignored, so "3x" gives 3.
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') text++;
    long value = 0;
    // Holds the value at LONG_MAX / 10 instead of overflowing. With a 32-bit long, 999999999 is
    // above 214748354, so the next digit makes it 214748364, where it stays; that is still far too
    // large for the range check to accept.
    for (; *text >= '0' && *text <= '9'; text++)
        value = value > LONG_MAX / 10 - 10 ? LONG_MAX / 10 : value * 10 + (*text - '0');
    return negative ? -value : value;
}

// /M and /C: the error for a missing value, then the range check.
static int16_t ranged_switch(const char *arg, long low, long high, const char *range_warning, const char *fallback_text,
                             int16_t fallback) {
    long n = switch_value(arg + 2);
    // Zero stands for a missing value, for text without digits and for a typed 0 alike. The code
    // doesn't return here: both callers have 1 as their low limit, so the range check below also
    // warns and the fallback is used.
    if (n == 0) fprintf(stderr, "\nERROR: Invalid switch: %s\n\n", arg);
    if (n < low || n > high) {
        // The warning is itself the printf format, so it must hold exactly one %s, for the
        // argument.
        fprintf(stderr, range_warning, arg);
        fputs(fallback_text, stderr);
        return fallback;
    }
    return static_cast<int16_t>(n);
}

// The DOS default extension rule: unless the fourth character from the end
// is a point, the extension is appended.
static void complete_name(std::string &name, const char *extension) {
    // "EV0012.DMX" has its point fourth from the end and stays; "EV12.D" becomes "EV12.D.dmx". The
    // size test comes first because size() - 4 would wrap round on a shorter name. A second call
    // changes nothing once a three-letter extension is there.
    if (name.size() < 4 || name[name.size() - 4] != '.') name += extension;
}

// A host path such as /home/ana/EV0012.DMX begins with the switch
// character too; it is taken as the input name when the directories before
// its last slash exist.
static bool is_host_path(const char *arg) {
    if (arg[0] != '/') return false;
    const char *slash = strchr(arg + 1, '/');
    std::string path;
    // "/B" has no second slash and stays a switch, and so does "/B/", with nothing after it.
    // "/F/tmp/x.vec" has the shape of a path, so only the look at the directories tells it from a
    // font switch. The resolved path itself isn't used.
    return slash && slash[1] != '\0' && slash[1] != '/' && dos_resolve(arg, path) == 0;
}

int start_up(int argc, const char *const *argv, run_options &options) {
    // Keeps the pointer, not a copy, so the argument strings must outlive every use of
    // program_path.
    program_path = argv[0];
    st_set_program(argv[0]);
    // Must come before the usage text, which prints from these options.
    default_options(options);

    printf("TREMOLIX Version %.4s\n\n", TREMOLIX_VERSION);
    if (help_asked(argc, argv)) {
        print_usage(options);
        return print_help(HELP_TAIL);
    }
    // Only the first argument is looked at: "?", "/?" and "-?" all match. The test for an empty
    // argument keeps the second character from being read past its end.
    if (argc < 2 || argv[1][0] == '?' || (argv[1][0] != '\0' && argv[1][1] == '?')) {
        print_usage(options);
        return 1;
    }

    // Starts from the default, so a command line of switches alone still has an input file.
    std::string input = options.input_file;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if ((arg[0] == '-' || arg[0] == '/') && !is_host_path(arg)) {
            // Only the letter after the switch character counts: "/Batch" acts as "/B".
            switch (toupper(static_cast<unsigned char>(arg[1]))) {
            case 'B': options.batch_state = 1; break;
            // Also takes back an earlier /B. "/B /N" ends interactive without automatic picks; "/N
            // /B" ends in batch mode, where the check after the loop turns automatic picking on
            // again.
            case 'N':
                options.auto_pick = 0;
                options.batch_state = 0;
                break;
            case 'M':
                options.display_mode = ranged_switch(arg, 1, 10, "\nWARNING: Mode value out of range: %s\n",
                                                     "Defaulting to Mode 3 (VGA, 640x480)\n\n", 3);
                break;
            case 'C':
                options.chipset =
                    ranged_switch(arg, 1, 2, "\nWARNING: Chipset out of range: %s\n", "Defaulting to ET3000\n\n", 1);
                break;
            case 'F': {
                // The name follows the letter directly: "/Froman" gives "roman.vec".
                std::string font = arg + 2;
                complete_name(font, ".vec");
                // The font name's field holds 127 characters: a longer name
                // is refused by name, never cut to another file's.
                if (font.size() >= sizeof options.font_file) {
                    fprintf(stderr, "\nERROR: Font file name longer than %zu characters: %s\n",
                            sizeof options.font_file - 1, font.c_str());
                    return 1;
                }
                snprintf(options.font_file, sizeof options.font_file, "%s", font.c_str());
                break;
            }
            // An unknown switch only warns; the run goes on without it.
            default: fprintf(stderr, "\nWARNING: Unrecognized switch: %s\n", arg); break;
            }
        } else {
            // With several names the last one wins.
            input = arg;
        }
        // Runs after switches too, so the default name is completed as well; repeating it adds no
        // second extension.
        complete_name(input, ".dmx");
    }
    // Stands after the loop so that it holds for any order of /N and /B.
    if (options.batch_state == 1) options.auto_pick = 1;

    if (dos_full_path(input.c_str(), options.input_file) != 0) {
        fputs("Invalid input filespec!", stderr);
        return 1;
    }
    // Both spellings have to be noted before dos_upper changes the names in place, since the typed
    // case is lost after that.
    dos_keep_spelling(options.input_file);  // the file as typed, though the name is upper-cased
    dos_keep_spelling(options.font_file);
    dos_upper(options.input_file);
    dos_upper(options.font_file);
    return -1;
}
