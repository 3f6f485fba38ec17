// The command tail shared by the batch tools, and the small rules built on it.
#include "tools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// "prog" fills argv[0] and is counted in the size, so the strings of a case start at argv[1]. The
// empty list expects "", which shows that argv[0] stays out of the tail.
std::string tail_of(std::vector<const char *> args) {
    args.insert(args.begin(), "prog");
    std::string tail;
    command_tail(static_cast<int>(args.size()), args.data(), tail);
    return tail;
}

TEST(CommandTail, JoinedTrimmedAndUpperCased) {
    EXPECT_EQ(tail_of({}), "");
    EXPECT_EQ(tail_of({"  event=ev0012", "file=c:\\run\\resp.txt"}), "EVENT=EV0012 FILE=C:\\RUN\\RESP.TXT");
    // The empty argument still gets its joining blank, hence two blanks between A and B.
    EXPECT_EQ(tail_of({"a", "", "b "}), "A  B ");               // only leading blanks go
    // Everything behind the carriage return goes, the second argument included.
    EXPECT_EQ(tail_of({"ab\rcd", "ef"}), "AB");                 // cut at a carriage return
    // "{" comes right after "z" in ASCII, so a range one too wide would turn it into "[".
    EXPECT_EQ(tail_of({"\xe9t\xe9", "{z}"}), "\xe9T\xe9 {Z}");  // only a-z change
}

TEST(CommandTail, KeysByFirstOccurrence) {
    struct {
        const char *tail, *key;
        int found;
        const char *value;
    } cases[] = {
        {"FILE=R.TXT EV1", "FILE=", 1, "R.TXT"},
        {"EV1 FILE=", "FILE=", 1, ""},        // at the end of the tail
        {"FILE= EV1", "FILE=", 1, ""},        // followed by a blank
        {"FILE =R.TXT", "FILE=", 0, ""},      // a blank before "=" hides the key
        {"XFILE=A FILE=B", "FILE=", 1, "A"},  // nothing checks what stands before
        {"OUT=A OUT=B", "OUT=", 1, "A"},
        {"PUN=C:\\P\\Q OUT=M", "PUN=", 1, "C:\\P\\Q"},
        {"", "OUT=", 0, ""},
    };
    for (const auto &c : cases) {
        // Starts non-empty so that the cases without the key prove that tail_key clears the value.
        std::string value = "junk";
        EXPECT_EQ(tail_key(c.tail, c.key, value), c.found) << c.tail;
        EXPECT_EQ(value, c.value) << c.tail;
    }
}

// Without EVENT= the first word of the tail is the event, even when that word is itself
// FILE=R.TXT. An EVENT= with nothing behind it gives EPIFINDR and wins over a first word such as
// EV1.
TEST(CommandTail, FeedlistNames) {
    struct {
        const char *tail, *file, *event;
    } cases[] = {
        {"", "FEEDLIST.TXT", ""},
        {"EV0012", "FEEDLIST.TXT", "EV0012"},
        {"FILE=R.TXT", "R.TXT", "FILE=R.TXT"},
        {"EV1 EVENT=", "FEEDLIST.TXT", "EPIFINDR"},
        {"EVENT= FILE=X", "X", "EPIFINDR"},
        {"FILE =R.TXT EV7", "FEEDLIST.TXT", "FILE"},
    };
    for (const auto &c : cases) {
        std::string file, event;
        feedlist_names(c.tail, file, event);
        EXPECT_EQ(file, c.file) << c.tail;
        EXPECT_EQ(event, c.event) << c.tail;
    }
}

TEST(CommandTail, BackupNames) {
    struct {
        const char *out, *backup;
    } cases[] = {
        {"MASTER.DAT", "MASTER.BAK"},
        {"CATALOG", "CATALOG.BAK"},
        {"A.B.C", "A.BAK"},  // up to the first "."
        {"C:\\DATA\\MASTER.DAT", "C:\\DATA\\MASTER.BAK"},
        {"M.", "M.BAK"},
    };
    for (const auto &c : cases) {
        std::string backup;
        backup_name(c.out, backup);
        EXPECT_EQ(backup, c.backup) << c.out;
    }
}

// The statuses number the letters R, S, D, K, Q from 1 to 5; 0 stands for no answer. Blanks and
// tabs around the letter are dropped, but it must be the only one.
TEST(CommandTail, VerdictAnswers) {
    struct {
        const char *line;
        int status;
    } cases[] = {
        {"R", 1},    {"s", 2},   {"  D  ", 3}, {"\tk", 4}, {"Q", 5}, {"", 0},
        {"SAVE", 0}, {"S S", 0}, {"X", 0},     {"  ", 0},  {"1", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(verdict_answer(c.line), c.status) << '"' << c.line << '"';
}

}  // namespace
