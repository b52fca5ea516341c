/*
 * Runs pactl through the shell to load a PulseAudio null sink, and keeps the module number it
 * prints because unloading needs it. Unload clears that number, so the destructor does nothing
 * after an explicit call.
 */
#include "support/null_sink.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

std::string ShellOutput(const std::string& command) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

bool PulseServerReachable() {
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
    ::setenv("SDL_AUDIO_INCLUDE_MONITORS", "1", 0);
    return std::system("pactl info >/dev/null 2>&1") == 0;
}

NullSink::NullSink(const std::string& tag) {
    static int serial = 0;
    // The process id separates programs running at once and the counter separates sinks within one
    // process; the description uses serial - 1 to get the same number after the increment.
    name_ = "tevano_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
    description_ = "TEVANO-" + tag + "-" + std::to_string(::getpid()) + "-" +
                   std::to_string(serial - 1);
    std::string out = ShellOutput("pactl load-module module-null-sink sink_name=" + name_ +
                                  " rate=48000 channels=1 sink_properties=device.description=" +
                                  description_ + " 2>/dev/null");
    char* end = nullptr;
    long index = std::strtol(out.c_str(), &end, 10);
    // With no digits in the output strtol leaves end at the start, so a failed load is not taken
    // for module 0.
    if (end != out.c_str() && index >= 0) module_ = static_cast<int>(index);
}

NullSink::~NullSink() { Unload(); }

void NullSink::Unload() {
    if (module_ < 0) return;
    std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str());
    module_ = -1;
}
