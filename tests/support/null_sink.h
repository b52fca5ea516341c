// Private PulseAudio null sinks for real-time tests and benchmarks. scripts/with-null-sink starts
// the server (scripts/test runs the suite inside it); without a server the tests skip.
#pragma once
#include <string>

// True when `pactl info` reaches a PulseAudio server. Also makes SDL use it, with monitors shown.
bool PulseServerReachable();

// A 48 kHz mono null sink of its own, unloaded again at destruction, so that tests running at the
// same time do not hear each other.
class NullSink {
public:
    explicit NullSink(const std::string& tag);
    ~NullSink();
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
    void Unload();

private:
    std::string name_, description_;
    int module_ = -1;
};

// Runs a shell command and returns its standard output.
std::string ShellOutput(const std::string& command);
