// libFuzzer target: the console driver on arbitrary bytes, then the renderer and the text dump
// over whatever it left. No input may move the cursor off the screen or touch memory outside
// the cells.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/renderer.h"
#include "platform/machine.h"
#include "platform/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        MachineOptions o;
        std::string error;
        if (!MachineStart(o, error)) {
            std::fprintf(stderr, "machine: %s\n", error.c_str());
            std::abort();
        }
        started = true;
    }
    // Feed in two pieces so that sequences split across writes are exercised too.
    size_t half = size / 2;
    DosWrite(reinterpret_cast<const char*>(data), half);
    DosWrite(reinterpret_cast<const char*>(data) + half, size - half);
    if (TextCursorRow() < 0 || TextCursorRow() >= TextRows || TextCursorColumn() < 0 ||
        TextCursorColumn() >= TextColumns)
        std::abort();
    static std::vector<uint8_t> frame(FrameBytes);
    RenderFrame(frame.data());
    std::string text = TextScreenUtf8();
    if (text.empty()) std::abort();
    return 0;
}
