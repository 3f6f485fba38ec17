// Plot files: the recorded records, the temporary file, the plot queue and
// its names, the save prompt, write failures, the hardcopy program, and
// replaying a saved plot (in-process and through grfview).
#include "mounts.h"
#include "plot_fixture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

// Fixture that gives the temporary plot file and the plot queue a folder each, so a test can tell
// a plot still being recorded from one that was saved. A test normally calls open, draws, then
// calls close and compares the captured text, the queue folder and the temporary file.
class PlotFileTest : public PlotTest {
  protected:
    std::string tmp, queue;

    void SetUp() override {
        // The base must run first: it creates dir, which both paths are built from, and it unsets
        // TMP, so setting TMP any earlier would be undone.
        PlotTest::SetUp();
        tmp = dir + "/tmp";
        queue = dir + "/queue";
        ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(queue.c_str(), 0755), 0);
        setenv("TMP", tmp.c_str(), 1);
    }
    std::string temp_file() const { return tmp + "/TEMP$.GRF"; }

    // Opens a plot with the queue set up and `extra` settings lines.
    void open(int16_t plot_mode, const std::string &extra = "", int16_t prompt_override = 0) {
        // An override of 0 lets PROMPTBEFORESAVING in the settings decide, whereas the default of
        // init suppresses the prompts. Each line passed in extra needs its own line end, since it
        // is appended as it stands.
        init("PLOTQUEUE=" + queue + "\r\n" + extra, 3, prompt_override);
        OPNPLT(plot_mode);
    }
    // Closes the plot; standard output and error of the close.
    int16_t close(std::string &out, std::string &err) {
        // Googletest allows one capture per stream at a time, so a test that captures standard
        // error itself has to fetch it before calling close.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int16_t result = PLTPEN(0.0f, 0.0f, 999);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return result;
    }
    std::vector<std::string> queue_names() const {
        std::vector<dos_find_entry> found;
        dos_find((queue + "/*.*").c_str(), found);
        std::vector<std::string> names;
        for (const dos_find_entry &e : found) names.push_back(e.name);
        return names;
    }
};

TEST_F(PlotFileTest, SmallPlotIsRecordedAndSavedUnderTheFirstName) {
    // The expected bytes show what a record holds: pen codes and coordinates as they were passed
    // in, so the origin shift stays -12 with 0.5, -0.25, but the colour after reduction, 17 modulo
    // 16 giving 1. PENCLR(4) comes before the first pen call, so no record of the starting colour
    // 7 appears.
    open(PLOT_BOTH);
    PENCLR(4);
    PLTPEN(1.0f, 2.0f, 3);
    PLTPEN(3.0f, 4.0f, 2);
    PENCLR(17);
    PLTPEN(0.5f, -0.25f, -12);
    FILBOX(1.0f, 1.0f, 2.0f, 2.0f, 3);  // screen only
    PLTPEN(1.0f, 1.0f, 13);
    std::string out, err;
    EXPECT_EQ(close(out, err), 0);
    const std::string want = grf_bytes()
                                 .window(0.0f, 0.0f, 10.0f, 8.0f)
                                 .colour(4)
                                 .pen(3, 1.0f, 2.0f)
                                 .pen(2, 3.0f, 4.0f)
                                 .colour(1)
                                 .pen(-12, 0.5f, -0.25f)
                                 .pen(13, 1.0f, 1.0f)
                                 .end()
                                 .b;
    EXPECT_EQ(read_file(queue + "/PLOT0000.GRF"), want);
    EXPECT_FALSE(file_exists(temp_file()));
    EXPECT_EQ(err, "");
    // The package joins folder and name with a backslash and reports the queue in upper case,
    // while the file itself lands in the lower-case folder created by SetUp. Hence the two
    // spellings of one path in this test.
    std::string saved = queue + "\\PLOT0000.GRF";
    dos_upper(&saved[0]);  // the queue setting is upper case
    EXPECT_STREQ(plot_current.saved_name, saved.c_str());
    ASSERT_THAT(out, ::testing::StartsWith("\nPlot saved as " + saved + "\n"));
    // The 16 is the 15 characters of the line break and "Plot saved as " plus the line break after
    // the name. The assertion before it guarantees that out is at least that long, so substr
    // cannot throw. The free space differs between machines and is matched as digits.
    EXPECT_THAT(out.substr(16 + saved.size()), MatchesRegex("Plot queue occupies 1 kb, [0-9]+ kb available\\.\n"));
}

TEST_F(PlotFileTest, FileOnlyPlotDrawsNothing) {
    open(PLOT_FILE);
    EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
    PLTPEN(9.0f, 7.0f, 2);
    VECTXT(1.0f, 1.0f, 1.0f, "A", 0.0f, 1);
    // One record comes from PLTPEN and three from the glyph of 'A': move, stroke and the move back
    // to the cell origin. The file is read before the close, so it has no end record yet and
    // pen_records stops at the end of the data.
    EXPECT_EQ(pen_records(read_file(temp_file())).size(), 4u);
    std::string out, err;
    close(out, err);
    EXPECT_EQ(queue_names(), std::vector<std::string>{"PLOT0000.GRF"});
}

TEST_F(PlotFileTest, NextFreeNameAndQueueTotal) {
    // The next number is one above the highest found, not the first gap: 0 and 7 lead to 8. After
    // 9999 no higher four-digit number is left, so the lowest gap is taken, here 1 because 0 is in
    // use. The total adds up the sizes of the matching names, so 4 + 5 gives 9 and the 100 bytes
    // of NOTES.TXT stay out.
    struct {
        const char *name;
        std::vector<std::pair<std::string, size_t>> files;
        const char *next;
        int32_t total;
    } cases[] = {
        {"empty queue", {}, "PLOT0000.GRF", 0},
        {"after 0 and 7", {{"PLOT0000.GRF", 10}, {"PLOT0007.GRF", 20}}, "PLOT0008.GRF", 30},
        {"no digits: total only", {{"PLOTABCD.GRF", 5}}, "PLOT0000.GRF", 5},
        {"lower-case names count, other files not",
         {{"plot0003.grf", 4}, {"PLOTABCD.GRF", 5}, {"NOTES.TXT", 100}},
         "PLOT0004.GRF",
         9},
        {"past 9999: the lowest free name", {{"PLOT9999.GRF", 1}, {"PLOT0000.GRF", 1}}, "PLOT0001.GRF", 2},
    };
    // The settings are read once for all rows; QUENAM has to scan the folder again on each call. A
    // total carried over from one row to the next would show up, as the expected values fall from
    // 30 to 5.
    init("PLOTQUEUE=" + queue + "\r\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(queue)) std::filesystem::remove(entry, ignored);
        for (const auto &f : c.files) write_file(queue + "/" + f.first, std::string(f.second, 'x'));
        EXPECT_EQ(QUENAM(), 0);
        EXPECT_EQ(plot_current.saved_name, std::string(plot_current.queue_dir) + c.next);
        EXPECT_EQ(plot_current.queue_total, c.total);
    }
}

TEST_F(PlotFileTest, QueueOfExactly2048BytesIsThreeKb) {
    // 2048 / 1024 is exactly 2, yet the close has to report 3, so this size catches a change in
    // how the kilobytes are rounded.
    write_file(queue + "/PLOT0004.GRF", std::string(2048, 'x'));
    open(PLOT_BOTH);
    PLTPEN(1.0f, 1.0f, 2);
    std::string out, err;
    close(out, err);
    EXPECT_THAT(out, HasSubstr("PLOT0005.GRF\nPlot queue occupies 3 kb, "));
}

TEST_F(PlotFileTest, SavePromptAnswers) {
    // Just y, Y and Enter keep the plot. Another key such as x counts as a no, even though the
    // question offers yes as its default.
    struct {
        const char *key;
        bool hardcopy_switch, kept;
    } cases[] = {
        {"N", false, false}, {"x", false, false}, {"y", false, true},
        {"Y", false, true},  {"\n", false, true}, {"n", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        plot_reset();
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(queue)) std::filesystem::remove(entry, ignored);
        // Standard input is replaced before the plot is opened, so the answer is waiting when the
        // close asks. TearDown points the stream back at /dev/null.
        feed_stdin(c.key);
        open(PLOT_BOTH, "PROMPTBEFORESAVING=Y\r\n");
        HRDCPY(c.hardcopy_switch);
        PLTPEN(1.0f, 1.0f, 2);
        std::string out, err;
        // Declining to save is a normal result: the close returns 0 for each answer, and the
        // temporary file is gone whether or not the plot was kept.
        EXPECT_EQ(close(out, err), 0);
        const std::string question =
            c.hardcopy_switch ? "\nHardcopy the current plot? (Y/n)\n" : "\nSave the current plot? (Y/n)\n";
        // A saved plot is followed by the queue line with a varying free space, so the start of
        // the text is compared. A discarded plot has no such part and is compared whole.
        if (c.kept) {
            EXPECT_THAT(out, ::testing::StartsWith(question + "\nPlot saved as "));
            EXPECT_EQ(queue_names().size(), 1u);
        } else {
            EXPECT_EQ(out, question);  // nothing else
            EXPECT_TRUE(queue_names().empty());
        }
        EXPECT_EQ(err, "");
        EXPECT_FALSE(file_exists(temp_file()));
    }
}

TEST_F(PlotFileTest, EndOfInputAtTheSavePromptIsAnUnhandledFailure) {
    feed_stdin("");
    open(PLOT_BOTH, "PROMPTBEFORESAVING=Y\r\n");
    PLTPEN(1.0f, 1.0f, 2);
    // EXPECT_EXIT runs the close in a child process and matches the text against its standard
    // error. The test process itself still has the plot open afterwards, and TearDown resets it.
    EXPECT_EXIT(PLTPEN(0.0f, 0.0f, 999), testing::ExitedWithCode(UNHANDLED_EXIT), "Input past end of file");
}

TEST_F(PlotFileTest, WriteFailureIsReportedWhenTheTextScreenIsBack) {
    // Written through the link: only where it leads to the full device.
    if (!have_full_device()) GTEST_SKIP() << "/dev/full is not the full device here";
    // The link takes the name of the temporary file before the plot is opened. Opening it
    // succeeds, and the failure comes with the first write, a different path from a file that
    // cannot be created.
    ASSERT_EQ(symlink("/dev/full", temp_file().c_str()), 0);
    open(PLOT_BOTH);
    testing::internal::CaptureStderr();
    PLTPEN(1.0f, 1.0f, 2);
    PLTPEN(2.0f, 1.0f, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // not on the graphics screen
    // The failed write turns mode 3 into display only and drops the file, and error_kind keeps the
    // reason until the close can print it.
    EXPECT_EQ(plot_current.plot_mode, PLOT_SCREEN);
    EXPECT_EQ(plot_current.error_kind, PLOT_ERR_WRITE);
    EXPECT_EQ(plot_current.plot_file, nullptr);
    EXPECT_EQ(pc_screen_now().kind, SCREEN_PLANAR);  // drawing goes on on the screen
    std::string out, err;
    // The close still returns 0 although the plot was lost: the failure is told through the
    // message, not through the result.
    EXPECT_EQ(close(out, err), 0);
    EXPECT_EQ(err,
              "\nERROR: Write error to: " + std::string(plot_current.temp_name) + "\n       Plot file not saved.\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
    EXPECT_TRUE(queue_names().empty());
    struct stat st;
    // lstat looks at the link itself and not at the device behind it, so this shows that the name
    // was not removed.
    EXPECT_EQ(lstat(temp_file().c_str(), &st), 0);  // left on disk
}

TEST_F(PlotFileTest, TemporaryFileName) {
    struct {
        const char *name;
        const char *tmp_env;  // null: unset
        std::string tempdir;  // TEMPDIR setting, "" for none
        std::string want;
    } cases[] = {
        {"TMP with a backslash appended", "TMPDIR1", "", "TMPDIR1\\TEMP$.GRF"},
        {"TMP ending in one", "TMPDIR1\\", "", "TMPDIR1\\TEMP$.GRF"},
        {"TEMPDIR before TMP, upper case", "TMPDIR1", "tmpdir2", "TMPDIR2\\TEMP$.GRF"},
        {"neither: the current directory", nullptr, "", "TEMP$.GRF"},
    };
    // The names are relative, which works because the fixture has made its scratch folder the
    // current directory, and it keeps the expected strings free of the random folder name. The
    // second folder is created in lower case on purpose, while the setting arrives as TMPDIR2.
    ASSERT_EQ(mkdir("TMPDIR1", 0755), 0);
    ASSERT_EQ(mkdir("tmpdir2", 0755), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        plot_reset();
        // SetUp has already set TMP, so the row with a null has to remove it; skipping the call
        // would leave the fixture's folder in force.
        if (c.tmp_env) setenv("TMP", c.tmp_env, 1);
        else unsetenv("TMP");
        open(PLOT_FILE, c.tempdir.empty() ? "" : "TEMPDIR=" + c.tempdir + "\r\n");
        EXPECT_STREQ(plot_current.temp_name, c.want.c_str());
        // A temporary file that cannot be opened would switch the package to display only. Staying
        // in file mode therefore proves that the name was found on disk, including TMPDIR2 for the
        // folder tmpdir2.
        EXPECT_EQ(plot_current.plot_mode, PLOT_FILE);
        std::string out, err;
        close(out, err);
    }
}

TEST_F(PlotFileTest, TemporaryFileThatCannotBeCreated) {
    // The folder in TMP does not exist, so the file cannot be created. The message repeats TMP in
    // its original case, unlike a folder from the TEMPDIR setting.
    setenv("TMP", (dir + "/missing").c_str(), 1);
    init("");
    testing::internal::CaptureStderr();
    OPNPLT(PLOT_FILE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nERROR: Cannot open temporary file: " + dir +
                                                          "/missing\\TEMP$.GRF\n\n"
                                                          "       Plot mode 1 (display only) is set.\n\n");
    EXPECT_EQ(plot_current.plot_mode, PLOT_SCREEN);
    // This capture just keeps the repeated error message out of the test log; the return value is
    // what counts here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(OPNTMP(), -1);
    testing::internal::GetCapturedStderr();
    // Mode 3 never set up a screen: nothing is shown or asked.
    PLTPEN(5.0f, 5.0f, 2);
    float x = 1.0f, y = 1.0f;
    EXPECT_EQ(GETLOC(x, y), 0);
    EXPECT_EQ(pc_screen_now().kind, SCREEN_TEXT);
}

TEST_F(PlotFileTest, CopyIntoAMissingQueueKeepsThePlot) {
    // init is called directly because open would add the queue folder that does exist. Its default
    // override also keeps the save prompt away.
    init("PLOTQUEUE=" + dir + "/noqueue\r\n");
    OPNPLT(PLOT_BOTH);
    PLTPEN(1.0f, 1.0f, 2);
    std::string out, err;
    EXPECT_EQ(close(out, err), -1);
    EXPECT_THAT(err, ::testing::StartsWith("\nERROR: Executing DOS command:\n\n   COPY "));
    EXPECT_THAT(err, HasSubstr("\\TEMP$.GRF "));
    EXPECT_THAT(err, HasSubstr("\\PLOT0000.GRF >NUL\n\n       Path not found!\n"));
    EXPECT_EQ(out, "");
    // The temporary file is the sole copy of the plot once the COPY has failed, so it must survive
    // the close.
    EXPECT_TRUE(file_exists(temp_file()));
}

TEST_F(PlotFileTest, HardcopyProgramGetsItsWordsAndThePlotFile) {
    // The setting is split on blanks with no shell between: "A;B" and "$X"
    // arrive as they stand.
    const std::string script = dir + "/hc.sh";
    // The script writes its arguments one per line, so a word split or joined wrongly changes the
    // list. It copies its fifth argument while it runs because the package deletes the temporary
    // file after a successful hardcopy.
    write_file(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + dir + "/args.txt\ncp \"$5\" " + dir +
                           "/printed.grf\n");
    chmod(script.c_str(), 0755);
    open(PLOT_BOTH, "HARDCOPY=" + script + " -q A;B $X\r\n");
    HRDCPY(1);
    PLTPEN(1.0f, 1.0f, 2);
    // Read before the close, the recording lacks its end record. The printed copy is later
    // expected to have it, which shows that the file is completed before the program starts.
    const std::string recorded = read_file(temp_file());
    std::string out, err;
    EXPECT_EQ(close(out, err), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    std::string host;
    // The program receives the plot file as a host path, while temp_name holds the backslash form,
    // so the name is resolved before it is compared. The setting's own words arrive in upper case,
    // as -Q for -q shows.
    dos_resolve(plot_current.temp_name, host);
    EXPECT_EQ(read_file(dir + "/args.txt"), "-Q\nA;B\n$X\n/T1\n" + host + "\n");
    EXPECT_EQ(read_file(dir + "/printed.grf"), recorded + grf_bytes().end().b);
    EXPECT_TRUE(queue_names().empty());
    EXPECT_FALSE(file_exists(temp_file()));
}

TEST_F(PlotFileTest, HardcopyProgramThatCannotBeStarted) {
    open(PLOT_BOTH, "HARDCOPY=noprint -x\r\n");
    HRDCPY(1);
    PLTPEN(1.0f, 1.0f, 2);
    std::string out, err;
    EXPECT_EQ(close(out, err), -1);
    // The reported command is the setting, /T1 and the temporary file, all in upper case. The
    // folder is raised too, although the name itself keeps the case of TMP.
    std::string command = "NOPRINT -X /T1 " + tmp + "\\TEMP$.GRF";
    dos_upper(&command[0]);
    EXPECT_EQ(err, "\nERROR: Executing DOS command:\n\n   " + command + "\n\n       Cannot locate COMMAND.COM!\n");
    EXPECT_TRUE(file_exists(temp_file()));
}

TEST_F(PlotFileTest, SecondPlotFileStartsWithItsWindowAndColour) {
    open(PLOT_BOTH);
    PLTPEN(1.0f, 1.0f, 2);
    std::string out, err;
    close(out, err);
    // The package is opened again without a new init. The new file must repeat the window and
    // write colour 7 although nothing changed it, because a replay of this file knows nothing of
    // the plot before it.
    OPNPLT(PLOT_BOTH);
    PLTPEN(2.0f, 1.0f, 3);
    close(out, err);
    EXPECT_EQ(read_file(queue + "/PLOT0001.GRF"),
              grf_bytes().window(0.0f, 0.0f, 10.0f, 8.0f).colour(7).pen(3, 2.0f, 1.0f).end().b);
}

// A picture of the recorded operations: lines, relative moves, an origin
// shift, colours, text at an angle and a sparse trace.
void draw_sample_plot() {
    PENCLR(2);
    PLTPEN(1.0f, 1.0f, 3);
    PLTPEN(9.0f, 1.0f, 2);
    // Relative moves: from (9, 1) this goes to (9, 7), and the next call goes on to (1, 7) and
    // makes that the origin. Later coordinates count from there, so (1, -6) is (2, 1) of the first
    // window.
    PLTPEN(0.0f, 6.0f, 12);
    PLTPEN(-8.0f, 0.0f, -12);
    PENCLR(14);
    PLTPEN(2.0f, -2.5f, 2);
    PLTPEN(1.0f, -6.0f, 3);
    VECTXT(1.5f, 5.5f, 0.4f, "Plot 0123 @#", 0.0f, 12);
    PENCLR(11);
    VECTXT(4.0f, 3.0f, 0.3f, "turned", 30.0f, -6);
    PLTPEN(0.0f, -5.0f, 3);
    std::vector<int16_t> trace(150);
    // The remainder lies in 0 to 199 and is cast before the subtraction, since size_t would wrap
    // below zero. The samples run from -100 to 99, starting with -100, -63 and -26.
    for (size_t i = 0; i < trace.size(); i++) trace[i] = static_cast<int16_t>((i * 37) % 200) - 100;
    PENCLR(9);
    // The trace spans 7 of the 10 units, about 447 columns for 150 samples. That is well below two
    // samples per column, where a trace is drawn on the screen without being recorded and a replay
    // could not reproduce it.
    DRWTRC(0.5f, -5.5f, 7.5f, -3.5f, 0, static_cast<int32_t>(trace.size()), trace.data());
}

TEST_F(PlotFileTest, ReplayGivesTheScreenItWasDrawnOn) {
    // The sample text needs digits, signs and lower-case letters that the tiny font lacks. The
    // font has to be set before open, which hands it to INIPLT.
    font = source_dir() + "/data/SIMPLEX.VEC";
    open(PLOT_BOTH);
    draw_sample_plot();
    // The screen is taken before the close, which returns to the text screen. The pixel count then
    // makes sure that the later comparison is not between two blank pictures.
    const std::vector<uint8_t> drawn = screen();
    EXPECT_GT(std::count_if(drawn.begin(), drawn.end(), [](uint8_t v) { return v != 0; }), 2000);
    std::vector<uint32_t> rgb(static_cast<size_t>(640) * 480);
    pc_decode_rgb(pc_screen_now(), rgb.data());
    png_write_rgb((dir + "/drawn.png").c_str(), 640, 480, rgb.data());
    std::string out, err;
    EXPECT_EQ(close(out, err), 0);
    const std::string saved = queue + "/PLOT0000.GRF";
    ASSERT_TRUE(file_exists(saved));

    // Package, emulated PC and video driver all start afresh, so that whatever the screen shows
    // next comes from the file. Mode 1 replays it without recording.
    plot_reset();
    pc_reset();
    video_reset();
    init("");
    OPNPLT(PLOT_SCREEN);
    int32_t records, offset;
    EXPECT_EQ(plot_replay(saved.c_str(), records, offset), REPLAY_OK);
    EXPECT_EQ(screen(), drawn);

    // The viewer shows the same.
    run_result r = run_program("grfview", {saved, "-o", dir + "/shown.png", "/M3"}, dir, "", {"QK_HEADLESS=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    int w, h;
    std::vector<uint32_t> shown;
    ASSERT_EQ(png_read_rgb((dir + "/shown.png").c_str(), w, h, shown), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Comparing RGB values checks the palette as well as the pixel numbers, which the in-process
    // comparison does not cover.
    EXPECT_EQ(shown, rgb);
}

TEST_F(PlotFileTest, DamagedPlotFilesAreReported) {
    // The good file has 44 bytes: window 18, colour 4, two pens of 10 and the end record of 2.
    // Cutting 2 stops between records, so just the end is missing; cutting 5 leaves 39 and breaks
    // the last pen record. The first 22 bytes are window and colour, so one byte more is half a
    // record code.
    const std::string good = grf_bytes().window(0.0f, 0.0f, 10.0f, 8.0f).colour(3).pen(3, 1, 1).pen(2, 9, 7).end().b;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct {
        const char *name;
        std::string bytes;
        int status;
    } cases[] = {
        {"complete", good, REPLAY_OK},
        {"bytes after the end record are ignored", good + "junk", REPLAY_OK},
        {"empty", "", REPLAY_NO_END},
        {"no end record", good.substr(0, good.size() - 2), REPLAY_NO_END},
        {"cut pen record", good.substr(0, good.size() - 5), REPLAY_TRUNCATED},
        {"cut window record", good.substr(0, 9), REPLAY_TRUNCATED},
        {"one odd byte", good.substr(0, 22) + "x", REPLAY_TRUNCATED},
        {"window of NaN", grf_bytes().window(nan, 0, 10, 8).end().b, REPLAY_BAD_WINDOW},
        {"window of no width", grf_bytes().window(1, 0, 1, 8).end().b, REPLAY_BAD_WINDOW},
        {"far and odd points draw nothing harmful",
         grf_bytes()
             .window(0, 0, 10, 8)
             .pen(2, 1e30f, -1e30f)
             .pen(2, nan, inf)
             .pen(12, -inf, 3)
             .pen(999, 0, 0)
             .pen(2, 5, 5)
             .end()
             .b,
         REPLAY_OK},
        {"a tiny window", grf_bytes().window(0, 0, 1e-30f, 1e-30f).pen(2, 5, 5).end().b, REPLAY_OK},
    };
    init("");
    // One open plot serves all the rows. A replay must leave it open even when the file holds pen
    // code 999, which closes the plot when passed to PLTPEN.
    OPNPLT(PLOT_SCREEN);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/case.grf";
        write_file(file, c.bytes);
        int32_t records, offset;
        EXPECT_EQ(plot_replay(file.c_str(), records, offset), c.status);
        EXPECT_EQ(plot_current.plot_mode, PLOT_SCREEN);
        run_result r = run_program("grfview", {file, "-o", dir + "/case.png"}, dir, "", {"QK_HEADLESS=1"});
        // The viewer exits with 1 for a damaged file but writes its picture all the same. Status 2
        // is for a file it cannot read, as the last check of this test shows.
        EXPECT_EQ(r.status, c.status == REPLAY_OK ? 0 : 1) << r.err;
        if (c.status != REPLAY_OK) {
            EXPECT_THAT(r.err, HasSubstr("damaged plot file"));
        }
        EXPECT_TRUE(file_exists(dir + "/case.png"));
    }
    int32_t records, offset;
    EXPECT_EQ(plot_replay((dir + "/none.grf").c_str(), records, offset), REPLAY_OPEN_FAILED);
    run_result r = run_program("grfview", {dir + "/none.grf", "-o", dir + "/none.png"}, dir, "", {"QK_HEADLESS=1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("cannot read"));
}

// Writing the PNG only, even with a display at hand, the viewer opens no
// window and never loads the window library (the dynamic loader's log
// names every library it loads).
TEST_F(PlotFileTest, TheViewerWritingAPngLoadsNoWindowLibrary) {
    const std::string file = dir + "/quiet.grf";
    write_file(file, grf_bytes().window(0.0f, 0.0f, 10.0f, 8.0f).colour(3).pen(3, 1, 1).pen(2, 9, 7).end().b);
    run_result r = run_program("grfview", {file, "-o", dir + "/quiet.png"}, dir, "",
                               {"QK_HEADLESS=0", "DISPLAY=:99", "SDL_VIDEODRIVER=dummy", "LD_DEBUG=libs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir + "/quiet.png"));
    // The loader's log goes to standard error. Without a sign of libc.so there is no log, and the
    // absence of libSDL2 would prove nothing.
    if (r.err.find("libc.so") == std::string::npos) GTEST_SKIP() << "no loader log here";
    EXPECT_THAT(r.err, Not(HasSubstr("libSDL2")));
}

TEST_F(PlotFileTest, TheViewerWithoutItsSettingsFileUsesItsDefaults) {
    // A viewer copied beside its font but without QUAKEKIT.INI: mode 3.
    const std::string alone = dir + "/alone";
    ASSERT_EQ(mkdir(alone.c_str(), 0755), 0);
    std::filesystem::copy_file(bin_path("grfview"), alone + "/grfview");
    std::filesystem::copy_file(bin_path("SIMPLEX.VEC"), alone + "/SIMPLEX.VEC");
    const std::string file = alone + "/view.grf";
    write_file(file, grf_bytes().window(0.0f, 0.0f, 10.0f, 8.0f).colour(3).pen(3, 1, 1).pen(2, 9, 7).end().b);
    // The working directory is the bare folder as well, so no settings file lies there either. The
    // picture size of 640 x 480 shows that mode 3 was used.
    run_result r = run_program(alone + "/grfview", {file, "-o", alone + "/view.png"}, alone, "", {"QK_HEADLESS=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    int w, h;
    std::vector<uint32_t> shown;
    ASSERT_EQ(png_read_rgb((alone + "/view.png").c_str(), w, h, shown), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(PlotFileTest, ViewerTakesAPathBeginningWithSlashMAsTheFile) {
    if (!file_exists("/mnt")) GTEST_SKIP() << "no /mnt";
    const std::string file = dir + "/case.grf";
    write_file(file, grf_bytes().window(0, 0, 10, 8).pen(2, 5, 5).end().b);
    // The path leads through /mnt and back up to the same file, so it begins like the mode switch
    // /M but must be opened as a file. The second run gives a real switch whose number names no
    // mode, and exits with 2.
    run_result r = run_program("grfview", {"/mnt/.." + file, "-o", dir + "/case.png"}, dir, "", {"QK_HEADLESS=1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(file_exists(dir + "/case.png"));
    r = run_program("grfview", {file, "/M11", "-o", dir + "/case.png"}, dir, "", {"QK_HEADLESS=1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("no display mode 11"));
}

// Free bytes as the file system reports them to an unprivileged writer,
// capped at 32 bits.
uint32_t free_bytes(const std::string &folder) {
    struct statvfs vfs;
    // A failure yields 0. The product is formed in 64 bits before it is capped, since 10 GB free
    // would otherwise wrap to a small number; it becomes 4294967295 instead.
    if (statvfs(folder.c_str(), &vfs) != 0) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize, 0xFFFFFFFFu));
}

TEST_F(PlotFileTest, FreeSpaceOfAPathNotYetThere) {
    // Neither folder of this path exists, so the figure has to come from the nearest parent that
    // does. A bare name stands for the current directory.
    EXPECT_GT(DSKFRE((dir + "/no/such/PLOT0000.GRF").c_str()), 0u);
    EXPECT_GT(DSKFRE("PLOT0000.GRF"), 0u);
    // The figure of the file system that would hold the file (others write
    // to the disk meanwhile: within 64 MB).
    const double slack = 64.0 * 1024 * 1024;
    EXPECT_NEAR(DSKFRE((dir + "/no/such/PLOT0000.GRF").c_str()), free_bytes(dir), slack);
    EXPECT_NEAR(DSKFRE("PLOT0000.GRF"), free_bytes("."), slack);

    // On a small file system of its own the figure is exact and follows
    // what is written.
    const std::string small = dir + "/small";
    if (!mount_small_fs(small, 4L << 20)) GTEST_SKIP() << "cannot mount a small file system here";
    const std::string name = small + "/no/such/PLOT0000.GRF";
    const uint32_t empty = DSKFRE(name.c_str());
    EXPECT_EQ(empty, free_bytes(small));
    // The bounds leave up to 1 MB for the file system's own use, and the lower one also makes sure
    // that the file of 1 MB written next will fit.
    EXPECT_LE(empty, 4u << 20);
    EXPECT_GT(empty, 3u << 20);
    write_file(small + "/MEGABYTE", std::string(1 << 20, 'x'));
    // The file fills whole blocks, so the free space falls by exactly its size. The path through
    // missing folders and the one directly in the root must agree.
    EXPECT_EQ(DSKFRE(name.c_str()), empty - (1u << 20));
    EXPECT_EQ(DSKFRE((small + "/PLOT0000.GRF").c_str()), empty - (1u << 20));
    // The checks since the mount do not end the test when they fail, so this line is reached. The
    // mount must be gone before TearDown deletes the scratch folder around it.
    unmount(small);
}

}  // namespace
