/*
 * Checks the helpers of a run over many recordings, without starting any program. Paths become
 * recording_run entries with unique event names, the text printed by the import and export steps
 * is parsed into their counts, and the entries end up in a CSV summary and a totals line. The
 * progress bar is checked separately, from plain numbers. Only the listing test touches the disk,
 * in a temporary directory it removes at the end.
 */
#include "folder_run.h"
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Folder and extension are dropped, letters are raised and characters such as dots and blanks
// become underscores. Names are compared after that step, so three different paths all give
// NC_PSM_2007 and the later ones get _2 and _3. In ".mseed" the leading dot does not start an
// extension, so the name is kept as _MSEED.
TEST(FolderNames, EventNamesAreUpperCaseWithoutDotsAndUnique) {
    std::vector<recording_run> taken;
    struct {
        const char *path, *name;
    } cases[] = {
        {"/data/nc.psm.2007.mseed", "NC_PSM_2007"},
        {"/other/NC.PSM.2007.MSEED", "NC_PSM_2007_2"},
        {"nc_psm_2007.ms", "NC_PSM_2007_3"},
        {"/data/with space.mseed", "WITH_SPACE"},
        {"/data/.mseed", "_MSEED"},
        {"/data/-odd.mseed", "_ODD"},
    };
    for (const auto &c : cases) {
        recording_run r;
        r.name = event_name_for(c.path, taken);
        EXPECT_EQ(r.name, c.name) << c.path;
        // The next name is checked against this list, so the expected suffixes depend on the order
        // of the rows.
        taken.push_back(r);
    }
}

TEST(FolderNames, FoldersGiveTheirRecordingsSortedAndFilesStandAsGiven) {
    std::string dir = make_temp_dir("list");
    for (const char *f : {"b.mseed", "A.MSEED", "c.ms", "d.miniseed", "notes.txt", "e.mseed.bak"})
        write_file(dir + "/" + f, "x");
    std::filesystem::create_directory(dir + "/inner.mseed");
    write_file(dir + "/inner.mseed/f.mseed", "x");
    write_file(dir + "/data.bin", "x");

    std::vector<recording_run> runs;
    std::string problem;
    // The folder yields files by extension in either case, leaving out notes.txt, e.mseed.bak and
    // the directory inner.mseed with its content. The file data.bin is taken in spite of its
    // extension because it was named directly.
    EXPECT_EQ(list_recordings({dir + "/", dir + "/data.bin"}, runs, problem), FOLDER_OK) << problem;
    std::vector<std::string> names;
    for (const recording_run &r : runs) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "D", "DATA"}));
    EXPECT_EQ(runs[0].path, dir + "/A.MSEED");

    runs.clear();
    // One bad path makes the result a usage error, but the good path beside it is still listed.
    EXPECT_EQ(list_recordings({dir + "/missing", dir + "/b.mseed"}, runs, problem), FOLDER_USAGE);
    EXPECT_NE(problem.find("missing"), std::string::npos);
    EXPECT_EQ(runs.size(), 1u);
    std::filesystem::remove_all(dir);
}

TEST(FolderTally, ReadsTheExportersLastSummaryLine) {
    recording_run r;
    EXPECT_TRUE(read_tally("3 traces written to X.DMX\n"
                           "  1 pick(s) written to: X.PHA\n"
                           "X: 4 traces, P picks by weight 0-4: 1 0 2 0 1, 3 S picks\n",
                           r));
    // The 4 comes from the summary line; the "3 traces written" two lines earlier must not be
    // picked up.
    EXPECT_EQ(r.traces, 4);
    EXPECT_EQ(r.p_by_weight[2], 2);
    EXPECT_EQ(r.p_by_weight[4], 1);
    EXPECT_EQ(r.s_picks, 3);
    recording_run none;
    EXPECT_FALSE(read_tally("X: 4 traces, P picks by weight 0-4: 1 0\n", none));
    EXPECT_FALSE(read_tally("", none));
    // A summary cut short is refused as a whole: the 4 traces it does name are not stored.
    EXPECT_EQ(none.traces, 0);
}

TEST(FolderTally, ImportedTracesComeFromTheImportersLastLine) {
    EXPECT_EQ(imported_traces("NC.PSM..EHZ: SCALE 2^1: ...\n3 traces written to /o/X/X.DMX\n"), 3);
    EXPECT_EQ(imported_traces("1 trace written to X.DMX\n"), 1);
    EXPECT_EQ(imported_traces("mseed2zeko: damaged miniSEED in X.mseed\n"), 0);
}

TEST(FolderTally, LastLineSkipsBlankEndsAndCarriageReturns) {
    EXPECT_EQ(last_line("first\n\nERROR: File contains no data: X.DMX\r\n\n  \n"),
              "ERROR: File contains no data: X.DMX");
    EXPECT_EQ(last_line("   only\n"), "only");
    EXPECT_EQ(last_line("\n\n"), "");
}

// 25 events in 10 s are 2.5 a second, so the 75 still to do take 30 s, shown as 0:30.
TEST(FolderProgress, BarFitsTheWidthAndTellsDoneRateAndTimeLeft) {
    std::string bar = progress_bar(25, 100, 0, 10.0, 80);
    EXPECT_LE(bar.size(), 80u);
    EXPECT_NE(bar.find(" 25/100 events"), std::string::npos) << bar;
    EXPECT_NE(bar.find("2.5/s"), std::string::npos) << bar;
    EXPECT_NE(bar.find("0:30 left"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("failed"), std::string::npos);
    // A quarter of the bar filled, rounded down.
    size_t filled = bar.find_first_not_of('#', 1) - 1, length = bar.find(']') - 1;
    // The bar starts with '[' at position 0, so the first character after it that is not '#' gives
    // the filled cells, and the place of ']' gives the length.
    EXPECT_EQ(filled, length * 25 / 100) << bar;

    EXPECT_NE(progress_bar(100, 100, 2, 3725.0, 120).find("2 failed"), std::string::npos);
    EXPECT_EQ(progress_bar(0, 7, 0, 0.0, 80).find("left"), std::string::npos);  // no rate yet
    // One event took 7200 s, so six more need 43200 s, which is 12 hours and calls for the form
    // with hours.
    EXPECT_NE(progress_bar(1, 7, 0, 7200.0, 120).find("12:00:00 left"), std::string::npos);
    for (int width : {10, 30, 45}) EXPECT_LE(progress_bar(3, 1000, 999, 2.0, width).size(), static_cast<size_t>(width));
}

// Fields holding a comma or a quote are put in quotes, with inner quotes doubled. The unpicked
// column is the traces less the weighted P picks: recording A has 3 - 2 = 1.
TEST(FolderSummary, OneRowPerRecordingWithReasonsQuoted) {
    std::vector<recording_run> runs(3);
    runs[0].path = "data/a.mseed";
    runs[0].name = "A";
    runs[0].traces = 3;
    runs[0].p_by_weight[0] = 2;
    runs[0].done = true;
    runs[1].path = "data/b,c.mseed";
    runs[1].name = "B_C";
    runs[1].failed = true;
    runs[1].reason = "import status 9: mseed2zeko: damaged \"x\", at byte 512";
    runs[2].path = "data/d.mseed";
    runs[2].name = "D";
    runs[2].traces = 1;
    runs[2].done = true;
    EXPECT_EQ(summary_csv(runs),
              "recording,event,traces,weight_0,weight_1,weight_2,weight_3,weight_4,s_picks,unpicked,status,reason\n"
              "data/a.mseed,A,3,2,0,0,0,0,0,1,picked,\n"
              "\"data/b,c.mseed\",B_C,0,0,0,0,0,0,0,0,failed,\"import status 9: mseed2zeko: damaged \"\"x\"\", at "
              "byte 512\"\n"
              "data/d.mseed,D,1,0,0,0,0,0,0,1,picked,\n");
    // The totals add up the rows: 3 + 1 traces, and 1 + 1 unpicked, with nothing from the failed
    // recording.
    EXPECT_EQ(totals_line(runs, 1.3),
              "3 recordings: 2 picked, 1 failed; 4 traces, P picks by weight 0-4: 2 0 0 0 0, 2 unpicked; 1.3 s");
    // A stopped run leaves recordings neither picked nor failed.
    runs.push_back(recording_run());
    runs.back().path = "data/e.mseed";
    runs.back().name = "E";
    EXPECT_NE(summary_csv(runs).find("\ndata/e.mseed,E,0,0,0,0,0,0,0,0,not run,\n"), std::string::npos);
    EXPECT_NE(totals_line(runs, 1.3).find("2 picked, 1 failed, 1 not run; "), std::string::npos);
}
