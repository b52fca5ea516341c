// Where input samples come from: a file, raw PCM on standard input, or (later) a capture device.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Fills up to `count` mono samples in -1 ... 1; returns how many, 0 at the end of the input.
    // A device blocks until samples arrive.
    virtual long Read(float* out, long count) = 0;
    virtual int RateHz() const = 0;
    // Samples the device lost (replaced by silence of the same length in what Read returns).
    virtual uint64_t Lost() const { return 0; }
    // Every sample Read gives is finite and within -1 ... 1 already (integer PCM).
    virtual bool Bounded() const { return false; }
};

constexpr int MinInputRateHz = 8000;
constexpr int MaxInputRateHz = 192000;

// An audio file (WAV, FLAC, OGG, ...), its `channel` heard (the only one of a mono file). nullptr with a
// one-line reason in `error`.
std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, InputChannel channel,
                                           std::string& error);
// Raw signed 16-bit little-endian mono PCM on standard input.
std::unique_ptr<AudioSource> OpenRawStdin(int rate_hz, std::string& error);
