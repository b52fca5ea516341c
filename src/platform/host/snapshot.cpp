// What the screen shows, written to files at the end of a run: the frame as a PNG (one pixel per
// plane pixel, blinking text in its visible phase) and the text screen as UTF-8.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/devices.h"
#include "platform/host/png.h"
#include "platform/host/renderer.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

void WriteScreenshotPng(const std::string& path) {
    std::vector<uint8_t> frame(FrameBytes);
    RenderFrame(frame.data());
    std::string error;
    if (!WritePngRgb(path, frame.data(), FrameWidth, FrameHeight, error))
        TerminalErr("tevano: cannot write the screenshot " + path + ": " + error + "\n");
}

void WriteTextDump(const std::string& path) {
    std::string text = TextScreenUtf8();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    int error = f ? 0 : errno;
    if (f && std::fwrite(text.data(), 1, text.size(), f) != text.size())
        error = errno ? errno : EIO;
    if (f && std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
    if (error)
        TerminalErr("tevano: cannot write the text dump " + path + ": " + std::strerror(error) +
                    "\n");
}
