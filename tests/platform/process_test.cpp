#include "platform.h"
#include "run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(ChildPrograms, ArgumentsArriveAsTheyStandWithoutAShell) {
    std::string dir = make_temp_dir("child");
    const std::vector<std::string> args = {
        "-c", "printf '%s|' \"$@\"; pwd; echo to-err >&2; exit 3", "sh", "two words", "$HOME", "a;b", "*", ""};
    long pid = 0;
    ASSERT_EQ(child_start("/bin/sh", args, dir, "out.log", pid), 0);
    ASSERT_GT(pid, 0);
    long ended = 0;
    int status = 0;
    child_wait(ended, status);
    EXPECT_EQ(ended, pid);
    EXPECT_EQ(status, 3);
    // Appended into the file, relative to the child's folder, both streams.
    EXPECT_EQ(read_file(dir + "/out.log"),
              "two words|$HOME|a;b|*||" + std::filesystem::canonical(dir).string() + "\nto-err\n");

    ASSERT_EQ(child_start(dir + "/no-such-program", {}, "", dir + "/missing.log", pid), 0);
    child_wait(ended, status);
    EXPECT_EQ(status, 127);
    EXPECT_NE(read_file(dir + "/missing.log").find("cannot run"), std::string::npos);
    EXPECT_FALSE(child_runnable(dir + "/no-such-program"));
    EXPECT_TRUE(child_runnable("/bin/sh"));

    EXPECT_NE(child_start("/bin/sh", {}, "", dir + "/no/such/folder/log", pid), 0);
    EXPECT_EQ(pid, 0);
    child_wait(ended, status);
    EXPECT_EQ(ended, 0);  // nothing left to wait for
    std::filesystem::remove_all(dir);
}

TEST(HostFolders, AbsolutePathsAreResolvedLexically) {
    char *here = getcwd(nullptr, 0);
    const std::string cwd = here;
    free(here);
    struct {
        const char *name;
        std::string want;
    } cases[] = {
        {"/a/b/../c/./d/", "/a/c/d"}, {"/..", "/"}, {"x/y", cwd + "/x/y"}, {".", cwd}, {"", cwd},
    };
    for (const auto &c : cases) EXPECT_EQ(host_absolute(c.name), c.want) << c.name;
}

TEST(HostFolders, MissingFoldersAreMadeAndAFileInTheWayIsRefused) {
    std::string dir = make_temp_dir("folders");
    EXPECT_EQ(make_folders(dir + "/a/b/c"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/a/b/c"));
    EXPECT_EQ(make_folders(dir + "/a/b/c/"), 0);  // already there
    write_file(dir + "/file", "x");
    EXPECT_EQ(make_folders(dir + "/file"), ENOTDIR);
    EXPECT_NE(make_folders(dir + "/file/below"), 0);
    std::filesystem::remove_all(dir);
}
