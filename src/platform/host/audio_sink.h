// Where output samples go: a file (libsndfile) or a playback device.
#pragma once
#include <memory>
#include <string>

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Takes `count` mono samples in -1 ... 1. A device blocks while its small buffer is full, which
    // is what paces the tone generator in real time.
    virtual bool Write(const float* samples, long count) = 0;
    virtual int RateHz() const = 0;
    // True for devices: they play silence between transmissions; files record only the tones.
    virtual bool IsDevice() const { return false; }
};

// A file libsndfile writes, the format from the name (.wav, .flac, ...), 16-bit mono.
std::unique_ptr<AudioSink> OpenAudioFileSink(const std::string& path, int rate_hz,
                                             std::string& error);
