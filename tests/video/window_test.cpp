// The window's side of the presenter with SDL's display-less video driver:
// it opens at the mode set, turns key, pointer and button events into the
// BIOS codes and mickeys of the input queue, and closes at text mode.
// Each case runs in a fresh process, since a run decides once whether it
// has a display.
#include "screen.h"

#ifdef QK_HAVE_SDL
#include <SDL.h>

#include <chrono>
#include <thread>

// The sanitizer build's leak checker: the message bus library that SDL
// starts keeps a buffer to the end of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using WindowDeathTest = VideoTest;

// SetUp has already exported QK_HEADLESS=1, so this has to overwrite it before the first mode set,
// when the choice of a display is made. The scale of 2 set here is what the expected window sizes
// and positions in the cases rest on.
void with_dummy_display() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("QK_HEADLESS", "0", 1);
    setenv("DISPLAY", ":99", 1);
    setenv("QK_SCALE", "2", 1);
}

// Pushing an event does not change SDL's own keyboard state, so the modifiers travel inside the
// event. Only presses are sent, no releases.
void push_key(SDL_Scancode scan, SDL_Keycode sym, uint16_t mod) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scan;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

// Lets the window fetch its events.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pc_present();
}

// Runs inside the child of a death test, where a failed gtest assertion would not reach the
// parent. Leaving with status 1 makes the EXPECT_EXIT that wants 0 fail, and the text on stderr
// names the condition. The do/while makes the macro a single statement.
#define CHECK_OR_FAIL(condition)                                                  \
    do {                                                                          \
        if (!(condition)) {                                                       \
            std::fprintf(stderr, "failed: %s (line %d)\n", #condition, __LINE__); \
            std::exit(1);                                                         \
        }                                                                         \
    } while (0)

// Queues all the keys before the first poll, so the case also checks that the codes come out in
// the order of the presses and that none is dropped.
void run_keys_become_bios_codes() {
    with_dummy_display();
    CHECK_OR_FAIL(set_video_mode(3) == 1);
    CHECK_OR_FAIL(!pc_headless());
    CHECK_OR_FAIL(pc_window_scale() == 2);
    struct key_case {
        SDL_Scancode scan;
        SDL_Keycode sym;
        uint16_t mod;
        uint16_t code;
    };
    // The high byte is the scan code and the low byte the character: Return is 0x1C and 0x0D.
    // Keypad 8 with Num Lock gives 0x48 with '8' (0x38), without it the plain Up code 0x4800.
    // Ctrl+C keeps C's scan code 0x2E and has the control character 3 as its low byte.
    const key_case cases[] = {
        {SDL_SCANCODE_UP, SDLK_UP, 0, 0x4800},         {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 0x5100},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0, 0x4700},     {SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 0x1C0D},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 0x011B}, {SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0x4838},
        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 0x4800},     {SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NUM, 0x4D36},
        {SDL_SCANCODE_A, SDLK_a, 0, 0x1E61},           {SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, 0x1E41},
        {SDL_SCANCODE_A, SDLK_a, KMOD_CAPS, 0x1E41},   {SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0x0221},
        {SDL_SCANCODE_7, SDLK_7, 0, 0x0837},           {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
    };
    for (const key_case &c : cases) push_key(c.scan, c.sym, c.mod);
    settle();
    for (const key_case &c : cases) {
        uint16_t got = poll_key();
        if (got != c.code) {
            std::fprintf(stderr, "key %04X instead of %04X\n", got, c.code);
            std::exit(1);
        }
    }
    // Zero stands for an empty queue, so no press may have produced a second code.
    CHECK_OR_FAIL(poll_key() == 0);
    // The child has to exit by itself: EXPECT_EXIT also fails when its statement simply returns.
    std::exit(0);
}

TEST_F(WindowDeathTest, KeysBecomeBiosCodes) {
    // The threadsafe style starts the test program again for the child instead of only forking, so
    // SetUp runs anew there and no display choice or SDL thread is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_keys_become_bios_codes(), ::testing::ExitedWithCode(0), "");
}

// Checks that window distances are divided by the scale before they count as mickeys, and that a
// button's press and release both arrive.
void run_pointer_motion_becomes_mickeys() {
    with_dummy_display();
    pc_mouse_install(1);
    CHECK_OR_FAIL(set_video_mode(3) == 1);
    // The pointer starts at the centre, (240, 320) on the screen,
    // (480, 640) in the window of twice the size.
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    // Window column 661 is screen column 330, 10 right of the centre; the odd 21 shows that the
    // half pixel is dropped. Window row 470 is screen row 235, 5 above the centre.
    e.motion.x = 640 + 21;
    e.motion.y = 480 - 10;
    SDL_PushEvent(&e);
    settle();
    int16_t rows = 0, columns = 0;
    mouse_motion(rows, columns);
    CHECK_OR_FAIL(rows == -5);
    CHECK_OR_FAIL(columns == 10);
    SDL_Event b = {};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&b);
    settle();
    // The right button is bit 1 of the button mask, hence 2.
    CHECK_OR_FAIL(mouse_buttons() == 2);
    // The event is reused with only its type changed, so the release names the same button.
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    settle();
    CHECK_OR_FAIL(mouse_buttons() == 0);
    std::exit(0);
}

TEST_F(WindowDeathTest, PointerMotionBecomesMickeysAtTheScreensScale) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_pointer_motion_becomes_mickeys(), ::testing::ExitedWithCode(0), "");
}

void run_wheel_modifiers_and_a_resized_window() {
    with_dummy_display();
    pc_mouse_install(1);
    CHECK_OR_FAIL(set_video_mode(3) == 1);
    // Either Ctrl key must select the Ctrl codes of the arrows. The plain Left that follows must
    // give 0x4B00 again, which shows that the modifier does not stick from one event to the next.
    push_key(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL);
    push_key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_RCTRL);
    push_key(SDL_SCANCODE_LEFT, SDLK_LEFT, 0);
    settle();
    CHECK_OR_FAIL(poll_key() == 0x7300);
    CHECK_OR_FAIL(poll_key() == 0x7400);
    CHECK_OR_FAIL(poll_key() == 0x4B00);
    SDL_Event w = {};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = -3;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&w);
    settle();
    int16_t steps = 0;
    CHECK_OR_FAIL(mouse_buttons(steps) == 0 && steps == -3);
    // Reading the steps uses them up, so a second read without a new wheel event gives 0.
    CHECK_OR_FAIL(mouse_buttons(steps) == 0 && steps == 0);
    // The picture is stretched over a resized window, and its points map
    // back in proportion: (963, 723) of 1920 x 1440 is pixel (241, 321).
    SDL_Window *window = SDL_GetWindowFromID(1);
    // SDL numbers windows from 1, and in this fresh process the screen's window is the first one.
    // The check stops the case here if that does not hold.
    CHECK_OR_FAIL(window != nullptr);
    SDL_SetWindowSize(window, 1920, 1440);
    int16_t rows = 0, columns = 0;
    // Takes out whatever motion has gathered so far, so that the read after the event counts that
    // move alone.
    mouse_motion(rows, columns);
    SDL_Event m = {};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 963;
    m.motion.y = 723;
    SDL_PushEvent(&m);
    settle();
    mouse_motion(rows, columns);
    // The window is now three times the screen's size, so the pointer went from (240, 320) to
    // (241, 321). Still dividing by 2 would give 121 rows and 161 columns.
    CHECK_OR_FAIL(rows == 1 && columns == 1);
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    CHECK_OR_FAIL(pc_window_pixels(width, height, rgb) == 0 && width == 1920 && height == 1440);
    std::exit(0);
}

TEST_F(WindowDeathTest, TheWheelCtrlArrowsAndAResizedWindowReachTheInput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_wheel_modifiers_and_a_resized_window(), ::testing::ExitedWithCode(0), "");
}

// Follows one window through two modes of different size and back to text, reading its pixels each
// time.
void run_window_follows_the_mode() {
    with_dummy_display();
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    CHECK_OR_FAIL(pc_window_pixels(w, h, rgb) == -1);  // text screen: no window
    CHECK_OR_FAIL(set_video_mode(1) == 1);
    fill_rect(10, 20, 30, 60, 1);
    CHECK_OR_FAIL(pc_window_pixels(w, h, rgb) == 0);
    // Mode 1 is 720 x 348, doubled by the scale.
    CHECK_OR_FAIL(w == 1440 && h == 696);
    CHECK_OR_FAIL(rgb[(size_t)20 * w + 40] == 0xFFFFFF);  // (10, 20) at scale 2
    // Window row 18 belongs to screen row 9, just above the box, so its top edge is not shifted.
    CHECK_OR_FAIL(rgb[(size_t)18 * w + 40] == 0x000000);
    CHECK_OR_FAIL(set_video_mode(10) == 1);
    // The last pixel of the 1024 x 768 mode; doubled, it reaches window row 1535 and column 2047,
    // the very corner, which a picture cut short would miss.
    put_pixel(767, 1023, 12);
    CHECK_OR_FAIL(pc_window_pixels(w, h, rgb) == 0);
    CHECK_OR_FAIL(w == 2048 && h == 1536);
    CHECK_OR_FAIL(rgb[(size_t)1535 * w + 2047] == 0xFF5555);
    restore_text_mode();
    CHECK_OR_FAIL(pc_window_pixels(w, h, rgb) == -1);
    std::exit(0);
}

TEST_F(WindowDeathTest, WindowFollowsTheModeAndShowsTheMemory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_window_follows_the_mode(), ::testing::ExitedWithCode(0), "");
}

// Has no exit of its own, because the wait for a key must end the process. If the interrupt
// returned, so would this function, and the death test would fail.
void run_closing_the_window() {
    with_dummy_display();
    CHECK_OR_FAIL(set_video_mode(3) == 1);
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    settle();
    // With all registers zero the keyboard interrupt gets function 0, which waits for a key, and
    // none has been queued.
    pc_regs r = {};
    pc_interrupt(0x16, r);  // waits for a key
}

TEST_F(WindowDeathTest, ClosingTheWindowEndsARunThatWaitsForInput) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_closing_the_window(), ::testing::ExitedWithCode(INPUT_EXHAUSTED_EXIT),
                "The screen window was closed");
}

// Differs from the case above only in calling stop_watch first: closing the window then leaves a
// stop request to be read, and the run goes on.
void run_closing_the_window_of_a_watching_run() {
    with_dummy_display();
    stop_watch();
    CHECK_OR_FAIL(set_video_mode(3) == 1);
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    settle();
    pc_regs r = {};
    pc_interrupt(0x16, r);  // no longer waits
    // The wait is answered with the code of Esc, so a program that sits waiting for a key gets one
    // it can act on.
    CHECK_OR_FAIL(r.ax == 0x011B);
    CHECK_OR_FAIL(stop_requested() == STOP_WINDOW);
    std::exit(0);
}

TEST_F(WindowDeathTest, ClosingTheWindowOfAWatchingRunRequestsTheStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_closing_the_window_of_a_watching_run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

#endif
