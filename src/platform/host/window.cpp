// Window, renderer and screenshots (to be completed).
#include "platform/devices.h"

bool WindowOpen(int, std::string& error) {
    error = "the window is not available yet; use --headless";
    return false;
}
void WindowClose() {}
void WindowPump() {}
bool WindowPresent() { return false; }
void WriteScreenshotPng(const std::string&) {}
void WriteTextDump(const std::string&) {}
