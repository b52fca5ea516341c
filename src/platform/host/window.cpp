// The SDL window: the rendered frame scaled by a whole number, and the keyboard.
// Resizing keeps the largest whole-number scale that fits (a smaller window than the frame
// scales it down, keeping its shape); the drawable size is used, so HiDPI screens get sharp
// pixels. Closing the window puts ESC into the keyboard buffer, so the station asks before
// it quits and nothing is lost.
#include "platform/host/window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/devices.h"
#include "platform/host/renderer.h"
#include "platform/terminal.h"

namespace {
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint8_t> frame;
} win;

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

void Present() {
    if (!win.window) return;
    RenderFrame(win.frame.data(), RenderPhaseAt(SDL_GetTicks64()));
    SDL_UpdateTexture(win.texture, nullptr, win.frame.data(), FrameWidth * 3);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(win.renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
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
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    SDL_RenderCopy(win.renderer, win.texture, nullptr, &dest);
    SDL_RenderPresent(win.renderer);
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

bool WindowOpen(int scale, std::string& error) {
    scale = std::clamp(scale, 1, 8);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");    // the machine handles SIGINT and SIGTERM
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour: sharp pixels
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open the window: ") + SDL_GetError() +
                " (use --headless where there is no display)";
        return false;
    }
    win.window = SDL_CreateWindow("TEVANO", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  FrameWidth * scale, FrameHeight * scale,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (win.window) {
        win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_ACCELERATED);
        if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (win.renderer)
        win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB24,
                                        SDL_TEXTUREACCESS_STREAMING, FrameWidth, FrameHeight);
    if (!win.texture) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        WindowClose();
        return false;
    }
    SDL_SetWindowMinimumSize(win.window, FrameWidth / 4, FrameHeight / 4);
    win.frame.assign(FrameBytes, 0);
    SDL_StartTextInput();
    Present();
    return true;
}

void WindowClose() {
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) {
        SDL_StopTextInput();
        SDL_DestroyWindow(win.window);
    }
    bool was_open = win.window || win.renderer || win.texture;
    win = Window{};
    if (was_open || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowPresent() {
    return win.window != nullptr;
}

// X11 or Wayland; SDL's video drivers find the display the same way.
bool DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void WindowPump() {
    if (!win.window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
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
                if (SDL_GetModState() & KMOD_CTRL) break;  // CTRL combinations came as keys
                for (uint16_t k : Pc98KeysForText(e.text.text)) KeyboardPush(k);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) KeyboardSetShift(false);
                break;
            default:
                break;
        }
    }
    Present();
}
