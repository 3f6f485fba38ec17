// The scripted input file: events fed into the input queue one at a time,
// each as soon as the program has taken the one before.
#include "pc_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <strings.h>

namespace {

// Events are made by parse_line, kept in sc and played by script_pump, which the keyboard and
// mouse services reach before they look at the queue. Keys, motion, buttons and wheel steps set
// sc.pending and hold the script until script_observed reports the matching query. A save, snap or
// close is done on the spot and the next event follows in the same call, while a wait holds the
// script by the clock.
enum { EV_KEY, EV_MOVE, EV_POINT, EV_PRESS, EV_RELEASE, EV_WHEEL, EV_SAVE, EV_SNAP, EV_WAIT, EV_CLOSE };

struct script_event {
    int kind;
    // A wheel event has its steps in a and its SHIFT_ flags in b; a wait has its milliseconds in
    // a.
    int a, b;          // key code; rows and columns; button bits
    std::string file;  // save, snap
    // Counted from 1, for the stall message. Events made from one line share it.
    int line;
};

struct script_state {
    int active;
    std::string name;
    std::vector<script_event> events;
    // Index of the event to play next; the one played last is at next - 1.
    size_t next;
    int pending;  // OBSERVED_ kind the last event waits for
    // The buttons the script holds down, kept because input_buttons takes the whole state and not
    // a change.
    int buttons;
    // Set once the environment has been looked at, a script loaded or the state reset;
    // QK_INPUT_SCRIPT is not read after that.
    int environment_done;
    double wait_until;  // monotonic seconds; the script holds until then
    // After an input that ends a cursor tracking (a key, a release) the
    // locator waits for the buttons to be up and drops the mouse motion
    // once (what a hand moves while letting go); motion and presses wait
    // until then, so that the next event reaches the next tracking.
    int settling;
};
script_state sc = {0, "", {}, 0, OBSERVED_NONE, 0, 0, 0.0, 0};

// The monotonic clock does not jump when the system time is set, so a wait keeps its length.
double now_seconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// 0 stands for a word not understood, which parse_line turns into an error.
int button_bits(const std::string &word) {
    if (strcasecmp(word.c_str(), "left") == 0) return 1;
    if (strcasecmp(word.c_str(), "right") == 0) return 2;
    if (strcasecmp(word.c_str(), "both") == 0) return 3;
    return 0;
}

// Takes the word only if all of it is a number of 16 bits with sign: "12x" fails at the x, and a
// number too large for strtol comes back as its limit and fails the range. On failure value is
// left alone.
bool whole_number(const std::string &word, int &value) {
    if (word.empty()) return false;
    char *end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (*end != '\0' || v < -32768 || v > 32767) return false;
    value = static_cast<int>(v);
    return true;
}

// One line into events; false with error text when it is not understood.
bool parse_line(const std::string &raw, int number, std::vector<script_event> &out, std::string &error) {
    std::string text = raw;
    // The lines are split at the line feed, so a DOS line end leaves its carriage return here, and
    // "type" would refuse it as a character without a key.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    size_t hash = text.find('#');
    // Only line loses the comment. "type" works from text, so "type #1" types both characters.
    std::string line = hash == std::string::npos ? text : text.substr(0, hash);
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb)) return true;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    auto fail = [&](const char *why) {
        error = std::string(why) + ": " + raw;
        return false;
    };
    if (strcasecmp(verb.c_str(), "key") == 0) {
        if (args.empty()) return fail("No key named");
        for (const std::string &name : args) {
            uint16_t code = 0;
            // Keys named earlier on the line are already in out; pc_script_load drops the whole
            // list on a failure.
            if (!pc_key_by_name(name.c_str(), code)) return fail("Unknown key");
            out.push_back({EV_KEY, code, 0, "", number});
        }
        return true;
    }
    if (strcasecmp(verb.c_str(), "type") == 0) {
        // From the inside out: the start of the verb, the blank after it, the first character to
        // type. For "type  ab" with two blanks these are 0, 4 and 6. A verb with nothing after it
        // gives npos. Blanks at the end of the line are typed as well.
        size_t at = text.find_first_not_of(" \t", text.find_first_of(" \t", text.find_first_not_of(" \t")));
        if (at == std::string::npos) return fail("Nothing to type");
        for (char c : text.substr(at)) {
            uint16_t code = pc_key_for_char(c);
            if (!code) return fail("Cannot type");
            out.push_back({EV_KEY, code, 0, "", number});
        }
        return true;
    }
    if (strcasecmp(verb.c_str(), "move") == 0 || strcasecmp(verb.c_str(), "point") == 0) {
        int a = 0, b = 0;
        if (args.size() != 2 || !whole_number(args[0], a) || !whole_number(args[1], b))
            return fail("Expected two numbers, rows and columns");
        int kind = strcasecmp(verb.c_str(), "move") == 0 ? EV_MOVE : EV_POINT;
        out.push_back({kind, a, b, "", number});
        return true;
    }
    bool press = strcasecmp(verb.c_str(), "press") == 0;
    bool release = strcasecmp(verb.c_str(), "release") == 0;
    bool click = strcasecmp(verb.c_str(), "click") == 0;
    if (press || release || click) {
        int bits = args.size() == 1 ? button_bits(args[0]) : 0;
        if (!bits) return fail("Expected left, right or both");
        // A click becomes two events, so the release waits until a button query has seen the
        // press.
        if (press || click) out.push_back({EV_PRESS, bits, 0, "", number});
        if (release || click) out.push_back({EV_RELEASE, bits, 0, "", number});
        return true;
    }
    if (strcasecmp(verb.c_str(), "wheel") == 0) {
        int steps = 0, shifts = 0;
        if (args.empty() || args.size() > 2 || !whole_number(args[0], steps) || steps == 0)
            return fail("Expected wheel steps and ctrl, shift or alt");
        if (args.size() == 2) {
            if (strcasecmp(args[1].c_str(), "ctrl") == 0) shifts = SHIFT_CTRL;
            else if (strcasecmp(args[1].c_str(), "shift") == 0) shifts = SHIFT_LEFT;
            else if (strcasecmp(args[1].c_str(), "alt") == 0) shifts = SHIFT_ALT;
            else return fail("Expected wheel steps and ctrl, shift or alt");
        }
        out.push_back({EV_WHEEL, steps, shifts, "", number});
        return true;
    }
    if (strcasecmp(verb.c_str(), "save") == 0 || strcasecmp(verb.c_str(), "snap") == 0) {
        if (args.size() != 1) return fail("Expected one file name");
        int kind = strcasecmp(verb.c_str(), "save") == 0 ? EV_SAVE : EV_SNAP;
        out.push_back({kind, 0, 0, args[0], number});
        return true;
    }
    if (strcasecmp(verb.c_str(), "wait") == 0) {
        int ms = 0;
        // The range of whole_number limits one wait to 32767 ms. Waits on successive lines add up,
        // since each starts when the one before is over.
        if (args.size() != 1 || !whole_number(args[0], ms) || ms < 0) return fail("Expected milliseconds");
        out.push_back({EV_WAIT, ms, 0, "", number});
        return true;
    }
    if (strcasecmp(verb.c_str(), "close") == 0) {
        if (!args.empty()) return fail("Expected nothing after close");
        out.push_back({EV_CLOSE, 0, 0, "", number});
        return true;
    }
    return fail("Unknown directive");
}

void snap(const script_event &e) {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    // Without an open window the picture is skipped silently; a file that cannot be written only
    // gives a warning and the script goes on.
    if (pc_window_pixels(w, h, rgb) != 0) return;
    if (png_write_rgb(e.file.c_str(), w, h, rgb.data()) != 0)
        std::fprintf(stderr, "\nWARNING: Cannot write %s\n", e.file.c_str());
}

}  // namespace

int pc_script_load(const std::string &text, const std::string &name, std::string &error) {
    error.clear();
    // Collected apart from sc, so that a bad line leaves the script loaded before as it was.
    std::vector<script_event> events;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment lines count too, so the number is the one an editor shows.
        ++number;
        if (!parse_line(line, number, events, error)) {
            error = name + " line " + std::to_string(number) + ": " + error;
            return number;
        }
    }
    sc.active = 1;
    sc.name = name;
    sc.events = std::move(events);
    sc.next = 0;
    sc.pending = OBSERVED_NONE;
    sc.buttons = 0;
    sc.environment_done = 1;
    sc.wait_until = 0.0;
    sc.settling = 0;
    return 0;
}

void pc_script_from_environment() {
    if (sc.environment_done) return;
    sc.environment_done = 1;
    const char *name = std::getenv("QK_INPUT_SCRIPT");
    if (!name || !*name) return;
    FILE *f = dos_fopen(name, "rb");
    if (!f) {
        std::fprintf(stderr, "\nERROR: Cannot read the input script %s: %s\n", name, failure_name(errno, name));
        std::exit(INPUT_EXHAUSTED_EXIT);
    }
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    std::string error;
    if (pc_script_load(text, name, error) != 0) {
        std::fprintf(stderr, "\nERROR: Input script %s\n", error.c_str());
        std::exit(INPUT_EXHAUSTED_EXIT);
    }
}

// environment_done is 1 here, unlike at program start, so a reset leaves the run without a script
// until pc_script_load is called.
void script_reset() { sc = script_state{0, "", {}, 0, OBSERVED_NONE, 0, 1, 0.0, 0}; }

int script_active() { return sc.active; }
// True as soon as the last event is played, even if the program has yet to take it.
int script_finished() { return sc.active && sc.next >= sc.events.size(); }
// A wait_until of 0 means that no wait was set. It is not cleared afterwards, as a time gone by no
// longer holds anything.
int script_waiting() { return sc.active && sc.wait_until > 0.0 && now_seconds() < sc.wait_until; }

// Plays events until one has to be taken by the program: with save, key, key it writes the picture
// and queues the first key in one call, and the second key comes after the first is read.
void script_pump() {
    if (!sc.active || script_waiting()) return;
    while (sc.pending == OBSERVED_NONE && sc.next < sc.events.size()) {
        int kind = sc.events[sc.next].kind;
        // Keys and releases pass while settling. An event held here is not consumed, as next has
        // not moved, and is tried again at the next call.
        if (sc.settling && (kind == EV_MOVE || kind == EV_POINT || kind == EV_PRESS || kind == EV_WHEEL)) return;
        const script_event &e = sc.events[sc.next++];
        switch (e.kind) {
        case EV_KEY:
            // A wheel event leaves its modifier held; this lets it go before the key arrives.
            input_shifts(0);
            input_key(static_cast<uint16_t>(e.a));
            sc.pending = OBSERVED_KEY;
            sc.settling = 1;
            break;
        case EV_MOVE:
            input_shifts(0);
            input_motion(e.a, e.b);
            sc.pending = OBSERVED_MOTION;
            break;
        case EV_POINT:
            // Only notes the place. The distance is worked out at the motion query, from where the
            // pointer stands then.
            input_point(e.a, e.b);
            sc.pending = OBSERVED_MOTION;
            break;
        case EV_PRESS:
        case EV_RELEASE:
            input_shifts(0);
            // With left held (1), pressing right (2) sends 3; releasing left then sends 2.
            sc.buttons = e.kind == EV_PRESS ? (sc.buttons | e.a) : (sc.buttons & ~e.a);
            input_buttons(sc.buttons);
            sc.pending = OBSERVED_BUTTONS;
            // A press gets here only when settling is already 0, so in effect this sets it for a
            // release.
            sc.settling = e.kind == EV_RELEASE;
            break;
        case EV_WHEEL:
            input_wheel(e.a, e.b);
            sc.pending = OBSERVED_BUTTONS;
            sc.settling = 1;  // it ends a tracking as a release does
            break;
        case EV_SAVE:
            if (pc_save_png(e.file.c_str()) != 0)
                std::fprintf(stderr, "\nWARNING: Cannot save the screen as %s\n", e.file.c_str());
            break;
        case EV_SNAP: snap(e); break;
        case EV_CLOSE: window_close_by_user(); break;
        // Leaves the loop by hand, because a wait sets no pending kind and the next event would
        // follow at once.
        case EV_WAIT: sc.wait_until = now_seconds() + e.a / 1000.0; return;
        default: break;
        }
    }
}

// After a release, the button query that sees it clears pending, and the next motion query ends
// the settling, so a move held back is fed by the call of script_pump after that. A motion query
// made while the release is still pending does not count.
void script_observed(int what) {
    if (what == OBSERVED_MOTION && sc.pending == OBSERVED_NONE) sc.settling = 0;
    if (sc.pending == what) sc.pending = OBSERVED_NONE;
}

std::string script_stall_message() {
    if (sc.next >= sc.events.size() && sc.pending == OBSERVED_NONE)
        return "Input script ended while waiting for input: " + sc.name;
    // At least one event has been played here: an empty script returns above, and script_pump
    // plays the first event before a query can be idle. When settling holds an event back, the
    // line named is that of the event before it.
    const script_event &e = sc.events[sc.next - 1];
    return "Input script line " + std::to_string(e.line) + " not taken up while waiting for input: " + sc.name;
}
