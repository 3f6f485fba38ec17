// The install: programs and data files in PREFIX/lib/quakekit, the programs
// linked into PREFIX/bin and run through the link from any folder.
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(Install, ProgramsRunThroughTheirLinksFromAnyFolder) {
    std::string prefix = std::filesystem::canonical(make_temp_dir("install"));
    // cmake --install writes its list of the files it installed into the
    // build folder; the build's own install script is run from a copy that
    // writes that list into the scratch folder instead.
    std::string script = read_file(std::string(QK_BUILD_DIR) + "/cmake_install.cmake");
    const std::string manifest = std::string("\"") + QK_BUILD_DIR + "/${CMAKE_INSTALL_MANIFEST}\"";
    const size_t at = script.find(manifest);
    ASSERT_NE(at, std::string::npos) << "no manifest line in the install script";
    script.replace(at, manifest.size(), "\"" + prefix + "/${CMAKE_INSTALL_MANIFEST}\"");
    write_file(prefix + "/install.cmake", script);
    run_result installed =
        run_program(QK_CMAKE, {"-DCMAKE_INSTALL_PREFIX=" + prefix, "-P", prefix + "/install.cmake"}, "");
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
    EXPECT_TRUE(file_exists(prefix + "/install_manifest.txt"));
    const std::string home = prefix + "/lib/quakekit/";
    for (const char *name : {"tremolix", "feedlist", "verdict", "shearer", "gatherup", "QUAKEKIT.INI", "SIMPLEX.VEC"})
        EXPECT_TRUE(std::filesystem::is_regular_file(home + name)) << name;
    ASSERT_TRUE(std::filesystem::is_symlink(prefix + "/bin/tremolix"));

    // Started by its path through the link, then by its name from PATH.
    std::string work = make_temp_dir("installed-run");
    write_file(work + "/SAMPLE.DMX", read_file(bin_path("SAMPLE.DMX")));
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {prefix + "/bin/tremolix", {"/B", "SAMPLE.DMX"}},
        {"/bin/sh", {"-c", "tremolix /B SAMPLE.DMX"}},
    };
    for (const auto &run : runs) {
        std::filesystem::remove(work + "/SAMPLE.PHA");
        run_result r = run_program(run.first, run.second, work, "", {"PATH=" + prefix + "/bin:/usr/bin:/bin"});
        EXPECT_EQ(r.status, 0) << run.first << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Initialization file: " + home + "QUAKEKIT.INI\n"), std::string::npos) << r.out;
        EXPECT_TRUE(file_exists(work + "/SAMPLE.PHA")) << run.first;
    }
    std::filesystem::remove_all(prefix);
    std::filesystem::remove_all(work);
}

}  // namespace
