// -h and --help on every program: the usage text on standard output,
// status 0 and no file touched; wrong usage ends with a non-zero status.
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

struct program_row {
    const char *name;
    std::vector<std::string> wrong;  // a wrong command line
    int wrong_status;                // its status; 0 where no command line is wrong
};

const std::vector<program_row> programs = {
    {"tremolix", {}, 1},
    {"feedlist", {}, 0},
    {"verdict", {}, 9},
    {"shearer", {}, 9},
    {"gatherup", {}, 2},
    {"zekodump", {}, 2},
    {"mseed2zeko", {}, 1},
    {"grfview", {}, 2},
    {"vidshow", {}, 2},
    {"pickexport", {}, 2},
    {"pickfolder", {}, 2},
    {"eventpng", {}, 2},
    {"epifindr", {"A.TXT", "B.TXT"}, 2},
};

std::vector<std::string> folder_entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

TEST(Help, EveryProgramAnswersHelpAndWrongUsage) {
    for (const program_row &p : programs) {
        if (!file_exists(bin_path(p.name))) continue;  // not built here (a missing library)
        for (const char *ask : {"-h", "--help"}) {
            std::string dir = make_temp_dir("help");
            run_result r = run_program(p.name, {ask}, dir, "", {"LC_ALL=C"});
            EXPECT_EQ(r.status, 0) << p.name << " " << ask << "\n" << r.err;
            EXPECT_NE(r.out.find("sage: "), std::string::npos) << p.name << " " << ask << "\n" << r.out;
            EXPECT_NE(r.out.find("Exit status"), std::string::npos) << p.name << "\n" << r.out;
            EXPECT_EQ(r.err, "") << p.name << " " << ask;
            EXPECT_TRUE(folder_entries(dir).empty()) << p.name << " " << ask << " wrote a file";
        }
        if (p.wrong_status != 0) {
            std::string dir = make_temp_dir("usage");
            run_result r = run_program(p.name, p.wrong, dir, "", {"LC_ALL=C"});
            EXPECT_EQ(r.status, p.wrong_status) << p.name << "\n" << r.out << r.err;
        }
    }
}

// Every program of the source tree is in the table above.
TEST(Help, TheTableHoldsEveryProgram) {
    std::set<std::string> listed;
    for (const program_row &p : programs) listed.insert(p.name);
    for (const auto &dir : std::filesystem::directory_iterator(source_dir())) {
        if (!dir.is_directory() || dir.path().filename() == "tests" || dir.path().filename().string()[0] == '.')
            continue;
        for (const auto &f : std::filesystem::directory_iterator(dir.path())) {
            std::string name = f.path().filename();
            const std::string suffix = "_main.cpp";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                EXPECT_TRUE(listed.count(name.substr(0, name.size() - suffix.size()))) << f.path();
            }
        }
    }
}

// For the tools whose whole command tail is their input, only a tail that is
// exactly -h or --help asks for help; anything more is input as before.
TEST(Help, ToolsTakeALongerTailAsInput) {
    std::string dir = make_temp_dir("help-tail");
    run_result r = run_program("feedlist", {"-h", "x"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir + "/FEEDLIST.TXT"), "-H.INP\r\n-H.PRT\r\n-H.PUN\r\n");
    r = run_program("feedlist", {"--HELP"}, dir);
    EXPECT_EQ(read_file(dir + "/FEEDLIST.TXT"), "--HELP.INP\r\n--HELP.PRT\r\n--HELP.PUN\r\n");
    r = run_program("shearer", {"--help", "x"}, dir);
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("--HELP X"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// tremolix --help names every key of the analyst's screen at the start of
// its line.
TEST(Help, TremolixListsEveryKeyOfTheAnalystsScreen) {
    if (!file_exists(bin_path("tremolix"))) GTEST_SKIP() << "not built here";
    const std::string dir = make_temp_dir("help");
    const std::string out = run_program("tremolix", {"--help"}, dir, "", {"LC_ALL=C"}).out;
    for (const char *key : {"+ or =, -", "Ctrl+wheel", "F ", "wheel ", "Ctrl+Left/Right", "drag ", "P, S", "C ", "E ",
                            "U ", "N, B", "J ", "X ", "T ", "H "})
        EXPECT_NE(out.find(std::string("\n  ") + key), std::string::npos) << key;
    for (const char *also : {"I, O", "PgDn", "Home, End", "W the whole trace", "0 the gain back"})
        EXPECT_NE(out.find(also), std::string::npos) << also;
    std::filesystem::remove_all(dir);
}

}  // namespace
