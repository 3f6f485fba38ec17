// eventpng: one event drawn as a PNG picture through the plot package:
// every trace stacked with its station and component on a UTC time axis,
// the phase file's P, S and coda marks with their weights, and the
// analyst's picks of a picks.csv in another colour. The main body is a
// function of a library, for a runner that draws without executing it.
#include "eventpng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "event_read.h"
#include "pc.h"
#include "platform.h"
#include "plot.h"
#include "report.h"
#include "timeconv.h"

namespace {

// Reads the command line, loads the event and the analyst's row, draws into an off-screen display
// and saves that as a PNG. run opens the plot before it calls draw_event, because wx and wy
// convert pixels through plot_current, which the whole layout depends on. draw_event settles one
// time axis and hands it to draw_axis, draw_trace and mark, so ticks, samples and picks line up.
// What is drawn later covers what was drawn earlier, so the order of the calls is part of the
// layout. Usage errors end the process at once, while a failed read or write comes back from run
// as an exit status.
const char *const usage_text = "Usage: eventpng [options] [--] EVENT.DMX\n"
                               "\n"
                               "Draws one event as a PNG picture of 1024 x 768 pixels: every trace of its\n"
                               "ZEKO waveform file stacked, labelled with station, component and miniSEED\n"
                               "name, on a time axis in UTC; the picks of the phase file beside it (P and S\n"
                               "with their weights, the coda's end) as solid lines; and the analyst's P and\n"
                               "S from a picks.csv (file,network,station,channels,p_time,s_time) as dashed\n"
                               "lines of another colour.\n"
                               "\n"
                               "Options:\n"
                               "  -o, --output FILE    the picture (default: the event file's name up to its\n"
                               "                       first dot, with .png)\n"
                               "      --picks FILE     the analyst's picks (default: picks.csv beside the\n"
                               "                       event file, else NAME_PICKS.CSV beside it)\n"
                               "      --no-picks       no analyst's picks\n"
                               "  -w, --window SECONDS only SECONDS of the traces, from a quarter of them\n"
                               "                       before the earliest pick (default: the whole traces)\n"
                               "  -h, --help           this text\n"
                               "\n"
                               "The picks.csv row of the event is the one whose recording, imported, gives\n"
                               "the event's name, else the first of its station whose P lies within the\n"
                               "traces. Without a phase file the traces are drawn without marks.\n"
                               "\n"
                               "Exit status: 0 drawn; 1 the event could not be read or the picture not\n"
                               "written; 2 wrong usage.\n";

// usage_text states these three numbers to the user; change both together.
constexpr int EXIT_DRAWN = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The picture: display mode 10 (1024 x 768, 256 colours, ET4000).
constexpr int16_t PICTURE_MODE = 10;
constexpr int16_t PICTURE_CHIPSET = 2;

// Colours of the adapter's default palette.
enum : uint16_t {
    INK_BLACK = 0,
    INK_BLUE = 1,
    INK_GREEN = 2,
    INK_RED = 4,
    INK_MAGENTA = 5,
    INK_BROWN = 6,
    INK_GREY = 7,
    INK_DARK_GREY = 8,
    INK_WHITE = 15,
    INK_PALE = 29,  // a light grey of the grey ramp, for the bands
};
constexpr uint16_t INK_TRACE = INK_BLACK;
constexpr uint16_t INK_P = INK_RED;
constexpr uint16_t INK_S = INK_BLUE;
constexpr uint16_t INK_CODA = INK_GREEN;
constexpr uint16_t INK_ANALYST_P = INK_MAGENTA;
constexpr uint16_t INK_ANALYST_S = INK_BROWN;

// Layout, pixels.
constexpr int LEFT = 128;  // the labels' column
// The plot area is 1010 - 128 = 882 pixels wide and 712 - 62 = 650 high. The tick spacing, the
// time scale and the height of the bands all follow from these four limits.
constexpr int RIGHT = 1010;
constexpr int TOP = 62;      // below title and legend
// The axis caption has its baseline at BOTTOM + 46 = 758, close to the last row, 767, so there is
// little room to move this down.
constexpr int BOTTOM = 712;  // above the time axis' labels

// Never returns, so callers need no error path after it. It is called only while the command line
// is parsed, before the event is loaded.
[[noreturn]] void usage_error(const std::string &message) {
    std::fprintf(stderr, "eventpng: %s\nTry 'eventpng --help' for more information.\n", message.c_str());
    std::exit(EXIT_USAGE);
}

// Pixels (column from the left, row from the top) to the plot's world.
float wx(double column) {
    const plot_state &p = plot_current;
    return static_cast<float>(p.xmin + column * p.xs);
}
float wy(double row) {
    const plot_state &p = plot_current;
    // Rows count downwards and world y upwards, hence the reversal: in a picture 768 high, row 767
    // maps to ymin and row 0 to 767 steps above it.
    return static_cast<float>(p.ymin + (p.height - 1 - row) * p.ys);
}

void line(double c1, double r1, double c2, double r2, uint16_t ink) {
    PENCLR(ink);
    PLTPEN(wx(c1), wy(r1), PEN_MOVE);
    PLTPEN(wx(c2), wy(r2), PEN_DRAW);
}

void dashed_vline(double column, double r1, double r2, uint16_t ink) {
    // Dashes of 4 pixels with gaps of 4, the last one cut at r2: from 0 to 10 it draws 0 to 4 and
    // 8 to 10.
    for (double r = r1; r < r2; r += 8.0) line(column, r, column, std::min(r + 4.0, r2), ink);
}

// Text of `height` pixels whose baseline starts at the pixel.
void text(double column, double row, double height, const std::string &s, uint16_t ink) {
    PENCLR(ink);
    // Position and height both go over in world units, so the pixel height is scaled by ys as
    // well.
    VECTXT(wx(column), wy(row), static_cast<float>(height * plot_current.ys), s.c_str(), 0.0f,
           static_cast<int16_t>(s.size()));
}

// Bold text: drawn twice, a pixel apart.
void bold(double column, double row, double height, const std::string &s, uint16_t ink) {
    text(column, row, height, s, ink);
    text(column + 1, row, height, s, ink);
}

struct time_axis {
    double from, to;  // seconds since 1970
    // Linear from LEFT at `from` to RIGHT at `to`, with the middle of the span at column 569. It
    // needs to > from, which draw_event ensures, and it does not clip: a time outside the span
    // gives a column outside the plot area.
    double column(double t) const { return LEFT + (t - from) / (to - from) * (RIGHT - LEFT); }
};

std::string clock_of(double t, bool seconds) {
    int y, mo, d, h, mi;
    double s;
    // The small nudge before the floor keeps a tick that rounding left just under a whole second,
    // such as 59.9999999, from being labelled a second early.
    seconds_to_date(std::floor(t + 1e-6), y, mo, d, h, mi, s);
    char out[32];
    if (seconds) std::snprintf(out, sizeof out, "%02d:%02d:%02d", h, mi, static_cast<int>(s + 0.5));
    else std::snprintf(out, sizeof out, "%02d:%02d", h, mi);
    return out;
}

std::string date_of(double t) {
    int y, mo, d, h, mi;
    double s;
    seconds_to_date(std::floor(t), y, mo, d, h, mi, s);
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", y, mo, d);
    return out;
}

constexpr double AXIS_LABEL = 10.0;  // height of the tick labels

// A tick's label: the date for steps of days, else the time of day.
std::string tick_label(double t, double step) {
    if (step >= 86400.0) return date_of(t);
    // Steps below a minute need the seconds to tell neighbouring ticks apart; from a minute up
    // HH:MM is enough unless the tick lies off the minute.
    return clock_of(t, step < 60.0 || std::fmod(t, 60.0) != 0.0);
}

// Ticks every 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min ...: the
// smallest step whose labels stand apart.
double tick_step(double span) {
    // A clock label is 8 characters of 10 pixels, and with 30 pixels of gap a step must cover 110.
    // For a span of 60 s, a step of 5 s covers 73.5 pixels and fails, while 10 s covers 147 and is
    // taken.
    static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 21600, 43200};
    for (double s : steps)
        if ((RIGHT - LEFT) * s / span >= 8 * AXIS_LABEL + 30) return s;
    // Past the table, steps are whole days and labels are dates of 10 characters, which need 130
    // pixels. A span of 10 days gives 10 * 130 / 882 = 1.47, rounded up to a step of 2 days.
    const double days = std::ceil(span / 86400.0 * (10 * AXIS_LABEL + 30) / (RIGHT - LEFT));
    return 86400.0 * (days < 1.0 ? 1.0 : days);
}

// A length of time for the title.
std::string duration_text(double seconds) {
    char out[32];
    // 90 s reads "90 s", 5400 s reads "1.5 h", and from two days on whole days are given.
    if (seconds < 600.0) std::snprintf(out, sizeof out, "%.0f s", seconds);
    else if (seconds < 172800.0) std::snprintf(out, sizeof out, "%.1f h", seconds / 3600.0);
    else std::snprintf(out, sizeof out, "%.0f days", seconds / 86400.0);
    return out;
}

void draw_axis(const time_axis &axis) {
    line(LEFT, BOTTOM, RIGHT, BOTTOM, INK_BLACK);
    const double span = axis.to - axis.from, step = tick_step(span);
    // Starts at the first multiple of the step at or after the axis start, counted from 1970, so
    // ticks fall on round UTC times: with a step of 10 s, an axis from 12:00:07 gets its first
    // tick at 12:00:10.
    for (double t = std::ceil(axis.from / step) * step; t <= axis.to + 1e-9; t += step) {
        double c = axis.column(t);
        // The grid line spans the full height of the bands. It has to be drawn before the traces,
        // or it would cut through them.
        line(c, TOP, c, BOTTOM, INK_PALE);
        line(c, BOTTOM, c, BOTTOM + 6, INK_BLACK);
        std::string label = tick_label(t, step);
        // Centres the label by counting each character as wide as it is high: 8 characters of 10
        // pixels start 40 pixels left of the tick.
        text(c - AXIS_LABEL * static_cast<double>(label.size()) / 2, BOTTOM + 22, AXIS_LABEL, label, INK_BLACK);
    }
    std::string caption = "time (UTC) on " + date_of(axis.from);
    text((LEFT + RIGHT) / 2.0 - 5.5 * static_cast<double>(caption.size()), BOTTOM + 46, 11, caption, INK_DARK_GREY);
}

// A mark across the band: the line and its label at the band's top (phase
// file; S a line lower, as it is often close to P) or bottom (analyst).
void mark(const time_axis &axis, double t, double top, double bottom, const std::string &label, uint16_t ink,
          bool analyst, int label_line = 0) {
    // A time of 0.0 means no pick. Picks outside the axis are left out, since their column would
    // fall among the labels or beyond the right edge.
    if (t == 0.0 || t < axis.from || t > axis.to) return;
    double c = axis.column(t);
    // The label takes 30 percent of the band within 8 to 13 pixels: a band of 65 pixels gets 13,
    // one of 32.5 gets 9.75, one of 20 gets 8.
    double label_height = std::min(13.0, std::max(8.0, (bottom - top) * 0.3));
    if (analyst) {
        dashed_vline(c, top, bottom, ink);
        text(c + 3, bottom - 3, label_height, label, ink);
    } else {
        line(c, top, c, bottom, ink);
        line(c + 1, top, c + 1, bottom, ink);
        bold(c + 4, top + (label_height + 3) * (label_line + 1), label_height, label, ink);
    }
}

void draw_trace(const event_trace &t, const time_axis &axis, double top, double bottom) {
    // Everything below divides or multiplies by the rate; the negated test turns away a NaN as
    // well as zero.
    if (t.samples.empty() || !(t.rate > 0.0f)) return;
    // The samples within the axis, their mean level removed.
    const double n = static_cast<double>(t.samples.size());
    // first is included and last is not. At 100 samples per second, an axis from 2.005 s to 5 s
    // after the trace's start gives 201 and 501. The clamp is done in double because converting a
    // negative value to size_t is undefined.
    const size_t first = static_cast<size_t>(std::clamp(std::ceil((axis.from - t.start_time) * t.rate), 0.0, n));
    const size_t last = static_cast<size_t>(std::clamp(std::floor((axis.to - t.start_time) * t.rate) + 1.0, 0.0, n));
    // Also the way out for a trace wholly before or after the axis, where both ends clamp to the
    // same limit.
    if (last <= first) return;
    std::vector<int16_t> level(last - first);
    for (size_t i = first; i < last; i++) {
        // Subtracted in 32 bits because the difference can leave the 16-bit range: 30000 less a
        // mean of -10000 is 40000, which is then held at 32767.
        int32_t v = static_cast<int32_t>(t.samples[i]) - t.mean_level;
        level[i - first] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v);
    }
    double c1 = axis.column(t.start_time + static_cast<double>(first) / t.rate);
    double c2 = axis.column(t.start_time + static_cast<double>(last) / t.rate);
    // last points one past the final sample, so c2 can lie up to a sample beyond the axis; both
    // ends are held inside the plot area.
    c1 = std::max<double>(LEFT, c1);
    c2 = std::min<double>(RIGHT, c2);
    PENCLR(INK_TRACE);
    // The lower left corner goes first and the upper right second, each a pixel inside the band so
    // that the trace stays off the separator lines.
    DRWTRC(wx(c1), wy(bottom - 1), wx(c2), wy(top + 1), 0, static_cast<int32_t>(level.size()), level.data());
}

std::string weight_label(char phase, int16_t weight) {
    // Eight bytes hold the longest case, a letter and -32768 with the terminator.
    char out[8];
    std::snprintf(out, sizeof out, "%c%d", phase, weight);
    return out;
}

void draw_legend(double row) {
    // c is the left edge of the next item, and each item moves it on by 50 pixels plus 10 per
    // character. The five items start at 520, 580, 640, 730 and 870, and the last text ends near
    // 988, just inside RIGHT. A longer label or a sixth item would run past the edge.
    double c = 520;
    auto item = [&](const char *label, uint16_t ink, bool dashed) {
        if (dashed)
            for (double x = c; x < c + 22; x += 8) line(x, row - 5, std::min(x + 4, c + 22), row - 5, ink);
        else {
            line(c, row - 5, c + 22, row - 5, ink);
            line(c, row - 4, c + 22, row - 4, ink);
        }
        text(c + 28, row, 10, label, ink);
        c += 28 + 10.0 * static_cast<double>(std::strlen(label)) + 22;
    };
    item("P", INK_P, false);
    item("S", INK_S, false);
    item("coda", INK_CODA, false);
    item("analyst P", INK_ANALYST_P, true);
    item("analyst S", INK_ANALYST_S, true);
}

// The earliest pick of the event, phase file or analyst; 0.0 when none.
double earliest_pick(const event_file &event, const analyst_pick *analyst) {
    // Only P times count, the analyst's and the traces'. A trace's P with NO_PICK_WEIGHT is passed
    // over, just as draw_event does not draw it.
    double t = analyst && analyst->p_time != 0.0 ? analyst->p_time : 0.0;
    for (const event_trace &tr : event.traces)
        if (tr.pick.p_time != 0.0 && tr.pick.p_weight != NO_PICK_WEIGHT && (t == 0.0 || tr.pick.p_time < t))
            t = tr.pick.p_time;
    return t;
}

// window: seconds shown from a quarter of them before the earliest pick;
// 0 shows the whole of the traces.
void draw_event(const event_file &event, const analyst_pick *analyst, const std::string &analyst_file, double window) {
    // Paints the whole page white, so it must come before everything else.
    FILBOX(wx(0), wy(767), wx(1023), wy(0), INK_WHITE);

    time_axis axis = {0.0, 0.0};
    // The flag is needed because the axis starts as 0.0, which no real start time would be earlier
    // than.
    bool first = true;
    for (const event_trace &t : event.traces) {
        if (!(t.rate > 0.0f)) continue;
        double end = t.start_time + static_cast<double>(t.samples.size()) / t.rate;
        if (first || t.start_time < axis.from) axis.from = t.start_time;
        if (first || end > axis.to) axis.to = end;
        first = false;
    }
    // With no usable trace, or traces of no length, the axis is made one second long, since
    // time_axis::column divides by its length.
    if (first || !(axis.to > axis.from)) axis.to = axis.from + 1.0;
    if (window > 0.0) {
        double pick = earliest_pick(event, analyst);
        // With a window of 40 s and a pick at 100 s the axis runs from 90 to 130; if the traces
        // begin at 95 it runs from 95 to 135. The end is not drawn in to the traces, so a short
        // trace leaves blank space on the right. With no pick the window begins with the traces.
        double from = pick != 0.0 ? std::max(axis.from, pick - window / 4) : axis.from;
        axis.from = from;
        axis.to = from + window;
    }

    const std::string name = event_name(event.file);
    bold(12, 24, 16, name, INK_BLACK);
    char info[160];
    std::snprintf(info, sizeof info, "%zu trace%s from %s %s UTC, %s", event.traces.size(),
                  event.traces.size() == 1 ? "" : "s", date_of(axis.from).c_str(), clock_of(axis.from, true).c_str(),
                  duration_text(axis.to - axis.from).c_str());
    text(12, 46, 10, info, INK_DARK_GREY);
    // Where the drawn picks were read: the record wins while the phase file is the one it stamped.
    std::string sources = event.picks_from == PICKS_RECORD ? "picks: pick record"
                          : event.phase_file               ? "picks: phase file"
                                                           : "no phase file";
    if (analyst) sources += ", analyst: " + analyst_file;
    // 45 characters of 10 pixels from column 560 end exactly at RIGHT, so longer text is cut to 42
    // and three dots.
    text(560, 46, 10, sources.size() > 45 ? sources.substr(0, 42) + "..." : sources, INK_DARK_GREY);
    draw_legend(24);

    draw_axis(axis);
    const size_t n = event.traces.size();
    // The traces share the 650 pixels evenly: 10 traces get 65 each, 20 get 32.5.
    const double band = (BOTTOM - TOP) / static_cast<double>(n);
    for (size_t i = 0; i < n; i++) {
        const event_trace &t = event.traces[i];
        double top = TOP + band * static_cast<double>(i), bottom = top + band;
        if (i > 0) line(LEFT - 120, top, RIGHT, top, INK_GREY);
        double label_height = std::min(16.0, std::max(7.0, band * 0.28));
        char label[16];
        // A component of zero would end the label's string early, so it is shown as a question
        // mark.
        std::snprintf(label, sizeof label, "%-5s %c", t.station, t.component ? t.component : '?');
        // A tall band lifts the label by 2 pixels to make room for a second line; otherwise the
        // label is centred on the band's middle.
        bold(8, top + band / 2 + (band >= 44 ? -2 : label_height / 2), label_height, label, INK_BLACK);
        // 44 pixels are enough for two lines of label, which holds for up to 14 traces (46.4
        // pixels each); with 15 (43.3) the miniSEED name is left out.
        if (band >= 44) {
            std::string seed =
                std::string(t.id.network) + "." + t.id.station + "." + t.id.location + "." + t.id.channel;
            text(8, top + band / 2 + label_height + 2, std::min(11.0, label_height * 0.7), seed, INK_DARK_GREY);
        }
        // Drawn before the marks of the same band, so that the picks lie over the trace.
        draw_trace(t, axis, top, bottom);

        const station_pick &p = t.pick;
        if (p.p_time != 0.0 && p.p_weight != NO_PICK_WEIGHT) {
            mark(axis, p.p_time, top, bottom, weight_label('P', p.p_weight), INK_P, false);
            // The coda is a length counted from P, so it is drawn only where P is: a P at 10 s
            // with a coda of 25 marks 35 s.
            if (p.coda > 0) mark(axis, p.p_time + p.coda, top, bottom, "coda", INK_CODA, false);
        }
        if (p.s_time != 0.0 && p.s_weight != NO_PICK_WEIGHT)
            mark(axis, p.s_time, top, bottom, weight_label('S', p.s_weight), INK_S, false, 1);
        // A row without a station is marked on every trace, otherwise only on the traces of its
        // station.
        if (analyst && (analyst->station.empty() || analyst->station == t.id.station)) {
            mark(axis, analyst->p_time, top, bottom, "P", INK_ANALYST_P, true);
            mark(axis, analyst->s_time, top, bottom, "S", INK_ANALYST_S, true);
        }
    }
    // Drawn last so that no trace covers the plot's left edge.
    line(LEFT, TOP, LEFT, BOTTOM, INK_BLACK);
}

std::string beside(const std::string &file, const std::string &name) {
    size_t slash = file.find_last_of("/\\");
    // The separator stays with the folder part: "data/EV1.DMX" and "picks.csv" give
    // "data/picks.csv". A file without a folder part gives the bare name.
    return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

}  // namespace

static int run(int argc, char **argv) {
    st_set_program("eventpng");
    std::string input, output, picks_file;
    bool no_picks = false;
    double window = 0.0;
    bool only_input = false;  // after "--"
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option or a file.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error(std::string("option ") + a + " needs a value");
            return argv[++i];
        };
        // Only the first "--" is dropped; anything after it is a file name, even one with a
        // leading dash. A lone "-" also counts as a file name.
        if (!only_input && std::strcmp(a, "--") == 0) {
            only_input = true;
        } else if (only_input || a[0] != '-' || a[1] == '\0') {
            if (!input.empty()) usage_error("more than one event file given");
            input = a;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            // Returns at once, so arguments after the help option are not checked, while a wrong
            // one before it has already ended the program.
            std::fputs(usage_text, stdout);
            return EXIT_DRAWN;
        } else if (std::strcmp(a, "-o") == 0 || std::strcmp(a, "--output") == 0) {
            output = value();
        } else if (std::strcmp(a, "--picks") == 0) {
            picks_file = value();
        } else if (std::strcmp(a, "--no-picks") == 0) {
            no_picks = true;
        } else if (std::strcmp(a, "-w") == 0 || std::strcmp(a, "--window") == 0) {
            std::string v = value();
            char *end = nullptr;
            window = std::strtod(v.c_str(), &end);
            // The end pointer must reach the terminator, which turns away "30s"; the range is
            // written as a negated test so that "nan" fails too.
            if (v.empty() || *end != '\0' || !(window >= 1.0 && window <= 86400.0))
                usage_error("--window needs seconds from 1 to 86400, not '" + v + "'");
        } else {
            usage_error(std::string("unknown option ") + a);
        }
    }
    if (input.empty()) usage_error("no event file given");
    if (output.empty()) {
        size_t slash = input.find_last_of("/\\");
        // The search starts after the last slash so that a dot in a folder name is not taken:
        // "run.1/EV0012.DMX" gives "run.1/EV0012.png".
        size_t dot = input.find('.', slash == std::string::npos ? 0 : slash + 1);
        output = (dot == std::string::npos ? input : input.substr(0, dot)) + ".png";
    }

    event_file event;
    std::string problem;
    // The samples have to be asked for by flag, because draw_trace skips a trace that has none.
    if (load_event(input.c_str(), EVENT_SAMPLES, event, problem) != EVENT_OK) {
        std::fprintf(stderr, "eventpng: %s\n", problem.c_str());
        return EXIT_FAILED;
    }

    std::vector<analyst_pick> analyst;
    int row = -1;
    if (!no_picks) {
        // The default files are optional: the first that exists is used, and if neither does the
        // event is drawn without analyst's picks. A file named with --picks must exist, or the run
        // fails.
        if (picks_file.empty()) {
            for (const std::string &candidate :
                 {beside(input, "picks.csv"), beside(input, event_name(input) + "_PICKS.CSV")})
                if (dos_exists(candidate.c_str())) {
                    picks_file = candidate;
                    break;
                }
        } else if (!dos_exists(picks_file.c_str())) {
            std::fprintf(stderr, "eventpng: cannot read the analyst's picks %s\n", picks_file.c_str());
            return EXIT_FAILED;
        }
        if (!picks_file.empty() && read_analyst_picks(picks_file.c_str(), analyst) == EVENT_OK)
            row = find_analyst_pick(analyst, event);
    }

    // Drawn into the emulated display, never shown in a window.
    setenv("QK_HEADLESS", "1", 1);
    std::string ini = program_directory(argv[0]) + "QUAKEKIT.INI";
    INIPLT(ini.c_str(), PICTURE_MODE, PICTURE_CHIPSET, "", -1);
    OPNPLT(PLOT_SCREEN);
    size_t slash = picks_file.find_last_of('/');
    // The pointer goes into the analyst vector, which must stay unchanged until the drawing is
    // done. A row of -1 becomes null, and no analyst marks are drawn.
    draw_event(event, row >= 0 ? &analyst[static_cast<size_t>(row)] : nullptr,
               slash == std::string::npos ? picks_file : picks_file.substr(slash + 1), window);
    // Saved while the plot is still open. The result is looked at only after the close, so a
    // failed write closes the plot too.
    int err = pc_save_png(output.c_str());
    PLTPEN(0.0f, 0.0f, PEN_CLOSE);
    if (err != 0) {
        std::fprintf(stderr, "eventpng: cannot write %s: %s\n", output.c_str(), failure_name(err, output.c_str()));
        return EXIT_FAILED;
    }
    return EXIT_DRAWN;
}

// Standard output that could not be written is a failure, not a success.
int eventpng_program(int argc, char **argv) { return finish_output(run(argc, argv)); }
