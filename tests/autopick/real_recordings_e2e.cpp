// The real recordings picked with the shipped settings less those of the
// prepared input (P14 and up) give the phase files they gave before those
// settings existed (real_picks_before.txt, one "== NAME.PHA" block each);
// less those of the station stage (P22 and up), the phase files of before
// that stage (real_picks_shipped.txt).
#include "run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, std::string> reference_phase_files(const std::string &name_of_file) {
    std::map<std::string, std::string> files;
    std::istringstream in(read_file(source_dir() + "/tests/autopick/" + name_of_file));
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) {
            name = line.substr(3);
            files[name];  // a phase file may be empty
        } else {
            files[name] += line + "\n";
        }
    }
    return files;
}

// The settings file with every parameter line from P`from` on left out.
std::string without_parameters_from(const std::string &ini, int from) {
    std::istringstream in(ini);
    std::string out, line;
    while (std::getline(in, line)) {
        const bool later = line.size() > 2 && line[0] == 'P' && std::isdigit(static_cast<unsigned char>(line[1])) &&
                           std::atoi(line.c_str() + 1) >= from;
        if (!later) out += line + "\n";
    }
    return out;
}

void picks_as_before(int from, const std::string &reference) {
    const std::map<std::string, std::string> want = reference_phase_files(reference);
    ASSERT_GE(want.size(), 100u);
    const std::string dir = make_temp_dir("realpicks");
    std::filesystem::copy_file(bin_path("tremolix"), dir + "/tremolix");
    write_file(dir + "/QUAKEKIT.INI", without_parameters_from(read_file(source_dir() + "/data/QUAKEKIT.INI"), from));
    int compared = 0;
    for (const auto &entry : std::filesystem::directory_iterator(real_data_dir())) {
        if (entry.path().extension() != ".mseed") continue;
        std::string name = entry.path().stem().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        SCOPED_TRACE(name);
        ASSERT_EQ(run_program("mseed2zeko", {"-q", "-o", name + ".DMX", entry.path().string()}, dir).status, 0);
        ASSERT_EQ(run_program(dir + "/tremolix", {"/B", name + ".DMX"}, dir).status, 0);
        std::string got = read_file(dir + "/" + name + ".PHA");
        got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
        const auto it = want.find(name + ".PHA");
        ASSERT_NE(it, want.end());
        EXPECT_EQ(got, it->second);
        compared++;
    }
    EXPECT_EQ(compared, static_cast<int>(want.size()));
    std::filesystem::remove_all(dir);
}

TEST(RealRecordings, WithoutThePreparedInputPicksAsBefore) {
    if (!file_exists(bin_path("mseed2zeko"))) GTEST_SKIP() << "mseed2zeko is not built here (no libmseed)";
    picks_as_before(14, "real_picks_before.txt");
}

TEST(RealRecordings, WithoutTheStationStagePicksAsBefore) {
    if (!file_exists(bin_path("mseed2zeko"))) GTEST_SKIP() << "mseed2zeko is not built here (no libmseed)";
    picks_as_before(22, "real_picks_shipped.txt");
}

}  // namespace
