// The plot package: display set-up from settings, command line or menu; a
// pen-plotter drawing model in world coordinates with a stroke font; the
// graphic locator; recording of plots in plot files, with hardcopy or a
// plot queue. Everything draws through the video driver (video.h).
//
// Calling order: INIPLT, OPNPLT, drawing operations, PLTPEN(.., .., PEN_CLOSE).
// Before INIPLT and after the close every drawing operation does nothing.
#pragma once

#include "video.h"

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------- records

// Longest text setting, terminating NUL not counted.
constexpr int PLOT_TEXT_MAX = 259;

// One stroke of a glyph, in glyph units (1024 = character height, origin
// at the lower left of the character cell).
struct stroke_record {
    int16_t pen;  // 1 draw to the point, 0 move to it; (0, 0, 0) ends the glyph
    int16_t x, y;
};

// The stroke font as the font file holds it.
struct stroke_font {
    uint16_t count;          // N, stroke records
    uint16_t index[128];     // entry k: code k + 1; 1-based first record, 0 = no glyph
    stroke_record *strokes;  // N records, taken once by INIPLT
};

// Plot modes.
enum {
    PLOT_NONE = 0,     // before INIPLT
    PLOT_CLOSED = -1,  // initialised, or the plot closed
    PLOT_SCREEN = 1,   // screen only
    PLOT_BOTH = 2,     // screen and plot file
    PLOT_FILE = 3      // plot file only
};

// Error kinds of plot_state.
enum {
    PLOT_ERR_NONE = 0,
    PLOT_ERR_WRITE = 2  // a plot-file write failed and is not yet reported
};

// The package's one state record.
struct plot_state {
    int16_t plot_mode;             // PLOT_
    int16_t display_mode;          // 1 to 10, the video mode row
    uint16_t colour;               // current drawing colour index
    bool colour_pending;           // next recorded pen operation writes a colour record first
    bool window_pending;           // ... and a window record
    float xmin, ymin, xmax, ymax;  // world window
    float pen_x, pen_y;            // pen position, world units
    float xs, ys;                  // world units per pixel
    int16_t pen_column, pen_row;   // pixel of the pen
    int16_t error_kind;            // PLOT_ERR_
    double degree_factor;          // pi / 180
    FILE *plot_file;               // the open temporary plot file, or null
    stroke_font font;
    locator cursor;  // used by GETLOC

    // Surface of the open plot: the display mode's, or 1024 x 768 with 255
    // colours in plot mode 3.
    int16_t width, height;  // W, H
    uint16_t colours;
    bool screen;  // OPNPLT switched the display into graphics

    // Settings.
    int16_t chipset;  // 1 ET3000, 2 ET4000
    bool prompt;      // ask before keeping a plot at the close
    bool analyst;     // the analyst's screen (ANALYST=Y)
    float band_low, band_high;
    bool hardcopy_on;  // hand kept plots to the hardcopy program
    char temp_dir[PLOT_TEXT_MAX + 1];
    char temp_name[PLOT_TEXT_MAX + 1];
    char saved_name[PLOT_TEXT_MAX + 1];
    char hardcopy[PLOT_TEXT_MAX + 1];   // hardcopy command, upper case
    char queue_dir[PLOT_TEXT_MAX + 1];  // always ends with a backslash
    char font_name[PLOT_TEXT_MAX + 1];

    // Plot queue, as QUENAM found it.
    int32_t queue_total;  // bytes of the queue's plot files
    int16_t next_plot;    // number of the saved file name
};

extern plot_state plot_current;

// Back to the state before INIPLT (font released, plot file closed without
// being kept). For tests and for the viewer.
void plot_reset();

// Settings of the [GRAFOX] section, as PLTINI reads them.
struct plot_settings {
    int16_t display_mode;       // 1 to 10, 0 when absent or out of range
    int16_t chipset;            // 1 or 2, 0 when absent or out of range
    bool prompt;                // value began with "Y"
    bool analyst;               // ANALYST: the analyst's screen beyond the DOS one
    float band_low, band_high;  // BANDPASS: corners, Hz, of its band-pass (0: none)
    char font[PLOT_TEXT_MAX + 1];
    char queue[PLOT_TEXT_MAX + 1];
    char hardcopy[PLOT_TEXT_MAX + 1];
    char temp_dir[PLOT_TEXT_MAX + 1];
};

// ---------------------------------------------------------------- set-up

// Report kinds of PLTERR.
enum {
    PLTERR_SILENT = -1,  // print nothing (a pending write error still is)
    PLTERR_FATAL = 0,    // print, end the program with status 1
    PLTERR_NOTE = 1,     // print and return
    PLTERR_SCREEN = 2    // print, add the plot-mode-1 notice, set plot mode 1
};

// The package's error reporter; everything goes to standard error. A
// pending plot-file write error is reported instead of the message (a fatal
// message still follows it).
//   returns the number of characters printed, or 0.
int PLTERR(int16_t kind, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Reads the [GRAFOX] section of the initialisation file into `settings`
// (emptied first). A file that cannot be opened is a warning.
void PLTINI(const char *path, plot_settings &settings);

// Gathers the settings (file, then the command line: a mode of 1 to 10, a
// chipset of 1 or 2, a non-empty font name; prompt override -1 never ask,
// 1 always ask, else as the file says), asks for a display mode on the text
// screen when none is given, loads the font and initialises plot_state.
// Failures end the program (status 1); end of input at a menu is the
// unhandled-failure report.
//   returns 0.
int16_t INIPLT(const char *ini_path, int16_t mode, int16_t chipset, const char *font, int16_t prompt_override);

// What INIPLT sets: the drawing colour and the world window 0..10 x 0..8.
constexpr uint16_t PLOT_INITIAL_COLOUR = 7;
constexpr float PLOT_INITIAL_XMAX = 10.0f, PLOT_INITIAL_YMAX = 8.0f;
// The surface of a plot mode 3 plot, which has no screen.
constexpr int16_t PLOT_FILE_WIDTH = 1024, PLOT_FILE_HEIGHT = 768;
constexpr uint16_t PLOT_FILE_COLOURS = 255;
// The graphic cursor OPNPLT sets up: its colour and its coarse and fine steps.
constexpr int16_t PLOT_CURSOR_COLOUR = 15;
constexpr int16_t PLOT_CURSOR_COARSE_STEP = 10, PLOT_CURSOR_FINE_STEP = 1;

// Opens a plot in plot mode 1, 2 or 3 (0: ask with the plot-mode menu):
// switches the display into graphics, opens the temporary plot file for
// modes 2 and 3, computes the scales and the locator constants.
//   returns 0.
int16_t OPNPLT(int16_t mode);

// ---------------------------------------------------------------- drawing

// Pen codes. The negative of a code makes the point reached the new origin;
// other codes are ignored.
constexpr int16_t PEN_DRAW = 2;            // draw to (x, y)
constexpr int16_t PEN_MOVE = 3;            // move to it
constexpr int16_t PEN_DRAW_RELATIVE = 12;  // the same, (x, y) from the pen
constexpr int16_t PEN_MOVE_RELATIVE = 13;
constexpr int16_t PEN_CLOSE = 999;  // closes the plot, as -999 does

// Moves the pen as its code says.
//   returns the close's result (ENDPLT's in plot modes 2 and 3), else 0.
int16_t PLTPEN(float x, float y, int16_t code);

// Sets the drawing colour (modulo the colour count) for the next pen
// operation.
void PENCLR(uint16_t colour);

// Fills the rectangle between two world corners, both included, with the
// colour; screen only, the current colour is kept.
void FILBOX(float x1, float y1, float x2, float y2, uint16_t colour);

// Draws `count` characters of the text from (x, y) at the height and angle
// (degrees, counter-clockwise). A negative count centres the text on the
// point as if it had |count| characters. The pen is left at (x, y).
void VECTXT(float x, float y, float height, const char *text, float angle, int16_t count);

// Draws n samples into the box (x1, y1)-(x2, y2), the zero level on its
// vertical centre; a sample equal to |scale| reaches the top (scale 0: the
// largest |sample|). Two or more samples per pixel column give one
// vertical span per column on the screen, not recorded; fewer a polyline
// through PLTPEN.
void DRWTRC(float x1, float y1, float x2, float y2, int16_t scale, int32_t n, const int16_t *samples);

// Shows the graphic cursor at (x, y), tracks it by keys and mouse and stores
// the final position back in x and y: the corner of the cursor's pixel, as
// near as a point gets that maps back to that pixel.
//   returns 1 left button, 2 right button, else the key code; 0 without a
//   screen (x and y untouched). With cursor.report set, also LOC_MOVED when
//   the cursor moved and LOC_WHEEL when the wheel turned (cursor.wheel
//   steps, cursor.shifts the shift keys held).
int16_t GETLOC(float &x, float &y);
constexpr int16_t LOC_MOVED = 3, LOC_WHEEL = 4;  // no key has these codes

// After GETLOC with cursor.report set ended by a button: whether the
// cursor was dragged with the button held, and where it was let go.
bool locator_drag(float &x, float &y);

// W and H of the open plot's surface.
int16_t PIXWID();
int16_t PIXHGT();

// ---------------------------------------------------------------- plot files

// Record kinds of a plot file (little-endian, no header).
constexpr int16_t PLOT_REC_WINDOW = 32000;
constexpr int16_t PLOT_REC_COLOUR = 32001;
constexpr int16_t PLOT_REC_END = -32767;  // 0x8001
// Any other first word is a pen record, the word being its pen code.

// What follows the kind word of a record: 16-bit words, then floats.
struct plot_record_layout {
    int words;
    int floats;
};
constexpr plot_record_layout PLOT_WINDOW_LAYOUT{0, 4};  // xmin, ymin, xmax, ymax: 18 bytes
constexpr plot_record_layout PLOT_COLOUR_LAYOUT{1, 0};  // colour: 4 bytes
constexpr plot_record_layout PLOT_END_LAYOUT{0, 0};     // 2 bytes
constexpr plot_record_layout PLOT_PEN_LAYOUT{0, 2};     // x, y: 10 bytes

// The layout of the record a kind word starts.
constexpr plot_record_layout plot_layout_of(int16_t kind) {
    return kind == PLOT_REC_WINDOW   ? PLOT_WINDOW_LAYOUT
           : kind == PLOT_REC_COLOUR ? PLOT_COLOUR_LAYOUT
           : kind == PLOT_REC_END    ? PLOT_END_LAYOUT
                                     : PLOT_PEN_LAYOUT;
}

// Bytes of a record after its kind word, and in all.
constexpr int plot_field_bytes(plot_record_layout l) { return 2 * l.words + 4 * l.floats; }
constexpr int plot_record_bytes(plot_record_layout l) { return 2 + plot_field_bytes(l); }
// The longest record, the window record.
constexpr int PLOT_RECORD_MAX = plot_record_bytes(PLOT_WINDOW_LAYOUT);
static_assert(plot_record_bytes(PLOT_COLOUR_LAYOUT) <= PLOT_RECORD_MAX &&
                  plot_record_bytes(PLOT_PEN_LAYOUT) <= PLOT_RECORD_MAX,
              "every record fits the longest");

// Creates the temporary plot file (temporary directory, else $TMP, else the
// current directory; name TEMP$.GRF).
//   returns 0, or -1 after reporting (plot mode 1 is then set).
int16_t OPNTMP();

// Ends the recorded plot: writes the end record, closes the file, then when
// keep is set copies it into the plot queue (or hands it to the hardcopy
// program when that switch is on), and deletes the temporary file.
//   returns 0, or -1 after a reported failure.
int16_t ENDPLT(bool keep);

// Chooses the saved file name: the plot queue directory + PLOTnnnn.GRF with
// the next free number; sets queue_total, next_plot and saved_name.
//   returns 0.
int16_t QUENAM();

// Free bytes (at most 32 bits' worth) of the file system holding the path.
uint32_t DSKFRE(const char *path);

// Turns the hardcopy switch on (nonzero) or off. Off at start.
void HRDCPY(int16_t on);

// ---------------------------------------------------------------- replay

// Outcome of a replay.
enum {
    REPLAY_OK = 0,
    REPLAY_OPEN_FAILED = 1,  // the file cannot be read
    REPLAY_TRUNCATED = 2,    // a record is cut short
    REPLAY_NO_END = 3,       // the file ends without an end record
    REPLAY_BAD_WINDOW = 4    // a window record of non-finite or empty extent
};

// Draws a plot file through PLTPEN and PENCLR into the open plot (mode 1):
// window records set the window and the scales, colour records the colour,
// pen records are passed on as they stand, the end record stops. Bytes
// after the end record are ignored.
//   records: set to the number of records drawn.
//   offset: set to the byte offset of the failure (or of the end).
//   returns REPLAY_.
int plot_replay(const char *file_name, int32_t &records, int32_t &offset);

// The text of a REPLAY_ status.
const char *replay_status_text(int status);
