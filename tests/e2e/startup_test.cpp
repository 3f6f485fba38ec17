/*
 * Runs the tremolix program with chosen arguments and environment and compares its exit status,
 * output and error text with expected strings. The first two tests share one usage text: the first
 * wants it byte for byte in the C locale, the second with its two arrow bytes turned into UTF-8
 * where the locale asks for that.
 */
#include "run.h"

#include <gtest/gtest.h>

namespace {

const std::string usage = "TREMOLIX Version 1.23\n\n"
                          "Usage: TREMOLIX [switches] inputfile <\xC4\xD9\n"
                          "switches:\n"
                          "          /B = Batch mode. (OFF)\n"
                          "          /N = No auto pick when interactive. (AUTO)\n"
                          "      /Mmode = Display mode:\n"
                          "               1 =  2 color  720x348 Hercules Graphics Card\n"
                          "               2 = 16 color  640x350 EGA\n"
                          "              (3)= 16 color  640x480 VGA\n"
                          "               4 = 16 color  800x600 SVGA\n"
                          "               5 = 16 color 1024x768 SVGA < Tseng only\n"
                          "      /Cchip = VGA Chipset:\n"
                          "              (1)= Tseng Labs ET3000\n"
                          "               2 = Tseng Labs ET4000\n"
                          "      /Ffont = font filename. ()\n"
                          "   inputfile = ZEKO format waveform file. (TREMOLIX.DMX)\n"
                          "\n"
                          "() indicates the default value.\n"
                          "Arguments may be placed in any order, and are not case sensitive.\n";

TEST(TremolixStartUp, UsageText) {
    std::string dir = make_temp_dir("usage");
    // The first row names its type because the element type of the list is deduced from it; bare
    // braces alone would not compile.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"/?"}, {"-?x"}, {"?"}}) {
        run_result r = run_program("tremolix", args, dir, "", {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
}

// The arrow of the usage line reads right on a UTF-8 terminal; elsewhere the
// original bytes stand.
TEST(TremolixStartUp, UsageLineInTheLocalesCharacters) {
    std::string dir = make_temp_dir("usage");
    // The two arrow bytes are adjacent, so cutting from the first to just past the second drops
    // nothing else.
    const std::string utf8_usage =
        usage.substr(0, usage.find('\xC4')) + "\u2500\u2518" + usage.substr(usage.find('\xD9') + 1);
    // An empty LC_ALL or LC_CTYPE counts as unset, so in the second row LANG decides.
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"LC_ALL=C.UTF-8"}, utf8_usage},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}, utf8_usage},
        {{"LC_ALL=POSIX"}, usage},
    };
    for (const auto &row : rows) {
        run_result r = run_program("tremolix", {}, dir, "", row.first);
        EXPECT_EQ(r.out, row.second) << row.first.back();
    }
}

TEST(TremolixStartUp, NameTooLongAndSwitchMessages) {
    std::string dir = make_temp_dir("startup");
    run_result r = run_program("tremolix", {"/b", std::string(4100, 'x')}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "TREMOLIX Version 1.23\n\n");
    EXPECT_EQ(r.err, "Invalid input filespec!");

    // A mode that is no number gets two messages, the invalid switch and then the range warning;
    // /c3 gets only a range warning.
    r = run_program("tremolix", {"/mx", "/c3", "/b", "none"}, dir);
    // rfind from position 0 can match only at the start, so this is a prefix test and any text
    // after it is left open.
    EXPECT_EQ(r.err.rfind("\nERROR: Invalid switch: /mx\n\n\nWARNING: Mode value out of range: /mx\n"
                          "Defaulting to Mode 3 (VGA, 640x480)\n\n\nWARNING: Chipset out of range: /c3\n"
                          "Defaulting to ET3000\n\n",
                          0),
              0u)
        << r.err;
}

}  // namespace
