// pickfolder calls each step's main body in a forked child; pickfolder_exec
// is the same runner executing the programs. Both must leave the same.
#include "platform.h"
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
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

}  // namespace

TEST(PickFolderSteps, CalledStepsLeaveWhatExecutedProgramsLeave) {
    std::string dir = make_temp_dir("steps");
    std::filesystem::create_directory(dir + "/in");
    for (const char *f : {"BG_ACR_2012082505145960.mseed", "NC_PSM_2007120702123974.mseed", "picks.csv"})
        std::filesystem::copy_file(real_data_dir() + "/" + f, dir + "/in/" + f);
    // One the importer refuses.
    write_file(dir + "/in/CUT.mseed", read_file(dir + "/in/BG_ACR_2012082505145960.mseed").substr(0, 1000));

    std::string runs[2];
    int status[2];
    const char *const programs[] = {"pickfolder_exec", "pickfolder"};
    for (int k = 0; k < 2; k++) {
        run_result r = run_program(programs[k], {"-j1", "--png", "-w", "30", "-o", "out", "in"}, dir);
        status[k] = r.status;
        // The totals line ends with the run's seconds.
        runs[k] = std::regex_replace(r.out, std::regex("; [0-9.]+ s\n"), "; S s\n") + r.err + tree(dir + "/out");
        std::filesystem::remove_all(dir + "/out");
    }
    EXPECT_EQ(status[1], status[0]);
    EXPECT_EQ(status[1], 1);
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_NE(runs[1].find("CUT: failed: import status 9: mseed2zeko: damaged miniSEED"), std::string::npos);
    EXPECT_NE(runs[1].find("== NC_PSM_2007120702123974/NC_PSM_2007120702123974.png"), std::string::npos);
    std::filesystem::remove_all(dir);
}
