// pickfolder's workers call the steps' main bodies, one recording after
// another in one process; pickfolder_exec is the same runner executing the
// programs. Both must leave the same, whatever a worker ran before.
#include "platform.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every file under the folder with its bytes, by its name within it.
std::string tree(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &n : names) out += "== " + n + "\n" + read_file(dir + "/" + n);
    return out;
}

// The runs of both runners in `dir`, each over the command line, with the
// lines of several jobs sorted; status[k] set to their exit statuses.
void both_runs(const std::string &dir, const std::string &bin, const std::vector<std::string> &args,
               std::string (&runs)[2], int (&status)[2]) {
    const char *const programs[] = {"pickfolder_exec", "pickfolder"};
    for (int k = 0; k < 2; k++) {
        run_result r = run_program(bin + programs[k], args, dir);
        status[k] = r.status;
        // The totals line ends with the run's seconds; with two jobs
        // the lines come in the order the recordings end.
        std::string text = std::regex_replace(r.out, std::regex("; [0-9.]+ s\n"), "; S s\n");
        if (args[0] == "-j2") text = std::regex_replace(text, std::regex("\\[ *[0-9]+/[0-9]+\\] "), "");
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        if (args[0] == "-j2") std::sort(out.begin(), out.end());
        runs[k].clear();
        for (const std::string &line : out) runs[k] += line + "\n";
        runs[k] += r.err + tree(dir + "/out");
        std::filesystem::remove_all(dir + "/out");
    }
}

}  // namespace

TEST(PickFolderSteps, CalledStepsLeaveWhatExecutedProgramsLeave) {
    std::string dir = make_temp_dir("steps");
    std::filesystem::create_directory(dir + "/in");
    for (const char *f : {"BG_ACR_2012082505145960.mseed", "NC_PSM_2007120702123974.mseed", "picks.csv"})
        std::filesystem::copy_file(real_data_dir() + "/" + f, dir + "/in/" + f);
    // One the importer refuses.
    write_file(dir + "/in/CUT.mseed", read_file(dir + "/in/BG_ACR_2012082505145960.mseed").substr(0, 1000));

    const std::string bg = "in/BG_ACR_2012082505145960.mseed", nc = "in/NC_PSM_2007120702123974.mseed";
    // One job: every recording in one worker. The folder twice over, in
    // odd orders, the refused import before and after good ones.
    const std::vector<std::vector<std::string>> commands = {
        {"-j1", "--png", "-w", "30", "-o", "out", "in"},
        {"-j1", "--png", "-o", "out", nc, "in/CUT.mseed", "in", bg, nc},
        {"-j2", "-o", "out", "in", "in", bg},
        {"-j1", "-v", "-o", "out", bg, "in/CUT.mseed", nc},
    };
    for (const std::vector<std::string> &args : commands) {
        SCOPED_TRACE(args[1] + " " + args[args.size() - 1]);
        std::string runs[2];
        int status[2];
        both_runs(dir, bin_path(""), args, runs, status);
        EXPECT_EQ(status[1], status[0]);
        EXPECT_EQ(status[1], 1);
        EXPECT_EQ(runs[1], runs[0]);
        EXPECT_NE(runs[1].find("CUT: failed: import status 9: mseed2zeko: damaged miniSEED"), std::string::npos);
        if (args[1] == "--png") {
            EXPECT_NE(runs[1].find("== NC_PSM_2007120702123974/NC_PSM_2007120702123974.png"), std::string::npos);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(PickFolderSteps, AStepThatEndsItsWorkerFailsOnlyItsRecording) {
    // The programs where no settings file is beside them: the picker ends
    // its process, and with it the worker that called it.
    std::string dir = make_temp_dir("steps-ended");
    for (const char *d : {"/in", "/bin"}) std::filesystem::create_directory(dir + d);
    for (const char *p : {"pickfolder", "pickfolder_exec", "mseed2zeko", "tremolix", "pickexport"})
        std::filesystem::copy_file(bin_path(p), dir + "/bin/" + p);
    for (const char *f : {"BG_ACR_2012082505145960.mseed", "NC_PSM_2007120702123974.mseed"})
        std::filesystem::copy_file(real_data_dir() + "/" + f, dir + "/in/" + f);
    write_file(dir + "/in/CUT.mseed", read_file(dir + "/in/BG_ACR_2012082505145960.mseed").substr(0, 1000));
    // Each ended worker had the next recording's order waiting behind.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-j1", "-o", "out", "in"}, {"-j2", "-o", "out", "in", "in", "in"}, {"-j1", "-v", "-o", "out", "in"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::string runs[2];
        int status[2];
        both_runs(dir, dir + "/bin/", args, runs, status);
        EXPECT_EQ(status[1], 1);
        EXPECT_EQ(status[1], status[0]);
        EXPECT_EQ(runs[1], runs[0]);
        EXPECT_NE(runs[1].find("NC_PSM_2007120702123974: failed: pick status 1: ERROR: Reading initialization file"),
                  std::string::npos)
            << runs[1];
        EXPECT_NE(runs[1].find("CUT: failed: import status 9: mseed2zeko: damaged miniSEED"), std::string::npos);
        EXPECT_NE(runs[1].find(",3,0,0,0,0,0,0,3,failed,pick status 1: "), std::string::npos) << runs[1];
    }
    std::filesystem::remove_all(dir);
}
