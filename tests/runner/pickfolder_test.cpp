#include "formats.h"
#include "platform.h"
#include "run.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *const good[] = {"BG_ACR_2012082505145960.mseed", "NC_PSM_2007120702123974.mseed"};

std::vector<std::string> lines(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class PickFolder : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("pickfolder");
        std::filesystem::create_directory(dir + "/in");
        for (const char *f : good) {
            std::string real = source_dir() + "/data/real/" + f;
            ASSERT_TRUE(file_exists(real)) << real;
            std::filesystem::copy_file(real, dir + "/in/" + f);
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

}  // namespace

TEST_F(PickFolder, PicksEveryRecordingAndGoesOnPastDamagedOnes) {
    std::string whole = read_file(dir + "/in/" + good[0]);
    write_file(dir + "/in/CUT.mseed", whole.substr(0, 1000));
    write_file(dir + "/in/TEXT.mseed", "not a recording\n");
    // Left by an earlier run: read back, it would stand in for the picks.
    std::filesystem::create_directories(dir + "/out/NC_PSM_2007120702123974");
    write_file(dir + "/out/NC_PSM_2007120702123974/NC_PSM_2007120702123974.PHA", "");
    // Of a recording that now fails at once, no earlier output may stay.
    std::filesystem::create_directories(dir + "/out/CUT");
    std::vector<std::string> outputs = {".DMX", ".PHA", ".png"};
    for (const export_format &f : EXPORT_FORMATS) outputs.push_back(f.extension);
    for (const std::string &ext : outputs) write_file(dir + "/out/CUT/CUT" + ext, "earlier run\n");

    run_result r = run_program("pickfolder", {"-j", "2", "-o", "out", "in"}, dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 6u) << r.out;  // a line per recording, the totals, the summary's name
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
    EXPECT_EQ(summary[2].find("in/CUT.mseed,CUT,0,0,0,0,0,0,0,0,failed,"), 0u) << summary[2];
    EXPECT_NE(summary[2].find("import status 9: mseed2zeko: damaged miniSEED"), std::string::npos) << summary[2];
    EXPECT_EQ(summary[3].find("in/NC_PSM_2007120702123974.mseed,NC_PSM_2007120702123974,3,"), 0u);
    EXPECT_EQ(summary[3].find(",0,0,0,0,0,0,3,picked,"), std::string::npos) << "picked afresh: " << summary[3];
    EXPECT_NE(summary[4].find("TEXT,0,0,0,0,0,0,0,0,failed,import status 9"), std::string::npos) << summary[4];

    std::vector<std::string> written = {".DMX", ".PHA", ".log"};
    for (const export_format &f : EXPORT_FORMATS) written.push_back(f.extension);
    for (const std::string &ext : written)
        EXPECT_TRUE(file_exists(dir + "/out/NC_PSM_2007120702123974/NC_PSM_2007120702123974" + ext)) << ext;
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
    if (file_exists(schema) && std::system("xmllint --version >/dev/null 2>&1") == 0) {
        std::string command = "xmllint --noout --schema '" + schema + "' '" + dir + "/out/'*/*.xml 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << "the written QuakeML does not validate";
    }
#endif
}

TEST_F(PickFolder, AllPickedEndsWithStatusZeroAndFilesMayBeNamedOneByOne) {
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
    pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::string program = bin_path("pickfolder");
        execl(program.c_str(), program.c_str(), "-j", "2", "-o", "out", "in", "in", static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buf[4096];
    for (ssize_t got; (got = read(terminal, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(got));
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_EQ(shown.find("[" + std::string(50, '.') + "] 0/4 events"), 0u) << shown;
    EXPECT_NE(shown.find("\r[" + std::string(50, '#') + "] 4/4 events"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/s  0:00 left\033[K"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[1/4]"), std::string::npos) << "plain lines on a terminal";
    EXPECT_NE(shown.find("4 recordings: 4 picked, 0 failed"), std::string::npos) << shown;
}

TEST_F(PickFolder, AStoppedRunStartsNoMoreAndStillWritesItsSummary) {
    // Enough recordings that one job is far from done when it is stopped.
    std::vector<std::string> args = {"-j", "1", "-o", dir + "/out"};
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
    EXPECT_EQ(status, 1) << read_file(dir + "/run.log");
    EXPECT_NE(read_file(dir + "/run.log").find("pickfolder: stopped by SIGTERM; "), std::string::npos);
    std::vector<std::string> summary = lines(read_file(dir + "/out/summary.csv"));
    ASSERT_EQ(summary.size(), 201u);
    EXPECT_NE(summary[200].find(",not run,"), std::string::npos) << summary[200];
    EXPECT_NE(summary[1].find(",picked,"), std::string::npos) << summary[1];
}

TEST_F(PickFolder, WrongUsageAndNothingToDoEndWithStatusTwo) {
    std::filesystem::create_directory(dir + "/empty");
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
    };
    for (const auto &c : cases) {
        run_result r = run_program("pickfolder", c.args, dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(file_exists(dir + "/picked"));
}
