/*
 * Calls the program's start-up in the test's own process with made-up argument lists and compares
 * its status, its options and the exact text of both output streams with what is expected. Input
 * names are checked as absolute upper-case paths, so the expectations are built from the current
 * directory at run time. The later tests turn to the event model: the order and widths of the pick
 * record's fields, the values of a fresh record, and the conversion between sample numbers and
 * times in both directions, rounding included.
 */
#include "event.h"
#include "platform.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The status is -1 where the program would go on with the options, and 1 where a name too long
// ends it.
struct Started {
    int status;
    run_options options;
    std::string out, err;
};

// Taken by value, so that the program's name can go in front as argv[0]. No null pointer follows
// the last argument, so start_up has to go by the count.
Started start(std::vector<const char *> args) {
    args.insert(args.begin(), "tremolix");
    Started s;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    s.status = start_up(static_cast<int>(args.size()), args.data(), s.options);
    s.out = testing::internal::GetCapturedStdout();
    s.err = testing::internal::GetCapturedStderr();
    return s;
}

std::string cwd_upper() {
    char buf[4096];
    std::string cwd = getcwd(buf, sizeof buf) ? buf : "";
    for (char &c : cwd)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return cwd;
}

TEST(StartUp, Switches) {
    const std::string here = cwd_upper();
    char buf[4096];
    // Keeps the directory's own case, since its existence decides how the argument is read: this
    // one is a name, while /nodir/ev, whose directory is expected to be missing, acts as the
    // switch /n.
    const std::string host_name = std::string(getcwd(buf, sizeof buf) ? buf : "") + "/ev";
    struct Case {
        std::vector<const char *> args;
        // The last name given counts. The extension is added unless it is already .dmx: ev.d
        // becomes EV.D.DMX, x.dmx just X.DMX.
        std::string input;
        // /b sets both batch and autopick and /n clears both, so the later one wins: "/b /n" gives
        // 0 and 0, "/n /b" 1 and 1. A rejected mode or chipset falls back to 3 or 1, not to the 0
        // of an absent switch.
        int batch, autopick, mode, chip;
        const char *font;
        const char *err;
    } cases[] = {
        {{"event"}, here + "/EVENT.DMX", 0, 1, 0, 0, "", ""},
        {{"ev.d"}, here + "/EV.D.DMX", 0, 1, 0, 0, "", ""},
        {{"a.dmx", "b"}, here + "/B.DMX", 0, 1, 0, 0, "", ""},
        {{"/b", "/n", "a"}, here + "/A.DMX", 0, 0, 0, 0, "", ""},
        {{"/n", "/b", "a"}, here + "/A.DMX", 1, 1, 0, 0, "", ""},
        {{"/M10", "-c2", "a"}, here + "/A.DMX", 0, 1, 10, 2, "", ""},
        {{"/Fmyfont", "a"}, here + "/A.DMX", 0, 1, 0, 0, "MYFONT.VEC", ""},
        {{"/fmy.fnt", "a"}, here + "/A.DMX", 0, 1, 0, 0, "MY.FNT", ""},
        {{"/m12", "x.dmx"},
         here + "/X.DMX",
         0,
         1,
         3,
         0,
         "",
         "\nWARNING: Mode value out of range: /m12\nDefaulting to Mode 3 (VGA, 640x480)\n\n"},
        {{"/mx", "x"},
         here + "/X.DMX",
         0,
         1,
         3,
         0,
         "",
         "\nERROR: Invalid switch: /mx\n\n\nWARNING: Mode value out of range: /mx\n"
         "Defaulting to Mode 3 (VGA, 640x480)\n\n"},
        {{"/c3", "x"},
         here + "/X.DMX",
         0,
         1,
         0,
         1,
         "",
         "\nWARNING: Chipset out of range: /c3\nDefaulting to ET3000\n\n"},
        {{"/m 4", "/q", "x"}, here + "/X.DMX", 0, 1, 4, 0, "", "\nWARNING: Unrecognized switch: /q\n"},
        {{"/b"}, here + "/TREMOLIX.DMX", 1, 1, 0, 0, "", ""},
        // A host path whose directories exist is a name, not a switch.
        {{"/b", host_name.c_str()}, here + "/EV.DMX", 1, 1, 0, 0, "", ""},
        {{"/Fnodir/font", "x"}, here + "/X.DMX", 0, 1, 0, 0, "NODIR/FONT.VEC", ""},
        {{"/nodir/ev"}, here + "/TREMOLIX.DMX", 0, 0, 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        Started s = start(c.args);
        std::string label = c.args[0];
        // Warnings and even an invalid switch don't stop the start.
        EXPECT_EQ(s.status, -1) << label;
        EXPECT_EQ(s.out, "TREMOLIX Version 1.23\n\n") << label;
        EXPECT_EQ(s.err, c.err) << label;
        EXPECT_EQ(s.options.input_file, c.input) << label;
        EXPECT_EQ(s.options.batch_state, c.batch) << label;
        EXPECT_EQ(s.options.auto_pick, c.autopick) << label;
        EXPECT_EQ(s.options.display_mode, c.mode) << label;
        EXPECT_EQ(s.options.chipset, c.chip) << label;
        EXPECT_STREQ(s.options.font_file, c.font) << label;
    }
}

TEST(StartUp, AFontNameTooLongForItsFieldIsNamedWithTheLimit) {
    std::string font = "/F" + std::string(123, 'f');  // 127 characters with ".vec"
    EXPECT_EQ(start({font.c_str(), "ev"}).status, -1);
    // One more makes 128 characters, which leaves no room for the closing null in the field of
    // 128.
    font += "f";
    Started s = start({font.c_str(), "ev"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "\nERROR: Font file name longer than 127 characters: " + font.substr(2) + ".vec\n");
}

TEST(StartUp, NameTooLongForAFullPath) {
    std::string name(DOS_PATH_MAX + 2, 'a');  // beyond the host's longest path
    Started s = start({name.c_str()});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "Invalid input filespec!");
}

// The record's fields stand in this order with these widths.
#define FIELD(name, type) \
    { #name, offsetof(station_pick, name), sizeof(station_pick::name), sizeof(type) }
TEST(EventModel, StationPickFieldsInOrder) {
    struct Field {
        const char *name;
        size_t offset, size, want;
    } fields[] = {
        FIELD(struct_kind, int16_t),    FIELD(file_position, int16_t),  FIELD(station, char[6]),
        FIELD(p_time, double),          FIELD(s_time, double),          FIELD(p_weight, int16_t),
        FIELD(s_weight, int16_t),       FIELD(p_onset, int16_t),        FIELD(s_onset, int16_t),
        FIELD(p_first_motion, int16_t), FIELD(s_first_motion, int16_t), FIELD(coda, int16_t),
    };
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) {
        EXPECT_EQ(fields[i].size, fields[i].want) << fields[i].name;
        if (i > 0) {
            // Padding between fields passes; an overlap or a changed order does not.
            EXPECT_GE(fields[i].offset, fields[i - 1].offset + fields[i - 1].size) << fields[i].name;
        }
    }
    EXPECT_EQ(sizeof(stations.picks) / sizeof(stations.picks[0]), 128u);
    EXPECT_EQ(sizeof(stations.last_trace), 2u);
    EXPECT_EQ(sizeof(run_options::input_file), 4096u);  // host paths of any length
    EXPECT_EQ(sizeof(run_options::font_file), 128u);
}
#undef FIELD

TEST(EventModel, FreshRecordAndTimeRule) {
    station_pick p;
    // A value other than 0, so that the reset shows.
    p.coda = 99;
    fresh_pick(p);
    EXPECT_EQ(p.p_time, 0.0);
    EXPECT_EQ(p.p_weight, 5);
    EXPECT_EQ(p.s_weight, 5);
    EXPECT_EQ(p.coda, 0);
    trace_view t{};
    t.rate = 100.0f;
    t.start_time = 1000.0;
    EXPECT_DOUBLE_EQ(offset_time(t, 250), 1002.5);
    t.start_time = 0.0;
    EXPECT_EQ(offset_time(t, 1), 0.01);  // quotient in 64 bits, not 0.01f
    EXPECT_EQ(offset_time(t, 360001), 3600.01);
    t.start_time = 1000.0;
    EXPECT_EQ(time_offset(t, 1002.5), 250);
    t.rate = 4.0f;                             // exact halves
    // 62.625 s at 4 samples a second is exactly 250.5; rounding halves to even would give 250.
    EXPECT_EQ(time_offset(t, 1062.625), 251);  // 250.5 rounds away from zero
    EXPECT_EQ(time_offset(t, 999.875), -1);    // -0.5 too
    EXPECT_EQ(nint(2.5), 3);
    EXPECT_EQ(nint(-2.5), -3);
    EXPECT_EQ(nint(2.4999), 2);
}

}  // namespace
