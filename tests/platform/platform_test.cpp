#include "fields.h"
#include "in_scratch.h"
#include "platform.h"
#include "resolved.h"
#include "run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Resolver = InScratch;

TEST_F(Resolver, CaseFoldedExactAndNew) {
    mkdir("Data", 0777);
    write_file("Data/Ev0012.dmx", "x");
    write_file("ab", "lower");
    write_file("AB", "upper");
    struct Case {
        const char *dos;
        const char *host;
        int status;
    } cases[] = {
        {"DATA\\EV0012.DMX", "Data/Ev0012.dmx", 0},
        {"data/ev0012.dmx", "Data/Ev0012.dmx", 0},
        {".\\DATA\\..\\Data\\EV0012.DMX", "./Data/../Data/Ev0012.dmx", 0},
        {"ab", "ab", 0},  // an exact spelling wins
        {"AB", "AB", 0},
        {"Ab", "AB", 0},                             // else the smallest folded spelling
        {"DATA\\EV0012.PHA", "Data/EV0012.PHA", 0},  // new file: own spelling
        {"NODIR\\X.PUN", "NODIR/X.PUN", ENOENT},
        {"AB\\X", "AB/X", ENOTDIR},
    };
    for (const Case &c : cases) {
        std::string host;
        EXPECT_EQ(dos_resolve(c.dos, host), c.status) << c.dos;
        EXPECT_EQ(host, c.host) << c.dos;
    }
    // A drive letter stands for the host root.
    std::string dos = "C:" + dir + "\\DATA\\EV0012.DMX", host;
    for (char &ch : dos)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(dos_resolve(dos.c_str(), host), 0);
    EXPECT_EQ(host, dir + "/Data/Ev0012.dmx");
    // Without a separator after it, "c:" is part of a host name: the name
    // stays in the current folder, whether the file is there or not.
    write_file("c:x.mseed", "host name");
    for (const char *name : {"c:x.mseed", "C:X.MSEED", "c:x.PHA", "Data\\c:ev.dmx"}) {
        EXPECT_EQ(dos_resolve(name, host), 0) << name;
        EXPECT_NE(host[0], '/') << name << " -> " << host;
    }
    EXPECT_EQ(dos_resolve("C:X.MSEED", host), 0);
    EXPECT_EQ(host, "c:x.mseed");
    FILE *f = dos_fopen("data\\ev0012.DMX", "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(dos_fopen("NODIR\\X", "wb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Resolver, TheTypedSpellingWinsOverTheUpperCasedOne) {
    mkdir("Data", 0777);
    mkdir("DATA", 0777);
    write_file("Data/ev1.dmx", "typed");
    write_file("DATA/EV1.DMX", "other");
    write_file("Data/EV1.PHA", "phase");
    std::string host;
    EXPECT_EQ(dos_resolve("DATA\\EV1.DMX", host), 0);
    EXPECT_EQ(host, "DATA/EV1.DMX");
    dos_keep_spelling("Data/ev1.dmx");
    struct Case {
        const char *dos;
        const char *host;
    } cases[] = {
        {"DATA\\EV1.DMX", "Data/ev1.dmx"},
        {"DATA\\EV1.PHA", "Data/EV1.PHA"},  // the folder as typed; a name not typed as it stands
        {"DATA\\NEW.PHA", "Data/NEW.PHA"},
        {"DATA\\ev1.pha", "Data/EV1.PHA"},    // the folder as typed, the name folded in it
        {"OTHER\\EV1.DMX", "OTHER/EV1.DMX"},  // another folder: nothing typed
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dos_resolve(c.dos, host), c.dos[0] == 'O' ? ENOENT : 0) << c.dos;
        EXPECT_EQ(host, c.host) << c.dos;
    }
    dos_forget_spellings();
    EXPECT_EQ(dos_resolve("DATA\\EV1.DMX", host), 0);
    EXPECT_EQ(host, "DATA/EV1.DMX");
}

// A search that ignores case may first try the exact name and fail. That inner failure must not
// stay in errno, where a caller could take it for the result of the successful call.
TEST_F(Resolver, AFoldedFindLeavesNoFailureBehind) {
    write_file("Ev0012.PHA", "x");
    // Library calls do not reset errno on success, so it is cleared before the call under test.
    errno = 0;
    FILE *f = dos_fopen("EV0012.PHA", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(errno, 0);
    fclose(f);
    std::string host;
    errno = 0;
    EXPECT_EQ(dos_resolve("ev0012.pha", host), 0);
    EXPECT_EQ(errno, 0);
}

// A worker's call resolves names from listings kept for it: what the call
// makes, renames and removes through the platform is seen, under either
// spelling of the current folder, and the listings end with the hold.
TEST_F(Resolver, KeptListingsFollowThePlatformsChanges) {
    const std::string here = host_absolute(".") + "/";
    std::string host;
    dos_listings_hold(true);
    EXPECT_EQ(dos_resolve("EV1.PHA", host), 0);
    EXPECT_EQ(host, "EV1.PHA");
    replacement r;
    ASSERT_EQ(replace_open("ev1.pha", r), 0);
    fputs("x", r.file);
    ASSERT_EQ(replace_commit(r), 0);
    FILE *f = dos_fopen("Ev1.Log", "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    ASSERT_EQ(dos_rename("Ev1.Log", "Ev2.Log"), 0);
    struct Case {
        std::string dos, host;
    } present[] = {
        {"EV1.PHA", "ev1.pha"}, {here + "EV1.PHA", here + "ev1.pha"}, {"EV1.LOG", "EV1.LOG"},
        {"EV2.LOG", "Ev2.Log"}, {here + "EV2.LOG", here + "Ev2.Log"},
    };
    for (const Case &c : present) {
        EXPECT_EQ(dos_resolve(c.dos.c_str(), host), 0) << c.dos;
        EXPECT_EQ(host, c.host) << c.dos;
    }
    ASSERT_EQ(dos_remove("EV1.PHA"), 0);
    EXPECT_EQ(dos_resolve((here + "EV1.PHA").c_str(), host), 0);
    EXPECT_EQ(host, here + "EV1.PHA");
    // A file made behind the platform's back is seen only once the hold
    // is over: the listing is kept, not made again, and a name it does not
    // hold in any case is not looked up, however it is spelt.
    write_file("Ev3.txt", "x");
    write_file("EV4.TXT", "x");
    EXPECT_EQ(dos_resolve("EV3.TXT", host), 0);
    EXPECT_EQ(host, "EV3.TXT");
    for (const std::string &name : {std::string("EV4.TXT"), here + "EV4.TXT"}) {
        EXPECT_EQ(dos_kind(name.c_str()), HOST_MISSING) << name;
        EXPECT_EQ(dos_resolve(name.c_str(), host), 0) << name;
        EXPECT_EQ(host, name);
    }
    dos_listings_hold(false);
    EXPECT_EQ(dos_resolve("EV3.TXT", host), 0);
    EXPECT_EQ(host, "Ev3.txt");
    EXPECT_EQ(dos_kind("EV4.TXT"), HOST_FILE);
}

// What the resolver saw of a name serves the checks made after it: a
// link to nothing is no file, though its folder lists it.
TEST_F(Resolver, ExistsAndSpecialFromWhatTheResolverSaw) {
    mkdir("Data", 0777);
    write_file("Data/Ev1.dmx", "x");
    ASSERT_EQ(symlink("NOWHERE", "Data/GONE.PHA"), 0);
    ASSERT_EQ(mkfifo("Data/Pipe", 0600), 0);
    // The kind and a whole read come from the same look: the pipe is never
    // opened (the test would wait on it for ever).
    struct Case {
        const char *dos;
        int exists;
        bool special;
        int kind;
        int read;  // dos_read_file's status
    } cases[] = {
        {"Data/Ev1.dmx", 1, false, HOST_FILE, 0},
        {"DATA\\EV1.DMX", 1, false, HOST_FILE, 0},
        {"DATA\\EV2.DMX", 0, false, HOST_MISSING, ENOENT},
        {"Data/GONE.PHA", 0, false, HOST_MISSING, ENOENT},
        {"DATA\\gone.pha", 0, false, HOST_MISSING, ENOENT},
        {"DATA\\PIPE", 1, true, HOST_FIFO, FAIL_NOT_FILE},
        {"DATA", 0, false, HOST_FOLDER, EISDIR},
        {"NODIR\\X", 0, false, HOST_MISSING, ENOENT},
    };
    for (bool held : {false, true}) {
        dos_listings_hold(held);
        for (const Case &c : cases) {
            EXPECT_EQ(dos_exists(c.dos), c.exists) << c.dos << (held ? " held" : "");
            EXPECT_EQ(dos_special_file(c.dos), c.special) << c.dos << (held ? " held" : "");
            errno = 0;
            EXPECT_EQ(dos_kind(c.dos), c.kind) << c.dos;
            EXPECT_EQ(errno, 0) << c.dos;  // a failed look is no failure of the caller's
            std::string bytes = "stale";
            int kind = -1;
            EXPECT_EQ(dos_read_file(c.dos, bytes, kind, SIZE_MAX), c.read) << c.dos;
            EXPECT_EQ(kind, c.kind) << c.dos;
            EXPECT_EQ(bytes, c.read == 0 ? "x" : "") << c.dos;
            if (c.kind == HOST_FIFO) continue;
            errno = 0;
            FILE *f = dos_fopen_whole(c.dos);
            EXPECT_EQ(f != nullptr, c.read == 0) << c.dos;
            if (f) {
                fclose(f);
            } else {
                EXPECT_EQ(errno, c.read) << c.dos;  // as dos_fopen fails
            }
        }
    }
    dos_listings_hold(false);
}

TEST_F(Resolver, AFileReadWholeReadsAsTheFileDoes) {
    write_file("EV.PHA", "one\r\ntwo\nthree");
    std::string bytes;
    int kind;
    EXPECT_EQ(dos_read_file("ev.pha", bytes, kind, 4), 0);
    EXPECT_EQ(bytes, "one\r\n");  // one byte more than the most asked for tells it is larger
    FILE *f = dos_fopen_whole("ev.pha");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fileno(f), -1);  // from memory: the file is closed already
    char line[16];
    std::vector<std::string> lines;
    for (int pass = 0; pass < 2; pass++, rewind(f))
        while (text_read_line(f, line, sizeof line) >= 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "one", "two", "three"}));
    EXPECT_EQ(fseek(f, -5, SEEK_END), 0);
    EXPECT_EQ(ftell(f), 9);
    EXPECT_EQ(fgetc(f), 't');
    EXPECT_EQ(fclose(f), 0);
    write_file("LARGE.PHA", std::string((1 << 20) + 1, 'x'));  // read from the file as it goes
    f = dos_fopen_whole("LARGE.PHA");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(fileno(f), 0);
    EXPECT_EQ(fgetc(f), 'x');
    fclose(f);
}

// The same DOS name is resolved after each change on disk, so a folder spelling found earlier may
// not be reused unless it still holds.
TEST_F(Resolver, FoldedFoldersFollowRenames) {
    mkdir("Event", 0777);
    write_file("Event/A.PHA", "1");
    std::string host;
    EXPECT_EQ(dos_resolve("EVENT\\A.PHA", host), 0);
    EXPECT_EQ(host, "Event/A.PHA");
    // A folder renamed after it was found is found again under its new spelling.
    ASSERT_EQ(rename("Event", "event"), 0);
    EXPECT_EQ(dos_resolve("EVENT\\A.PHA", host), 0);
    EXPECT_EQ(host, "event/A.PHA");
    // An exact spelling made later still wins.
    mkdir("EVENT", 0777);
    // EVENT is empty, yet the result is 0: the exact folder is chosen before the file is looked
    // for, and A.PHA counts as a new name in it.
    EXPECT_EQ(dos_resolve("EVENT\\A.PHA", host), 0);
    EXPECT_EQ(host, "EVENT/A.PHA");
}

TEST_F(Resolver, FileOperationsAndSortedSearch) {
    write_file("b.pun", "B");
    write_file("A.PUN", "A");
    write_file("c.prt", "C");
    mkdir("d.pun", 0777);
    std::vector<dos_find_entry> found;
    ASSERT_EQ(dos_find("*.PUN", found), 0);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "A.PUN");
    EXPECT_EQ(found[1].name, "b.pun");
    EXPECT_EQ(found[0].size, 1u);
    EXPECT_EQ(dos_find("*.*", found), 0);
    EXPECT_EQ(found.size(), 3u);

    EXPECT_EQ(dos_copy("B.PUN", "COPY.PUN"), 0);
    EXPECT_EQ(read_file("COPY.PUN"), "B");
    EXPECT_EQ(dos_copy("B.PUN", "b.pun"), EINVAL);  // onto itself: refused, kept whole
    EXPECT_EQ(read_file("b.pun"), "B");
    EXPECT_EQ(dos_rename("COPY.PUN", "A.PUN"), EEXIST);  // DOS rename refuses
    EXPECT_EQ(dos_replace("COPY.PUN", "A.PUN"), 0);
    EXPECT_EQ(read_file("A.PUN"), "B");
    EXPECT_EQ(dos_exists("copy.pun"), 0);
    EXPECT_EQ(dos_remove("C.PRT"), 0);
    EXPECT_EQ(dos_remove("C.PRT"), ENOENT);
    uint64_t free_bytes = 0;
    EXPECT_EQ(dos_disk_free(".", free_bytes), 0);
    EXPECT_GT(free_bytes, 0u);
}

TEST_F(Resolver, FullPathIsLexical) {
    char full[DOS_PATH_MAX];
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(dos_full_path("ev.dmx", full), 0);
    EXPECT_EQ(std::string(full), std::string(cwd) + "/ev.dmx");
    ASSERT_EQ(dos_full_path("a\\.\\b\\..\\c.dmx", full), 0);
    EXPECT_EQ(std::string(full), std::string(cwd) + "/a/c.dmx");
    ASSERT_EQ(dos_full_path("/x/../../y.dmx", full), 0);
    EXPECT_STREQ(full, "/y.dmx");
    ASSERT_EQ(dos_full_path("C:\\DATA\\EV.DMX", full), 0);
    EXPECT_STREQ(full, "/DATA/EV.DMX");
    char here[DOS_PATH_MAX];
    ASSERT_EQ(dos_full_path("c:x.dmx", here), 0);  // no drive: the current folder
    EXPECT_EQ(std::string(here), std::string(cwd) + "/c:x.dmx");
    // Paths as long as the host's, not DOS's 127 characters.
    std::string longest = "/" + std::string(DOS_PATH_MAX - 2, 'a');
    EXPECT_EQ(dos_full_path(longest.c_str(), full), 0);
    EXPECT_EQ(dos_full_path((longest + "a").c_str(), full), -1);
    EXPECT_STREQ(full, "");
}

TEST(TextLines, ReadAcceptsBothEndsAndSplitsLongLines) {
    struct Case {
        const char *bytes;
        int size;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\nc", 128, {"a", "b", "c"}},
        {"\r\n\r\n", 128, {"", ""}},
        {"x\r", 128, {"x"}},
        {"a\rb\n", 128, {"a\rb"}},
        {"abcdefgh\r\nij\n", 5, {"abcd", "efgh", "ij"}},
        {"abcdefghi\n", 5, {"abcd", "efgh", "i"}},
        {"", 128, {}},
    };
    for (const Case &c : cases) {
        std::string bytes = c.bytes;
        FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
        if (bytes.empty()) f = fopen("/dev/null", "rb");
        ASSERT_NE(f, nullptr);
        std::vector<std::string> got;
        char buf[128];
        int n;
        while ((n = text_read_line(f, buf, c.size)) >= 0) {
            EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
            got.push_back(buf);
        }
        fclose(f);
        EXPECT_EQ(got, c.lines) << c.bytes;
    }
}

TEST(TextLines, WriteEndsWithCrLf) {
    char buf[16] = {0};
    FILE *f = fmemopen(buf, sizeof buf, "wb");
    EXPECT_EQ(text_write_line(f, "ab"), 0);
    // The stream has to be closed before buf is read, as the bytes may still be in its buffer.
    fclose(f);
    EXPECT_STREQ(buf, "ab\r\n");
}

TEST(Fields, ReadBlanksAsNothing) {
    long i;
    EXPECT_EQ(field_read_int("xx  12 yy", 3, 5, i), 0);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(field_read_int("     ", 1, 5, i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(field_read_int(" 1 2", 1, 4, i), 0);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(field_read_int("-7", 1, 8, i), 0);  // past the end of the line: blanks
    EXPECT_EQ(i, -7);
    EXPECT_EQ(field_read_int(" 1x", 1, 3, i), -1);
    double r;
    struct Case {
        const char *text;
        int decimals;
        int status;
        double value;
    } cases[] = {
        {"2", 8, 0, 2e-8}, {"2.0", 8, 0, 2.0},    {" -1.5E2", 2, 0, -150.0}, {"250", 2, 0, 2.5},
        {"", 3, 0, 0.0},   {"1.2.3", 0, -1, 0.0}, {"abc", 0, -1, 0.0},       {"-", 0, -1, 0.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(field_read_real(c.text, 1, 10, c.decimals, r), c.status) << c.text;
        EXPECT_DOUBLE_EQ(r, c.value) << c.text;
    }
}

// Numbers are set to the right of their width, sign included, so -999 just fits in 4. With two
// decimals 12345.6 needs 8 characters, and a width of 6 shows asterisks rather than a cut number.
TEST(Fields, WriteWithAsterisksOnOverflow) {
    EXPECT_EQ(field_int(45, 5), "   45");
    EXPECT_EQ(field_int(12345, 4), "****");
    EXPECT_EQ(field_int(-999, 4), "-999");
    EXPECT_EQ(field_real(3.14159, 6, 2), "  3.14");
    EXPECT_EQ(field_real(12345.6, 6, 2), "******");
    EXPECT_EQ(field_real(-0.5, 5, 2), "-0.50");
    std::string line = "ABC";
    // Column 6 lies beyond the three characters present, so columns 4 and 5 are filled with blanks
    // first. A put inside the line overwrites what stands there.
    field_put(line, 6, "XY");
    EXPECT_EQ(line, "ABC  XY");
    field_put(line, 2, "-");
    EXPECT_EQ(line, "A-C  XY");
    EXPECT_EQ(field_text("ABC", 2, 4), "BC  ");
}

// Off a terminal: keys are plain reads, the screen is never cleared, the
// bell is BEL.
using Console = InScratch;

TEST_F(Console, OffATerminal) {
    write_file("keys", "q\r");
    // Copies of the real streams, needed to put them back after the redirection.
    int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
    int keys = open("keys", O_RDONLY), shown = open("shown", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(keys, 0);
    ASSERT_GE(shown, 0);
    // Earlier output still in the buffer would otherwise end up in the file shown and spoil the
    // comparison.
    fflush(stdout);
    dup2(keys, STDIN_FILENO);
    dup2(shown, STDOUT_FILENO);
    clearerr(stdin);
    int first = console_getch(), second = console_getch(), third = console_getch();
    console_clear();
    console_bell();
    // Must come before stdout is put back, or the buffered bell would go to the real output.
    fflush(stdout);
    dup2(saved_in, STDIN_FILENO);
    dup2(saved_out, STDOUT_FILENO);
    // The third read met the end of the file, and stdin would keep that state for later readers.
    clearerr(stdin);
    for (int fd : {saved_in, saved_out, keys, shown}) close(fd);
    EXPECT_EQ(first, 'q');
    EXPECT_EQ(second, '\r');
    EXPECT_EQ(third, -1);
    EXPECT_EQ(read_file("shown"), "\a");
}

// The PC character set's upper half as UTF-8: each byte one character of
// its own, the usage line's arrow as box-drawing characters, ASCII kept.
TEST(PcText, UpperHalfAsUtf8) {
    std::string utf8;
    pc_to_utf8("inputfile <\xC4\xD9", utf8);
    EXPECT_EQ(utf8, "inputfile <\u2500\u2518");
    const std::pair<const char *, const char *> rows[] = {
        {"\x80", "\u00C7"}, {"\x9E", "\u20A7"}, {"\xE1", "\u00DF"}, {"\xFE", "\u25A0"}, {"\xFF", "\u00A0"},
    };
    for (const auto &row : rows) {
        pc_to_utf8(row.first, utf8);
        EXPECT_EQ(utf8, row.second) << static_cast<int>(static_cast<unsigned char>(row.first[0]));
    }
    std::set<std::string> seen;
    for (int b = 0x80; b <= 0xFF; b++) {
        char one[2] = {static_cast<char>(b), '\0'};
        pc_to_utf8(one, utf8);
        ASSERT_GE(utf8.size(), 2u) << b;
        EXPECT_EQ(static_cast<unsigned char>(utf8[0]) >> 6, 3) << b;  // a lead byte, then continuations
        for (size_t i = 1; i < utf8.size(); i++) EXPECT_EQ(static_cast<unsigned char>(utf8[i]) >> 6, 2) << b;
        EXPECT_TRUE(seen.insert(utf8).second) << "byte " << b << " repeats a character";
    }
}

using Failures = InScratch;

TEST_F(Failures, NamesAndReport) {
    EXPECT_STREQ(failure_name(ENOENT, "MISSING.PUN"), "File not found");
    // The same ENOENT gets another text because the folder in the name is missing, so failure_name
    // has to look at the path as well as the code.
    EXPECT_STREQ(failure_name(ENOENT, "NODIR\\MISSING.PUN"), "Path not found");
    EXPECT_STREQ(failure_name(ENOSPC, "X"), "Disk full");
    EXPECT_STREQ(failure_name(FAIL_PAST_END, "X"), "Input past end of file");
    EXPECT_STREQ(failure_name(FAIL_BAD_NAME, "X"), "Bad file name");
    EXPECT_EXIT(unhandled_failure(ENOENT, "EV0012.PUN"), testing::ExitedWithCode(UNHANDLED_EXIT),
                "File not found: EV0012.PUN");
    EXPECT_GT(UNHANDLED_EXIT, 5);
}

}  // namespace
