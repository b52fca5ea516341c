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
    // Blocks until everything written so far has been played (devices), so that the transmitter
    // is not released while the end of a tone is still in the device's buffer.
    virtual void Drain() {}
    // The reason of the last failed Write, for the operator.
    virtual std::string LastError() const { return {}; }
};

// True when the name ends in an extension that OpenAudioFileSink writes (.wav, .flac, ...).
bool IsAudioFileName(const std::string& path);

// An audio file, written by libsndfile, the format from the name (.wav, .flac, ...), 16-bit mono.
std::unique_ptr<AudioSink> OpenAudioFileSink(const std::string& path, int rate_hz,
                                             std::string& error);

// A playback device by name ("default" for the default one). nullptr with a reason in `error`.
std::unique_ptr<AudioSink> OpenAudioDeviceSink(const std::string& name, int rate_hz,
                                               std::string& error);
