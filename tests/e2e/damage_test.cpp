// Batch runs on damaged or guarded input: traces whose timing cannot be
// true, an earlier phase file with a line that cannot be read, a waveform
// file that may only be read or that changes under the run, a second run on
// one event.
#include "event_fixture.h"
#include "mounts.h"
#include "platform.h"
#include "run.h"
#include "wavelib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const double start = date_to_seconds({2026, 3, 14, 2, 17, 5.0});

fixture_trace picked_trace(const char *station, unsigned seed) {
    fixture_trace t;
    t.station = station;
    t.start_time = start;
    t.average_noise = 50.0f;
    t.samples = event_samples(8000, t.rate, 10.0 + seed, 5000, 50, seed);
    return t;
}

std::string upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

class GuardedRun : public testing::Test {
  protected:
    void SetUp() override {
        dir = make_temp_dir("guarded");
        input = upper(dir + "/EV.DMX");
        phase = dir + "/EV.PHA";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    run_result run(const std::vector<std::string> &args = {"/B", "ev"}) { return run_program("tremolix", args, dir); }
    std::string dir, input, phase;
};

TEST_F(GuardedRun, TracesWithDamagedTimingAreNamedAndGetNoLine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        const char *name;
        double start_time;
        float rate;
    } cases[] = {
        {"start time not a number", nan, 100.0f},
        {"start time before 1900", -2300000000.0, 100.0f},
        {"start time after 2100", 4200000000.0, 100.0f},
        {"rate 0", start, 0.0f},
        {"rate below 0", start, -100.0f},
        {"rate not a number", start, std::numeric_limits<float>::quiet_NaN()},
        {"rate infinite", start, std::numeric_limits<float>::infinity()},
    };
    for (const auto &c : cases) {
        fixture_trace bad = picked_trace("BAD", 2);
        bad.start_time = c.start_time;
        bad.rate = c.rate;
        ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {picked_trace("GOOD", 1), bad}));
        unlink(phase.c_str());
        run_result r = run();
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_EQ(r.err, "\nWARNING: Damaged time or rate, trace of station BAD z ignored: " + input + "\n") << c.name;
        std::string written = read_file(phase);
        EXPECT_EQ(written.rfind("GOOD", 0), 0u) << c.name << written;
        EXPECT_EQ(written.find("BAD"), std::string::npos) << c.name;
        EXPECT_NE(r.out.find("  1 pick(s) written to: "), std::string::npos) << c.name;
    }
    // Nothing left to pick is a file without data.
    fixture_trace bad = picked_trace("BAD", 2);
    bad.rate = 0.0f;
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {bad}));
    run_result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: File contains no data"), std::string::npos) << r.err;
}

TEST_F(GuardedRun, AnUnreadableLineIsNamedAndItsTracePicked) {
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {picked_trace("AAAA", 1), picked_trace("BBBB", 2)}));
    const std::string kept = "AAAAIPD2 260314021718.12";
    write_file(phase, kept + "\r\nBBBBIPDx 260314021718.12\r\n" + std::string(17, ' ') + "10\r\n");
    run_result r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "\nWARNING: Phase line 2 cannot be read, ignored: " + upper(phase) + "\n");
    std::string written = read_file(phase);
    EXPECT_EQ(written.rfind(kept + "\r\nBBBB", 0), 0u) << written;  // the analyst's line kept, BBBB picked
    EXPECT_NE(r.out.find("Station: BBBB"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Station: AAAA"), std::string::npos) << r.out;
}

TEST_F(GuardedRun, TheWaveformFileSpeltAsTypedIsTheOneRead) {
    ASSERT_EQ(mkdir((dir + "/Data").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "/DATA").c_str(), 0777), 0);
    ASSERT_TRUE(write_event_file(dir + "/Data/ev1.dmx", {picked_trace("TYPD", 1)}));
    ASSERT_TRUE(write_event_file(dir + "/DATA/EV1.DMX", {picked_trace("UPPR", 1)}));
    run_result r = run({"/B", dir + "/Data/ev1.dmx"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Station: TYPD"), std::string::npos) << r.out;
    EXPECT_NE(read_file(dir + "/Data/EV1.PHA").find("TYPD"), std::string::npos);  // beside the file read
    EXPECT_FALSE(file_exists(dir + "/DATA/EV1.PHA"));
}

TEST_F(GuardedRun, APhaseFileFoundByItsFoldedNameLeavesNoFalseNotFound) {
    // ev.pha is found for EV.PHA; the library's report of its bad month
    // must not add the lookup's "No such file or directory".
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {picked_trace("AAAA", 1)}));
    write_file(dir + "/ev.pha", "AAAAIPD2 261314021718.12\r\n" + std::string(17, ' ') + "10\r\n");
    run_result r = run();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Illegal month"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No such file"), std::string::npos) << r.err;
}

TEST_F(GuardedRun, AFolderNamedLikeThePhaseFileIsNoPhaseFile) {
    // The traces are picked as for an event without a phase file; only the
    // write then fails.
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {picked_trace("AAAA", 1)}));
    ASSERT_EQ(mkdir(phase.c_str(), 0777), 0);
    run_result r = run();
    EXPECT_EQ(r.status, UNHANDLED_EXIT);
    EXPECT_NE(r.out.find("Station: AAAA"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Bad file name: " + upper(phase)), std::string::npos) << r.err;
}

TEST_F(GuardedRun, APhaseFileThatIsAPipeIsRefusedUntouched) {
    // Reading it would wait for a writer; it is neither read nor replaced,
    // under its name or behind a link, and no lock file is made.
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {picked_trace("AAAA", 1)}));
    auto refused = [&](const std::string &names) {
        run_result r = run();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\nERROR: Phase file is not a regular file: " + upper(phase) + "\n");
        EXPECT_EQ(r.out.find("Station:"), std::string::npos) << r.out;
        EXPECT_EQ(folder_names(dir), names);
    };
    ASSERT_EQ(mkfifo(phase.c_str(), 0600), 0);
    refused("EV.PHA ev.dmx ");
    struct stat st;
    EXPECT_TRUE(lstat(phase.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));

    ASSERT_EQ(rename(phase.c_str(), (dir + "/PIPE").c_str()), 0);
    ASSERT_EQ(symlink("PIPE", phase.c_str()), 0);
    refused("EV.PHA PIPE ev.dmx ");
    EXPECT_TRUE(lstat(phase.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

TEST_F(GuardedRun, AReadOnlyWaveformFileCanBePicked) {
    std::string file = dir + "/ev.dmx";
    ASSERT_TRUE(write_event_file(file, {picked_trace("AAAA", 1)}));
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    // Root may write a file of mode 0444: there the file is bound onto
    // itself read-only, which holds for root too.
    bool bound = geteuid() == 0 && bind_read_only(file);
    if (geteuid() == 0 && !bound) GTEST_SKIP() << "running as root without the right to mount";
    run_result r = run();
    if (bound) unmount(file);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(phase).find("AAAA"), std::string::npos);
}

// A waveform file that no longer holds the traces the scan found is an
// error naming it and the structure: the earlier phase file is not
// rewritten with the traces after it unpicked. The file is cut to its first
// trace while the run waits for the lock beside the phase file, which a
// helper holds from before the run until the scan has closed the file.
TEST_F(GuardedRun, AWaveformFileChangedUnderTheRunIsAnError) {
    const std::string file = dir + "/ev.dmx";
    ASSERT_TRUE(write_event_file(file, {picked_trace("AAAA", 1)}));
    const std::string first = read_file(file);
    ASSERT_TRUE(write_event_file(file, {picked_trace("AAAA", 1), picked_trace("BBBB", 2)}));
    const std::string earlier = "AAAAIPD2 260314021718.12\r\n" + std::string(17, ' ') + "10\r\n";
    write_file(phase, earlier);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t helper = fork();
    if (helper == 0) {
        int watch = inotify_init();
        if (watch < 0 || inotify_add_watch(watch, file.c_str(), IN_CLOSE_NOWRITE) < 0 ||
            dos_lock((upper(phase) + ".LCK").c_str(), 0) != 0 || write(ready[1], "r", 1) != 1)
            _exit(1);
        char event[sizeof(inotify_event) + 256];
        pollfd wait = {watch, POLLIN, 0};
        if (poll(&wait, 1, 30000) != 1 || read(watch, event, sizeof event) <= 0) _exit(1);
        write_file(file, first);
        _exit(0);  // the lock goes with the helper
    }
    ASSERT_GT(helper, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    run_result r = run();
    int status = -1;
    waitpid(helper, &status, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\nERROR: Waveform file changed during the run, structure 1 is no longer a trace: " + input + "\n");
    EXPECT_EQ(r.out.find("Station: BBBB"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(phase), earlier);
}

TEST_F(GuardedRun, AWaveformFileThatWouldBeItsOwnPhaseFileIsRefused) {
    ASSERT_TRUE(write_event_file(dir + "/ev.pha", {picked_trace("AAAA", 1)}));
    std::string before = read_file(dir + "/ev.pha");
    run_result r = run({"/B", "ev.pha"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nERROR: Waveform file and phase file are one file: " + upper(dir) + "/EV.PHA\n");
    EXPECT_EQ(read_file(dir + "/ev.pha"), before);
}

TEST_F(GuardedRun, ASecondRunOnOneEventGivesUpUntouched) {
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {picked_trace("AAAA", 1)}));
    const std::string earlier = "AAAAIPD2 260314021718.12\r\n" + std::string(17, ' ') + "10\r\n";
    write_file(phase, earlier);
    ASSERT_EQ(dos_lock((upper(phase) + ".LCK").c_str(), 0), 0);  // as the first run holds it
    run_result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nERROR: Phase file in use by another run: " + upper(phase) + "\n");
    EXPECT_EQ(read_file(phase), earlier);
    EXPECT_EQ(folder_names(dir), "EV.PHA EV.PHA.LCK ev.dmx ");
}

TEST_F(GuardedRun, AnEventFileThatIsAFifoOrADeviceIsRefusedBeforeItIsOpened) {
    ASSERT_EQ(mkfifo((dir + "/pipe.dmx").c_str(), 0666), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/device.dmx").c_str()), 0);
    for (const char *event : {"pipe.dmx", "device.dmx"}) {
        struct {
            const char *program;
            std::vector<std::string> args;
            const char *message;
        } cases[] = {{"tremolix", {"/B", event}, "ERROR: Waveform file is not a regular file: "},
                     {"pickexport", {event}, ": not a file (a FIFO, a device or a socket)"},
                     {"eventpng", {"-o", "x.png", event}, ": not a file (a FIFO, a device or a socket)"}};
        for (const auto &c : cases) {
            if (!file_exists(bin_path(c.program))) continue;
            run_result r = run_program(c.program, c.args, dir, "", {}, 20);  // an open of the FIFO would wait
            EXPECT_EQ(r.status, 1) << c.program << " " << event << ": " << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.program << ": " << r.err;
        }
    }
}

TEST_F(GuardedRun, ALockThatCannotBeTakenStopsTheRunUntouched) {
    ASSERT_TRUE(write_event_file(dir + "/ev.dmx", {picked_trace("AAAA", 1)}));
    const std::string earlier = "AAAAIPD2 260314021718.12\r\n" + std::string(17, ' ') + "10\r\n";
    write_file(phase, earlier);
    // A link under the lock's name (a loop here) is never locked through.
    ASSERT_EQ(symlink("EV.PHA.LCK", (dir + "/EV.PHA.LCK").c_str()), 0);
    run_result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("\nERROR: Cannot lock the phase file: "), 0u) << r.err;
    EXPECT_NE(r.err.find(upper(phase) + ".LCK"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(phase), earlier);
}

}  // namespace
