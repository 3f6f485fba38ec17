// The presenter: the emulated screen in an SDL2 window, scaled by a whole
// factor, and the window's keys, pointer and buttons fed into the input
// queue. Without a display (or without SDL2) nothing is shown.
#include "pc_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef QK_HAVE_SDL
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#endif

namespace {

// 0 with a display, 1 without, -1 not yet decided.
int headless_state = -1;

int headless_by_environment() {
    const char *h = std::getenv("QK_HEADLESS");
    if (h && *h && std::strcmp(h, "0") != 0) return 1;
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!w || !*w)) return 1;
    return 0;
}

}  // namespace

int pc_headless() {
    if (headless_state < 0) headless_state = headless_by_environment();
    return headless_state;
}

void pc_no_window() { headless_state = 1; }

#ifndef QK_HAVE_SDL

void pc_present() { headless_state = 1; }
int pc_window_pixels(int &width, int &height, std::vector<uint32_t> &rgb) {
    width = height = 0;
    rgb.clear();
    return -1;
}
int pc_window_scale() { return 1; }
namespace {
int closed_flag = 0;  // set by the script's close directive
}
void window_reset_input() { closed_flag = 0; }
int window_live() { return 0; }
int window_closed() { return closed_flag; }
void window_close_by_user() { closed_flag = 1; }
void window_warp(int, int) {}

#else

namespace {

struct window_state {
    int started;  // SDL's video subsystem is up
    SDL_Window *window;
    SDL_Renderer *renderer;
    SDL_Texture *texture;
    int width, height;  // the emulated screen's size
    int scale;
    uint64_t drawn;                // generation shown last
    uint32_t drawn_at, polled_at;  // SDL ticks
    int closed_by_user;            // stays closed until the next text screen
    int lost;                      // killed from outside or the display gone: never touched again
    int buttons;
    std::vector<uint32_t> rgb;
};
window_state win = {0, nullptr, nullptr, nullptr, 0, 0, 1, 0, 0, 0, 0, 0, 0, {}};

// Redraws at most this often while the memory keeps changing.
constexpr uint32_t REDRAW_MS = 15;
// Window events are fetched at most this often.
constexpr uint32_t POLL_MS = 2;

// The window library is loaded when the first window opens, so that a run
// without one (a batch run, a plot written to a file) never loads it and
// the libraries it needs. Its functions, taken by name:
// clang-format off
#define QK_SDL_FUNCTIONS(F)                                                                                     \
    F(SetHint) F(Init) F(Quit) F(GetError) F(GetDisplayUsableBounds) F(CreateWindow) F(CreateRenderer)           \
    F(CreateTexture) F(ShowCursor) F(DestroyTexture) F(DestroyRenderer) F(DestroyWindow) F(UpdateTexture)        \
    F(RenderClear) F(RenderCopy) F(GetTicks) F(PollEvent) F(RenderPresent) F(RenderReadPixels)                  \
    F(GetWindowWMInfo) F(GetMouseFocus) F(WarpMouseInWindow) F(PumpEvents) F(FlushEvent) F(GetWindowSize)       \
    F(GetModState)
// clang-format on
struct sdl_library {
#define QK_SDL_POINTER(name) decltype(&SDL_##name) name;
    QK_SDL_FUNCTIONS(QK_SDL_POINTER)
#undef QK_SDL_POINTER
};
sdl_library sdl = {};

const char *const SDL_LIBRARY_NAMES[] = {"libSDL2-2.0.so.0", "libSDL2.so"};

void give_up(const char *what) {
    std::fprintf(stderr, "\nWARNING: No window (%s: %s); running without display\n", what, sdl.GetError());
    headless_state = 1;
}

// Loads the library once. false (and headless from then on) when it or
// one of its functions is missing.
bool load_sdl() {
    static void *library = nullptr;
    if (library) return true;
    for (const char *name : SDL_LIBRARY_NAMES)
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    const char *missing = library ? nullptr : SDL_LIBRARY_NAMES[0];
#define QK_SDL_TAKE(name)                                                                 \
    if (library && !missing) {                                                            \
        sdl.name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(library, "SDL_" #name)); \
        if (!sdl.name) missing = "SDL_" #name;                                            \
    }
    QK_SDL_FUNCTIONS(QK_SDL_TAKE)
#undef QK_SDL_TAKE
    if (!missing) return true;
    std::fprintf(stderr, "\nWARNING: No window (%s: %s); running without display\n", missing, dlerror());
    if (library) dlclose(library);
    library = nullptr;
    sdl = {};
    headless_state = 1;
    return false;
}

void close_window() {
    if (win.texture) sdl.DestroyTexture(win.texture);
    if (win.renderer) sdl.DestroyRenderer(win.renderer);
    if (win.window) sdl.DestroyWindow(win.window);
    win.texture = nullptr;
    win.renderer = nullptr;
    win.window = nullptr;
    win.width = win.height = 0;
    win.buttons = 0;
}

void shut_down() {
    if (win.lost) return;  // nothing to tidy on a display that is gone
    close_window();
    if (win.started) sdl.Quit();
    win.started = 0;
}

// The window is gone under the program: from now on the run is headless
// and winds up as EXIT does, its picks written.
void lose_window() {
    win.lost = 1;
    win.window = nullptr;
    win.renderer = nullptr;
    win.texture = nullptr;
    win.buttons = 0;
    headless_state = 1;
    stop_request(STOP_DISPLAY_LOST);
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The X library ends the program with status 1 when its connection breaks
// (the window killed from outside, the server gone). Its handlers are
// replaced where the library allows it, so that the loss is a stop request
// instead; the X calls still running then fail quietly.
int quiet_io_error(Display *) { return 0; }
void display_lost(Display *, void *) { lose_window(); }

// A window destroyed by another client (the connection still up) shows as
// errors of the requests on it, which the X library's default handler
// answers by ending the program: they are a lost window too.
Window our_window = 0;
Display *our_display = nullptr;
XErrorHandler previous_error = nullptr;
Status (*window_attributes)(Display *, Window, XWindowAttributes *) = nullptr;
int window_error(Display *display, XErrorEvent *e) {
    if (our_window != 0 && e->resourceid == our_window) {
        lose_window();
        return 0;
    }
    return previous_error ? previous_error(display, e) : 0;
}

// The window library may make no request on a window destroyed while the
// screen stands still; when the window vanishes from view a question about
// it makes the error, if it is gone.
void probe_window() {
    if (win.lost || !window_attributes || !our_display || our_window == 0) return;
    XWindowAttributes attributes;
    window_attributes(our_display, our_window, &attributes);
}

void watch_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl.GetWindowWMInfo(win.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    auto set_error = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
    if (set_error) {
        our_window = info.info.x11.window;
        our_display = info.info.x11.display;
        window_attributes =
            reinterpret_cast<Status (*)(Display *, Window, XWindowAttributes *)>(dlsym(x11, "XGetWindowAttributes"));
        XErrorHandler before = set_error(window_error);
        if (before != window_error) previous_error = before;
    }
    auto set_io = reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(dlsym(x11, "XSetIOErrorHandler"));
    auto set_exit =
        reinterpret_cast<void (*)(Display *, XIOErrorExitHandler, void *)>(dlsym(x11, "XSetIOErrorExitHandler"));
    if (set_io && set_exit) {
        set_io(quiet_io_error);
        set_exit(info.info.x11.display, display_lost, nullptr);
    }
    dlclose(x11);  // still loaded by the window library
}
#else
void watch_display() {}
void probe_window() {}
#endif

bool start() {
    if (win.started) return true;
    if (!load_sdl()) return false;
    // Ctrl-C stays the terminal's business.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.Init(SDL_INIT_VIDEO) != 0) {
        give_up("SDL_Init");
        return false;
    }
    win.started = 1;
    std::atexit(shut_down);
    return true;
}

int fitting_scale(int width, int height) {
    const char *s = std::getenv("QK_SCALE");
    if (s && *s) {
        int v = std::atoi(s);
        if (v >= 1 && v <= 8) return v;
    }
    SDL_Rect usable;
    if (sdl.GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int scale = 1;
    for (int f = 2; f <= 4; ++f)
        if (width * f <= usable.w && height * f <= usable.h) scale = f;
    return scale;
}

bool open_window(const pc_screen &s) {
    close_window();
    win.scale = fitting_scale(s.width, s.height);
    win.window = sdl.CreateWindow("QUAKEKIT screen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  s.width * win.scale, s.height * win.scale, SDL_WINDOW_RESIZABLE);
    if (!win.window) {
        give_up("SDL_CreateWindow");
        return false;
    }
    win.renderer = sdl.CreateRenderer(win.window, -1, 0);
    if (!win.renderer) win.renderer = sdl.CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    if (!win.renderer) {
        give_up("SDL_CreateRenderer");
        close_window();
        return false;
    }
    sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    win.texture =
        sdl.CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s.width, s.height);
    if (!win.texture) {
        give_up("SDL_CreateTexture");
        close_window();
        return false;
    }
    // The program draws its own cursor; the host's would only confuse.
    sdl.ShowCursor(SDL_DISABLE);
    watch_display();
    win.width = s.width;
    win.height = s.height;
    win.drawn = pc_video_generation() - 1;
    return true;
}

// Decodes the memory into the texture and copies it to the back buffer.
void compose(const pc_screen &s) {
    win.rgb.resize(static_cast<size_t>(s.width) * s.height);
    pc_decode_rgb(s, win.rgb.data());
    sdl.UpdateTexture(win.texture, nullptr, win.rgb.data(), s.width * 4);
    sdl.RenderClear(win.renderer);
    sdl.RenderCopy(win.renderer, win.texture, nullptr, nullptr);
    win.drawn = pc_video_generation();
    win.drawn_at = sdl.GetTicks();
}

// Scan codes of the keys that type no character, and of the keypad.
struct special_key {
    SDL_Scancode sdl;
    uint16_t code;
};
const special_key special_keys[] = {
    {SDL_SCANCODE_ESCAPE, 0x011B},    {SDL_SCANCODE_RETURN, 0x1C0D},    {SDL_SCANCODE_KP_ENTER, 0x1C0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E08}, {SDL_SCANCODE_TAB, 0x0F09},       {SDL_SCANCODE_UP, 0x4800},
    {SDL_SCANCODE_DOWN, 0x5000},      {SDL_SCANCODE_LEFT, 0x4B00},      {SDL_SCANCODE_RIGHT, 0x4D00},
    {SDL_SCANCODE_HOME, 0x4700},      {SDL_SCANCODE_END, 0x4F00},       {SDL_SCANCODE_PAGEUP, 0x4900},
    {SDL_SCANCODE_PAGEDOWN, 0x5100},  {SDL_SCANCODE_INSERT, 0x5200},    {SDL_SCANCODE_DELETE, 0x5300},
    {SDL_SCANCODE_F1, 0x3B00},        {SDL_SCANCODE_F2, 0x3C00},        {SDL_SCANCODE_F3, 0x3D00},
    {SDL_SCANCODE_F4, 0x3E00},        {SDL_SCANCODE_F5, 0x3F00},        {SDL_SCANCODE_F6, 0x4000},
    {SDL_SCANCODE_F7, 0x4100},        {SDL_SCANCODE_F8, 0x4200},        {SDL_SCANCODE_F9, 0x4300},
    {SDL_SCANCODE_F10, 0x4400},       {SDL_SCANCODE_KP_DIVIDE, 0x352F}, {SDL_SCANCODE_KP_MULTIPLY, 0x372A},
    {SDL_SCANCODE_KP_MINUS, 0x4A2D},  {SDL_SCANCODE_KP_PLUS, 0x4E2B},
};

// Keypad keys: scan code, and the digit they type with NumLock on.
struct keypad_key {
    SDL_Scancode sdl;
    uint8_t scan;
    char digit;
};
const keypad_key keypad_keys[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7'}, {SDL_SCANCODE_KP_8, 0x48, '8'},      {SDL_SCANCODE_KP_9, 0x49, '9'},
    {SDL_SCANCODE_KP_4, 0x4B, '4'}, {SDL_SCANCODE_KP_5, 0x4C, '5'},      {SDL_SCANCODE_KP_6, 0x4D, '6'},
    {SDL_SCANCODE_KP_1, 0x4F, '1'}, {SDL_SCANCODE_KP_2, 0x50, '2'},      {SDL_SCANCODE_KP_3, 0x51, '3'},
    {SDL_SCANCODE_KP_0, 0x52, '0'}, {SDL_SCANCODE_KP_PERIOD, 0x53, '.'},
};

// The shift flags of the BIOS for the window's modifier keys.
int shift_flags(uint16_t mod) {
    return ((mod & KMOD_RSHIFT) ? SHIFT_RIGHT : 0) | ((mod & KMOD_LSHIFT) ? SHIFT_LEFT : 0) |
           ((mod & KMOD_CTRL) ? SHIFT_CTRL : 0) | ((mod & KMOD_ALT) ? SHIFT_ALT : 0);
}

// The BIOS code of a key press, 0 for keys the BIOS does not report.
uint16_t bios_code(const SDL_Keysym &k) {
    if (k.mod & KMOD_CTRL) {
        if (k.scancode == SDL_SCANCODE_LEFT) return 0x7300;
        if (k.scancode == SDL_SCANCODE_RIGHT) return 0x7400;
    }
    for (const keypad_key &p : keypad_keys)
        if (p.sdl == k.scancode)
            return static_cast<uint16_t>(p.scan << 8 | ((k.mod & KMOD_NUM) ? static_cast<uint8_t>(p.digit) : 0));
    for (const special_key &s : special_keys)
        if (s.sdl == k.scancode) return s.code;
    if (k.sym < 0x20 || k.sym > 0x7E) return 0;
    char plain = static_cast<char>(k.sym);
    uint16_t code = pc_key_for_char(plain);
    if (!code) return 0;
    uint8_t scan = static_cast<uint8_t>(code >> 8);
    if (k.mod & KMOD_ALT) return static_cast<uint16_t>(scan << 8);
    if ((k.mod & KMOD_CTRL) && plain >= 'a' && plain <= 'z')
        return static_cast<uint16_t>(scan << 8 | (plain - 'a' + 1));
    bool shift = (k.mod & KMOD_SHIFT) != 0;
    if (plain >= 'a' && plain <= 'z' && (k.mod & KMOD_CAPS)) shift = !shift;
    if (!shift) return code;
    // The shifted character of the same key.
    for (int c = 0x21; c <= 0x7E; ++c) {
        uint16_t other = pc_key_for_char(static_cast<char>(c));
        if ((other >> 8) == scan && static_cast<char>(c) != plain) return other;
    }
    return code;
}

// The window may be resized: the picture is stretched over it, and its
// points map to the screen's pixels in proportion.
void window_size(int &w, int &h) {
    sdl.GetWindowSize(win.window, &w, &h);
    if (w < 1) w = win.width * win.scale;
    if (h < 1) h = win.height * win.scale;
}

void to_pixel(int x, int y, int &row, int &column) {
    int w = 0, h = 0;
    window_size(w, h);
    column = static_cast<int>(static_cast<long>(x) * win.width / w);
    row = static_cast<int>(static_cast<long>(y) * win.height / h);
}

void handle(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN: {
        input_shifts(shift_flags(e.key.keysym.mod));
        uint16_t code = bios_code(e.key.keysym);
        if (code) input_key(code);
        break;
    }
    case SDL_KEYUP: input_shifts(shift_flags(e.key.keysym.mod)); break;
    // A scripted run takes no motion, buttons or wheel from the user's
    // pointer, wherever it rests.
    case SDL_MOUSEMOTION:
        if (!script_active()) {
            int row = 0, column = 0;
            to_pixel(e.motion.x, e.motion.y, row, column);
            input_point(row, column);
        }
        break;
    case SDL_MOUSEWHEEL: {
        if (script_active()) break;
        int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (steps) input_wheel(steps, shift_flags(static_cast<uint16_t>(sdl.GetModState())));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (script_active()) break;
        int bit = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2 : 0;
        if (e.type == SDL_MOUSEBUTTONDOWN) win.buttons |= bit;
        else win.buttons &= ~bit;
        input_buttons(win.buttons);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            win.drawn = pc_video_generation() - 1;
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && win.buttons) {
            win.buttons = 0;
            input_buttons(0);
        }
        if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
            e.window.event == SDL_WINDOWEVENT_LEAVE)
            probe_window();
        break;
    case SDL_QUIT: window_close_by_user(); break;
    default: break;
    }
}

}  // namespace

void pc_present() {
    if (pc_headless()) return;
    pc_screen s = pc_screen_now();
    if (s.kind == SCREEN_TEXT) {
        close_window();
        win.closed_by_user = 0;
        return;
    }
    if (win.closed_by_user) return;
    if (!start()) return;
    if (!win.window || s.width != win.width || s.height != win.height) {
        if (!open_window(s)) return;
    }
    uint32_t now = sdl.GetTicks();
    if (now - win.polled_at >= POLL_MS) {
        win.polled_at = now;
        SDL_Event e;
        while (win.window && sdl.PollEvent(&e)) handle(e);
        if (!win.window) return;
    }
    if (win.drawn != pc_video_generation() && now - win.drawn_at >= REDRAW_MS) {
        compose(s);
        sdl.RenderPresent(win.renderer);
    }
}

int pc_window_pixels(int &width, int &height, std::vector<uint32_t> &rgb) {
    width = height = 0;
    rgb.clear();
    pc_present();
    if (!win.window) return -1;
    pc_screen s = pc_screen_now();
    compose(s);
    int w = 0, h = 0;
    window_size(w, h);
    rgb.resize(static_cast<size_t>(w) * h);
    int status = sdl.RenderReadPixels(win.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, rgb.data(), w * 4);
    sdl.RenderPresent(win.renderer);
    if (status != 0) {
        rgb.clear();
        return -1;
    }
    for (uint32_t &p : rgb) p &= 0xFFFFFF;
    width = w;
    height = h;
    return 0;
}

int pc_window_scale() { return win.window ? win.scale : 1; }

void window_reset_input() {
    win.buttons = 0;
    win.closed_by_user = 0;
}

int window_live() { return win.window != nullptr; }

// Only a pointer over the window is taken along; one elsewhere is the
// user's business. The motion events queued before the jump are dropped.
void window_warp(int row, int column) {
    if (!win.window || script_active() || sdl.GetMouseFocus() != win.window) return;
    int w = 0, h = 0;
    window_size(w, h);
    sdl.WarpMouseInWindow(win.window, static_cast<int>((column + 0.5) * w / win.width),
                          static_cast<int>((row + 0.5) * h / win.height));
    sdl.PumpEvents();
    sdl.FlushEvent(SDL_MOUSEMOTION);
}

int window_closed() { return win.closed_by_user; }

// Closing the window takes the user away: a run that watches for stop
// requests winds up, any other run still waiting for input ends through the
// input queue's idle rule.
void window_close_by_user() {
    close_window();
    win.closed_by_user = 1;
}

#endif
