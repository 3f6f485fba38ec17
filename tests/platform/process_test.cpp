/*
 * Checks how child programs are started, found and waited for, and how host folders and files are
 * made and read by name. Each test that touches the disk works in its own temporary folder and
 * removes it at the end. The child tests judge a program by what it leaves behind: its exit status
 * and the text in its output file. The host file tests check the status returned and then what is
 * on the disk, so that a refusal is also seen to have changed nothing.
 */
#include "platform.h"
#include "run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(ChildPrograms, ArgumentsArriveAsTheyStandWithoutAShell) {
    std::string dir = make_temp_dir("child");
    // With -c, the shell takes the word after the script as $0, so "sh" is not printed and "$@"
    // begins at "two words". printf repeats its format for each argument, and the empty last one
    // shows as the second bar of "*||".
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

    // The start itself succeeds here: a program that cannot be run shows only later, as exit
    // status 127 and a message in the log.
    ASSERT_EQ(child_start(dir + "/no-such-program", {}, "", dir + "/missing.log", pid), 0);
    child_wait(ended, status);
    EXPECT_EQ(status, 127);
    EXPECT_NE(read_file(dir + "/missing.log").find("cannot run"), std::string::npos);
    EXPECT_FALSE(child_runnable(dir + "/no-such-program"));
    EXPECT_TRUE(child_runnable("/bin/sh"));

    // A log that cannot be opened fails the start at once and sets pid to 0, so no child is left
    // for the wait below.
    EXPECT_NE(child_start("/bin/sh", {}, "", dir + "/no/such/folder/log", pid), 0);
    EXPECT_EQ(pid, 0);
    child_wait(ended, status);
    EXPECT_EQ(ended, 0);  // nothing left to wait for
    std::filesystem::remove_all(dir);
}

// A program named in a setting: looked up in PATH as a shell would, but
// whatever the letter case; only regular files this process may run count.
TEST(ChildPrograms, ProgramsAreFoundInThePathAndRunWithoutAShell) {
    std::string dir = make_temp_dir("path");
    for (const char *sub : {"a", "b", "c"}) std::filesystem::create_directory(dir + "/" + sub);
    write_file(dir + "/a/hc", "not runnable\n");       // no x bit: skipped
    std::filesystem::create_directory(dir + "/b/hc");  // a folder: skipped
    const std::string script = dir + "/c/hc";
    write_file(script, "#!/bin/sh\necho \"$1\" > \"$2\"\nexit 4\n");
    chmod(script.c_str(), 0755);
    const char *was = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv gave.
    const std::string saved = was ? was : "";
    setenv("PATH", (dir + "/a:" + dir + "/b:" + dir + "/c").c_str(), 1);
    std::string host;
    EXPECT_EQ(find_program("HC", host), 0);
    EXPECT_EQ(host, script);
    EXPECT_EQ(find_program("nothing", host), ENOENT);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(find_program(dir + "/c/HC", host), 0);  // with a folder: as it stands
    EXPECT_EQ(host, script);
    EXPECT_EQ(find_program(dir + "/c/none", host), ENOENT);

    int status = -1;
    // Unlike child_start, the list here begins with the program's own name: "PRINT" is argument
    // zero, so the script sees "a b" as $1 and the output path as $2.
    EXPECT_EQ(child_run(script, {"PRINT", "a b", dir + "/out.txt"}, status), 0);
    EXPECT_EQ(status, 4);
    EXPECT_EQ(read_file(dir + "/out.txt"), "a b\n");  // no shell between
    // A file without the x bit is reported by child_run itself, not as a status of 127.
    EXPECT_EQ(child_run(dir + "/a/hc", {"hc"}, status), EACCES);
    std::filesystem::remove_all(dir);
}

TEST(HostFolders, AbsolutePathsAreResolvedLexically) {
    // Given a null buffer, getcwd allocates one, which the caller must free.
    char *here = getcwd(nullptr, 0);
    const std::string cwd = here;
    free(here);
    struct {
        const char *name;
        std::string want;
    } cases[] = {
        {"/a/b/../c/./d/", "/a/c/d"}, {"/..", "/"}, {"x/y", cwd + "/x/y"}, {".", cwd}, {"", cwd},
    };
    // For "/a/b/../c/./d/", ".." drops b, "." adds nothing and the last slash goes, leaving
    // "/a/c/d"; none of these folders need exist.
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

TEST(HostFolders, FilesAreReadAndMadeByTheirExactNamesOnly) {
    std::string dir = make_temp_dir("hostfiles");
    const std::string big(70000, 'b');  // more than one read
    write_file(dir + "/file", big);
    std::filesystem::create_symlink(dir + "/file", dir + "/link");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::string bytes = "left";
    EXPECT_EQ(host_read_file(dir + "/file", false, bytes), 0);
    EXPECT_EQ(bytes, big);
    EXPECT_EQ(host_read_file(dir + "/link", true, bytes), 0);
    EXPECT_EQ(bytes.size(), big.size());
    // The flag decides whether a link is followed: true read the target above, false refuses the
    // link and empties the bytes left from that read.
    EXPECT_EQ(host_read_file(dir + "/link", false, bytes), FAIL_NOT_FILE);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(host_read_file(dir + "/fifo", true, bytes), FAIL_NOT_FILE);  // not waited on
    EXPECT_EQ(host_read_file(dir, true, bytes), FAIL_NOT_FILE);
    EXPECT_EQ(host_read_file(dir + "/none", true, bytes), ENOENT);

    // A new file only: nothing under the name is written over or through.
    EXPECT_EQ(host_create_file(dir + "/new", "state\n"), 0);
    EXPECT_EQ(read_file(dir + "/new"), "state\n");
    EXPECT_EQ(host_create_file(dir + "/new", "again\n"), EEXIST);
    // The link's target does not exist, so a create that followed the link would succeed and make
    // "elsewhere".
    std::filesystem::create_symlink(dir + "/elsewhere", dir + "/dangling");
    EXPECT_EQ(host_create_file(dir + "/dangling", "x"), EEXIST);
    EXPECT_FALSE(file_exists(dir + "/elsewhere"));

    bool made = false;
    EXPECT_EQ(host_make_folder(dir + "/sub", &made), 0);
    EXPECT_TRUE(made);
    // Success alone does not tell a new folder from an old one; only the flag does.
    EXPECT_EQ(host_make_folder(dir + "/sub", &made), 0);
    EXPECT_FALSE(made);
    EXPECT_EQ(host_make_folder(dir + "/link", &made), EEXIST);
    EXPECT_FALSE(made);
    std::filesystem::remove_all(dir);
}
