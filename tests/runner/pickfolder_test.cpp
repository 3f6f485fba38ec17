/*
 * Runs the pickfolder program as a separate process over real miniSEED recordings in a temporary
 * folder and judges it from outside: by its exit status, its printed lines, summary.csv and the
 * files in each event's folder. The fixture lays out a fresh input folder for each test, and a
 * test then adds damaged files, links, locks or earlier output before it starts the program. Three
 * statuses recur: 0 when all recordings went through, 1 when some failed, were skipped or were not
 * run, and 2 when the run was refused before any work. Several tests run the program more than
 * once over the same output folder, so the order of their steps is part of what they check.
 */
#include "folder_run.h"
#include "formats.h"
#include "pickrecord.h"
#include "platform.h"
#include "run.h"

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libmseed.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Kept in name order, since the tests expect good[0] before good[1] in the summary of a whole
// folder. Each recording counts as 3 traces, which is where totals such as "6 traces" come from.
const char *const good[] = {"BG_ACR_2012082505145960.mseed", "NC_PSM_2007120702123974.mseed"};

// A newline at the end of the text adds no empty last element, so "a\nb\n" gives 2 entries and the
// size can be compared with a count of rows. An empty line in the middle does count.
std::vector<std::string> lines(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A copy of a recording with one channel dead (every sample 0), as a
// station with a broken component records it.
void write_dead_channel(const std::string &from, const std::string &to, const char *channel) {
    // The reader allocates the list when it is handed a null pointer; mstl_free at the end gives
    // it back.
    MSTraceList *list = nullptr;
    // The 1 before the last argument asks for the samples to be unpacked. Without it the segments
    // would carry times and counts but no data to clear or to pack again.
    ASSERT_EQ(ms_readtracelist(&list, from.c_str(), 0, -1.0, -1.0, 0, 1, 1, 0), MS_NOERROR) << from;
    FILE *out = fopen(to.c_str(), "wb");
    ASSERT_NE(out, nullptr) << to;
    // A lambda without captures converts to the plain function pointer mst_pack wants, so the
    // output file has to travel through its void pointer argument.
    auto record = [](char *bytes, int length, void *file) {
        fwrite(bytes, 1, static_cast<size_t>(length), static_cast<FILE *>(file));
    };
    for (MSTraceID *id = list->traces; id; id = id->next) {
        for (MSTraceSeg *seg = id->first; seg; seg = seg->next) {
            // Sample type 'i' means 32-bit integers. The clearing, the buffer size and the copy
            // below all count in int32_t and would be wrong for any other type.
            ASSERT_EQ(seg->sampletype, 'i');
            // Only the sample values are cleared. Start time, rate and count stay, so the channel
            // remains a trace of full length and is still counted as one.
            if (strcmp(id->channel, channel) == 0)
                memset(seg->datasamples, 0, static_cast<size_t>(seg->numsamples) * sizeof(int32_t));
            // Each segment gets a trace of its own, so a gap in the recording stays a gap between
            // two separately packed pieces.
            MSTrace *trace = mst_init(nullptr);
            snprintf(trace->network, sizeof trace->network, "%s", id->network);
            snprintf(trace->station, sizeof trace->station, "%s", id->station);
            snprintf(trace->location, sizeof trace->location, "%s", id->location);
            snprintf(trace->channel, sizeof trace->channel, "%s", id->channel);
            trace->dataquality = 'D';
            trace->starttime = seg->starttime;
            trace->samprate = seg->samprate;
            trace->numsamples = seg->numsamples;
            trace->samplecnt = seg->samplecnt;
            trace->sampletype = 'i';
            // The packer takes what it packs out of the buffer: a copy of its own.
            const size_t bytes = static_cast<size_t>(seg->numsamples) * sizeof(int32_t);
            // From malloc, because mst_free releases this buffer along with the trace. Sharing the
            // segment's buffer would have it freed a second time by mstl_free.
            trace->datasamples = malloc(bytes);
            memcpy(trace->datasamples, seg->datasamples, bytes);
            int64_t packed = 0;
            // Writes 512-byte records in Steim2, big-endian. The flush argument, the 1 after
            // &packed, also writes the last, partly filled record; without it the final samples of
            // the segment would be missing from the copy.
            EXPECT_GT(mst_pack(trace, record, out, 512, DE_STEIM2, 1, &packed, 1, 0, nullptr), 0);
            mst_free(&trace);
        }
    }
    fclose(out);
    mstl_free(&list, 1);
}

// Gives each test a folder of its own with both good recordings under "in". The folder is also the
// working directory of the runs, so names such as "in" and "out" on a command line are relative to
// it.
class PickFolder : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("pickfolder");
        std::filesystem::create_directory(dir + "/in");
        for (const char *f : good) {
            std::string real = source_dir() + "/data/real/" + f;
            // Checked before the copy so that a missing data file is reported by name; copy_file
            // would throw instead.
            ASSERT_TRUE(file_exists(real)) << real;
            std::filesystem::copy_file(real, dir + "/in/" + f);
        }
    }
    // remove_all deletes symbolic links themselves and does not follow them, so the tests may
    // leave links to /dev/null or to other folders behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

}  // namespace

TEST_F(PickFolder, PicksEveryRecordingAndGoesOnPastDamagedOnes) {
    std::string whole = read_file(dir + "/in/" + good[0]);
    // An earlier run over the same output folder, CUT still whole then.
    write_file(dir + "/in/CUT.mseed", whole);
    ASSERT_EQ(run_program("pickfolder", {"--png", "-o", "out", "in"}, dir).status, 0);
    // Cut in the middle of the data, the file still begins like a recording, unlike TEXT.mseed,
    // which is none from its first byte. The two reach the importer's failure in different ways.
    write_file(dir + "/in/CUT.mseed", whole.substr(0, 1000));
    write_file(dir + "/in/TEXT.mseed", "not a recording\n");
    // Of a recording that now fails at once, no earlier output may stay.
    std::vector<std::string> outputs = {".DMX", ".PHA", ".png"};
    for (const export_format &f : EXPORT_FORMATS) outputs.push_back(f.extension);
    // Shows that the first run really made these files; otherwise their absence after the second
    // run would prove nothing.
    for (const std::string &ext : outputs) ASSERT_TRUE(file_exists(dir + "/out/CUT/CUT" + ext)) << ext;

    // This run has no --png, yet the earlier picture of CUT must go as well: what is cleared does
    // not depend on what the present run would write.
    run_result r = run_program("pickfolder", {"-j", "2", "-o", "out", "in"}, dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 6u) << r.out;  // a line per recording, the totals, the summary's name
    // With two jobs the recordings may finish in any order, so only the shape of the counter is
    // checked: in "[1/4] " the text "/4] " starts at position 2.
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(out[i].find("/4] "), 2u) << out[i];
    EXPECT_EQ(out[4].find("4 recordings: 2 picked, 2 failed; 6 traces, P picks by weight 0-4: "), 0u) << out[4];
    EXPECT_EQ(out[5], "summary: " + dir + "/out/summary.csv");

    std::vector<std::string> summary = lines(read_file(dir + "/out/summary.csv"));
    ASSERT_EQ(summary.size(), 5u);
    EXPECT_EQ(summary[0],
              "recording,event,traces,weight_0,weight_1,weight_2,weight_3,weight_4,s_picks,unpicked,status,reason");
    // Input order: the folder's files sorted by name.
    EXPECT_EQ(summary[1].find("in/BG_ACR_2012082505145960.mseed,BG_ACR_2012082505145960,3,"), 0u) << summary[1];
    EXPECT_NE(summary[1].find(",picked,"), std::string::npos);
    // The eight zeros are the traces, the five weights, the S picks and the unpicked: a failed
    // recording counts nothing, even if the run before had picks for it.
    EXPECT_EQ(summary[2].find("in/CUT.mseed,CUT,0,0,0,0,0,0,0,0,failed,"), 0u) << summary[2];
    EXPECT_NE(summary[2].find("import status 9: mseed2zeko: damaged miniSEED"), std::string::npos) << summary[2];
    EXPECT_EQ(summary[3].find("in/NC_PSM_2007120702123974.mseed,NC_PSM_2007120702123974,3,"), 0u);
    // The row refused here would have no P of any weight, no S and all 3 traces unpicked, yet be
    // called picked.
    EXPECT_EQ(summary[3].find(",0,0,0,0,0,0,3,picked,"), std::string::npos) << "picked afresh: " << summary[3];
    EXPECT_NE(summary[4].find("TEXT,0,0,0,0,0,0,0,0,failed,import status 9"), std::string::npos) << summary[4];

    std::vector<std::string> written = {".DMX", ".PHA", ".log"};
    for (const export_format &f : EXPORT_FORMATS) written.push_back(f.extension);
    for (const std::string &ext : written)
        EXPECT_TRUE(file_exists(dir + "/out/NC_PSM_2007120702123974/NC_PSM_2007120702123974" + ext)) << ext;
    // The outputs of the failed recording are gone, but its log stays, since it holds the reason
    // for the failure.
    for (const std::string &ext : outputs) EXPECT_FALSE(file_exists(dir + "/out/CUT/CUT" + ext)) << ext;
    EXPECT_NE(read_file(dir + "/out/CUT/CUT.log").find("damaged miniSEED"), std::string::npos);
#ifdef QK_HAVE_QUAKEML
    // Each pick names the miniSEED channel its trace was imported from.
    std::string xml = read_file(dir + "/out/NC_PSM_2007120702123974/NC_PSM_2007120702123974.xml");
    for (const char *channel : {"EHE", "EHN", "EHZ"})
        EXPECT_NE(xml.find(std::string("networkCode=\"NC\" stationCode=\"PSM\" locationCode=\"\" channelCode=\"") +
                           channel + "\""),
                  std::string::npos)
            << channel << "\n"
            << xml;
    const std::string schema = source_dir() + "/../shared/schemas/QuakeML-1.2.xsd";
    // The schema check runs only where both the schema and xmllint are present; elsewhere it is
    // passed over without failing the test.
    if (file_exists(schema) && std::system("xmllint --version >/dev/null 2>&1") == 0) {
        // The wildcards stand outside the quotes so that the shell expands them over all event
        // folders, while the quoted part may contain spaces.
        std::string command = "xmllint --noout --schema '" + schema + "' '" + dir + "/out/'*/*.xml 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the written QuakeML does not validate";
    }
#endif
}

// A recording with a dead channel: its trace exports nothing, the other
// two export their own picks, and the summary counts it unpicked.
TEST_F(PickFolder, ADeadChannelExportsNothingAndIsCountedUnpicked) {
    // The good recordings are taken out so that the summary has one row, the dead-channel copy.
    std::filesystem::remove_all(dir + "/in");
    std::filesystem::create_directory(dir + "/in");
    write_dead_channel(source_dir() + "/data/real/" + good[0], dir + "/in/DEAD.mseed", "DPN");
    run_result r = run_program("pickfolder", {"-q", "-o", "out", "in"}, dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> summary = lines(read_file(dir + "/out/summary.csv"));
    ASSERT_EQ(summary.size(), 2u);
    // The dead channel still counts among the 3 traces; the 1 just before "picked" in the next
    // check is the unpicked column.
    EXPECT_NE(summary[1].find(",DEAD,3,"), std::string::npos) << summary[1];
    EXPECT_NE(summary[1].find(",1,picked,"), std::string::npos) << "one unpicked: " << summary[1];
    // The record: the dead channel without picks, the others with their P.
    phase_stamp stamp;
    std::vector<pick_record_row> rows;
    std::string problem;
    ASSERT_EQ(parse_pick_record(read_file(dir + "/out/DEAD/DEAD.PIK"), stamp, rows, problem), RECORD_OK) << problem;
    ASSERT_EQ(rows.size(), 3u);
    for (const pick_record_row &row : rows) {
        SCOPED_TRACE(row.id.channel);
        const bool dead = strcmp(row.id.channel, "DPN") == 0;
        // A p_time of 0.0 stands for no pick. Comparing the two truth values tests both
        // directions: the dead channel must have no P, and each of the others must have one.
        EXPECT_EQ(row.pick.p_time == 0.0, dead);
        if (dead) {
            EXPECT_EQ(row.pick.s_time, 0.0);
        }
    }
    std::vector<std::string> csv = lines(read_file(dir + "/out/DEAD/DEAD.csv"));
    std::vector<std::string> obs = lines(read_file(dir + "/out/DEAD/DEAD.obs"));
    // A heading and at least one P for each of the two live channels. The .obs file has no
    // heading, hence one line fewer in the next check.
    ASSERT_GE(csv.size(), 3u);
    EXPECT_EQ(obs.size(), csv.size() - 1);
    for (size_t i = 1; i < csv.size(); i++) EXPECT_EQ(csv[i].find("DPN"), std::string::npos) << csv[i];
    for (const std::string &o : obs) EXPECT_EQ(o.find("DPN"), std::string::npos) << o;
#ifdef QK_HAVE_QUAKEML
    const std::string xml = read_file(dir + "/out/DEAD/DEAD.xml");
    EXPECT_EQ(xml.find("channelCode=\"DPN\""), std::string::npos);
    size_t picks = 0;
    // The space in "<pick " keeps longer element names that begin with "pick" out of the count.
    for (size_t at = xml.find("<pick "); at != std::string::npos; at = xml.find("<pick ", at + 1)) picks++;
    EXPECT_EQ(picks, csv.size() - 1);
#endif
}

TEST_F(PickFolder, AllPickedEndsWithStatusZeroAndFilesMayBeNamedOneByOne) {
    // The same recording is given twice, so two events would share one name; the second gets the
    // ending _2 for its folder and its files. The summary named with -s lands in the working
    // directory, not under "o".
    run_result r = run_program("pickfolder",
                               {"-j1", "--png", "-w", "20", "-o", "o", "-s", "table.csv", "in/" + std::string(good[1]),
                                "in/" + std::string(good[1])},
                               dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 recordings: 2 picked, 0 failed; 6 traces"), std::string::npos) << r.out;
    std::vector<std::string> summary = lines(read_file(dir + "/table.csv"));
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_NE(summary[2].find(",NC_PSM_2007120702123974_2,"), std::string::npos) << summary[2];
    EXPECT_TRUE(
        file_exists(dir + "/o/NC_PSM_2007120702123974_2/NC_PSM_2007120702123974_2" + EXPORT_FORMATS[0].extension));
    EXPECT_TRUE(file_exists(dir + "/o/NC_PSM_2007120702123974_2/NC_PSM_2007120702123974_2.png"));
}

TEST_F(PickFolder, OnATerminalABarIsRedrawnInPlace) {
    int terminal = -1;
    winsize size = {};
    size.ws_col = 100;
    size.ws_row = 24;
    // The child gets a pseudo-terminal as its standard output, which is what makes the program
    // draw a bar in place of plain lines. The size is passed along because the program may fit the
    // bar to the terminal's width.
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child leaves by _exit, so it neither runs the test program's exit handlers nor
        // flushes its buffered output a second time.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::string program = bin_path("pickfolder");
        // The folder is named twice, which makes 4 events out of 2 recordings. The cast gives the
        // end mark the pointer type that a variable argument list needs.
        execl(program.c_str(), program.c_str(), "-j", "2", "-o", "out", "in", "in", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buf[4096];
    // Reads until the child's side is closed; Linux then reports an error rather than an end of
    // file, and both stop the loop. Reading comes before waitpid, as a child facing a full
    // terminal buffer would block and never end.
    for (ssize_t got; (got = read(terminal, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(got));
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_EQ(shown.find("[" + std::string(50, '.') + "] 0/4 events"), 0u) << shown;
    // The carriage return puts each new bar over the last, and the \033[K checked next clears
    // whatever a longer earlier line left to its right.
    EXPECT_NE(shown.find("\r[" + std::string(50, '#') + "] 4/4 events"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/s  0:00 left\033[K"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[1/4]"), std::string::npos) << "plain lines on a terminal";
    EXPECT_NE(shown.find("4 recordings: 4 picked, 0 failed"), std::string::npos) << shown;
}

TEST_F(PickFolder, AStoppedRunStartsNoMoreAndStillWritesItsSummary) {
    // Enough recordings that one job is far from done when it is stopped.
    std::vector<std::string> args = {"-j", "1", "-o", dir + "/out"};
    // 100 times a folder of 2 recordings makes 200 rows, and 201 lines of summary with the
    // heading.
    for (int k = 0; k < 100; k++) args.push_back(dir + "/in");
    long pid = 0;
    ASSERT_EQ(child_start(bin_path("pickfolder"), args, "", dir + "/run.log", pid), 0);
    // Once a recording is reported, the runner watches for the signal.
    for (int wait = 0; wait < 1000 && read_file(dir + "/run.log").find("] ") == std::string::npos; wait++)
        usleep(10000);
    kill(static_cast<pid_t>(pid), SIGTERM);
    long ended = 0;
    int status = 0;
    child_wait(ended, status);
    EXPECT_EQ(ended, pid);
    // The program ends by itself with status 1 after the signal, which leaves it time to write the
    // summary: the first row is picked, the last one not run.
    EXPECT_EQ(status, 1) << read_file(dir + "/run.log");
    EXPECT_NE(read_file(dir + "/run.log").find("pickfolder: stopped by SIGTERM; "), std::string::npos);
    std::vector<std::string> summary = lines(read_file(dir + "/out/summary.csv"));
    ASSERT_EQ(summary.size(), 201u);
    EXPECT_NE(summary[200].find(",not run,"), std::string::npos) << summary[200];
    EXPECT_NE(summary[1].find(",picked,"), std::string::npos) << summary[1];
}

TEST_F(PickFolder, WrongUsageAndNothingToDoEndWithStatusTwo) {
    std::filesystem::create_directory(dir + "/empty");
    // Each case is a command line and a part of the message it must bring. The cases share one
    // folder, so the checks after the loop cover them all together.
    struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "no folder or recording given"},
        {{"-j", "0", "in"}, "-j needs a number"},
        {{"--png", "-w", "x", "in"}, "--window needs seconds"},
        {{"--frobnicate", "in"}, "unknown option --frobnicate"},
        {{"missing"}, "no file or folder missing"},
        {{"empty"}, "no miniSEED recording"},
        // An output over an input, by device and inode, whatever its name.
        {{"-s", "in/" + std::string(good[0]), "in/" + std::string(good[0])}, "is an input of this run; nothing"},
        {{"-s", "in/../in/" + std::string(good[1]), "in"}, "is an input of this run; nothing"},
        {{"-o", "in", "in"}, "is a folder of recordings of this run; nothing"},
    };
    const std::string before = read_file(dir + "/in/" + good[0]);
    for (const auto &c : cases) {
        run_result r = run_program("pickfolder", c.args, dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(file_exists(dir + "/picked"));
    EXPECT_EQ(read_file(dir + "/in/" + good[0]), before);
    // The exact list shows that no refused run added anything to the input folder or took anything
    // from it.
    EXPECT_EQ(folder_names(dir + "/in"), std::string(good[0]) + " " + good[1] + " ");
}

TEST_F(PickFolder, OddNamesAndEntriesThatAreNoFilesHarmNothingAndAreListed) {
    const std::string whole = read_file(dir + "/in/" + good[0]);
    write_file(dir + "/in/c:x.mseed", whole);  // no drive letter: a host name
    // Opening a FIFO that has no writer blocks the reader, so the program has to recognise it by
    // its type without opening it.
    ASSERT_EQ(mkfifo((dir + "/in/pipe.mseed").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/in/device.mseed").c_str()), 0);
    ASSERT_EQ(symlink("nothing-here", (dir + "/in/gone.mseed").c_str()), 0);
    // A link to itself, which cannot be resolved; the link before it resolves to a name that does
    // not exist. The summary gives the two different reasons.
    ASSERT_EQ(symlink("loop.mseed", (dir + "/in/loop.mseed").c_str()), 0);
    run_result r = run_program("pickfolder", {"-o", "out", "in"}, dir, "", {}, 30);
    // Nothing failed here, but the skipped entries alone are enough for status 1.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("7 recordings: 3 picked, 0 failed, 4 skipped; "), std::string::npos) << r.out;
    const std::string summary = read_file(dir + "/out/summary.csv");
    for (const char *row : {"in/pipe.mseed,PIPE,0,0,0,0,0,0,0,0,skipped,\"a FIFO, not a file\"",
                            "in/device.mseed,DEVICE,0,0,0,0,0,0,0,0,skipped,\"a device, not a file\"",
                            "in/gone.mseed,GONE,0,0,0,0,0,0,0,0,skipped,\"a link to nothing, not a file\"",
                            "in/loop.mseed,LOOP,0,0,0,0,0,0,0,0,skipped,\"a link loop, not a file\""})
        EXPECT_NE(summary.find(std::string("\n") + row + "\n"), std::string::npos) << row << "\n" << summary;
    EXPECT_NE(summary.find("in/c:x.mseed,C_X,3,"), std::string::npos) << summary;
    // The whole content of the event folder is compared, so a stray file would show. The .xml is
    // expected only if it is there, as not every build writes QuakeML.
    EXPECT_EQ(folder_names(dir + "/out/C_X"), "C_X.DMX C_X.PHA C_X.PHA.LCK C_X.PIK C_X.csv C_X.log C_X.obs C_X.run " +
                                                  std::string(file_exists(dir + "/out/C_X/C_X.xml") ? "C_X.xml " : ""));
    // Were "C:X" split into a drive and a name, the outputs could end up as X.PHA and X.DMX in the
    // root folder.
    EXPECT_FALSE(file_exists("/X.PHA"));
    EXPECT_FALSE(file_exists("/X.DMX"));
    // Named by itself, a FIFO is refused before anything waits on it.
    r = run_program("pickfolder", {"-o", "out2", "in/pipe.mseed"}, dir, "", {}, 30);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("1 recording: 0 picked, 0 failed, 1 skipped"), std::string::npos) << r.out;
}

TEST_F(PickFolder, NoLinkIsFollowedOutOfTheOutputAndOnlyItsOwnFilesAreRemoved) {
    // An event folder that is a link to a folder outside, and one that
    // holds a user's file of a name the chain would take for its own.
    std::filesystem::create_directories(dir + "/outside");
    std::filesystem::create_directories(dir + "/out/NC_PSM_2007120702123974");
    // The names are in lower case although the event's are in capitals: the program has to notice
    // files that differ from its own only in case.
    write_file(dir + "/outside/bg_acr_2012082505145960.csv", "the user's own\n");
    write_file(dir + "/out/NC_PSM_2007120702123974/nc_psm_2007120702123974.csv", "also the user's\n");
    ASSERT_EQ(symlink((dir + "/outside").c_str(), (dir + "/out/BG_ACR_2012082505145960").c_str()), 0);
    run_result r = run_program("pickfolder", {"-o", "out", "in"}, dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("BG_ACR_2012082505145960 in the output folder is a symbolic link, not a folder of its own; "
                         "left as it is"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("NC_PSM_2007120702123974/nc_psm_2007120702123974.csv was not made by a run of pickfolder"),
              std::string::npos)
        << r.out;
    // Neither the content nor the list of files outside may change, so the link was not written
    // through either.
    EXPECT_EQ(folder_names(dir + "/outside"), "bg_acr_2012082505145960.csv ");
    EXPECT_EQ(read_file(dir + "/outside/bg_acr_2012082505145960.csv"), "the user's own\n");
    EXPECT_EQ(folder_names(dir + "/out/NC_PSM_2007120702123974"), "nc_psm_2007120702123974.csv ");
    // Moved away, the recording runs; a run again removes only what the
    // earlier one made.
    std::filesystem::rename(dir + "/out/NC_PSM_2007120702123974/nc_psm_2007120702123974.csv", dir + "/kept.csv");
    ASSERT_EQ(run_program("pickfolder", {"-o", "out", "in/" + std::string(good[1])}, dir).status, 0);
    // Added between two successful runs, under a name the program does not make; the second run
    // clears its own files around it.
    write_file(dir + "/out/NC_PSM_2007120702123974/notes.txt", "mine\n");
    ASSERT_EQ(run_program("pickfolder", {"-o", "out", "in/" + std::string(good[1])}, dir).status, 0);
    EXPECT_EQ(read_file(dir + "/out/NC_PSM_2007120702123974/notes.txt"), "mine\n");
}

TEST_F(PickFolder, AnInputLinkedIntoAnEventFolderIsLeftAsItIs) {
    // An earlier run's event folder holding, under a name of the chain, the
    // very file of a recording (a hard link): clearing it would destroy the
    // input. The output folder stands already, so the inputs are looked at.
    const std::string input = dir + "/in/" + std::string(good[1]);
    std::filesystem::create_directories(dir + "/out/NC_PSM_2007120702123974");
    // A hard link has no target name to look at. Only the device and inode tell that this .DMX and
    // the recording are one file, and emptying either would empty both.
    ASSERT_EQ(link(input.c_str(), (dir + "/out/NC_PSM_2007120702123974/NC_PSM_2007120702123974.DMX").c_str()), 0);
    const std::string before = read_file(input);
    run_result r = run_program("pickfolder", {"-o", "out", "in"}, dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("NC_PSM_2007120702123974: failed: NC_PSM_2007120702123974/NC_PSM_2007120702123974.DMX is an "
                         "input of this run; left as it is"),
              std::string::npos)
        << r.out;
    // Only the event concerned fails; the other recording of the same run is still picked.
    EXPECT_NE(r.out.find("2 recordings: 1 picked, 1 failed"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(input), before);
}

TEST_F(PickFolder, ASecondRunOnTheOutputFolderWaitsThenStopsUntouched) {
    std::filesystem::create_directories(dir + "/out");
    // The test process holds the lock itself, so the program finds it taken by another process for
    // as long as it waits.
    ASSERT_EQ(dos_lock((dir + "/out/" + FOLDER_LOCK_NAME).c_str(), 0), 0);  // as a first run holds it
    run_result r = run_program("pickfolder", {"-o", "out", "in"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pickfolder: the output folder out is in use by another run (waited " +
                         std::to_string(LOCK_WAIT_SECONDS) + " s); nothing was done\n");
    // Only the lock file is there: the refused run made neither an event folder nor a summary.
    EXPECT_EQ(folder_names(dir + "/out"), std::string(FOLDER_LOCK_NAME) + " ");
    // A lock that cannot be taken for any other reason stops the run too.
    std::filesystem::create_directories(dir + "/out2");
    // The lock name is a link to itself, so opening it fails at once. That is a different error
    // from a lock held by someone else, and it has a message of its own.
    ASSERT_EQ(symlink(FOLDER_LOCK_NAME, (dir + "/out2/" + FOLDER_LOCK_NAME).c_str()), 0);
    r = run_program("pickfolder", {"-o", "out2", "in"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("pickfolder: cannot lock the output folder out2: "), 0u) << r.err;
    EXPECT_EQ(folder_names(dir + "/out2"), std::string(FOLDER_LOCK_NAME) + " ");
}

TEST_F(PickFolder, ADeepOutputFolderWorksAndQuietAndVerboseSayLessAndMore) {
    // Adds 41 characters at a time until there are 200 or more: from 20 characters it goes 61,
    // 102, 143, 184, 225.
    std::string deep = dir;
    while (deep.size() < 200) deep += "/" + std::string(40, 'd');
    run_result r = run_program("pickfolder", {"-q", "-o", deep, "in"}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("2 recordings: 2 picked, 0 failed; 6 traces"), 0u) << r.out;
    // With -q the totals are the only line; the progress lines and the summary's name are left
    // out.
    EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
    EXPECT_TRUE(file_exists(deep + "/NC_PSM_2007120702123974/NC_PSM_2007120702123974.PHA"));
    // Each recording is given to the importer by its absolute name, however
    // it was spelt.
    r = run_program("pickfolder", {"-v", "-o", "out", "in/./../in/" + std::string(good[1]), "./in/"}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char *step : {": import: ", ": pick: ", ": export: "})
        EXPECT_NE(r.out.find(std::string("NC_PSM_2007120702123974") + step), std::string::npos) << r.out;
    // The recording was given once by its own name and once through its folder, in two odd
    // spellings, hence the second event with _2.
    for (const char *event : {"NC_PSM_2007120702123974", "NC_PSM_2007120702123974_2"}) {
        const std::string head = std::string(event) + ": import: ";
        size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        // The importer's arguments follow " -- " in the verbose line; 4 is the length of that
        // separator.
        const std::string input = line.substr(line.find(" -- ") + 4);
        EXPECT_EQ(input[0], '/') << line;
        // The 3 is the length of "in/", so the compared tail is the folder and the file name
        // together.
        EXPECT_EQ(input.substr(input.size() - 3 - std::strlen(good[1])), std::string("in/") + good[1]) << line;
        for (const char *odd : {"/./", "/../", "//"}) EXPECT_EQ(input.find(odd), std::string::npos) << line;
        EXPECT_TRUE(file_exists(input)) << line;
    }
}

TEST_F(PickFolder, HandPicksAreKeptAndAResumedRunLeavesWhatIsDone) {
    const std::string event = dir + "/out/NC_PSM_2007120702123974/NC_PSM_2007120702123974";
    ASSERT_EQ(run_program("pickfolder", {"-o", "out", "in"}, dir).status, 0);
    const std::string automatic = read_file(event + ".PHA");
    // The analyst sets the weight of the first P to 3, by hand.
    std::string by_hand = automatic;
    // Makes sure of the column layout before the edit: characters 5 to 7 hold the first P, and its
    // weight is the last of them, at index 7.
    ASSERT_EQ(by_hand.substr(5, 3), "PD0");
    by_hand[7] = '3';
    write_file(event + ".PHA", by_hand);
    // The second round shows that exporting the hand picks does not make them pass for the
    // program's own output in the next run.
    for (int again = 0; again < 2; again++) {  // kept run after run
        run_result r = run_program("pickfolder", {"-o", "out", "in"}, dir);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("2 recordings: 2 picked (1 kept as picked by hand), 0 failed;"), std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(event + ".PHA"), by_hand);
        // The 3 after the uncertainty is the weight set by hand, so the export was made from the
        // edited file and not from a new pick.
        EXPECT_NE(read_file(event + ".csv").find(",P,2007-12-07T02:12:39.730Z,0.100,3,"), std::string::npos)
            << read_file(event + ".csv");
        std::vector<std::string> summary = lines(read_file(dir + "/out/summary.csv"));
        ASSERT_EQ(summary.size(), 3u);
        EXPECT_NE(summary[1].find(",picked,"), std::string::npos) << summary[1];
        EXPECT_NE(summary[2].find(",kept,hand picks: NC_PSM_2007120702123974.PHA was changed after the run that "
                                  "made it; its picks exported as they stand"),
                  std::string::npos)
            << summary[2];
    }
    ASSERT_EQ(run_program("pickfolder", {"--repick", "-o", "out", "in"}, dir).status, 0);
    // With --repick the hand edit is given up, and the same recording yields the same bytes as the
    // first run.
    EXPECT_EQ(read_file(event + ".PHA"), automatic);

    // Resumed, the events done stay as they are; a recording changed since
    // is run again.
    const std::string other = dir + "/out/BG_ACR_2012082505145960/BG_ACR_2012082505145960";
    // Both .obs files are marked so that the resumed run shows which event it worked on: an
    // untouched mark means the event was left alone.
    write_file(event + ".obs", "left alone\n");  // would be replaced by a run
    write_file(other + ".obs", "run again\n");
    const std::string recording = read_file(dir + "/in/" + good[0]);
    // The bytes are the same as before, so it is the time of change and not the content that makes
    // the resumed run take this recording again.
    write_file(dir + "/in/" + good[0], recording);  // a new time of change
    run_result r = run_program("pickfolder", {"--resume", "-o", "out", "in"}, dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("2 recordings: 2 picked, 0 failed; 6 traces"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(event + ".obs"), "left alone\n");
    EXPECT_NE(read_file(other + ".obs"), "run again\n");
    std::vector<std::string> summary = lines(read_file(dir + "/out/summary.csv"));
    ASSERT_EQ(summary.size(), 3u);
    // The numbers are 3 traces, 3 picks of weight 0, none of weights 1 to 4, 2 S picks and 0
    // unpicked: an event left alone still reports its full counts, and the totals include it.
    EXPECT_NE(summary[2].find(",3,3,0,0,0,0,2,0,picked,done by an earlier run; its recording unchanged"),
              std::string::npos)
        << summary[2];
}
