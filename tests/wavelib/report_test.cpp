/*
 * Checks the text that st_report writes to standard error and what it leaves behind. The helper
 * sets the program name and errno, captures one report that is not fatal and returns its text for
 * comparison as a whole. The fatal form ends the process, so it runs as a death test.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

std::string report(const char *program, int32_t code, int host_errno, const char *message) {
    st_set_program(program);
    testing::internal::CaptureStderr();
    // Set after the capture has begun, since starting it makes system calls that may change errno,
    // which st_report reads.
    errno = host_errno;
    st_report(0, code, "%s", message);
    std::string err = testing::internal::GetCapturedStderr();
    st_set_program(nullptr);
    return err;
}

// A code equal to errno prints the system's text once; a library code adds its own line after it.
// Codes 999 and 1018 lie just outside the table, 1000 to 1017, and add nothing.
TEST(Report, PiecesInOrder) {
    const std::string head = "\nZEKO Library error in C:\\BIN\\TREMOLIX.EXE:\n\n      ";
    const std::string missing = std::string("   ") + strerrordesc_np(ENOENT) + "\n";
    struct Case {
        const char *name;
        int32_t code;
        int host;
        std::string expected;
    } cases[] = {
        {"nothing more", 0, 0, head + "msg\n   "},
        {"host error once", ENOENT, ENOENT, head + "msg\n   " + missing},
        {"host error and library text", ST_IO, ENOENT, head + "msg\n   " + missing + "   Serious zeko I/O error\n"},
        {"library text alone", ST_IO, 0, head + "msg\n      Serious zeko I/O error\n"},
        {"sync", ST_SYNC, 0, head + "msg\n      Structure tag sync code wrong\n"},
        {"below the table", 999, 0, head + "msg\n   "},
        {"above the table", 1018, 0, head + "msg\n   "},
    };
    for (const Case &c : cases) EXPECT_EQ(report("C:\\BIN\\TREMOLIX.EXE", c.code, c.host, "msg"), c.expected) << c.name;
}

TEST(Report, WithoutProgramNameAndErrnoReset) {
    EXPECT_EQ(report(nullptr, 0, 0, "x"), "\nZEKO Library error:\n\n      x\n   ");
    report(nullptr, 0, EACCES, "y");
    EXPECT_EQ(errno, 0);
}

TEST(Report, FatalEndsWithStatusOne) {
    EXPECT_EXIT(st_report(1, ST_SYNC, "st_get: structtag.sync=%d", 7), testing::ExitedWithCode(1),
                "st_get: structtag.sync=7");
}

TEST(Report, CodeTable) {
    EXPECT_STREQ(st_error_text(1000), "Error 0");
    EXPECT_STREQ(st_error_text(1009), "Structure sizes mismatch");
    EXPECT_STREQ(st_error_text(1017), "Can not bracket root");
    EXPECT_EQ(st_error_text(1018), nullptr);
}

}  // namespace
