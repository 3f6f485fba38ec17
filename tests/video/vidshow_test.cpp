// The demonstration program end to end: a PNG of every mode shows the test
// picture, and under a virtual X server the window shows the same pixels
// as the emulated memory.
#include "screen.h"

#include "run.h"
#include "testcard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using VidshowTest = VideoTest;

// The window system's libraries keep allocations to the end of the process;
// the leak checker of the sanitizer build would count them against us.
const char *const WINDOW_SYSTEM_LEAKS = "ASAN_OPTIONS=detect_leaks=0";

// The test picture as the memory of `mode` holds it, in RGB.
std::vector<uint32_t> expected_picture(int mode, int chipset, int &w, int &h) {
    pc_reset();
    video_reset();
    current_video.chipset = (int16_t)chipset;
    EXPECT_EQ(set_video_mode((int16_t)mode), 1);
    draw_test_card();
    pc_screen s = pc_screen_now();
    w = s.width;
    h = s.height;
    std::vector<uint32_t> rgb((size_t)w * h);
    pc_decode_rgb(s, rgb.data());
    return rgb;
}

TEST_F(VidshowTest, APngOfEachModeShowsWhatWasDrawn) {
    std::string dir = make_temp_dir("vidshow-png");
    write_file(dir + "/SCRIPT.TXT", "save SHOT.PNG\nkey Esc\n");
    struct run_case {
        int mode, chipset;
    };
    const run_case runs[] = {{1, 2}, {2, 2}, {3, 2}, {4, 2},  {5, 2}, {6, 2},
                             {7, 2}, {8, 2}, {9, 2}, {10, 2}, {5, 1}, {9, 1}};
    for (const run_case &r : runs) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " chipset " + std::to_string(r.chipset));
        run_result res = run_program("vidshow", {std::to_string(r.mode), std::to_string(r.chipset)}, dir, "",
                                     {"QK_HEADLESS=1", "QK_INPUT_SCRIPT=SCRIPT.TXT"});
        ASSERT_EQ(res.status, 0) << res.err;
        int w = 0, h = 0, ew = 0, eh = 0;
        std::vector<uint32_t> got;
        ASSERT_EQ(png_read_rgb((dir + "/SHOT.PNG").c_str(), w, h, got), 0);
        std::vector<uint32_t> want = expected_picture(r.mode, r.chipset, ew, eh);
        ASSERT_EQ(w, ew);
        ASSERT_EQ(h, eh);
        // The shot was taken with the cursor shown at the centre.
        if (r.mode != 1 && r.mode != 6) {
            int colours = video_modes[r.mode].colours;
            int count = 0;
            const uint32_t *palette = pc_palette(r.mode <= 5 ? SCREEN_PLANAR : SCREEN_PACKED, count);
            size_t tip = (size_t)(h / 2) * w + w / 2 + 1;
            EXPECT_EQ(got[tip], palette[(colours - 1) ^ (want[tip] == palette[0] ? 0 : colours - 1)]);
            for (int row = 0; row < 8; ++row)
                for (int i = 0; i < 8; ++i)
                    got[(size_t)(h / 2 + row) * w + w / 2 + i] = want[(size_t)(h / 2 + row) * w + w / 2 + i];
        }
        EXPECT_TRUE(got == want);
        if (r.mode == 6) {
            EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint32_t p) { return p == 0; }));
        }
    }
}

TEST_F(VidshowTest, ScriptThatRunsOutEndsTheRunWithAMessage) {
    std::string dir = make_temp_dir("vidshow-stall");
    write_file(dir + "/SCRIPT.TXT", "key Up\nclick left\n");
    run_result res = run_program("vidshow", {"3"}, dir, "", {"QK_HEADLESS=1", "QK_INPUT_SCRIPT=SCRIPT.TXT"}, 20);
    EXPECT_EQ(res.status, INPUT_EXHAUSTED_EXIT);
    EXPECT_NE(res.err.find("Input script ended while waiting for input: SCRIPT.TXT"), std::string::npos) << res.err;
    res = run_program("vidshow", {"3"}, dir, "", {"QK_HEADLESS=1", "QK_INPUT_SCRIPT=NOWHERE.TXT"}, 20);
    EXPECT_EQ(res.status, INPUT_EXHAUSTED_EXIT);
    EXPECT_NE(res.err.find("NOWHERE.TXT"), std::string::npos) << res.err;
}

TEST_F(VidshowTest, TheWindowShowsTheEmulatedMemory) {
    const char *xvfb = "/usr/bin/xvfb-run";
    if (access(xvfb, X_OK) != 0) GTEST_SKIP() << "no xvfb-run";
    std::string dir = make_temp_dir("vidshow-window");
    // The window shot and the memory shot after the picture, a move and a click.
    write_file(dir + "/SCRIPT.TXT", "key Left Left\nclick left\nkey Down\nsnap WINDOW.PNG\nsave MEMORY.PNG\nkey Esc\n");
    for (int mode : {1, 3, 8}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        unlink((dir + "/WINDOW.PNG").c_str());
        run_result res =
            run_program(xvfb, {"-a", "-s", "-screen 0 1600x1200x24", bin_path("vidshow"), std::to_string(mode)}, dir,
                        "", {"QK_HEADLESS=0", "QK_SCALE=2", "QK_INPUT_SCRIPT=SCRIPT.TXT", WINDOW_SYSTEM_LEAKS}, 60);
        ASSERT_EQ(res.status, 0) << res.err;
        int ww = 0, wh = 0, mw = 0, mh = 0;
        std::vector<uint32_t> window, memory;
        ASSERT_EQ(png_read_rgb((dir + "/WINDOW.PNG").c_str(), ww, wh, window), 0) << res.err;
        ASSERT_EQ(png_read_rgb((dir + "/MEMORY.PNG").c_str(), mw, mh, memory), 0);
        ASSERT_EQ(ww, 2 * mw);
        ASSERT_EQ(wh, 2 * mh);
        size_t differ = 0;
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x) differ += window[(size_t)y * ww + x] != memory[(size_t)(y / 2) * mw + x / 2];
        EXPECT_EQ(differ, 0u);
        // The click filled a box at the cursor, 20 pixels left of the centre.
        int count = 0;
        const uint32_t *palette = pc_palette(mode == 1   ? SCREEN_HERCULES
                                             : mode <= 5 ? SCREEN_PLANAR
                                                         : SCREEN_PACKED,
                                             count);
        EXPECT_EQ(memory[(size_t)(mh / 2 + 3) * mw + mw / 2 - 20 + 3], palette[1]);
    }
}

// ---------------------------------------------------------------- screenshot

// Starts a virtual X server on a free display; returns its pid, or -1.
pid_t start_xvfb(std::string &display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-br", "-nolisten",
              "tcp", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    struct pollfd p = {fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + number;
    return pid;
}

// Reads a true colour ZPixmap XWD file of 3 or 4 bytes per pixel (what xwd
// writes for the root window of a 24-bit screen) into 0xRRGGBB values.
bool read_xwd(const std::string &file, int &w, int &h, std::vector<uint32_t> &rgb) {
    std::string bytes = read_file(file);
    auto card32 = [&bytes](size_t at) {
        const unsigned char *b = (const unsigned char *)bytes.data() + at;
        return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    };
    if (bytes.size() < 100) return false;
    uint32_t header = card32(0), format = card32(8), byte_order = card32(28);
    uint32_t bpp = card32(44), line = card32(48), ncolors = card32(76);
    w = (int)card32(16);
    h = (int)card32(20);
    uint32_t masks[3] = {card32(56), card32(60), card32(64)};  // red, green, blue
    size_t data = header + (size_t)ncolors * 12;
    size_t size = bpp / 8;
    if (format != 2 || (size != 3 && size != 4) || line < size * w || bytes.size() < data + (size_t)line * h)
        return false;
    rgb.assign((size_t)w * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char *b = (const unsigned char *)bytes.data() + data + (size_t)y * line + size * x;
            uint32_t v = 0;
            for (size_t i = 0; i < size; ++i) v |= (uint32_t)b[byte_order == 0 ? i : size - 1 - i] << (8 * i);
            uint32_t out = 0;
            for (uint32_t m : masks) out = out << 8 | ((v & m) >> __builtin_ctz(m));
            rgb[(size_t)y * w + x] = out;
        }
    }
    return true;
}

// Where the window shows the memory scaled by 2 on the black root: the
// picture's frame makes the window's top-left pixel the first lit one.
//   returns the pixels that differ, or -1 when nothing is shown.
long window_mismatch(const std::vector<uint32_t> &root, int rw, int rh, const std::vector<uint32_t> &memory, int mw,
                     int mh) {
    size_t first = 0;
    while (first < root.size() && root[first] == 0) ++first;
    int top = (int)(first / rw), left = (int)(first % rw);
    if (first == root.size() || left + 2 * mw > rw || top + 2 * mh > rh) return -1;
    long differ = 0;
    for (int y = 0; y < 2 * mh; ++y)
        for (int x = 0; x < 2 * mw; ++x)
            differ += root[(size_t)(top + y) * rw + left + x] != memory[(size_t)(y / 2) * mw + x / 2];
    return differ;
}

// Ends the processes a test started, whatever way it leaves.
struct started_processes {
    std::vector<pid_t> pids;
    ~started_processes() {
        for (pid_t pid : pids) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST_F(VidshowTest, AScreenshotOfTheWindowShowsTheEmulatedMemory) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xwd", X_OK) != 0) GTEST_SKIP() << "no Xvfb or xwd";
    started_processes started;
    std::string display;
    pid_t server = start_xvfb(display);
    ASSERT_GT(server, 0) << "Xvfb did not start";
    started.pids.push_back(server);
    std::string dir = make_temp_dir("vidshow-xwd");
    // The picture stays on the screen until the screenshot is taken.
    write_file(dir + "/SCRIPT.TXT", "key Right\nsave MEMORY.PNG\nwait 30000\nkey Esc\n");
    pid_t show = fork();
    if (show == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QK_HEADLESS", "0", 1);
        setenv("QK_SCALE", "2", 1);
        setenv("QK_INPUT_SCRIPT", "SCRIPT.TXT", 1);
        putenv((char *)WINDOW_SYSTEM_LEAKS);
        std::string program = bin_path("vidshow");
        execl(program.c_str(), "vidshow", "8", (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(show, 0);
    started.pids.insert(started.pids.begin(), show);
    // The memory shot is there once it reads whole.
    int mw = 0, mh = 0;
    std::vector<uint32_t> memory;
    for (int i = 0; i < 400 && png_read_rgb((dir + "/MEMORY.PNG").c_str(), mw, mh, memory) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(memory.empty());
    // The window redraws within a few milliseconds; allow a slow machine more.
    long differ = -1;
    for (int attempt = 0; attempt < 60 && differ != 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run_result shot =
            run_program("/usr/bin/xwd", {"-root", "-silent", "-display", display, "-out", "ROOT.XWD"}, dir, "", {}, 30);
        ASSERT_EQ(shot.status, 0) << shot.err;
        int rw = 0, rh = 0;
        std::vector<uint32_t> root;
        ASSERT_TRUE(read_xwd(dir + "/ROOT.XWD", rw, rh, root));
        differ = window_mismatch(root, rw, rh, memory, mw, mh);
    }
    EXPECT_EQ(differ, 0) << "-1: no window found";
}

}  // namespace
