/*
 * Checks how RDLOC turns the LOC line of EPIF_LOC.INI into a directory text padded with blanks to
 * LOCATION_WIDTH. The fixture makes a temporary directory the current one, each test writes the
 * file there or leaves it out, and the text is compared over its full width. No usable line, no
 * file and a directory too long all give blanks.
 */
#include "locset.h"
#include "run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// RDLOC reads EPIF_LOC.INI from the current directory.
class LocationSetting : public testing::Test {
  protected:
    void SetUp() override {
        // The current directory belongs to the whole process, so it is saved before the change and
        // restored for the tests that follow.
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        dir = make_temp_dir("locset");
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // Leave the directory before deleting it, or the process would stand in one that no longer
        // exists.
        ASSERT_EQ(chdir(previous), 0);
        std::filesystem::remove_all(dir);
    }

    std::string dir;
    char previous[4096];
};

// The text must not exceed LOCATION_WIDTH, as the unsigned difference would wrap to a huge count.
std::string padded(const std::string &text) { return text + std::string(LOCATION_WIDTH - text.size(), ' '); }

TEST_F(LocationSetting, FirstLocLineWithABackslash) {
    struct Case {
        const char *name, *file, *setting;
    } cases[] = {
        {"plain", "LOC=C:\\LOC\\OUT\r\n", "C:\\LOC\\OUT\\"},
        {"first line wins, others ignored", "# listings\r\nDIR=X\r\nLOC=D:\\A  \r\nLOC=E:\\B\r\n", "D:\\A\\"},
        {"empty value is the root", "LOC=\r\n", "\\"},
        {"trailing backslash doubled", "LOC=C:\\LOC\\\n", "C:\\LOC\\\\"},
        {"lower-case key", "loc=C:\\LOC\r\n", ""},
        {"blank before the key", " LOC=C:\\LOC\r\n", ""},
        {"no LOC line", "OTHER=1\r\n", ""},
        {"empty file", "", ""},
    };
    for (const Case &c : cases) {
        write_file(dir + "/EPIF_LOC.INI", c.file);
        location_setting setting;
        RDLOC(setting);
        EXPECT_EQ(std::string(setting.text), padded(c.setting)) << c.name;
    }
}

TEST_F(LocationSetting, MissingFileGivesBlanks) {
    location_setting setting;
    RDLOC(setting);
    EXPECT_EQ(std::string(setting.text), padded(""));
}

TEST_F(LocationSetting, LongestDirectoryAndOneTooLong) {
    // With its added backslash this takes LOCATION_WIDTH - 3 characters, the most that is
    // accepted; one letter more is refused.
    std::string longest(LOCATION_WIDTH - 4, 'a');
    write_file(dir + "/EPIF_LOC.INI", "LOC=" + longest + "\r\n");
    location_setting setting;
    RDLOC(setting);
    EXPECT_EQ(std::string(setting.text), padded(longest + "\\"));

    write_file(dir + "/EPIF_LOC.INI", "LOC=" + longest + "b\r\n");
    testing::internal::CaptureStderr();
    // setting still holds the long directory, so the blanks show that a refusal overwrites it.
    RDLOC(setting);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(setting.text), padded(""));
    EXPECT_NE(err.find("WARNING: Location directory too long"), std::string::npos) << err;
}

}  // namespace
