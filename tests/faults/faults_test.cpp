// The programs under faults of their surroundings: standard output on a
// full device, a file system that fills up while they write, a kill at a
// random moment, two runs at once. Whatever happens, each file a program
// replaces holds its old or its new content whole.
#include "event_fixture.h"
#include "mounts.h"
#include "platform.h"
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// The line end follows the last line too. The shearer test relies on the two characters when it
// cuts header.size() + 2 to drop the first line.
std::string dos_text(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\r\n";
    return text;
}

// A started program: standard input from `stdin_path`, standard output to
// `stdout_path`, standard error to `stderr_path` (each /dev/null when empty).
// With stop_at_line, it stops itself right after writing that many lines
// (wait_stopped sees it); it leads a process group of its own, so that
// kill_group ends its children with it.
pid_t start(const std::string &program, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &stdout_path = "", const std::string &stderr_path = "",
            const std::string &stdin_path = "", long stop_at_line = 0) {
    std::string path = bin_path(program);
    pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    if (stop_at_line > 0)
        setenv(STOP_AT_LINE_VARIABLE, (std::to_string(getpid()) + ":" + std::to_string(stop_at_line)).c_str(), 1);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    int in = open(stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY);
    int out = open(stdout_path.empty() ? "/dev/null" : stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(stderr_path.empty() ? "/dev/null" : stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

// The exit status, 128 + the signal when killed; a run beyond 60 s is killed.
int finish(pid_t pid) {
    int st = 0;
    // 6000 polls of 10 ms make the 60 s. A program ended by SIGKILL comes back as 128 + 9 = 137,
    // so it cannot be taken for status 0.
    for (int i = 0; i < 6000; i++) {
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        usleep(10000);
    }
    kill(pid, SIGKILL);
    // This wait blocks until the killed child is collected, so neither a zombie nor a late writer
    // is left.
    waitpid(pid, &st, 0);
    return 128 + SIGKILL;
}

// Waits until the program has stopped itself. returns false when it ended
// instead (it wrote fewer lines), its status then collected.
bool wait_stopped(pid_t pid) {
    int st = 0;
    if (waitpid(pid, &st, WUNTRACED) != pid) return false;
    return WIFSTOPPED(st);
}

void kill_group(pid_t pid) { kill(-pid, SIGKILL); }

double now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The names of a folder without the temporary files a kill may leave
// (recognisable by their mark) and without lock files.
std::string lasting_names(const std::string &dir) {
    std::string kept;
    std::string names = folder_names(dir);
    size_t at = 0, blank;
    // folder_names puts a blank after each name, the last one too, so a name is cut out at each
    // blank found. The result keeps that form, and lists can be compared as text. A file called
    // just .LCK stays, since the name must be longer than the ending.
    while ((blank = names.find(' ', at)) != std::string::npos) {
        std::string name = names.substr(at, blank - at);
        at = blank + 1;
        if (name.find(REPLACE_TEMP_MARK) != std::string::npos) continue;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".LCK") == 0) continue;
        kept += name + " ";
    }
    return kept;
}

// ---------------------------------------------------------------- fixtures

const double start_time = date_to_seconds({2026, 3, 14, 2, 17, 5.0});

// The tests compare runs on separately written events byte for byte, so the same count of traces
// must give the same file. The traces differ from one another through the values 10.0 + i and i +
// 1. The ASSERT at the end leaves only this helper, not the calling test.
void write_event(const std::string &path, int traces) {
    std::vector<fixture_trace> all;
    const char *names[] = {"AAAA", "BBBB", "CCCC", "DDDD"};
    for (int i = 0; i < traces; i++) {
        fixture_trace t;
        t.station = names[i % 4];
        t.start_time = start_time;
        t.average_noise = 50.0f;
        t.samples = event_samples(8000, t.rate, 10.0 + i, 5000, 50, static_cast<unsigned>(i + 1));
        all.push_back(t);
    }
    ASSERT_TRUE(write_event_file(path, all));
}

// An earlier phase file of the analyst's: two picks and a line for a
// station the event lacks, which the rewrite drops, so old and new differ.
const std::string earlier_phase = dos_text({"AAAAIPD2 260314021718.12", "BBBBEPU1 260314021719.50       24.10ES 2",
                                            "ZZZZIPD0 260314021718.00", std::string(17, ' ') + "10"});

const std::string header = "  DATE    ORIGIN    LAT N     LONG E    DEPTH   MAG NO GAP DMIN  RMS  ERH  ERZ QM";

std::string summary(int event, int n) {
    return "261223 1030 15.23 46-12.34   7-23.45  10.00  1.23 12 123  4.5 0.12  0.5  1.0 BA E" + std::to_string(event) +
           " " + std::to_string(n);
}

// Punch files E0000.PUN ... of `lines` summary lines each.
void write_punch_files(const std::string &dir, int files, int lines) {
    for (int f = 0; f < files; f++) {
        std::vector<std::string> text = {header};
        for (int n = 0; n < lines; n++) text.push_back(summary(f, n));
        char name[32];
        snprintf(name, sizeof name, "/E%04d.PUN", f);
        write_file(dir + name, dos_text(text));
    }
}

std::string listing_text() {
    return dos_text({"1 EPIFINDR", " TEST RUN", "", "  DATE    ORIGIN", " 261223 1030 15.23 46-12.34", "",
                     "  STN  DIST  AZM  AIN PRMK HRMN  P-SEC"});
}

// ---------------------------------------------------------------- output

TEST(Faults, StandardOutputOnAFullDeviceIsAFailure) {
    if (!have_full_device()) GTEST_SKIP() << "/dev/full is not the full device here";
    std::string dir = make_temp_dir("faults-stdout");
    write_event(dir + "/ev.dmx", 2);
    write_file(dir + "/EV.PRT", listing_text());
    write_file(dir + "/answer", "S\n");
    write_punch_files(dir, 2, 2);
    struct {
        const char *program;
        std::vector<std::string> args;
        const char *stdin_file;
    } cases[] =
        {
            {"tremolix", {"/B", "ev"}, nullptr},
            {"verdict", {"EV.PRT"}, "answer"},  // answer 2 must not come back from a lost screen
            {"gatherup", {"OUT=M.DAT"}, nullptr},
            {"zekodump", {"ev.dmx"}, nullptr},
            {"feedlist", {"--help"}, nullptr},
            {"pickexport", {"--help"}, nullptr},
            {"pickfolder", {"--help"}, nullptr},
            {"mseed2zeko", {"--help"}, nullptr},
        };
    for (const auto &c : cases) {
        if (!file_exists(bin_path(c.program))) continue;  // not built here (a missing library)
        pid_t pid =
            start(c.program, c.args, dir, "/dev/full", dir + "/err", c.stdin_file ? dir + "/" + c.stdin_file : "");
        EXPECT_EQ(finish(pid), UNHANDLED_EXIT) << c.program;
        EXPECT_NE(read_file(dir + "/err").find("Run-time error: Disk full: standard output"), std::string::npos)
            << c.program << ": " << read_file(dir + "/err");
    }
}

// ---------------------------------------------------------------- full disk

// A small file system mounted in a scratch folder for the length of a test.
struct small_fs {
    std::string dir;
    bool mounted = false;
    // The mount lasts as long as the object. A failed mount leaves mounted false, and the
    // destructor then does nothing. A copy would unmount the same folder twice, so pass it by
    // reference.
    explicit small_fs(const std::string &scratch) : dir(scratch + "/fs") { mounted = mount_small_fs(dir, 1 << 20); }
    ~small_fs() {
        if (mounted) unmount(dir);
    }
    // Takes the free space that is left with a filler file.
    void fill() {
        // Whole blocks go first, then single bytes use up what is less than a block. The files
        // under test must be written before this call, because nothing fits afterwards.
        int fd = open((dir + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        static char block[4096];
        while (write(fd, block, sizeof block) > 0) {}
        while (write(fd, block, 1) > 0) {}
        close(fd);
    }
};

TEST(Faults, AFullFileSystemLeavesTheOldFilesWhole) {
    std::string scratch = make_temp_dir("faults-full");
    struct {
        const char *name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> files;  // written before, checked after
        const char *report;
    } cases[] = {
        {"tremolix over an earlier phase file", {"/B", "ev"}, {{"EV.PHA", earlier_phase}}, "Disk full: "},
        {"gatherup over a catalogue and its backup",
         {"OUT=M.DAT"},
         {{"M.DAT", dos_text({summary(9, 1)})}, {"M.BAK", dos_text({summary(8, 1)})}},
         "Disk full: M."},
        {"shearer on a punch file",
         {"E0000.PUN"},
         {{"E0000.PUN", dos_text({header, summary(0, 0)})}},
         "Disk full: ERASEME.PUN"},
        {"feedlist over a response file", {"EVENT=EV"}, {{"FEEDLIST.TXT", "old\r\n"}}, "Disk full: FEEDLIST.TXT"},
    };
    for (const auto &c : cases) {
        small_fs fs(scratch);
        if (!fs.mounted) GTEST_SKIP() << "no right to mount a small file system (tests not run as root)";
        const char *program = c.args[0] == "/B"                   ? "tremolix"
                              : c.args[0].rfind("OUT=", 0) == 0   ? "gatherup"
                              : c.args[0].rfind("EVENT=", 0) == 0 ? "feedlist"
                                                                  : "shearer";
        write_event(fs.dir + "/ev.dmx", 2);
        write_punch_files(fs.dir, 3, 40);
        for (const auto &f : c.files) write_file(fs.dir + "/" + f.first, f.second);
        fs.fill();
        std::string before = lasting_names(fs.dir);
        pid_t pid = start(program, c.args, fs.dir, scratch + "/out", scratch + "/err");
        EXPECT_EQ(finish(pid), UNHANDLED_EXIT) << c.name;
        std::string err = read_file(scratch + "/err");
        EXPECT_NE(err.find(c.report), std::string::npos) << c.name << ": " << err;
        for (const auto &f : c.files) EXPECT_EQ(read_file(fs.dir + "/" + f.first), f.second) << c.name << f.first;
        // No temporary file left behind, nothing half written beside.
        EXPECT_EQ(folder_names(fs.dir).find(REPLACE_TEMP_MARK), std::string::npos) << c.name;
        EXPECT_EQ(lasting_names(fs.dir), before) << c.name;
    }
}

// ---------------------------------------------------------------- kills

// Runs `program` once to the end, then `trials` times killed after a
// random part of that run's length; `check` sees the folder after each.
template <typename Set_up, typename Check>
void kill_at_random(const char *program, const std::vector<std::string> &args, int trials, Set_up set_up, Check check) {
    std::mt19937 random(20261223);
    std::string dir = make_temp_dir("faults-kill");
    set_up(dir);
    double began = now();
    ASSERT_EQ(finish(start(program, args, dir)), 0) << program;
    double length = now() - began;
    for (int t = 0; t < trials; t++) {
        std::filesystem::remove_all(dir);
        mkdir(dir.c_str(), 0777);
        set_up(dir);
        std::uniform_real_distribution<double> moment(0.0, length * 1.2);
        pid_t pid = start(program, args, dir);
        useconds_t wait = static_cast<useconds_t>(moment(random) * 1e6);
        usleep(wait);
        kill(pid, SIGKILL);
        finish(pid);
        check(dir, t);
        if (testing::Test::HasFailure()) return;
    }
}

TEST(Faults, GatherupKilledLeavesCatalogueAndBackupWhole) {
    const std::string older = dos_text({summary(8, 1)}), previous = dos_text({summary(9, 1)});
    std::string complete;
    auto set_up = [&](const std::string &dir) {
        write_punch_files(dir, 200, 30);
        write_file(dir + "/M.BAK", older);
        write_file(dir + "/M.DAT", previous);
    };
    // The complete catalogue of an unkilled run.
    std::string dir = make_temp_dir("faults-kill");
    set_up(dir);
    ASSERT_EQ(finish(start("gatherup", {"OUT=M.DAT"}, dir)), 0);
    complete = read_file(dir + "/M.DAT");
    ASSERT_GT(complete.size(), previous.size());
    kill_at_random("gatherup", {"OUT=M.DAT"}, 40, set_up, [&](const std::string &d, int t) {
        // Three pairs are allowed: old catalogue with older backup, old catalogue with itself as
        // backup, and complete catalogue with the old one as backup. A complete catalogue beside
        // the older backup would mean that the previous one was lost, so the backup has to be in
        // place first.
        std::string catalogue = read_file(d + "/M.DAT"), backup = read_file(d + "/M.BAK");
        EXPECT_TRUE(catalogue == previous || catalogue == complete) << "trial " << t << ": " << catalogue.size();
        EXPECT_TRUE(backup == older || backup == previous) << "trial " << t << ": " << backup.size();
        if (catalogue == complete) {
            EXPECT_EQ(backup, previous) << "trial " << t;
        }
    });
}

TEST(Faults, ShearerKilledLeavesThePunchFileWhole) {
    std::vector<std::string> lines = {header};
    for (int n = 0; n < 40000; n++) lines.push_back(summary(1, n));
    const std::string punch = dos_text(lines);
    const std::string shortened = punch.substr(header.size() + 2);
    kill_at_random(
        "shearer", {"P.PUN"}, 40, [&](const std::string &dir) { write_file(dir + "/P.PUN", punch); },
        [&](const std::string &d, int t) {
            std::string now_there = read_file(d + "/P.PUN");
            EXPECT_TRUE(now_there == punch || now_there == shortened) << "trial " << t;
            // A copy that took its name is complete.
            if (file_exists(d + "/ERASEME.PUN")) {
                EXPECT_EQ(read_file(d + "/ERASEME.PUN"), shortened) << "trial " << t;
            }
        });
}

// Killed in the middle of each line of its phase file and its pick record
// in turn: the earlier phase file stays whole until the new one is whole.
TEST(Faults, BatchRunKilledLeavesTheEarlierPhaseFileWhole) {
    auto set_up = [](const std::string &dir) {
        write_event(dir + "/ev.dmx", 4);
        write_file(dir + "/EV.PHA", earlier_phase);
    };
    std::string dir = make_temp_dir("faults-kill");
    set_up(dir);
    ASSERT_EQ(finish(start("tremolix", {"/B", "ev"}, dir)), 0);
    const std::string rewritten = read_file(dir + "/EV.PHA");
    ASSERT_NE(rewritten, earlier_phase);
    const long phase_lines = static_cast<long>(std::count(rewritten.begin(), rewritten.end(), '\n'));
    long line = 1;
    for (;; line++) {
        std::filesystem::remove_all(dir);
        mkdir(dir.c_str(), 0777);
        set_up(dir);
        pid_t pid = start("tremolix", {"/B", "ev"}, dir, "", "", "", line);
        if (!wait_stopped(pid)) break;  // it wrote fewer lines: all were tried
        kill_group(pid);
        finish(pid);
        std::string phase = read_file(dir + "/EV.PHA");
        if (line <= phase_lines) {
            EXPECT_EQ(phase, earlier_phase) << "killed after line " << line << " of the phase file:\n" << phase;
        } else {
            EXPECT_EQ(phase, rewritten) << "killed after line " << line;
        }
        std::string left = lasting_names(dir);
        EXPECT_TRUE(left == "EV.PHA ev.dmx " || left == "EV.PHA EV.PIK ev.dmx ") << "line " << line << ": " << left;
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_GT(line, phase_lines) << "a kill landed after every line of the phase file";
}

// ---------------------------------------------------------------- two at once

// The first run stops in the middle of writing its phase file, holding the
// event; the second, meanwhile, must give up untouched and say why.
TEST(Faults, TwoRunsAtOnceOnOneEventLoseNothing) {
    std::string dir = make_temp_dir("faults-twice");
    write_event(dir + "/ev.dmx", 4);
    write_file(dir + "/EV.PHA", earlier_phase);
    ASSERT_EQ(finish(start("tremolix", {"/B", "ev"}, dir)), 0);
    const std::string rewritten = read_file(dir + "/EV.PHA");
    write_file(dir + "/EV.PHA", earlier_phase);
    pid_t a = start("tremolix", {"/B", "ev"}, dir, "", dir + "/err.a", "", 1);
    ASSERT_TRUE(wait_stopped(a));
    pid_t b = start("tremolix", {"/B", "ev"}, dir, "", dir + "/err.b");
    EXPECT_EQ(finish(b), 1);
    EXPECT_NE(read_file(dir + "/err.b").find("ERROR: Phase file in use by another run"), std::string::npos)
        << read_file(dir + "/err.b");
    EXPECT_EQ(read_file(dir + "/EV.PHA"), earlier_phase) << "the second run wrote while the first held the event";
    kill(a, SIGCONT);
    EXPECT_EQ(finish(a), 0) << read_file(dir + "/err.a");
    EXPECT_EQ(read_file(dir + "/EV.PHA"), rewritten);
}

TEST(Faults, TwoRunsAtOnceOnOneCatalogueLoseNothing) {
    std::string dir = make_temp_dir("faults-twice");
    const int punch_files = 100;
    write_punch_files(dir, punch_files, 20);
    const std::string previous = dos_text({summary(9, 1)});
    write_file(dir + "/M.DAT", previous);
    ASSERT_EQ(finish(start("gatherup", {"OUT=M.DAT"}, dir)), 0);
    const std::string complete = read_file(dir + "/M.DAT");
    write_file(dir + "/M.DAT", previous);
    unlink((dir + "/M.BAK").c_str());
    // Past the list of the punch files, in the catalogue's first lines.
    pid_t a = start("gatherup", {"OUT=M.DAT"}, dir, "", dir + "/err.a", "", punch_files + 5);
    ASSERT_TRUE(wait_stopped(a));
    pid_t b = start("gatherup", {"OUT=M.DAT"}, dir, "", dir + "/err.b");
    EXPECT_EQ(finish(b), UNHANDLED_EXIT);
    EXPECT_NE(read_file(dir + "/err.b").find("File in use by another run: M.DAT"), std::string::npos)
        << read_file(dir + "/err.b");
    EXPECT_EQ(read_file(dir + "/M.DAT"), previous) << "the second run wrote while the first held the catalogue";
    kill(a, SIGCONT);
    EXPECT_EQ(finish(a), 0) << read_file(dir + "/err.a");
    EXPECT_EQ(read_file(dir + "/M.DAT"), complete);
    EXPECT_EQ(read_file(dir + "/M.BAK"), previous);
}

// ---------------------------------------------------------------- folder runs

// A folder of recordings, each a copy of a real one under its own name.
void write_recordings(const std::string &dir, int copies) {
    mkdir(dir.c_str(), 0777);
    const char *real[] = {"BG_ACR_2012082505145960.mseed", "NC_PSM_2007120702123974.mseed"};
    for (int k = 0; k < copies; k++)
        write_file(dir + "/R" + std::to_string(k) + ".mseed", read_file(real_data_dir() + "/" + real[k % 2]));
}

// A second folder run on the output folder of a first that is stopped half
// way must stop untouched; the first then ends as if alone.
TEST(Faults, TwoFolderRunsAtOnceOnOneOutputLoseNothing) {
    if (!file_exists(bin_path("pickfolder"))) GTEST_SKIP() << "pickfolder not built here";
    std::string dir = make_temp_dir("faults-folders");
    write_recordings(dir + "/a", 6);
    mkdir((dir + "/b").c_str(), 0777);
    for (int k = 0; k < 6; k++)  // the same names, the other recordings
        write_file(dir + "/b/R" + std::to_string(k) + ".mseed",
                   read_file(dir + "/a/R" + std::to_string(k ^ 1) + ".mseed"));
    ASSERT_EQ(finish(start("pickfolder", {"-o", "alone", "a"}, dir)), 0);

    pid_t a = start("pickfolder", {"-j", "1", "-o", "out", "a"}, dir, "", dir + "/err.a");
    for (int wait = 0; wait < 2000 && !file_exists(dir + "/out/R0/R0.log"); wait++) usleep(1000);
    kill(a, SIGSTOP);  // the lock held, an event begun
    pid_t b = start("pickfolder", {"-o", "out", "b"}, dir, dir + "/out.b", dir + "/err.b");
    EXPECT_EQ(finish(b), 2);
    EXPECT_NE(read_file(dir + "/err.b").find("is in use by another run"), std::string::npos)
        << read_file(dir + "/err.b");
    kill(a, SIGCONT);
    EXPECT_EQ(finish(a), 0) << read_file(dir + "/err.a");
    for (int k = 0; k < 6; k++) {
        const std::string event = "/R" + std::to_string(k) + "/R" + std::to_string(k);
        EXPECT_EQ(read_file(dir + "/out" + event + ".PHA"), read_file(dir + "/alone" + event + ".PHA")) << event;
        EXPECT_EQ(read_file(dir + "/out" + event + ".csv"), read_file(dir + "/alone" + event + ".csv")) << event;
    }
}

// Killed at any moment, a folder run leaves a summary that claims no event
// whose files are not all there; run again with --resume it goes on.
TEST(Faults, AFolderRunKilledClaimsNothingThatIsNotThere) {
    if (!file_exists(bin_path("pickfolder"))) GTEST_SKIP() << "pickfolder not built here";
    std::string dir = make_temp_dir("faults-folders");
    const int copies = 12;
    write_recordings(dir + "/in", copies);
    double began = now();
    ASSERT_EQ(finish(start("pickfolder", {"-j", "2", "-o", "out", "in"}, dir)), 0);
    const double length = now() - began;
    std::mt19937 random(20270101);
    std::uniform_real_distribution<double> moment(0.0, length);
    for (int t = 0; t < 12; t++) {
        pid_t pid = start("pickfolder", {"-j", "2", "--repick", "-o", "out", "in"}, dir);
        usleep(static_cast<useconds_t>(moment(random) * 1e6));
        kill_group(pid);
        finish(pid);
        std::string table = read_file(dir + "/out/summary.csv");
        ASSERT_EQ(std::count(table.begin(), table.end(), '\n'), copies + 1) << "trial " << t << ":\n" << table;
        for (int k = 0; k < copies; k++) {
            const std::string name = "R" + std::to_string(k);
            if (table.find("\nin/" + name + ".mseed," + name + ",3,") == std::string::npos) continue;
            size_t row = table.find("\nin/" + name + ".mseed,");
            std::string line = table.substr(row + 1, table.find('\n', row + 1) - row - 1);
            if (line.find(",picked,") == std::string::npos) continue;
            for (const char *ext : {".DMX", ".PHA", ".PIK", ".csv", ".obs", ".log"})
                EXPECT_TRUE(file_exists(dir + "/out/" + name + "/" + name + ext))
                    << "trial " << t << ": " << line << " but no " << ext;
        }
        if (testing::Test::HasFailure()) return;
    }
    run_result resumed = run_program("pickfolder", {"--resume", "-o", "out", "in"}, dir);
    EXPECT_EQ(resumed.status, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find(std::to_string(copies) + " recordings: " + std::to_string(copies) + " picked"),
              std::string::npos)
        << resumed.out;
}

}  // namespace
