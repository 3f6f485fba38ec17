// GATHERUP runs: the master catalogue, its backup, the file list and the
// screen lines.
#include "fixtures.h"
#include "run.h"
#include "platform.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compared byte for byte with standard output, including the two bell characters in front and the
// line that holds a single blank.
const std::string usage = "\a\a"
                          "ERROR IN COMMAND LINE\n"
                          " this program is started with the following command line:\n"
                          "   GATHERUP.EXE PUN=directory for *.PUN files OUT=masterfile name\n"
                          " for instance\n"
                          "   GATHERUP.EXE PUN=C:\\SEISMIC\\EPIFIND\\OUTPUT OUT=C:\\DATA\\MASTER.DAT\n"
                          " \n"
                          " If the PUN= argument is not present, GATHERUP will assume the events\n"
                          " are in the local directory. OUT= must always have an argument.\n";

// Punch files carry this line above their locations. It must not reach the catalogue, so it
// appears in the inputs below and in none of the expected catalogues.
const std::string header = "  DATE    ORIGIN    LAT N     LONG E    DEPTH   MAG NO GAP DMIN  RMS  ERH  ERZ QM";

// The event and number at the end make the lines distinct, so a lost, doubled or misplaced line
// shows up in the comparison. summary("E1", 1) ends in "BA E1 1".
std::string summary(const std::string &event, int n) {
    return "261223 1030 15.23 46-12.34   7-23.45  10.00  1.23 12 123  4.5 0.12  0.5  1.0 BA " + event + " " +
           std::to_string(n);
}

// The caller passes the count already padded to six characters, as in "     5" or " 40000".
std::string result(const std::string &out, const std::string &count) {
    return "FILE " + out + " CREATED\nIT CONTAINS " + count + " LOCATIONS\n";
}

// Three groups of punch files, written out of order; files of the same
// first six characters form one progress group.
void write_punch_files(const std::string &dir) {
    // The empty line between the two locations is dropped from the catalogue and is not counted.
    write_file(dir + "/E0102A.PUN", dos_text({header, summary("E0102A", 1), "", summary("E0102A", 2)}));
    write_file(dir + "/E0101B.PUN", dos_text({header}));
    // A header in the middle of a file is dropped as well, not just one on the first line.
    write_file(dir + "/E0101A.PUN", dos_text({header, summary("E0101A", 1), header, summary("E0101A", 2)}));
    write_file(dir + "/E0103AX.PUN", summary("E0103AX", 1) + "\n");  // LF only, no header
    // An empty file adds no location but still has its place in the file list.
    write_file(dir + "/E0103AY.PUN", "");
    write_file(dir + "/NOTES.TXT", "not a punch file\r\n");
    mkdir((dir + "/DIR.PUN").c_str(), 0777);  // directories are not listed
}

// Locations follow the sorted file names, not the order in which the files were written. The line
// of E0103AX.PUN came in with a bare LF and leaves with CR LF.
const std::string gathered = dos_text(
    {summary("E0101A", 1), summary("E0101A", 2), summary("E0102A", 1), summary("E0102A", 2), summary("E0103AX", 1)});
// One line per distinct run of six leading characters: E0101A and E0101B differ in the sixth and
// give two lines, while E0103AX and E0103AY share E0103A and give one.
const std::string progress = "E0101A\nE0101B\nE0102A\nE0103A\n";
// Files without any location, E0101B.PUN and E0103AY.PUN, are listed too; the folder DIR.PUN and
// NOTES.TXT are not.
const std::string list = dos_text({"E0101A.PUN", "E0101B.PUN", "E0102A.PUN", "E0103AX.PUN", "E0103AY.PUN"});

// The argument is typed in lower case: the key is still recognised, and the name is reported in
// upper case. The old catalogue must turn up unchanged in MASTER.BAK.
TEST(Gatherup, CatalogueOfTheCurrentDirectory) {
    std::string dir = make_temp_dir("gatherup");
    write_punch_files(dir);
    write_file(dir + "/MASTER.DAT", "previous catalogue\r\n");
    run_result r = run_program("gatherup", {"out=master.dat"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, progress + result("MASTER.DAT", "     5"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir + "/MASTER.DAT"), gathered);
    EXPECT_EQ(read_file(dir + "/MASTER.BAK"), "previous catalogue\r\n");
    EXPECT_EQ(read_file(dir + "/ERASEME.DAT"), list);  // bare sorted names, kept
}

// The backup name is the catalogue's with its extension replaced by .BAK, or with .BAK added when
// there is no dot: MASTER.DAT gives MASTER.BAK and CATALOG gives CATALOG.BAK. An older backup
// gives way when there is a catalogue to put in its place, and otherwise stays.
TEST(Gatherup, PreviousCatalogueNeverLost) {
    struct {
        const char *name;
        const char *out;          // OUT= value
        const char *catalogue;    // catalogue before the run, or null
        const char *backup_file;  // host name of the backup
        const char *backup;       // backup before the run, or null
        const char *kept;         // backup after the run
    } cases[] = {
        {"existing backup replaced", "MASTER.DAT", "previous\r\n", "MASTER.BAK", "older\r\n", "previous\r\n"},
        {"no catalogue: backup stays", "MASTER.DAT", nullptr, "MASTER.BAK", "older\r\n", "older\r\n"},
        {"name without a dot", "CATALOG", "previous\r\n", "CATALOG.BAK", nullptr, "previous\r\n"},
    };
    for (const auto &c : cases) {
        std::string dir = make_temp_dir("gatherup");
        write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
        if (c.catalogue) write_file(dir + "/" + c.out, c.catalogue);
        if (c.backup) write_file(dir + "/" + c.backup_file, c.backup);
        run_result r = run_program("gatherup", {std::string("OUT=") + c.out}, dir);
        EXPECT_EQ(r.status, 0) << c.name;
        // The progress line is cut from the whole file name, so the short "E1.PUN" appears with
        // its extension.
        EXPECT_EQ(r.out, "E1.PUN\n" + result(c.out, "     1")) << c.name;
        EXPECT_EQ(read_file(dir + "/" + c.out), dos_text({summary("E1", 1)})) << c.name;
        EXPECT_EQ(read_file(dir + "/" + c.backup_file), c.kept) << c.name;
    }
}

// Three runs share one folder and build on each other: the catalogue of the first is what the
// third must find and move to the backup.
TEST(Gatherup, PunchFilesOfAnotherDirectory) {
    std::string dir = make_temp_dir("gatherup");
    // The folders are lower case on disk and upper case in the arguments, so the run has to match
    // them without regard to case.
    mkdir((dir + "/punch").c_str(), 0777);
    mkdir((dir + "/data").c_str(), 0777);
    write_punch_files(dir + "/punch");
    write_file(dir + "/LOCAL.PUN", dos_text({summary("LOCAL", 1)}));  // not in PUN=
    run_result r = run_program("gatherup", {"PUN=PUNCH", "OUT=DATA\\M.DAT"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, progress + result("DATA\\M.DAT", "     5"));
    EXPECT_EQ(read_file(dir + "/data/M.DAT"), gathered);
    // The list is written to the current directory and not to the PUN= folder, and its names carry
    // no path.
    EXPECT_EQ(read_file(dir + "/ERASEME.DAT"), list);

    // The same folder named with a drive letter and backslashes.
    std::string dos_dir = "C:" + dir;
    // With the scratch folder "/tmp/qk-gatherup-a1b2c3" this gives "C:\tmp\qk-gatherup-a1b2c3",
    // which must lead back to the same host folder.
    for (char &ch : dos_dir)
        if (ch == '/') ch = '\\';
    // A different catalogue name leaves data/M.DAT as the first run wrote it, for the third run to
    // back up.
    r = run_program("gatherup", {"PUN=" + dos_dir + "\\PUNCH", "OUT=M2.DAT"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/M2.DAT"), gathered);

    // A folder without punch files gives an empty catalogue.
    r = run_program("gatherup", {"OUT=DATA\\M.DAT", "PUN=DATA"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, result("DATA\\M.DAT", "     0"));
    EXPECT_EQ(read_file(dir + "/data/M.DAT"), "");
    EXPECT_EQ(read_file(dir + "/data/M.BAK"), gathered);
    // The list is rewritten even when it is empty; the names from the earlier runs must be gone.
    EXPECT_EQ(read_file(dir + "/ERASEME.DAT"), "");
}

// OUT= must be present and have a value. The last pair, "OUT" and "=M.DAT", has a blank before the
// equals sign and so counts as no OUT= at all.
TEST(Gatherup, UsageTouchesNothing) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"PUN=X"}, {"OUT="}, {"OUT=", "PUN=X"}, {"OUT", "=M.DAT"}}) {
        std::string dir = make_temp_dir("gatherup");
        write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
        run_result r = run_program("gatherup", args, dir);
        EXPECT_EQ(r.status, GATHERUP_USAGE_EXIT);
        EXPECT_EQ(r.out, usage);
        // The command line is checked before the file list is written.
        EXPECT_FALSE(file_exists(dir + "/ERASEME.DAT"));
    }
}

// The runs share one folder, and after a failure the previous catalogue must still be readable
// under its own name.
TEST(Gatherup, UnhandledFailures) {
    std::string dir = make_temp_dir("gatherup");
    write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
    run_result r = run_program("gatherup", {"OUT=NODIR\\M.DAT"}, dir);
    EXPECT_GT(r.status, 5);
    EXPECT_NE(r.err.find("Path not found: NODIR\\M.DAT"), std::string::npos) << r.err;

    // A backup name that cannot take the catalogue: the catalogue stays.
    write_file(dir + "/MASTER.DAT", "previous\r\n");
    // A folder occupies the backup's name, so the old catalogue cannot be moved there.
    mkdir((dir + "/MASTER.BAK").c_str(), 0777);
    r = run_program("gatherup", {"OUT=MASTER.DAT"}, dir);
    EXPECT_GT(r.status, 5);
    EXPECT_NE(r.err.find("MASTER.BAK"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir + "/MASTER.DAT"), "previous\r\n");

    // A folder as the catalogue's name is neither moved nor emptied.
    mkdir((dir + "/CAT").c_str(), 0777);
    write_file(dir + "/CAT/KEEP.TXT", "kept\r\n");
    r = run_program("gatherup", {"OUT=CAT"}, dir);
    EXPECT_GT(r.status, 5);
    EXPECT_NE(r.err.find("CAT"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir + "/CAT/KEEP.TXT"), "kept\r\n");
    // CAT.BAK would be the backup name of CAT; its absence shows that the folder was not renamed.
    EXPECT_FALSE(file_exists(dir + "/CAT.BAK"));
}

TEST(Gatherup, BackupThatWouldBeTheCatalogueItself) {
    // A name ending in ".BAK" is its own backup name, and a hard link makes
    // two names one file: the previous catalogue stays, nothing is written.
    struct {
        const char *name;
        const char *out;
        const char *link;  // a second name of the catalogue, or null
    } cases[] = {
        {"name ending in .BAK", "master.bak", nullptr},
        {"backup linked to the catalogue", "MASTER.DAT", "MASTER.BAK"},
    };
    for (const auto &c : cases) {
        std::string dir = make_temp_dir("gatherup");
        write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
        write_file(dir + "/" + c.out, "previous\r\n");
        if (c.link) {
            // The link is made after the catalogue is written, since both names must refer to one
            // existing file.
            ASSERT_EQ(link((dir + "/" + c.out).c_str(), (dir + "/" + c.link).c_str()), 0);
        }
        run_result r = run_program("gatherup", {std::string("OUT=") + c.out}, dir);
        EXPECT_GT(r.status, 5) << c.name;
        EXPECT_NE(r.err.find("Bad file name"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(read_file(dir + "/" + c.out), "previous\r\n") << c.name;
        // The refusal comes before the file list is created, so the folder gains no list.
        EXPECT_FALSE(file_exists(dir + "/ERASEME.DAT")) << c.name;
    }

    // Without a previous catalogue there is nothing to keep.
    std::string dir = make_temp_dir("gatherup");
    write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
    // The name still equals its own backup name, but no such file exists yet, so the run goes
    // ahead.
    run_result r = run_program("gatherup", {"OUT=NEW.BAK"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/NEW.BAK"), dos_text({summary("E1", 1)}));
}

// The cases share a folder and depend on their order. The M.DAT run leaves M.DAT.LCK behind, so it
// comes last; the listings expected of the two before it have no lock file.
TEST(Gatherup, ACatalogueOrBackupThatIsAPipeIsRefusedUntouched) {
    // Neither read for the backup nor replaced by a file; a catalogue that
    // is a pipe gets no lock file either.
    struct {
        const char *out;
        const char *names;  // the folder after the run
    } cases[] = {
        {"PIPE.DAT", "E1.PUN LINK.DAT M.BAK M.DAT PIPE.DAT "},
        {"LINK.DAT", "E1.PUN LINK.DAT M.BAK M.DAT PIPE.DAT "},
        {"M.DAT", "E1.PUN LINK.DAT M.BAK M.DAT M.DAT.LCK PIPE.DAT "},  // its backup is the pipe
    };
    std::string dir = make_temp_dir("gatherup");
    write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
    write_file(dir + "/M.DAT", "previous\r\n");
    ASSERT_EQ(mkfifo((dir + "/PIPE.DAT").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir + "/M.BAK").c_str(), 0600), 0);
    // The link leads to the first pipe: a catalogue is judged by what its name resolves to, and
    // the message still gives the name as typed.
    ASSERT_EQ(symlink("PIPE.DAT", (dir + "/LINK.DAT").c_str()), 0);
    for (const auto &c : cases) {
        // Opening a pipe with nobody at the other end can wait without limit, so a run that does
        // so is ended after 20 seconds instead of the default 60.
        run_result r = run_program("gatherup", {std::string("OUT=") + c.out}, dir, "", {}, 20);
        EXPECT_EQ(r.status, UNHANDLED_EXIT) << c.out;
        // For M.DAT the catalogue itself is a regular file, and the message names the backup M.BAK
        // instead.
        std::string named = std::string(c.out) == "M.DAT" ? "M.BAK" : c.out;
        EXPECT_NE(r.err.find("Not a regular file: " + named), std::string::npos) << c.out << ": " << r.err;
        EXPECT_EQ(folder_names(dir), c.names) << c.out;
        struct stat st;
        // lstat looks at the names themselves, so a pipe replaced by a file or by a link would
        // fail the check.
        for (const char *pipe : {"PIPE.DAT", "M.BAK"})
            EXPECT_TRUE(lstat((dir + "/" + pipe).c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << c.out << " " << pipe;
        EXPECT_EQ(read_file(dir + "/M.DAT"), "previous\r\n") << c.out;
    }
}

TEST(Gatherup, LinesCopiedByteForByte) {
    std::string dir = make_temp_dir("gatherup");
    // The explicit length keeps the NUL and the two characters after it; built from the literal
    // alone, the string would end at "E1".
    std::string with_nul("E1\0 1", 5);
    // The third line has the word ORIGIN behind a NUL and is still left out as a header, so the
    // search must not stop at the NUL. One location remains.
    write_file(dir + "/E1.PUN", dos_text({header, with_nul, std::string("E1\0 ORIGIN", 10)}));
    run_result r = run_program("gatherup", {"OUT=M.DAT"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "E1.PUN\n" + result("M.DAT", "     1"));
    EXPECT_EQ(read_file(dir + "/M.DAT"), dos_text({with_nul}));
}

// 40000 lies above 32767, the largest signed 16-bit number, and fills five of the six places of
// the count. The lines are no real summaries, which shows that other text is gathered as well.
TEST(Gatherup, CountsBeyondSixteenBits) {
    std::string dir = make_temp_dir("gatherup");
    std::string punch;
    for (int i = 0; i < 40000; i++) punch += "L" + std::to_string(i) + "\r\n";
    write_file(dir + "/BIG.PUN", punch);
    run_result r = run_program("gatherup", {"OUT=M.DAT"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "BIG.PU\n" + result("M.DAT", " 40000"));
    EXPECT_EQ(read_file(dir + "/M.DAT"), punch);
}

}  // namespace

namespace {

// ERASEME.DAT starts as a link to OTHER.TXT. Reading follows links, so had the link survived, both
// names would give the same text; the list under one and the old text under the other prove that
// it was replaced.
TEST(Gatherup, FileListNeverWrittenThroughALink) {
    std::string dir = make_temp_dir("gatherup");
    write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
    write_file(dir + "/OTHER.TXT", "someone else's\r\n");
    ASSERT_EQ(symlink("OTHER.TXT", (dir + "/ERASEME.DAT").c_str()), 0);
    run_result r = run_program("gatherup", {"OUT=M.DAT"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/OTHER.TXT"), "someone else's\r\n");
    EXPECT_EQ(read_file(dir + "/ERASEME.DAT"), dos_text({"E1.PUN"}));
    EXPECT_EQ(read_file(dir + "/M.DAT"), dos_text({summary("E1", 1)}));
}

TEST(Gatherup, NamesThatLeaveThePunchFolderAreSkipped) {
    // On the host a backslash is a letter of a file name; in a DOS name it
    // leads out of the punch folder.
    std::string dir = make_temp_dir("gatherup");
    mkdir((dir + "/PUNCH").c_str(), 0777);
    mkdir((dir + "/X").c_str(), 0777);
    // This is the file that the odd name below would reach if it were read as a DOS path; its line
    // must not turn up in the catalogue.
    write_file(dir + "/X/Y.PUN", dos_text({"not of this folder"}));
    // The backslashes belong to a single host file name inside PUNCH, which itself ends in .PUN
    // and so would qualify as a punch file.
    write_file(dir + "/PUNCH/..\\X\\Y.PUN", dos_text({header, "inside"}));
    write_file(dir + "/PUNCH/E1.PUN", dos_text({header, summary("E1", 1)}));
    run_result r = run_program("gatherup", {"PUN=PUNCH", "OUT=M.DAT"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/M.DAT"), dos_text({summary("E1", 1)}));
    // The skip is reported on standard error, and the screen lines on standard output stay as for
    // a folder holding E1.PUN alone.
    EXPECT_NE(r.err.find("SKIPPED: ..\\X\\Y.PUN"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "E1.PUN\n" + result("M.DAT", "     1"));
}

// ALL.PUN matches the punch file pattern and exists before the run. Gathering it would carry the
// E0 line into the new catalogue; that line must end up in the backup and the name must be missing
// from the list.
TEST(Gatherup, TheCatalogueIsNoPunchFileOfItsOwn) {
    std::string dir = make_temp_dir("gatherup");
    write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
    write_file(dir + "/ALL.PUN", dos_text({summary("E0", 1)}));
    run_result r = run_program("gatherup", {"OUT=ALL.PUN"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/ALL.PUN"), dos_text({summary("E1", 1)}));
    EXPECT_EQ(read_file(dir + "/ALL.BAK"), dos_text({summary("E0", 1)}));
    EXPECT_EQ(read_file(dir + "/ERASEME.DAT"), dos_text({"E1.PUN"}));
}

TEST(Gatherup, ASecondRunOnOneCatalogueGivesUpUntouched) {
    std::string dir = make_temp_dir("gatherup");
    write_file(dir + "/E1.PUN", dos_text({header, summary("E1", 1)}));
    write_file(dir + "/MASTER.DAT", "previous\r\n");
    // This test holds the lock the first run would hold.
    ASSERT_EQ(dos_lock((dir + "/MASTER.DAT.LCK").c_str(), 0), 0);
    run_result r = run_program("gatherup", {"OUT=MASTER.DAT"}, dir);
    EXPECT_EQ(r.status, UNHANDLED_EXIT);
    EXPECT_NE(r.err.find("File in use by another run: MASTER.DAT"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir + "/MASTER.DAT"), "previous\r\n");
    // The run that gives up leaves neither a backup nor a file list. The lock file is the one this
    // test made, named after the catalogue with .LCK added.
    EXPECT_EQ(folder_names(dir), "E1.PUN MASTER.DAT MASTER.DAT.LCK ");
}

}  // namespace
