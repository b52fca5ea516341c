// The SDL window: the rendered frame scaled by a whole number, and the keyboard.
// Resizing keeps the largest whole-number scale that fits (a smaller window than the frame
// scales it down, keeping its shape); the drawable size is used, so HiDPI screens get sharp
// pixels. Closing the window puts ESC into the keyboard buffer, so the station asks before
// it quits and nothing is lost.
//
// Two threads share the work. The window's own thread owns everything of SDL's video: it blocks
// in SDL_WaitEvent, puts each key into the keyboard buffer as it arrives, and shows the frame
// (the texture scaled by SDL_RenderCopy). The machine's thread, which alone touches the devices,
// draws into that frame only the bands the devices marked as changed, and then wakes the window
// thread with an event. Nothing is drawn while nothing changes: text, palette and mode changes
// are drawn at the next pump (at most 10 ms), plane pixels at most every PlaneInterval, blinking
// text at its edges.
#include "platform/host/window.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/devices.h"
#include "platform/host/renderer.h"
#include "platform/host/sdl_library.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace {
using Clock = std::chrono::steady_clock;

// A received picture grows by a few pixels a millisecond: 20 frames a second show it smoothly.
constexpr auto PlaneInterval = std::chrono::milliseconds(200);
// With nothing to draw the machine still looks now and then (signals, the end of the run).
constexpr int LongestIdleMs = 50;

// The frame and the bands of it not yet in the texture, shared by the two threads.
struct Shared {
    std::mutex lock;
    std::vector<uint8_t> frame;
    uint32_t dirty = 0;
};

// Owned by the window thread, except for `wake` (an SDL event type, set before it starts).
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Uint32 wake = 0;
};

// The machine thread's record of what the frame shows.
struct Drawn {
    Clock::time_point origin, last_plane;
    RenderPhase phase;
    uint32_t phase_bands = 0;
    int cursor_row = -1, cursor_column = -1;
    bool guide = false;
};

enum WakeCode { FrameReady = 1, Leave = 2 };

Shared shared;
Window win;
Drawn drawn;
std::thread window_thread;
std::atomic<bool> window_open{false};

constexpr uint16_t Esc = 0x001B;

// Scan codes of the PC-98 keyboard for the characters of its keys (JIS layout), unshifted and
// shifted alike.
uint8_t ScanCodeOfCharacter(unsigned char c) {
    static const char* const rows[] = {
        "1!", "2\"", "3#", "4$", "5%", "6&", "7'", "8(", "9)", "0", "-=", "^~", "\\|",
    };
    for (int i = 0; i < 13; ++i)
        if (std::strchr(rows[i], c) && c) return static_cast<uint8_t>(0x01 + i);
    static const char letters_q[] = "qwertyuiop";  // 10h ...
    static const char letters_a[] = "asdfghjkl";   // 1Dh ...
    static const char letters_z[] = "zxcvbnm";     // 29h ...
    unsigned char lower = static_cast<unsigned char>(std::tolower(c));
    if (const char* p = std::strchr(letters_q, lower); p && lower)
        return static_cast<uint8_t>(0x10 + (p - letters_q));
    if (const char* p = std::strchr(letters_a, lower); p && lower)
        return static_cast<uint8_t>(0x1D + (p - letters_a));
    if (const char* p = std::strchr(letters_z, lower); p && lower)
        return static_cast<uint8_t>(0x29 + (p - letters_z));
    switch (c) {
        case '@':
        case '`':
            return 0x1A;
        case '[':
        case '{':
            return 0x1B;
        case ';':
        case '+':
            return 0x26;
        case ':':
        case '*':
            return 0x27;
        case ']':
        case '}':
            return 0x28;
        case ',':
        case '<':
            return 0x30;
        case '.':
        case '>':
            return 0x31;
        case '/':
        case '?':
            return 0x32;
        case '_':
            return 0x33;
        case ' ':
            return 0x34;
        default:
            return 0;  // katakana and the rest: no scan code of their own here
    }
}

uint16_t Key(int scan, int character) {
    return static_cast<uint16_t>((scan << 8) | character);
}

// The texture as the window's size allows: the largest whole scale, centred.
void Present() {
    int w = 0, h = 0;
    if (Sdl().GetRendererOutputSize(win.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    int scale = std::min(w / FrameWidth, h / FrameHeight);
    SDL_Rect dest;
    if (scale >= 1) {
        dest = {(w - FrameWidth * scale) / 2, (h - FrameHeight * scale) / 2, FrameWidth * scale,
                FrameHeight * scale};
    } else {
        double f =
            std::min(static_cast<double>(w) / FrameWidth, static_cast<double>(h) / FrameHeight);
        int dw = std::max(1, static_cast<int>(FrameWidth * f));
        int dh = std::max(1, static_cast<int>(FrameHeight * f));
        dest = {(w - dw) / 2, (h - dh) / 2, dw, dh};
    }
    Sdl().SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    Sdl().RenderClear(win.renderer);
    Sdl().RenderCopy(win.renderer, win.texture, nullptr, &dest);
    Sdl().RenderPresent(win.renderer);
}

// The bands the machine drew since the last upload, into the texture.
void Upload() {
    std::lock_guard<std::mutex> g(shared.lock);
    uint32_t d = shared.dirty;
    shared.dirty = 0;
    for (int r = 0; r < DisplayBands;) {
        if (!(d & (uint32_t{1} << r))) {
            ++r;
            continue;
        }
        int first = r;
        while (r < DisplayBands && (d & (uint32_t{1} << r))) ++r;
        SDL_Rect rect{0, first * DisplayBandRows, FrameWidth, (r - first) * DisplayBandRows};
        Sdl().UpdateTexture(win.texture, &rect, shared.frame.data() + 3 * rect.y * FrameWidth,
                            FrameWidth * 3);
    }
}

void Wake(WakeCode code) {
    SDL_Event e{};
    e.type = win.wake;
    e.user.code = code;
    Sdl().PushEvent(&e);
}

void CloseVideo() {
    if (win.texture) Sdl().DestroyTexture(win.texture);
    if (win.renderer) Sdl().DestroyRenderer(win.renderer);
    if (win.window) {
        Sdl().StopTextInput();
        Sdl().DestroyWindow(win.window);
    }
    Uint32 wake = win.wake;
    win = Window{};
    win.wake = wake;
    Sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

// One event; false when the window is to close.
bool Handle(const SDL_Event& e, bool& upload, bool& present);

// The window thread: opens the window, then waits for events until told to leave.
void Run(int scale, std::promise<std::string>* opened) {
    Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");    // the machine handles SIGINT and SIGTERM
    Sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour: sharp pixels
    // Without a GPU, Mesa's software renderer spreads each frame of a 640 x 400 texture over
    // every core, which costs several times what one thread does; a user's own setting stands.
    setenv("LP_NUM_THREADS", "1", 0);
    if (Sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        opened->set_value(std::string("cannot open the window: ") + Sdl().GetError() +
                          " (use --headless where there is no display)");
        return;
    }
    win.window = Sdl().CreateWindow("TEVANO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    FrameWidth * scale, FrameHeight * scale,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (win.window) {
        win.renderer = Sdl().CreateRenderer(win.window, -1, SDL_RENDERER_ACCELERATED);
        if (!win.renderer)
            win.renderer = Sdl().CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (win.renderer)
        win.texture = Sdl().CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB24,
                                          SDL_TEXTUREACCESS_STREAMING, FrameWidth, FrameHeight);
    if (!win.texture) {
        std::string error = std::string("cannot open the window: ") + Sdl().GetError();
        CloseVideo();
        opened->set_value(error);
        return;
    }
    Sdl().SetWindowMinimumSize(win.window, FrameWidth / 4, FrameHeight / 4);
    Sdl().StartTextInput();
    opened->set_value("");
    for (;;) {
        SDL_Event e;
        if (!Sdl().WaitEvent(&e)) continue;
        bool upload = false, present = false, stay = true;
        do stay = Handle(e, upload, present) && stay;
        while (Sdl().PollEvent(&e));
        if (!stay) break;
        if (upload) Upload();
        if (upload || present) Present();
    }
    CloseVideo();
}
}  // namespace

int Pc98KeyForSdl(int32_t sym, uint16_t mod) {
    bool shift = mod & KMOD_SHIFT;
    bool ctrl = mod & KMOD_CTRL;
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        int i = sym - SDLK_F1;
        return Key((shift ? 0x82 : ctrl ? 0x92 : 0x62) + i, 0);
    }
    switch (sym) {
        case SDLK_UP:
            return Key(0x3A, 0);
        case SDLK_LEFT:
            return Key(0x3B, 0);
        case SDLK_RIGHT:
            return Key(0x3C, 0);
        case SDLK_DOWN:
            return Key(0x3D, 0);
        case SDLK_HOME:
            return Key(0x3E, 0);  // HOME_CLR
        case SDLK_END:
            return Key(0x3F, 0);  // HELP
        case SDLK_PAGEDOWN:
            return Key(0x36, 0);  // ROLL UP
        case SDLK_PAGEUP:
            return Key(0x37, 0);  // ROLL DOWN
        case SDLK_INSERT:
            return Key(0x38, 0);
        case SDLK_DELETE:
            return Key(0x39, 0x7F);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key(0x1C, 0x0D);
        case SDLK_ESCAPE:
            return Key(0x00, 0x1B);
        case SDLK_BACKSPACE:
            return Key(0x0E, 0x08);
        case SDLK_TAB:
            return Key(0x0F, 0x09);
        default:
            break;
    }
    // CTRL with a letter gives its control character (CTRL+Q = 11h); no text comes for it.
    if (ctrl && sym >= SDLK_a && sym <= SDLK_z)
        return Key(ScanCodeOfCharacter(static_cast<unsigned char>(sym)), sym - SDLK_a + 1);
    return -1;
}

std::vector<uint16_t> Pc98KeysForText(const char* utf8) {
    std::vector<uint16_t> keys;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        // One UTF-8 character at a time, so that one without a Shift-JIS code can be dropped.
        size_t n = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
        size_t avail = std::strlen(reinterpret_cast<const char*>(p));
        n = std::min(n, avail);
        std::string ch(reinterpret_cast<const char*>(p), n);
        p += n;
        if (ch.size() == 1 && (static_cast<unsigned char>(ch[0]) < 0x20 || ch[0] == 0x7F)) continue;
        std::string sjis = Utf8ToShiftJis(ch);
        if (ch != "?" && sjis.find('?') != std::string::npos) continue;
        if (sjis.size() == 1) {
            unsigned char c = static_cast<unsigned char>(sjis[0]);
            keys.push_back(Key(c < 0x80 ? ScanCodeOfCharacter(c) : 0, c));
        } else {
            for (char b : sjis) keys.push_back(Key(0, static_cast<unsigned char>(b)));
        }
    }
    return keys;
}

namespace {
bool Handle(const SDL_Event& e, bool& upload, bool& present) {
    switch (e.type) {
        case SDL_QUIT:
            KeyboardPush(Esc);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyboardSetShift(e.key.keysym.mod & KMOD_SHIFT);
            if (e.type != SDL_KEYDOWN) break;
            int k = Pc98KeyForSdl(e.key.keysym.sym, e.key.keysym.mod);
            if (k >= 0) KeyboardPush(static_cast<uint16_t>(k));
            break;
        }
        case SDL_TEXTINPUT:
            if (Sdl().GetModState() & KMOD_CTRL) break;  // CTRL combinations came as keys
            for (uint16_t k : Pc98KeysForText(e.text.text)) KeyboardPush(k);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) KeyboardSetShift(false);
            present = true;  // shown, exposed, resized: the texture again
            break;
        default:
            if (e.type == win.wake) {
                if (e.user.code == Leave) return false;
                upload = true;
            }
            break;
    }
    return true;
}

uint64_t MillisecondsSince(Clock::time_point origin, Clock::time_point t) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t - origin).count());
}

uint32_t BandOfRow(int row) {
    return row >= 0 && row < DisplayBands ? uint32_t{1} << row : 0;
}

// What changed on the screen besides what the devices marked: the blink phase, the cursor, the
// function-key guide row.
uint32_t PhaseAndCursorBands(RenderPhase phase) {
    uint32_t bands = 0;
    if (phase.blink_visible != drawn.phase.blink_visible ||
        phase.cursor_visible != drawn.phase.cursor_visible)
        bands |= drawn.phase_bands;
    int row = TextCursorShown() ? TextCursorRow() : -1;
    if (row != drawn.cursor_row || TextCursorColumn() != drawn.cursor_column)
        bands |= BandOfRow(row) | BandOfRow(drawn.cursor_row);
    if (FunctionKeyRowShown() != drawn.guide) bands |= BandOfRow(TextRows - 1);
    return bands;
}

// Milliseconds from `ms` to the next change of either blink phase.
int NextPhaseEdgeMs(uint64_t ms) {
    auto until = [ms](uint64_t period, uint64_t on) {
        uint64_t into = ms % period;
        return static_cast<int>(into < on ? on - into : period - into);
    };
    return std::min(until(1066, 800), until(533, 400));
}
}  // namespace

bool WindowOpen(int scale, std::string& error) {
    WindowClose();
    scale = std::clamp(scale, 1, 8);
    if (!LoadSdl(error)) {
        error = "cannot open the window: " + error + ", or use --headless";
        return false;
    }
    if (win.wake == 0) {
        win.wake = Sdl().RegisterEvents(1);
        if (win.wake == static_cast<Uint32>(-1)) {
            win.wake = 0;
            error = "cannot open the window: no SDL event left for it";
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> g(shared.lock);
        shared.frame.assign(FrameBytes, 0);
        shared.dirty = 0;
    }
    drawn = Drawn{};
    drawn.origin = Clock::now();
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    window_thread = std::thread([scale, &opened] {
        Run(scale, &opened);
        Sdl().TLSCleanup();  // SDL's own data for a thread it did not start (its error buffer)
    });
    error = result.get();
    if (!error.empty()) {
        window_thread.join();
        return false;
    }
    window_open = true;
    DisplayMark(AllDisplayBands);
    WindowPump();
    return true;
}

void WindowClose() {
    if (!window_thread.joinable()) return;
    window_open = false;
    Wake(Leave);
    window_thread.join();
}

bool WindowPresent() {
    return window_open;
}

// X11 or Wayland; SDL's video drivers find the display the same way.
bool DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void WindowPump() {
    if (!window_open) return;
    Clock::time_point now = Clock::now();
    RenderPhase phase = RenderPhaseAt(MillisecondsSince(drawn.origin, now));
    uint32_t extra = PhaseAndCursorBands(phase);
    bool urgent = false;
    uint32_t marked = DisplayPendingBands(&urgent);
    if (!(marked | extra)) return;
    if (!urgent && !extra && now - drawn.last_plane < PlaneInterval) return;
    uint32_t bands = DisplayTakeBands() | extra;
    {
        std::lock_guard<std::mutex> g(shared.lock);
        RenderBands(shared.frame.data(), phase, bands);
        shared.dirty |= bands;
    }
    drawn.phase = phase;
    drawn.phase_bands = PhaseBands();
    drawn.cursor_row = TextCursorShown() ? TextCursorRow() : -1;
    drawn.cursor_column = TextCursorColumn();
    drawn.guide = FunctionKeyRowShown();
    drawn.last_plane = now;
    Wake(FrameReady);
}

int WindowIdleMs() {
    if (!window_open) return -1;
    Clock::time_point now = Clock::now();
    int ms = LongestIdleMs;
    bool urgent = false;
    if (DisplayPendingBands(&urgent)) {
        auto due = drawn.last_plane + PlaneInterval;
        ms = urgent || due <= now
                 ? 0
                 : static_cast<int>(
                       std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count()) +
                       1;
    }
    if (drawn.phase_bands) ms = std::min(ms, NextPhaseEdgeMs(MillisecondsSince(drawn.origin, now)));
    return std::max(ms, 0);
}
