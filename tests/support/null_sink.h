// Private PulseAudio null sinks for real-time tests and benchmarks. scripts/with-null-sink starts
// the server (scripts/test runs the suite inside it); without a server the tests skip.
// Header-only, so that the benchmark programs (which link only the library) can use it too.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs a shell command and returns its standard output.
inline std::string ShellOutput(const std::string& command) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// True when `pactl info` reaches a PulseAudio server. Also makes SDL use it, with monitors shown.
inline bool PulseServerReachable() {
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
    ::setenv("SDL_AUDIO_INCLUDE_MONITORS", "1", 0);
    return std::system("pactl info >/dev/null 2>&1") == 0;
}

// A 48 kHz mono null sink of its own, unloaded again at destruction, so that tests running at the
// same time do not hear each other.
class NullSink {
  public:
    // `description_end` is appended to the device name (a device called like a file, ".v2").
    explicit NullSink(const std::string& tag, const std::string& description_end = "") {
        static int serial = 0;
        std::string id = tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
        name_ = "tevano_" + id;
        description_ = "TEVANO_" + id + description_end;
        std::string out = ShellOutput("pactl load-module module-null-sink sink_name=" + name_ +
                                      " rate=48000 channels=1 sink_properties=device.description=" +
                                      description_ + " 2>/dev/null");
        char* end = nullptr;
        long index = std::strtol(out.c_str(), &end, 10);
        if (end != out.c_str() && index >= 0) module_ = static_cast<int>(index);
    }
    ~NullSink() { Unload(); }
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    bool Ok() const { return module_ >= 0; }
    // SDL device names: the sink for playback, its monitor for capture.
    std::string PlaybackDevice() const { return description_; }
    std::string CaptureDevice() const { return "Monitor of " + description_; }
    // PulseAudio names, for pactl, pacat and parec.
    const std::string& SinkName() const { return name_; }
    std::string MonitorSource() const { return name_ + ".monitor"; }
    // Unloads the sink now (a device that disappears).
    void Unload() {
        if (module_ < 0) return;
        std::string cmd = "pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot unload %s\n", name_.c_str());
        module_ = -1;
    }

  private:
    std::string name_, description_;
    int module_ = -1;
};
