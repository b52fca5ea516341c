// The window: key mapping, synthetic SDL events, and under Xvfb the real thing (frame on the
// screen, keys sent with xdotool). The Xvfb test is skipped where Xvfb, xdotool or ImageMagick's
// import are missing.
#include "platform/host/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "display/console.h"
#include "display/help_screen.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "platform/devices.h"
#include "platform/host/png.h"
#include "platform/host/renderer.h"
#include "platform/machine.h"
#include "support/audio.h"
#include "support/tools.h"

// Follows input from SDL into the keyboard buffer and the frame out to the window. Tables check
// the two conversions first, one for key presses and one for typed text. Then a machine with a
// window runs twice: on SDL's offscreen driver with pushed events, and on a private X server with
// input from xdotool. Both runs set the environment before MachineStart, because SDL picks its
// video driver when it is initialised, and both collect keys by polling against a deadline.
extern char** environ;

TEST(WindowKeys, KeyPresses) {
    struct Case {
        int32_t sym;
        uint16_t mod;
        int key;  // scan << 8 | character, -1 for none
    };
    // 1C0Dh is scan 1Ch with character 0Dh. Plain printable keys give -1 here because their
    // characters come as text events; a code from both would enter the letter twice.
    const Case cases[] = {
        {SDLK_F1, KMOD_NONE, 0x6200},       {SDLK_F1, KMOD_LSHIFT, 0x8200},
        {SDLK_F2, KMOD_NONE, 0x6300},       {SDLK_F2, KMOD_RSHIFT, 0x8300},
        {SDLK_F4, KMOD_NONE, 0x6500},       {SDLK_F9, KMOD_LSHIFT, 0x8A00},
        {SDLK_F10, KMOD_NONE, 0x6B00},      {SDLK_F10, KMOD_LSHIFT, 0x8B00},
        {SDLK_UP, KMOD_NONE, 0x3A00},       {SDLK_LEFT, KMOD_LSHIFT, 0x3B00},
        {SDLK_RIGHT, KMOD_NONE, 0x3C00},    {SDLK_DOWN, KMOD_NONE, 0x3D00},
        {SDLK_HOME, KMOD_NONE, 0x3E00},     {SDLK_RETURN, KMOD_NONE, 0x1C0D},
        {SDLK_KP_ENTER, KMOD_NONE, 0x1C0D}, {SDLK_ESCAPE, KMOD_NONE, 0x001B},
        {SDLK_q, KMOD_LCTRL, 0x1011},       {SDLK_q, KMOD_NONE, -1},
        {SDLK_SPACE, KMOD_NONE, -1},        {SDLK_a, KMOD_LSHIFT, -1},
        {SDLK_F11, KMOD_NONE, -1},          {SDLK_LSHIFT, KMOD_LSHIFT, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pc98KeyForSdl(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym) << " " << c.mod;
}

TEST(WindowKeys, TypedText) {
    struct Case {
        const char* utf8;
        std::vector<uint16_t> keys;
    };
    // Y and y share scan 15h and differ only in the character, 59h and 79h. Characters outside
    // ASCII carry scan 0.
    const Case cases[] = {
        {"a", {0x1D61}},
        {"Y", {0x1559}},
        {"y", {0x1579}},
        {" ", {0x3420}},
        {"1!", {0x0131, 0x0121}},
        {"ｱ", {0x00B1}},
        {"漢", {0x008A, 0x00BF}},  // lead byte, then second byte
        {"\x01", {}},
        {"😀", {}},  // no Shift-JIS code
        {"?", {0x323F}},
    };
    for (const auto& c : cases) EXPECT_EQ(Pc98KeysForText(c.utf8), c.keys) << c.utf8;
}

namespace {
// Sets an environment variable for the length of a scope, then puts the earlier state back.
struct EnvVar {
    std::string name, old;
    // Tells an unset variable from an empty one, so that the destructor removes what was not there
    // before.
    bool had;
    EnvVar(const char* n, const std::string& value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // Copied before setenv, which may invalidate the string getenv returned.
        if (had) old = o;
        setenv(n, value.c_str(), 1);
    }
    ~EnvVar() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Returns as soon as `wanted` keys are there, or with fewer once the time is up. The inner loop
// empties the buffer, so surplus keys already waiting are returned too and make the caller's
// comparison fail.
std::vector<uint16_t> KeysWithin(size_t wanted, double seconds) {
    std::vector<uint16_t> keys;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (keys.size() < wanted && std::chrono::steady_clock::now() < until) {
        WindowPump();
        while (KeyAvailable()) keys.push_back(ReadKey());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return keys;
}

// SDL_PushEvent copies the event, so a local one will do. `mod` is the modifier state the event
// itself reports; pushing a Shift press does not add it to later events.
void PushKey(SDL_Keycode sym, uint16_t mod, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}
}  // namespace

TEST(Window, EventsWithoutADisplay) {
    EnvVar driver("SDL_VIDEODRIVER", "offscreen");
    MachineOptions o;
    o.headless = false;
    std::string error;
    if (!MachineStart(o, error)) GTEST_SKIP() << "no offscreen video: " << error;
    ASSERT_TRUE(WindowPresent());
    // The window's thread takes the events and puts the keys into the buffer.
    PushKey(SDLK_LSHIFT, KMOD_LSHIFT);
    PushKey(SDLK_F1, KMOD_LSHIFT);
    EXPECT_EQ(KeysWithin(1, 2.0), (std::vector<uint16_t>{0x8200}));
    // F1 was queued behind the Shift press, so its arrival shows that Shift has been handled and
    // the state can be read.
    EXPECT_EQ(ShiftStatus() & 1, 1);
    EXPECT_EQ(KeyGroupState(0x0E) & 1, 1);
    PushKey(SDLK_LSHIFT, KMOD_NONE, false);
    PushKey(SDLK_RETURN, KMOD_NONE);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "y");
    SDL_PushEvent(&text);
    SDL_Event quit{};
    quit.type = SDL_QUIT;  // closing the window
    SDL_PushEvent(&quit);
    std::vector<uint16_t> keys = KeysWithin(3, 2.0);
    // Characters are read without their scan code: y maps to 1579h and arrives as 0079h. The close
    // request comes last, as the Escape character 001Bh.
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x000D, 0x0079, 0x001B}));
    EXPECT_EQ(ShiftStatus() & 1, 0);
    MachineStop();
    EXPECT_FALSE(WindowPresent());
}

namespace {
// Standard output of a shell command without trailing newlines and blanks. The exit status is
// ignored: a command that fails silently gives an empty string.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A private X server for the test, ended by its process id.
struct Xvfb {
    // -1 while there is no server. Stop sets it back, so the destructor may call Stop again.
    pid_t pid = -1;
    std::string display;
    Xvfb() {
        for (int n = 90; n < 200; ++n) {
            struct stat st;
            std::string number = std::to_string(n);
            std::string socket = "/tmp/.X11-unix/X" + number;
            std::string lock = "/tmp/.X" + number + "-lock";
            // Either file marks the display number as taken, even if a dead server left it behind.
            // Only the first free number is tried.
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
            display = ":" + number;
            std::vector<std::string> args = {"Xvfb",         display,     "-screen", "0",
                                             "1600x1000x24", "-nolisten", "tcp"};
            // These pointers lead into the strings of `args`, which must stay unchanged until the
            // spawn; the list has to end with a null pointer.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&fa);
            // posix_spawnp returns the error number itself and leaves `pid` unspecified on
            // failure, hence the reset.
            if (rc != 0) {
                pid = -1;
                return;
            }
            // The socket's appearance shows that the server is up; 500 waits of 10 ms allow it
            // about 5 seconds.
            for (int i = 0; i < 500; ++i) {
                if (stat(socket.c_str(), &st) == 0) return;
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // it gave up
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            Stop();
            return;
        }
    }
    bool Running() const { return pid > 0; }
    void Stop() {
        // The test for a positive id matters: kill with -1 would signal every process the user may
        // signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Xvfb() { Stop(); }
};

// The window's picture as the X server has it.
bool Capture(const std::string& window_id, const std::string& path, std::vector<uint8_t>& rgb,
             int& w, int& h) {
    std::string cmd = "timeout 10 import -window " + window_id + " png24:" + path + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    std::string error;
    return ReadPngRgb(path, rgb, w, h, error);
}

// Pixels of `shot` that differ from the frame scaled by `scale` and placed at (x0, y0).
int Differences(const std::vector<uint8_t>& shot, int w, const std::vector<uint8_t>& frame,
                int scale, int x0, int y0) {
    int n = 0;
    for (int y = 0; y < FrameHeight * scale; ++y)
        for (int x = 0; x < FrameWidth * scale; ++x) {
            const uint8_t* s = &shot[3 * ((y0 + y) * w + x0 + x)];
            // Integer division maps each block of scale x scale pixels to one frame pixel: at
            // scale 2, (1279, 799) comes from (639, 399).
            const uint8_t* f = &frame[3 * ((y / scale) * FrameWidth + x / scale)];
            n += s[0] != f[0] || s[1] != f[1] || s[2] != f[2];
        }
    return n;
}
}  // namespace

TEST(Window, UnderXvfbShowsTheFrameAndTakesKeys) {
    if (!RequireTools({"Xvfb", "xdotool", "import", "timeout"})) return;
    Xvfb x;
    if (!x.Running()) GTEST_SKIP() << "Xvfb did not start";
    EnvVar display("DISPLAY", x.display);
    EnvVar driver("SDL_VIDEODRIVER", "x11");
    std::string dir = TempDir();

    MachineOptions o;
    o.headless = false;
    o.window_scale = 2;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    PrintRaw("\x1b[>5h\x1b[>1h");
    ResetPalette();
    ClearScreen();
    ShowHelpScreen();
    std::vector<uint8_t> frame(FrameBytes);
    // Drawn once and used for both comparisons, so nothing may change the screen before the second
    // one.
    RenderFrame(frame.data());
    WindowPump();

    std::string id =
        Output("timeout 10 xdotool search --sync --name '^TEVANO$' 2>/dev/null | head -1");
    ASSERT_FALSE(id.empty()) << "no window named TEVANO";

    // The same frame as the headless renderer, every pixel doubled.
    std::vector<uint8_t> shot;
    int w = 0, h = 0;
    // The first captures may come before the window has drawn the frame; the checks after the loop
    // decide.
    for (int attempt = 0; attempt < 20; ++attempt) {
        WindowPump();
        ASSERT_TRUE(Capture(id, dir + "/window.png", shot, w, h));
        if (w == 1280 && h == 800 && Differences(shot, w, frame, 2, 0, 0) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // These must stop the test on failure, since Differences indexes the shot by the full frame
    // size and would read past a smaller one.
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 800);
    EXPECT_EQ(Differences(shot, w, frame, 2, 0, 0), 0);

    // Resized, it keeps the largest whole scale that fits, centred.
    std::system(("timeout 10 xdotool windowsize " + id + " 700 500").c_str());
    // Stays -1 if the window never reaches the new size, so the final check fails then too.
    int diff = -1;
    for (int attempt = 0; attempt < 20; ++attempt) {
        WindowPump();
        ASSERT_TRUE(Capture(id, dir + "/resized.png", shot, w, h));
        // 700 x 500 holds 640 x 400 only once, which leaves margins of (700 - 640) / 2 = 30 and
        // (500 - 400) / 2 = 50.
        if (w == 700 && h == 500 && (diff = Differences(shot, w, frame, 1, 30, 50)) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(w, 700);
    EXPECT_EQ(diff, 0);

    // Keys typed into the window arrive as the KeyCodes the system compares.
    FlushKeyboard();
    std::system(("timeout 10 xdotool key --window " + id +
                 " F1 shift+F1 F10 Home Return Escape Left ctrl+q a space shift+y")
                    .c_str());
    // Eleven keystrokes, eleven codes: Shift and Ctrl add none of their own.
    std::vector<uint16_t> keys = KeysWithin(11, 5.0);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x6200, 0x8200, 0x6B00, 0x3E00, 0x000D, 0x001B, 0x3B00,
                                           0x0011, 0x0061, 0x0020, 0x0059}));
    MachineStop();
}
