// SHEARER runs: the punch file's first line dropped in place.
#include "fixtures.h"
#include "run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The line SHEARER is expected to recognise and drop when it stands first in the punch file.
const std::string header = "  DATE    ORIGIN    LAT N     LONG E    DEPTH   MAG NO GAP DMIN  RMS  ERH  ERZ QM";
// Three different locations, so that a lost or reordered line shows in the comparison.
const std::string loc1 = "261223 1030 15.23 46-12.34   7-23.45  10.00  1.23 12 123  4.5 0.12  0.5  1.0 BA";
const std::string loc2 = "261223 1112 01.02 46-10.00   7-20.00   5.00  0.80  6 201 10.2 0.30  1.5  2.0 CB";
const std::string loc3 = "261223 1200 59.99 46-11.11   7-21.21   8.00  2.10 20  88  2.0 0.08  0.3  0.6 AA";

// Two runs on one file: the first drops the header, the second finds none and must say so without
// failing. The second names the file in upper case, and it is still found and keeps its lower-case
// spelling on disk.
TEST(Shearer, DropsOnlyAHeaderLine) {
    std::string dir = make_temp_dir("shearer");
    write_file(dir + "/ev0012.pun", dos_text({header, loc1, loc2, loc3}));
    run_result r = run_program("shearer", {"ev0012.pun"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(read_file(dir + "/ev0012.pun"), dos_text({loc1, loc2, loc3}));
    // The edit goes through a temporary copy of this name in the current folder, which must be
    // gone after success.
    EXPECT_FALSE(file_exists(dir + "/ERASEME.PUN"));

    // Run again, the first line is a summary line: nothing is lost.
    r = run_program("shearer", {"EV0012.PUN"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The notice goes to standard error with exit status 0, so an unchanged file is not a failure.
    EXPECT_EQ(r.err, "NO HEADER LINE, LEFT UNCHANGED: EV0012.PUN\n");
    EXPECT_EQ(read_file(dir + "/ev0012.pun"), dos_text({loc1, loc2, loc3}));
    EXPECT_EQ(folder_names(dir), "ev0012.pun ");
}

// An exact match of the typed spelling wins over a match that ignores case. Both files have a
// header, so editing the wrong one would show in its content.
TEST(Shearer, TheFileSpeltAsTypedIsTheOneEdited) {
    // The tail is upper-cased, yet of two files the one typed is edited.
    std::string dir = make_temp_dir("shearer");
    write_file(dir + "/ev0012.pun", dos_text({header, loc1}));
    write_file(dir + "/EV0012.PUN", dos_text({header, loc2}));
    run_result r = run_program("shearer", {"ev0012.pun"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/ev0012.pun"), dos_text({loc1}));
    EXPECT_EQ(read_file(dir + "/EV0012.PUN"), dos_text({header, loc2}));
}

// Apart from the dropped header, content passes through: empty lines and lines of blanks stay,
// unlike in GATHERUP's catalogue. Line ends are made uniform: LF becomes CR LF, and a last line
// without an end gets one, as loc2 does in the third case.
TEST(Shearer, LinesCopiedAsTheyAre) {
    struct {
        const char *name;
        std::string before, after;
    } cases[] = {
        {"header only", dos_text({header}), ""},
        {"header without line end", header, ""},
        {"empty lines kept, LF ends taken", header + "\n\n" + loc1 + "\n  \n" + loc2, dos_text({"", loc1, "  ", loc2})},
        {"NUL bytes kept", dos_text({header, std::string("a\0b", 3)}), dos_text({std::string("a\0b", 3)})},
    };
    for (const auto &c : cases) {
        std::string dir = make_temp_dir("shearer");
        write_file(dir + "/P.PUN", c.before);
        run_result r = run_program("shearer", {"P.PUN"}, dir);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(read_file(dir + "/P.PUN"), c.after) << c.name;
    }
}

// The messages are searched for as parts of the error output, and the exit status must lie above
// 5. A null argument stands for a run with no arguments at all.
TEST(Shearer, UnhandledFailuresLeaveThePunchFile) {
    struct {
        const char *name;
        const char *arg;
        const char *message;
    } cases[] = {
        {"missing punch file", "NONE.PUN", "File not found: NONE.PUN"},
        {"empty punch file", "EMPTY.PUN", "Input past end of file: EMPTY.PUN"},
        {"no name", nullptr, "Bad file name"},
    };
    for (const auto &c : cases) {
        std::string dir = make_temp_dir("shearer");
        // Written for the other cases too, so that one folder listing fits them all and any
        // leftover file would show.
        write_file(dir + "/EMPTY.PUN", "");
        run_result r =
            run_program("shearer", c.arg ? std::vector<std::string>{c.arg} : std::vector<std::string>{}, dir);
        EXPECT_GT(r.status, 5) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(read_file(dir + "/EMPTY.PUN"), "") << c.name;
        // The temporary copy is not left behind, not even half written.
        EXPECT_EQ(folder_names(dir), "EMPTY.PUN ") << c.name;
    }
}

// The typed name is upper-cased to ERASEME.PUN, so lower case on disk does not hide that it is the
// temporary file's name. The header is still there afterwards, which shows that nothing was
// edited.
TEST(Shearer, PunchFileThatIsTheTemporaryFile) {
    // Creating the temporary copy would empty it: it is left as it is.
    std::string dir = make_temp_dir("shearer");
    std::string punch = dos_text({header, loc1});
    write_file(dir + "/eraseme.pun", punch);
    run_result r = run_program("shearer", {"eraseme.pun"}, dir);
    EXPECT_GT(r.status, 5);
    EXPECT_NE(r.err.find("Bad file name: ERASEME.PUN"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir + "/eraseme.pun"), punch);
}

TEST(Shearer, TheTemporaryFileIsNeverWrittenThrough) {
    // ERASEME.PUN standing as a link to another file: the link is replaced,
    // the file it points to keeps its content.
    std::string dir = make_temp_dir("shearer");
    write_file(dir + "/P.PUN", dos_text({header, loc1, loc2}));
    write_file(dir + "/OTHER.TXT", "someone else's\r\n");
    ASSERT_EQ(symlink("OTHER.TXT", (dir + "/ERASEME.PUN").c_str()), 0);
    run_result r = run_program("shearer", {"P.PUN"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/P.PUN"), dos_text({loc1, loc2}));
    EXPECT_EQ(read_file(dir + "/OTHER.TXT"), "someone else's\r\n");
    // The link is gone along with the temporary file, and the edited punch file keeps its own
    // name.
    EXPECT_EQ(folder_names(dir), "OTHER.TXT P.PUN ");
}

}  // namespace
