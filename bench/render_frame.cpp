// Draws the start-up help screen headless, writes it as a PNG and a text dump, and measures how
// long one frame of the renderer takes (the window redraws about 60 times a second).
//   render_frame [OUT.png [OUT.txt]]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/help_screen.h"
#include "display/plane.h"
#include "platform/host/renderer.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    MachineOptions o;
    o.headless = true;
    o.screenshot_png = argc > 1 ? argv[1] : "help_screen.png";
    o.text_dump = argc > 2 ? argv[2] : "help_screen.txt";
    std::string error;
    if (!MachineStart(o, error)) {
        std::fprintf(stderr, "render_frame: %s\n", error.c_str());
        return 1;
    }
    PrintRaw("\x1b[>5h\x1b[>1h");  // as start-up does: no cursor, row 25 free
    ResetPalette();
    ClearScreen();
    ShowHelpScreen();

    std::vector<uint8_t> frame(FrameBytes);
    RenderFrame(frame.data());  // loads the font
    constexpr int Frames = 200;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < Frames; ++i) RenderFrame(frame.data(), RenderPhaseAt(i * 16));
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
        Frames;
    std::printf("render: %.3f ms per 640x400 frame\n", ms);
    MachineStop();
    std::printf("wrote %s and %s\n", o.screenshot_png.c_str(), o.text_dump.c_str());
    return 0;
}
