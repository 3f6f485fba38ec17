// Plot set-up: the error reporter, the [GRAFOX] settings, the display-mode,
// chipset and plot-mode menus, the stroke font and opening a plot.
#include "plot.h"
#include "plot_internal.h"

#include "platform.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Sets the package up in two calls that share the single record plot_current. INIPLT reads the
// settings through PLTINI, lets its arguments override them, asks by menu for a display mode if
// neither gives one, loads the font and leaves the plot mode at PLOT_CLOSED. OPNPLT accepts only
// that state; it picks the drawing surface, starts recording when asked and derives the scales and
// cursor limits from the surface. Problems go through PLTERR, which can end the program or change
// the plot mode, so callers must set their own mode before calling anything that may report.
plot_state plot_current;

void plot_set_text(char *field, const char *text) {
    int n = 0;
    // The field must hold PLOT_TEXT_MAX + 1 bytes: n stops at 259 at the latest, which leaves the
    // last byte for the NUL.
    while (n < PLOT_TEXT_MAX && text[n]) {
        field[n] = text[n];
        n++;
    }
    field[n] = '\0';
}

bool plot_ends_with_separator(const char *text) {
    size_t n = strlen(text);
    // The length test comes first because an empty text has no last character to look at.
    return n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/');
}

void plot_reset() {
    if (plot_current.plot_file) fclose(plot_current.plot_file);
    free(plot_current.font.strokes);
    // All zero means PLOT_NONE, so OPNPLT refuses until INIPLT has run again. It also nulls the
    // font and file pointers just released, so a second reset or a new font load does not release
    // them twice.
    memset(&plot_current, 0, sizeof plot_current);
}

// ---------------------------------------------------------------- PLTERR

int PLTERR(int16_t kind, const char *format, ...) {
    plot_state &p = plot_current;
    int printed = 0;
    // Buffered standard output goes out first, so that the report appears after the text printed
    // before it.
    fflush(stdout);
    // Tested before the kind, so even PLTERR_SILENT reports a pending write error; ENDPLT makes
    // such a call for just this purpose. Clearing the kind afterwards makes each failure show
    // once.
    if (p.error_kind == PLOT_ERR_WRITE) {
        printed = fprintf(stderr, "\nERROR: Write error to: %s\n", p.temp_name);
        printed += fprintf(stderr, "       Plot file not saved.\n");
        p.plot_mode = PLOT_SCREEN;
        p.error_kind = PLOT_ERR_NONE;
        // A fatal report must still stop the program.
        if (kind != PLTERR_FATAL) {
            fflush(stderr);
            return printed;
        }
    }
    if (kind == PLTERR_SILENT) return 0;
    va_list args;
    va_start(args, format);
    printed += vfprintf(stderr, format, args);
    va_end(args);
    if (kind == PLTERR_SCREEN) {
        printed += fprintf(stderr, "       Plot mode 1 (display only) is set.\n\n");
        // plot_record_pen writes in modes 2 and 3 only, so this also stops recording; OPNTMP
        // relies on it when the file cannot be created.
        p.plot_mode = PLOT_SCREEN;
    }
    fflush(stderr);
    // load_font and OPNPLT carry on as if a fatal report does not come back; returning here would
    // let them use closed files or null pointers.
    if (kind == PLTERR_FATAL) exit(1);
    return printed;
}

// ---------------------------------------------------------------- PLTINI

namespace {

// Longest piece of a settings line.
constexpr int INI_PIECE = 254;

// Compares a prefix only, with case significant: the line must be in upper case already, and
// HARDCOPY= matches the key HARD.
bool begins_with(const char *line, const char *key) { return strncmp(line, key, strlen(key)) == 0; }

// Decimal integer as the C library's atoi reads it: blanks, a sign, the
// leading digits; no digits give 0.
int read_int(const char *text) {
    while (*text == ' ' || *text == '\t') text++;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    while (*text >= '0' && *text <= '9') {
        // Further digits are consumed but not added once the value has six, so it cannot overflow:
        // 1234567 gives 123456, still far outside the ranges callers accept.
        if (value < 100000) value = value * 10 + (*text - '0');
        text++;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

void PLTINI(const char *path, plot_settings &settings) {
    // Zero or an empty string stands for an absent key, and INIPLT picks its defaults by testing
    // for that.
    memset(&settings, 0, sizeof settings);
    FILE *f = dos_fopen(path, "r");
    if (!f) {
        PLTERR(PLTERR_NOTE, "\nWARNING: Unable to open initialization file: %s\n", path);
        return;
    }
    char line[INI_PIECE + 1];
    bool in_section = false;
    // Without the section the loop ends at the end of the file with in_section false; the key loop
    // is then skipped and the settings stay empty.
    while (!in_section && text_read_line(f, line, sizeof line) >= 0) {
        dos_upper(line);
        in_section = begins_with(line, "[GRAFOX]");
    }
    // Keys in the order they are tried; the first that begins the line wins.
    enum { K_MODE, K_CHIPSET, K_PROMPT, K_HARD, K_TEMP, K_FONT, K_QUEUE, K_ANALYST, K_BAND, K_COUNT };
    static const char *const keys[K_COUNT] = {
        "DISPLAYMODE", "CHIPSET", "PROMPTBEFORESAVING", "HARD", "TEMP", "FONT", "PLOTQUEUE", "ANALYST", "BANDPASS"};
    while (in_section && text_read_line(f, line, sizeof line) >= 0) {
        // The whole line changes case, not just the key: "y" counts as "Y", and paths and the
        // hardcopy command are stored in upper case.
        dos_upper(line);
        if (line[0] == '[') break;
        int key = 0;
        while (key < K_COUNT && !begins_with(line, keys[key])) key++;
        if (key == K_COUNT) continue;
        // Splits at the first equals sign, so a later one remains part of the value.
        const char *value = strchr(line, '=');
        if (!value) continue;
        value++;
        while (*value == ' ') value++;
        switch (key) {
        case K_MODE: {
            int mode = read_int(value);
            settings.display_mode = static_cast<int16_t>(mode >= 0 && mode <= VIDEO_MODE_COUNT ? mode : 0);
            break;
        }
        case K_CHIPSET: {
            int chipset = read_int(value);
            settings.chipset = static_cast<int16_t>(chipset == 1 || chipset == 2 ? chipset : 0);
            break;
        }
        case K_PROMPT: settings.prompt = value[0] == 'Y'; break;
        case K_HARD: plot_set_text(settings.hardcopy, value); break;
        case K_TEMP: plot_set_text(settings.temp_dir, value); break;
        case K_FONT: plot_set_text(settings.font, value); break;
        case K_QUEUE: plot_set_text(settings.queue, value); break;
        case K_ANALYST: settings.analyst = value[0] == 'Y'; break;
        case K_BAND: {
            // Two corners in Hz, low then high, apart by blanks or a comma.
            char *end = nullptr;
            // For "0.5, 10" strtod stops at the comma, the loop steps over the comma and the
            // blank, and the second call reads 10. Text that is no number gives 0, which the test
            // below rejects.
            double low = strtod(value, &end);
            while (*end == ' ' || *end == ',') end++;
            double high = strtod(end, nullptr);
            // Both corners are stored or neither, so a half-valid pair leaves the filter as it
            // was.
            if (low > 0.0 && high > low && high < 1e6) {
                settings.band_low = static_cast<float>(low);
                settings.band_high = static_cast<float>(high);
            }
            break;
        }
        }
    }
    fclose(f);
}

// ---------------------------------------------------------------- menus

int16_t plot_menu_answer() {
    char line[128];
    // The menu prompts end without a newline and could otherwise stay in the buffer while the
    // program waits.
    fflush(stdout);
    // The rest of a long line is discarded with it.
    if (text_read_record(stdin, line, static_cast<int>(sizeof line) - 1) < 0) unhandled_failure(FAIL_PAST_END, "CON");
    const char *text = line;
    while (*text == ' ' || *text == '\t') text++;
    // Steps over one sign to check that a digit follows; read_int then starts again at the sign.
    const char *digits = text + (*text == '+' || *text == '-');
    if (*digits < '0' || *digits > '9') return -1;
    int value = read_int(text);
    // The range test runs before the narrowing to 16 bits: 65537 would otherwise wrap to 1 and be
    // taken as a valid choice.
    return static_cast<int16_t>(value < -1000 || value > 1000 ? -1 : value);
}

namespace {

// Asks again until the answer is in range; text that is no number arrives as -1 and is refused the
// same way.
int16_t display_mode_menu() {
    for (;;) {
        fputs("\nChoose a display mode:\n"
              "   1)   2 color  720x348 Hercules Graphics Card\n"
              "   2)  16 color  640x350 EGA\n"
              "   3)  16 color  640x480 VGA\n"
              "   4)  16 color  800x600 SVGA\n"
              "   5)  16 color 1024x768 SVGA < Tseng only\n"
              "   7) 256 color  640x350 SVGA < Tseng only\n"
              "   8) 256 color  640x480 SVGA < Tseng only\n"
              "   9) 256 color  800x600 SVGA < Tseng only\n"
              "  10) 256 color 1024x768 SVGA < Tseng only\n"
              "Display mode? -> ",
              stdout);
        int16_t mode = plot_menu_answer();
        if (mode >= 1 && mode <= VIDEO_MODE_COUNT) return mode;
        fputs("\n", stdout);
    }
}

int16_t chipset_menu() {
    for (;;) {
        fputs("\nWhich chipset does your display adapter use:\n"
              "   1) Tseng Labs ET3000\n"
              "   2) Tseng Labs ET4000\n"
              "Chipset? -> ",
              stdout);
        int16_t chipset = plot_menu_answer();
        if (chipset == 1 || chipset == 2) return chipset;
        fputs("\n", stdout);
    }
}

// The menu numbers equal the PLOT_ values, so the answer is returned as the plot mode without
// translation.
int16_t plot_mode_menu() {
    for (;;) {
        fputs("\nChoose a plotting mode:\n"
              "   1) Display plot on screen only.\n"
              "   2) Display and save plot to disk.\n"
              "   3) Save plot to disk only, no display.\n"
              "Plot mode? -> ",
              stdout);
        int16_t mode = plot_menu_answer();
        if (mode >= PLOT_SCREEN && mode <= PLOT_FILE) return mode;
        fputs("\n", stdout);
    }
}

// ---------------------------------------------------------------- font

bool has_directory(const char *name) { return strchr(name, '/') || strchr(name, '\\') || (name[0] && name[1] == ':'); }

// Low byte first, whatever the host's byte order: 0x34, 0x12 gives 0x1234.
uint16_t little16(const unsigned char *b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }

// Opens the font file. A bare name not found in the current directory is
// looked for beside the initialisation file, where the suite's own font
// is delivered.
FILE *open_font(const char *name, const char *ini_path) {
    FILE *f = dos_fopen(name, "rb");
    if (f || has_directory(name) || !ini_path) return f;
    std::string dir = ini_path;
    size_t cut = dir.find_last_of("/\\:");
    // An initialisation path without a directory means the current directory, which the first
    // attempt already covered.
    if (cut == std::string::npos) return nullptr;
    // Keeps the separator, so the name can be appended directly: C:\QK\QUAKEKIT.INI leaves C:\QK\.
    dir.resize(cut + 1);
    return dos_fopen((dir + name).c_str(), "rb");
}

void load_font(const char *name, const char *ini_path) {
    stroke_font &font = plot_current.font;
    free(font.strokes);
    font = stroke_font{};
    FILE *f = open_font(name, ini_path);
    if (!f) {
        PLTERR(PLTERR_FATAL, "ERROR: Unable to open file: %s\n\n", name);
        return;
    }
    // The header is 258 bytes: the record count, then the 128 index entries.
    unsigned char head[2 + 2 * 128];
    if (fread(head, 1, sizeof head, f) != sizeof head) {
        fclose(f);
        PLTERR(PLTERR_FATAL, "ERROR: Read error in: %s\n\n", name);
    }
    uint16_t count = little16(head);
    for (int k = 0; k < 128; k++) font.index[k] = little16(head + 2 + 2 * k);
    size_t bytes = static_cast<size_t>(count) * 6;
    // The records must fit one 64 KB segment.
    if (bytes >= 65536) {
        fclose(f);
        PLTERR(PLTERR_FATAL, "ERROR: Read error in: %s\n\n", name);
    }
    // At least one byte is requested, because malloc(0) may return null and an empty font would
    // look like a lack of memory.
    unsigned char *raw = static_cast<unsigned char *>(malloc(bytes ? bytes : 1));
    font.strokes = static_cast<stroke_record *>(malloc(count ? count * sizeof(stroke_record) : 1));
    if (!raw || !font.strokes) {
        fclose(f);
        PLTERR(PLTERR_FATAL, "ERROR: Not enough memory: INIPLT()\n\n");
    }
    if (fread(raw, 1, bytes, f) != bytes) {
        fclose(f);
        free(raw);
        PLTERR(PLTERR_FATAL, "ERROR: Read error in: %s\n\n", name);
    }
    fclose(f);
    // Decoding field by field keeps the file's 6-byte records independent of the host's byte order
    // and struct layout. The cast restores the sign: 0xFFFF becomes -1.
    for (uint16_t i = 0; i < count; i++) {
        font.strokes[i].pen = static_cast<int16_t>(little16(raw + 6 * i));
        font.strokes[i].x = static_cast<int16_t>(little16(raw + 6 * i + 2));
        font.strokes[i].y = static_cast<int16_t>(little16(raw + 6 * i + 4));
    }
    font.count = count;
    free(raw);
}

}  // namespace

// ---------------------------------------------------------------- INIPLT

int16_t INIPLT(const char *ini_path, int16_t mode, int16_t chipset, const char *font, int16_t prompt_override) {
    plot_state &p = plot_current;
    p.temp_dir[0] = p.queue_dir[0] = p.temp_name[0] = p.saved_name[0] = p.hardcopy[0] = '\0';
    plot_settings s;
    PLTINI(ini_path, s);
    plot_set_text(p.hardcopy, s.hardcopy);
    plot_set_text(p.temp_dir, s.temp_dir);

    p.analyst = s.analyst;
    p.band_low = s.band_low;
    p.band_high = s.band_high;
    p.chipset = s.chipset == 1 || s.chipset == 2 ? s.chipset : 1;
    // A valid argument beats the file; any other value, such as the 0 grfview passes, keeps the
    // file's choice or the default 1.
    if (chipset == 1 || chipset == 2) p.chipset = chipset;

    int16_t display = s.display_mode;
    if (mode >= 1 && mode <= VIDEO_MODE_COUNT) display = mode;
    if (display < 1 || display > VIDEO_MODE_COUNT) {
        display = display_mode_menu();
        // Asked only when the mode came from the menu; the answer then replaces the chipset from
        // the file and from the argument.
        if (display >= 5) p.chipset = chipset_menu();
    }
    p.display_mode = display;
    current_video.chipset = p.chipset;

    plot_set_text(p.font_name, s.font[0] ? s.font : "SIMPLEX.VEC");
    if (font && font[0]) plot_set_text(p.font_name, font);

    if (s.queue[0]) {
        plot_set_text(p.queue_dir, s.queue);
    } else {
        char cwd[256];
        // A current directory too long to name is still reached as ".".
        plot_set_text(p.queue_dir, getcwd(cwd, sizeof cwd) ? cwd : ".");
    }
    // QUENAM appends file names directly, hence the separator. The length test keeps strcat inside
    // the field: 258 characters grow to 259 plus the NUL, which fills its 260 bytes.
    if (!plot_ends_with_separator(p.queue_dir) && strlen(p.queue_dir) < PLOT_TEXT_MAX) strcat(p.queue_dir, "\\");

    p.prompt = s.prompt;
    // Only -1 and 1 override; with any other value the file's setting stands.
    if (prompt_override == -1) p.prompt = false;
    if (prompt_override == 1) p.prompt = true;

    p.colour = PLOT_INITIAL_COLOUR;
    p.xmin = 0.0f;
    p.xmax = PLOT_INITIAL_XMAX;
    p.ymin = 0.0f;
    p.ymax = PLOT_INITIAL_YMAX;
    p.pen_x = p.pen_y = 0.0f;
    p.pen_column = p.pen_row = 0;
    p.colour_pending = p.window_pending = true;

    load_font(p.font_name, ini_path);

    double pi = atan(1.0) * 4.0;
    p.degree_factor = pi * (1.0 / 180.0);
    // This is the state OPNPLT checks for, set once settings and font are in place.
    p.plot_mode = PLOT_CLOSED;
    p.error_kind = PLOT_ERR_NONE;
    return 0;
}

// ---------------------------------------------------------------- OPNPLT

int16_t OPNPLT(int16_t mode) {
    plot_state &p = plot_current;
    // Refuses both PLOT_NONE, before INIPLT, and an open plot. Text mode is restored first, so the
    // message does not go to a graphics screen.
    if (p.plot_mode != PLOT_CLOSED) {
        restore_text_mode();
        PLTERR(PLTERR_FATAL, "\nERROR: Plot software is not initialized or plot already open.\n\n");
    }
    if (mode == 0) mode = plot_mode_menu();
    // The table is indexed by the mode number itself, with no subtraction of 1.
    const video_mode &row = video_modes[p.display_mode];
    p.width = row.width;
    p.height = row.height;
    p.colours = static_cast<uint16_t>(row.colours);
    p.screen = false;
    switch (mode) {
    case PLOT_SCREEN:
    case PLOT_BOTH:
        // Must precede OPNTMP: if the file cannot be opened, PLTERR changes the mode to 1, and a
        // later assignment would undo that.
        p.plot_mode = mode;
        set_video_mode(p.display_mode);
        p.screen = true;
        if (mode == PLOT_BOTH) OPNTMP();
        break;
    case PLOT_FILE:
        p.plot_mode = mode;
        p.width = PLOT_FILE_WIDTH;
        p.height = PLOT_FILE_HEIGHT;
        p.colours = PLOT_FILE_COLOURS;
        OPNTMP();
        break;
    default:
        p.plot_mode = PLOT_SCREEN;
        PLTERR(PLTERR_SCREEN, "\nERROR: Unknown plot mode: %d\n\n", mode);
        break;
    }
    // Divides by the steps between pixels, not by the pixel count: 10 units over 640 columns give
    // 10 / 639, about 0.01565, so xmax falls on column 639, the last one. It has to follow the
    // switch, which may replace width and height.
    p.xs = std::fabs(p.xmax - p.xmin) / static_cast<float>(p.width - 1);
    p.ys = std::fabs(p.ymax - p.ymin) / static_cast<float>(p.height - 1);

    locator &c = p.cursor;
    c.colour = PLOT_CURSOR_COLOUR;
    c.coarse_row = c.coarse_column = PLOT_CURSOR_COARSE_STEP;
    c.fine_row = c.fine_column = PLOT_CURSOR_FINE_STEP;
    c.lowest_row = c.lowest_column = 0;
    // Taken from the surface chosen above, so plot mode 3 gets 768 rows and 1024 columns whatever
    // the display mode.
    c.row_limit = p.height;
    c.column_limit = p.width;
    return 0;
}
