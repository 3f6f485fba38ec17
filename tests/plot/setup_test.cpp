// Plot set-up: the [GRAFOX] reader, INIPLT's settings, menus and font
// loading, OPNPLT's modes and the error reporter.
#include "plot_fixture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

using ::testing::HasSubstr;

namespace {

using SettingsTest = PlotTest;

// Each row pairs the text of one file with the values PLTINI should leave in a fresh
// plot_settings. A 0, false or empty string means the key was not taken, so a refused value and an
// absent key look the same here.
struct settings_case {
    const char *name;
    std::string text;  // the whole file
    int mode, chipset;
    bool prompt;
    const char *font, *queue, *hardcopy, *temp_dir;
};

TEST_F(SettingsTest, SectionKeysAndValues) {
    // Keys count only at the start of what the reader has in hand, as the row with a blank before
    // the key shows. The last long-line row therefore passes only if a new piece starts right
    // after these 254 characters, so that DISPLAYMODE=8 stands at the front of it.
    const std::string long_piece(254, 'X');
    const settings_case cases[] = {
        {"lower-case header is found", "[grafox]\ndisplaymode=4\n", 4, 0, false, "", "", "", ""},
        {"a key after a blank is not", "[GRAFOX]\n DISPLAYMODE=4\n", 0, 0, false, "", "", "", ""},
        {"four letters for HARD and TEMP", "[GRAFOX]\nHARDWARE=x\nTEMPORARY=c:\\tmp\n", 0, 0, false, "", "", "X",
         "C:\\TMP"},
        {"mode 11 and chipset 3 are absent", "[GRAFOX]\nDISPLAYMODE=11\nCHIPSET=3\n", 0, 0, false, "", "", "", ""},
        {"a longer key matches", "[GRAFOX]\nDISPLAYMODEX=7\nCHIPSET= +2\n", 7, 2, false, "", "", "", ""},
        {"spaces after = skipped, trailing kept", "[GRAFOX]\nFONT=   my.vec  \n", 0, 0, false, "MY.VEC  ", "", "", ""},
        {"a key without = is ignored", "[GRAFOX]\nFONT my.vec\nPLOTQUEUE\n", 0, 0, false, "", "", "", ""},
        {"the section ends at [", "[GRAFOX]\n[OTHER]\nDISPLAYMODE=5\n", 0, 0, false, "", "", "", ""},
        {"lines before the header are not read", "DISPLAYMODE=5\n[GRAFOX]\n", 0, 0, false, "", "", "", ""},
        {"prompt on by a lower-case y", "[GRAFOX]\npromptbeforesaving=yes\n", 0, 0, true, "", "", "", ""},
        {"prompt off by N", "[GRAFOX]\nPROMPTBEFORESAVING=N\n", 0, 0, false, "", "", "", ""},
        {"CR LF lines", "[GRAFOX]\r\nFONT=A.VEC\r\nPLOTQUEUE=c:\\plots\r\n", 0, 0, false, "A.VEC", "C:\\PLOTS", "", ""},
        {"a long line is matched piece by piece", "[GRAFOX]\n" + long_piece + "DISPLAYMODE=8\n", 8, 0, false, "", "",
         "", ""},
        {"a mode without digits is 0", "[GRAFOX]\nDISPLAYMODE=high\n", 0, 0, false, "", "", "", ""},
    };
    for (const settings_case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(ini, c.text);
        // Declared inside the loop so that every row starts from the defaults. Most rows expect 0
        // or an empty string, and a value left over from the row before would hide a key that was
        // wrongly skipped or wrongly taken.
        plot_settings s;
        PLTINI(ini.c_str(), s);
        EXPECT_EQ(s.display_mode, c.mode);
        EXPECT_EQ(s.chipset, c.chipset);
        EXPECT_EQ(s.prompt, c.prompt);
        EXPECT_STREQ(s.font, c.font);
        EXPECT_STREQ(s.queue, c.queue);
        EXPECT_STREQ(s.hardcopy, c.hardcopy);
        EXPECT_STREQ(s.temp_dir, c.temp_dir);
    }
}

// A missing file must not stop the run: PLTINI writes one warning to stderr and returns, and the
// settings keep the defaults that the caller's object was built with.
TEST_F(SettingsTest, MissingFileIsAWarning) {
    plot_settings s;
    testing::internal::CaptureStderr();
    PLTINI("NOSUCH.INI", s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nWARNING: Unable to open initialization file: NOSUCH.INI\n");
    EXPECT_EQ(s.display_mode, 0);
    EXPECT_STREQ(s.font, "");
}

using IniPltTest = PlotTest;

// With an empty set of settings this pins the state the later calls build on. OPNPLT derives its
// scales from the 10 by 8 extent checked here, and PLOT_CLOSED is what allows the first OPNPLT to
// go ahead.
TEST_F(IniPltTest, InitialState) {
    init("");
    const plot_state &p = plot_current;
    EXPECT_EQ(p.plot_mode, PLOT_CLOSED);
    EXPECT_EQ(p.error_kind, 0);
    EXPECT_EQ(p.colour, 7);
    EXPECT_EQ(p.xmin, 0.0f);
    EXPECT_EQ(p.ymin, 0.0f);
    EXPECT_EQ(p.xmax, 10.0f);
    EXPECT_EQ(p.ymax, 8.0f);
    EXPECT_EQ(p.pen_row, 0);
    EXPECT_EQ(p.pen_column, 0);
    EXPECT_TRUE(p.colour_pending);
    EXPECT_TRUE(p.window_pending);
    // atan(1) * 4 is pi, so the factor is about 0.0174533 radians for one degree.
    EXPECT_DOUBLE_EQ(p.degree_factor, atan(1.0) * 4.0 / 180.0);
    EXPECT_EQ(p.font.count, 6);
    // The index is addressed by character code less one and holds stroke numbers counted from 1,
    // so 'A' (65) sits in element 64 and its value 1 means strokes[0].
    EXPECT_EQ(p.font.index['A' - 1], 1);
    EXPECT_EQ(p.font.strokes[4].y, 512);
}

// A zero mode, a zero chipset and an empty font name mean "not given" and let the file's values
// through. Numbers beyond the accepted range count as not given too: 11 and 3 leave the file's 4
// and 2 in place, with no message on stdout.
TEST_F(IniPltTest, CommandLineOverridesTheFile) {
    struct {
        const char *name;
        int16_t mode, chipset;
        const char *font;
        int want_mode, want_chipset;
        const char *want_font;
    } cases[] = {
        {"file values stand", 0, 0, "", 4, 2, "FILE.VEC"},
        {"mode, chipset and font from the command line", 5, 1, "OTHER.VEC", 5, 1, "OTHER.VEC"},
        {"out-of-range values do not count", 11, 3, "", 4, 2, "FILE.VEC"},
    };
    // Both fonts must exist before the loop, because a font that cannot be opened ends the whole
    // process. The names are upper case since the reader raises the file's "file.vec" to FILE.VEC,
    // which matters on a case-sensitive file system.
    write_file(dir + "/FILE.VEC", tiny_font());
    write_file(dir + "/OTHER.VEC", tiny_font());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(ini, "[GRAFOX]\nDISPLAYMODE=4\nCHIPSET=2\nFONT=file.vec\n");
        // The empty capture proves that no menu was shown; a menu would also wait on stdin.
        testing::internal::CaptureStdout();
        INIPLT(ini.c_str(), c.mode, c.chipset, c.font, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(plot_current.display_mode, c.want_mode);
        EXPECT_EQ(plot_current.chipset, c.want_chipset);
        // The chipset is held in two places, the plot state and the video state, and both must
        // agree after INIPLT.
        EXPECT_EQ(current_video.chipset, c.want_chipset);
        EXPECT_STREQ(plot_current.font_name, c.want_font);
    }
}

// Modes 6 and 9 picked from the menu lead on to the chipset question, but a mode read from the
// file does not. Mode 7 with no CHIPSET key silently gets chipset 1, so an unattended run is not
// held up.
TEST_F(IniPltTest, ModeFromTheFileNeverAsksForTheChipset) {
    testing::internal::CaptureStdout();
    init("DISPLAYMODE=7\r\n", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(plot_current.display_mode, 7);
    EXPECT_EQ(plot_current.chipset, 1);
}

// Compared byte for byte. The prompt ends without a line feed, and each refused answer adds one
// before the menu is printed again, which is why the expected outputs join two copies with an
// extra "\n". There is no entry for 6, although 6 is accepted as an answer.
const char *const MODE_MENU = "\nChoose a display mode:\n"
                              "   1)   2 color  720x348 Hercules Graphics Card\n"
                              "   2)  16 color  640x350 EGA\n"
                              "   3)  16 color  640x480 VGA\n"
                              "   4)  16 color  800x600 SVGA\n"
                              "   5)  16 color 1024x768 SVGA < Tseng only\n"
                              "   7) 256 color  640x350 SVGA < Tseng only\n"
                              "   8) 256 color  640x480 SVGA < Tseng only\n"
                              "   9) 256 color  800x600 SVGA < Tseng only\n"
                              "  10) 256 color 1024x768 SVGA < Tseng only\n"
                              "Display mode? -> ";
const char *const CHIPSET_MENU = "\nWhich chipset does your display adapter use:\n"
                                 "   1) Tseng Labs ET3000\n"
                                 "   2) Tseng Labs ET4000\n"
                                 "Chipset? -> ";

// Each row feeds whole answers and expects one menu for each attempt. In the third row 6 sets the
// mode, 0 is refused as a chipset, so that menu appears twice, and 2 is taken. In the last row the
// 300 letters and the 4 behind them make one bad answer, not several, and " 9 " is read as 9
// despite its blanks.
TEST_F(IniPltTest, DisplayModeMenu) {
    const std::string mode_menu = MODE_MENU, chip_menu = CHIPSET_MENU;
    struct {
        const char *name;
        std::string input;
        int mode, chipset;
        std::string output;
    } cases[] = {
        {"mode 3 asks no chipset", "3\n", 3, 1, mode_menu},
        {"a bad line and 11 show the menu again", "x3\n11\n2\n", 2, 1, mode_menu + "\n" + mode_menu + "\n" + mode_menu},
        {"6 is accepted and asks for the chipset", "6\n0\n2\n", 6, 2, mode_menu + chip_menu + "\n" + chip_menu},
        {"the rest of a long line is dropped", std::string(300, 'z') + " 4\n 9 \n1\n", 9, 1,
         mode_menu + "\n" + mode_menu + chip_menu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        feed_stdin(c.input);
        testing::internal::CaptureStdout();
        // Mode 11 in the file is treated as absent and the argument 0 gives no mode either, so the
        // menu is the only source left.
        init("DISPLAYMODE=11\r\n", 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(plot_current.display_mode, c.mode);
        EXPECT_EQ(plot_current.chipset, c.chipset);
    }
}

// The answer "x" is refused and the menu asks again with nothing left to read. That must end the
// process instead of looping on the menu for ever. EXPECT_EXIT makes the call in a child process
// and looks for the text in its stderr.
TEST_F(IniPltTest, EndOfInputAtTheMenuIsAnUnhandledFailure) {
    feed_stdin("x\n");
    EXPECT_EXIT(init("", 0), testing::ExitedWithCode(UNHANDLED_EXIT), "Input past end of file");
}

TEST_F(IniPltTest, PlotQueueEndsWithABackslash) {
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    struct {
        const char *setting;
        std::string queue;
    } cases[] = {
        {"PLOTQUEUE=C:\\PLOTS\r\n", "C:\\PLOTS\\"},
        {"PLOTQUEUE=c:\\plots\\\r\n", "C:\\PLOTS\\"},
        {"", std::string(cwd) + "\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        init(c.setting);
        EXPECT_EQ(plot_current.queue_dir, c.queue);
    }
}

// The override has three meanings: 0 keeps the file's setting, a negative value turns the prompt
// off and a positive one turns it on. The row with 2 shows that not every positive value counts,
// since 2 leaves the prompt off.
TEST_F(IniPltTest, PromptOverride) {
    struct {
        const char *setting;
        int16_t override_value;
        bool prompt;
    } cases[] = {
        {"PROMPTBEFORESAVING=Y\r\n", 0, true},
        {"PROMPTBEFORESAVING=Y\r\n", -1, false},
        {"PROMPTBEFORESAVING=N\r\n", 1, true},
        {"", 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " override " + std::to_string(c.override_value));
        init(c.setting, 3, c.override_value);
        EXPECT_EQ(plot_current.prompt, c.prompt);
    }
}

TEST_F(IniPltTest, FontBesideTheInitialisationFile) {
    // The suite's own font is delivered beside the programs, not in the
    // directory the picker runs in.
    std::string home = dir + "/bin";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    write_file(home + "/QUAKEKIT.INI", "[GRAFOX]\r\nDISPLAYMODE=3\r\n");
    write_file(home + "/SIMPLEX.VEC", tiny_font());
    // Neither the file nor the call names a font, so the default SIMPLEX.VEC is looked for, and it
    // has to be found next to the initialisation file. The count of 6 is that of the tiny font
    // just written there.
    INIPLT((home + "/QUAKEKIT.INI").c_str(), 0, 0, "", 0);
    EXPECT_EQ(plot_current.font.count, 6);
}

// The two damaged fonts fail at different stages. At 100 bytes the file stops inside the leading
// 258 bytes, while at 278 bytes that part is whole and the stroke records run out after 20 bytes.
// Both must give the same read error and exit status 1, never a partly loaded font.
TEST_F(IniPltTest, FontFailuresAreFatal) {
    std::string short_index = tiny_font().substr(0, 100);
    std::string short_records = tiny_font().substr(0, 258 + 20);
    write_file(dir + "/SHORT1.VEC", short_index);
    write_file(dir + "/SHORT2.VEC", short_records);
    write_file(ini, "[GRAFOX]\r\n");
    EXPECT_EXIT(INIPLT(ini.c_str(), 3, 0, "NOFONT.VEC", 0), testing::ExitedWithCode(1),
                "ERROR: Unable to open file: NOFONT.VEC\n\n");
    EXPECT_EXIT(INIPLT(ini.c_str(), 3, 0, "SHORT1.VEC", 0), testing::ExitedWithCode(1),
                "ERROR: Read error in: SHORT1.VEC\n\n");
    EXPECT_EXIT(INIPLT(ini.c_str(), 3, 0, "SHORT2.VEC", 0), testing::ExitedWithCode(1),
                "ERROR: Read error in: SHORT2.VEC\n\n");
}

// Checks the delivered data file itself, not the loader, so an edited font that breaks the rules
// of the stroke table fails here.
TEST_F(IniPltTest, ShippedFontCoversThePrintableCharacters) {
    write_file(ini, "[GRAFOX]\r\n");
    INIPLT(ini.c_str(), 3, 0, (source_dir() + "/data/SIMPLEX.VEC").c_str(), 0);
    const stroke_font &f = plot_current.font;
    ASSERT_GT(f.count, 0);
    EXPECT_LT(f.count * 6, 65536);
    // Index 0 means that a character has no strokes; the blank is the one expected to have none.
    EXPECT_EQ(f.index[' ' - 1], 0);
    for (int code = 33; code <= 126; code++) {
        SCOPED_TRACE(code);
        unsigned first = f.index[code - 1];
        // These two checks must stop the test rather than carry on: with 0 the unsigned first - 1
        // below would wrap round, and a number above the count would start the walk outside the
        // table.
        ASSERT_GE(first, 1u);
        ASSERT_LE(first, f.count);
        // Every glyph ends with (0, 0, 0) and stays inside its cell.
        unsigned r = first - 1;
        // The walk ends at the closing record or at the end of the table. If a glyph lacks its
        // closing record r reaches f.count, which the check after the loop reports.
        while (r < f.count && !(f.strokes[r].pen == 0 && f.strokes[r].x == 0 && f.strokes[r].y == 0)) {
            EXPECT_GE(f.strokes[r].x, 0);
            EXPECT_LE(f.strokes[r].x, 1024);
            EXPECT_GE(f.strokes[r].y, 0);
            EXPECT_LE(f.strokes[r].y, 1024);
            r++;
        }
        EXPECT_LT(r, f.count);
    }
}

using OpnPltTest = PlotTest;

// One message serves both mistakes, and so OPNPLT must be called exactly once between INIPLT and
// the closing of the plot. The first death test has to come before init, while the state is still
// uninitialised.
TEST_F(OpnPltTest, BeforeInitialisationOrTwiceIsFatal) {
    const char *message = "\nERROR: Plot software is not initialized or plot already open.\n\n";
    EXPECT_EXIT(OPNPLT(1), testing::ExitedWithCode(1), message);
    init("");
    OPNPLT(1);
    EXPECT_EXIT(OPNPLT(1), testing::ExitedWithCode(1), message);
}

// Plot mode 1 takes its size and colours from the display mode. Plot mode 3 ignores the display:
// although display 3 is 640 by 480, the surface is 1024 by 768 with 255 colours, and the screen
// stays in text mode.
TEST_F(OpnPltTest, SurfaceScalesAndLocator) {
    struct {
        int16_t display, plot_mode;
        int width, height, colours, screen_kind;
    } cases[] = {
        {3, 1, 640, 480, 16, SCREEN_PLANAR},
        {1, 1, 720, 348, 2, SCREEN_HERCULES},
        {3, 3, 1024, 768, 255, SCREEN_TEXT},
    };
    // The last row saves to disk, so TMP is pointed at the test's own directory beforehand.
    setenv("TMP", dir.c_str(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.display) + "/" + std::to_string(c.plot_mode));
        // All three parts are reset for each row, since a plot still open from the row before
        // would make the next OPNPLT fatal.
        plot_reset();
        pc_reset();
        video_reset();
        init("", c.display);
        EXPECT_EQ(OPNPLT(c.plot_mode), 0);
        const plot_state &p = plot_current;
        EXPECT_EQ(p.plot_mode, c.plot_mode);
        EXPECT_EQ(PIXWID(), c.width);
        EXPECT_EQ(PIXHGT(), c.height);
        EXPECT_EQ(p.colours, c.colours);
        EXPECT_EQ(pc_screen_now().kind, c.screen_kind);
        // The divisor is one less than the pixel count, so the first pixel lies at 0 and the last
        // at the full extent: for 640 columns the step is 10 / 639, about 0.01565.
        EXPECT_EQ(p.xs, 10.0f / static_cast<float>(c.width - 1));
        EXPECT_EQ(p.ys, 8.0f / static_cast<float>(c.height - 1));
        const locator &l = p.cursor;
        EXPECT_EQ(l.colour, 15);
        EXPECT_EQ(l.coarse_row, 10);
        EXPECT_EQ(l.coarse_column, 10);
        EXPECT_EQ(l.fine_row, 1);
        EXPECT_EQ(l.fine_column, 1);
        EXPECT_EQ(l.lowest_row, 0);
        EXPECT_EQ(l.lowest_column, 0);
        // The limits are the full pixel counts, 480 and 640 in the first row, and not the number
        // of the last row or column.
        EXPECT_EQ(l.row_limit, c.height);
        EXPECT_EQ(l.column_limit, c.width);
        testing::internal::CaptureStdout();
        PLTPEN(0.0f, 0.0f, 999);
        testing::internal::GetCapturedStdout();
    }
}

// An unknown mode is not fatal. OPNPLT reports it, records mode 1 and returns 0, yet the screen is
// still in text mode, so a caller cannot take PLOT_SCREEN as proof that graphics are on.
TEST_F(OpnPltTest, UnknownPlotModeLeavesModeOneWithoutGraphics) {
    init("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(OPNPLT(7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nERROR: Unknown plot mode: 7\n\n       Plot mode 1 (display only) is set.\n\n");
    EXPECT_EQ(plot_current.plot_mode, PLOT_SCREEN);
    EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
    float x = 1.0f, y = 2.0f;
    // Without graphics there is no locator to move: GETLOC returns 0 at once and leaves the
    // caller's coordinate as it was.
    EXPECT_EQ(GETLOC(x, y), 0);
    EXPECT_EQ(x, 1.0f);
}

// Argument 0 asks for the mode. Both "0" and "four" are refused, so the menu appears three times
// before 2 is taken, and choosing 2 must leave the plot file already open.
TEST_F(OpnPltTest, PlotModeMenu) {
    setenv("TMP", dir.c_str(), 1);
    init("");
    feed_stdin("0\nfour\n2\n");
    testing::internal::CaptureStdout();
    OPNPLT(0);
    const std::string menu = "\nChoose a plotting mode:\n"
                             "   1) Display plot on screen only.\n"
                             "   2) Display and save plot to disk.\n"
                             "   3) Save plot to disk only, no display.\n"
                             "Plot mode? -> ";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), menu + "\n" + menu + "\n" + menu);
    EXPECT_EQ(plot_current.plot_mode, PLOT_BOTH);
    EXPECT_NE(plot_current.plot_file, nullptr);
}

using PltErrTest = PlotTest;

// Covers how the kind of report and a pending write error combine. A pending error takes the place
// of the caller's note, is reported even for the silent kind, drops the plot to screen only and is
// then cleared. With nothing pending, only PLTERR_SCREEN changes the mode.
TEST_F(PltErrTest, ReportKinds) {
    init("");
    OPNPLT(1);
    plot_current.plot_mode = PLOT_BOTH;
    struct {
        int16_t kind;
        bool pending;
        std::string err;
        int mode_after;
    } cases[] = {
        {PLTERR_NOTE, false, "note 5\n", PLOT_BOTH},
        {PLTERR_SILENT, false, "", PLOT_BOTH},
        {PLTERR_SCREEN, false, "note 5\n       Plot mode 1 (display only) is set.\n\n", PLOT_SCREEN},
        {PLTERR_NOTE, true, "\nERROR: Write error to: T.GRF\n       Plot file not saved.\n", PLOT_SCREEN},
        {PLTERR_SILENT, true, "\nERROR: Write error to: T.GRF\n       Plot file not saved.\n", PLOT_SCREEN},
    };
    strcpy(plot_current.temp_name, "T.GRF");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        // Set again for each row, because three of the rows end in PLOT_SCREEN and would otherwise
        // hide a missing change in the next one.
        plot_current.plot_mode = PLOT_BOTH;
        plot_current.error_kind = c.pending ? PLOT_ERR_WRITE : 0;
        testing::internal::CaptureStderr();
        int printed = PLTERR(c.kind, "note %d\n", 5);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err);
        // The return value counts every character written, including lines PLTERR adds itself:
        // "note 5\n" gives 7 and a silent report gives 0.
        EXPECT_EQ(printed, static_cast<int>(err.size()));
        EXPECT_EQ(plot_current.plot_mode, c.mode_after);
        EXPECT_EQ(plot_current.error_kind, 0);
    }
    EXPECT_EXIT(PLTERR(PLTERR_FATAL, "bad %s\n", "thing"), testing::ExitedWithCode(1), "bad thing");
    // A pending write error is reported first; a fatal report still ends the run.
    plot_current.error_kind = PLOT_ERR_WRITE;
    // The anchors make the pattern cover the whole of stderr. Unlike a note, the text of a fatal
    // report is not replaced by the write error but follows it.
    EXPECT_EXIT(PLTERR(PLTERR_FATAL, "bad %s\n", "thing"), testing::ExitedWithCode(1),
                "^\nERROR: Write error to: T.GRF\n       Plot file not saved.\nbad thing\n$");
}

}  // namespace
