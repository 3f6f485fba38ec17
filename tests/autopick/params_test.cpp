/*
 * Checks read_picker_params against real files: each test makes a temporary directory, writes a
 * small INI text there or points at a missing, unreadable or shipped file, and reads it. What
 * comes back is compared on up to four sides: the status, the echo on standard output, the warning
 * on standard error and the parameter block. The block is mostly filled with a marker value first,
 * so that a parameter left alone can be told from one that was stored. Texts are compared to the
 * character, so a change in the wording or spacing of a message has to be made here too.
 */
#include "autopick.h"
#include "run.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// No case stores this value, so finding it after a read proves that the parameter was not written.
// A new case must not use -7.0 as a parameter value.
constexpr float UNSET = -7.0f;  // what the block holds before the read

struct param_case {
    const char *name;
    const char *text;  // the file; lines end with CR LF unless written otherwise
    // 0 also when the section is missing; -1 when an entry is rejected, and the parameters stored
    // before that entry then keep their new values.
    int status;
    const char *echo;                           // standard output; "@" stands for the file's path
    std::vector<std::pair<int, float>> stored;  // parameter number, value
};

// The path goes straight to the result and is not scanned again, so an @ inside the path itself
// stays as it is.
std::string with_path(const char *pattern, const std::string &path) {
    std::string out;
    for (const char *c = pattern; *c; c++) {
        if (*c == '@') out += path;
        else out += *c;
    }
    return out;
}

// Expected ahead of the echo in each case, even where the section is missing and the echo is
// empty.
const char *const HEAD = "Initialization file: @\n\n";

TEST(PickerParams, FileCases) {
    const std::string dir = make_temp_dir("autopick-params");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/QUAKEKIT.INI";
    std::string many_lines = "[TREMOLIX]\r\n";
    for (int i = 0; i < 100; i++) many_lines += "; filler\r\n";
    many_lines += "P1 = x\r\n";
    // A record is 128 characters: the rest of a longer line is no new line.
    const std::string label(118, 'x');
    // "P1 = 5.0 #" has 10 characters and the label 118, which fills the record of 128 exactly. "P2
    // = 9.0" begins at character 129 and must neither lengthen the echoed label nor set parameter
    // 2.
    const std::string long_line = "[TREMOLIX]\r\nP1 = 5.0 #" + label + "P2 = 9.0\r\n";
    const std::string long_echo = label + " = 5\n\n";

    // Some entries point into the strings built above, so those must outlive the table and stay
    // unchanged. The echo rounds to one decimal while the stored value does not: 2.46 is shown as
    // 2.5 and kept as 2.46. A whole number is shown without decimals.
    const param_case cases[] = {
        {"no header", "[GRAFOX]\r\nP1 = 5.0\r\nFONT=SIMPLEX.VEC\r\n", 0, "", {}},
        {"lower-case header with text after it",
         "[GRAFOX]\r\n[tremolix] picker\r\nP1 = 300.0\r\n",
         0,
         "Param  1 = 300\n\n",
         {{1, 300.0f}}},
        {"header not in column 1", " [TREMOLIX]\r\nP1 = 300.0\r\n", 0, "", {}},
        {"value without a point is digits / 10^8",
         "[TREMOLIX]\r\nP3 = 2\r\n",
         0,
         "Param  3 = 0.0\n\n",
         {{3, 0.00000002f}}},
        {"value with a point, echo rounded half away from zero",
         "[TREMOLIX]\nP3 = 2.0\nP12 = 2.46\nP5 = 0.25\nP6 = -1.25\nP7 = -0.02\n",
         0,
         "Param  3 = 2\nParam 12 = 2.5\nParam  5 = 0.3\nParam  6 = -1.3\nParam  7 = 0.0\n\n",
         {{3, 2.0f}, {12, 2.46f}, {5, 0.25f}, {6, -1.25f}, {7, -0.02f}}},
        {"label keeps its leading blank",
         "[TREMOLIX]\r\nP11 = 3.5   # signal factor  \r\n",
         0,
         " signal factor = 3.5\n\n",
         {{11, 3.5f}}},
        {"a # closer than 3 characters belongs to the value",
         "[TREMOLIX]\r\nP2 = #3\r\n",
         -1,
         "ERROR: Invalid entry at line  2 in @: P2 = #3\n\n",
         {}},
        {"number forms",
         "[TREMOLIX]\r\nP 7= 1.0\r\nP8 = 2.0\r\nP09=3.0\r\nP123= 4.0\r\n",
         0,
         "Param  7 = 1\nParam  8 = 2\nParam  9 = 3\nParam 12 = 4\n\n",
         {{7, 1.0f}, {8, 2.0f}, {9, 3.0f}, {12, 4.0f}}},
        {"exponents, sign, blank value",
         "[TREMOLIX]\r\nP5 = 1.5E1\r\nP6 = -2.5D+1\r\nP10 =\r\n",
         0,
         "Param  5 = 15\nParam  6 = -25\nParam 10 = 0\n\n",
         {{5, 15.0f}, {6, -25.0f}, {10, 0.0f}}},
        {"other lines are skipped",
         "[TREMOLIX]\r\n\r\n; comment\r\np1 = 5.0\r\n  P2 = 6.0\r\nP2 = 7.0\r\n",
         0,
         "Param  2 = 7\n\n",
         {{2, 7.0f}}},
        {"given twice: the later wins, both echoed",
         "[TREMOLIX]\r\nP4 = 1.0 # period\r\nP4 = 2.0 # period\r\n",
         0,
         " period = 1\n period = 2\n\n",
         {{4, 2.0f}}},
        {"P26",
         "[TREMOLIX]\r\nP1 = 9.0\r\nP26 = 1.0\r\nP2 = 1.0\r\n",
         -1,
         "Param  1 = 9\nERROR: To many parameters: Max=25\n"
         "ERROR: Unrecognized entry at line  3 in @: P26 = 1.0\n\n",
         {{1, 9.0f}}},
        {"a later section's key beginning with P",
         "[TREMOLIX]\r\nP1 = 9.0\r\n[OTHER]\r\nPLOTQUEUE=C:\\QUEUE\\  \r\n",
         -1,
         "Param  1 = 9\nERROR: Unrecognized entry at line  4 in @: PLOTQUEUE=C:\\QUEUE\\\n\n",
         {{1, 9.0f}}},
        {"no =", "[TREMOLIX]\r\nP1 300.0\r\n", -1, "ERROR: Unrecognized entry at line  2 in @: P1 300.0\n\n", {}},
        {"P0", "[TREMOLIX]\r\nP0 = 1.0\r\n", -1, "ERROR: Unrecognized entry at line  2 in @: P0 = 1.0\n\n", {}},
        {"value unreadable",
         "[TREMOLIX]\r\nP1 = 1.0.0\r\n",
         -1,
         "ERROR: Invalid entry at line  2 in @: P1 = 1.0.0\n\n",
         {}},
        {"a line longer than a record is cut", long_line.c_str(), 0, long_echo.c_str(), {{1, 5.0f}}},
        {"line number past 99", many_lines.c_str(), -1, "ERROR: Invalid entry at line ** in @: P1 = x\n\n", {}},
    };
    for (const param_case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.text);
        picker_params params;
        for (float &v : params.p) v = UNSET;
        // Standard error is not captured here; the warning for a missing section has its own
        // tests.
        testing::internal::CaptureStdout();
        const int status = read_picker_params(path.c_str(), params);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        // The head is expected with the whole path, which holds only while the path has no blank;
        // the directory name is therefore written with a hyphen.
        EXPECT_EQ(out, with_path(HEAD, path) + with_path(c.echo, path));
        float expected[PICKER_PARAM_COUNT];
        for (float &v : expected) v = UNSET;
        // Parameter numbers start at 1 and the array at 0: the pair {12, 2.46} is expected in
        // element 11.
        for (const auto &s : c.stored) expected[s.first - 1] = s.second;
        // Going through the whole block also catches a value that landed in the wrong slot.
        for (int k = 0; k < PICKER_PARAM_COUNT; k++) EXPECT_FLOAT_EQ(params.p[k], expected[k]) << "P" << k + 1;
    }
}

TEST(PickerParams, AFileWithoutTheSectionIsNamedInAWarning) {
    const std::string dir = make_temp_dir("autopick-params");
    const std::string path = dir + "/QUAKEKIT.INI";
    write_file(path, "[GRAFOX]\r\nFONT=SIMPLEX.VEC\r\n");
    picker_params params;
    default_picker_params(params);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A missing section is no failure: the status stays 0 and the warning alone tells of it.
    EXPECT_EQ(read_picker_params(path.c_str(), params), 0);
    // The text is dropped, but the call is needed to end the capture; GoogleTest allows one
    // capture of a stream at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nWARNING: No [TREMOLIX] section, picker parameters not read: " + path + "\n");
}

TEST(PickerParams, FileThatCannotBeOpenedOrRead) {
    const std::string dir = make_temp_dir("autopick-params");
    ASSERT_FALSE(dir.empty());
    picker_params params;
    default_picker_params(params);

    // Nothing is written under this name.
    const std::string missing = dir + "/NONE.INI";
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_picker_params(missing.c_str(), params), -1);
    // A lone line end, without the head: the head appears only once the file has been opened.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");

    // A directory is no file: it cannot be opened.
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_picker_params(dir.c_str(), params), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

TEST(PickerParams, PathWithABlank) {
    // The head shows the path up to its first blank, a report the whole path.
    const std::string dir = make_temp_dir("autopick params");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/QUAKEKIT.INI";
    write_file(path, "[TREMOLIX]\r\nP1 = 5.0\r\nPX = 1.0\r\n");
    picker_params params;
    default_picker_params(params);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_picker_params(path.c_str(), params), -1);
    // For a path such as /a/b c/QUAKEKIT.INI the head ends at /a/b, while the error line below
    // names it in full.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Initialization file: " + path.substr(0, path.find(' ')) + "\n\nParam  1 = 5\n" +
                  "ERROR: Unrecognized entry at line  3 in " + path + ": PX = 1.0\n\n");
}

// A process that reads the file again and again (a worker picking one
// event after another) gets each time what a first reading gives: the
// echo, the warning and the values stored, and a change of the text is
// seen however small.
TEST(PickerParams, EachReadingOfTheSameFileGivesTheWholeResultAgain) {
    const std::string dir = make_temp_dir("autopick-params");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/QUAKEKIT.INI";
    struct reading {
        const char *text;
        int status;
        std::string out, err;
        float p1, p2;
    };
    const std::string head = "Initialization file: " + path + "\n\n";
    const std::string warning = "\nWARNING: No [TREMOLIX] section, picker parameters not read: " + path + "\n";
    // Each text comes twice in a row, and the second reading must repeat the echo, the error or
    // the warning of the first. From the second row to the third a single digit changes, 6.0 to
    // 7.0, and the length stays the same, so comparing file sizes would miss it.
    const reading readings[] = {
        {"[TREMOLIX]\r\nP1 = 5.0\r\nP2 = 6.0\r\n", 0, head + "Param  1 = 5\nParam  2 = 6\n\n", "", 5.0f, 6.0f},
        {"[TREMOLIX]\r\nP1 = 5.0\r\nP2 = 6.0\r\n", 0, head + "Param  1 = 5\nParam  2 = 6\n\n", "", 5.0f, 6.0f},
        {"[TREMOLIX]\r\nP1 = 5.0\r\nP2 = 7.0\r\n", 0, head + "Param  1 = 5\nParam  2 = 7\n\n", "", 5.0f, 7.0f},
        {"[TREMOLIX]\r\nP1 = 5.0\r\nP2 = 7.0\r\n", 0, head + "Param  1 = 5\nParam  2 = 7\n\n", "", 5.0f, 7.0f},
        {"[TREMOLIX]\r\nP1 = 4.0\r\nPX = 7.0\r\n", -1,
         head + "Param  1 = 4\nERROR: Unrecognized entry at line  3 in " + path + ": PX = 7.0\n\n", "", 4.0f, UNSET},
        {"[TREMOLIX]\r\nP1 = 4.0\r\nPX = 7.0\r\n", -1,
         head + "Param  1 = 4\nERROR: Unrecognized entry at line  3 in " + path + ": PX = 7.0\n\n", "", 4.0f, UNSET},
        {"[GRAFOX]\r\n", 0, head, warning, UNSET, UNSET},
        {"[GRAFOX]\r\n", 0, head, warning, UNSET, UNSET},
        {"", 0, head, warning, UNSET, UNSET},
        {"", 0, head, warning, UNSET, UNSET},
    };
    for (size_t i = 0; i < sizeof readings / sizeof readings[0]; i++) {
        const reading &r = readings[i];
        write_file(path, r.text);
        picker_params params;
        // A fresh block each time: a repeated reading that printed its echo but stored nothing
        // would leave the marker and fail.
        for (float &v : params.p) v = UNSET;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(read_picker_params(path.c_str(), params), r.status) << i;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out) << i;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), r.err) << i;
        // Exact comparison will do, as small whole numbers have exact float values.
        EXPECT_EQ(params.p[0], r.p1) << i;
        EXPECT_EQ(params.p[1], r.p2) << i;
        for (int k = 2; k < PICKER_PARAM_COUNT; k++) EXPECT_EQ(params.p[k], UNSET) << i << " P" << k + 1;
    }
}

TEST(PickerParams, ShippedFileGivesEveryParameterThePickerUses) {
    picker_params shipped;
    // A parameter the shipped file leaves out keeps the marker and is reported by its number
    // below.
    for (float &v : shipped.p) v = UNSET;
    testing::internal::CaptureStdout();
    const int status = read_picker_params((source_dir() + "/data/QUAKEKIT.INI").c_str(), shipped);
    testing::internal::GetCapturedStdout();
    // Stops the test here, because a rejected entry ends the reading and the parameters after it
    // would all be reported as missing.
    ASSERT_EQ(status, 0);
    for (int k = 1; k <= PICKER_PARAMS_USED; k++) EXPECT_NE(picker_param(shipped, k), UNSET) << "P" << k;
    // The prepared input is on: without it the shipped file picks as the
    // method alone.
    for (int k = P_TRIM_RUN; k <= PICKER_PARAMS_USED; k++) EXPECT_GT(picker_param(shipped, k), 0.0f) << "P" << k;
}

}  // namespace
