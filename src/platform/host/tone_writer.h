// The tone writer beyond what the machine core calls (devices.h): what tests and the push-to-talk
// back end need to see of it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/audio_sink.h"

// Replaces the output with `sink` (tests use it for a device that records what it is given).
void ToneOutputUseSink(std::unique_ptr<AudioSink> sink);
// Samples produced so far (for a file: its length once closed).
uint64_t ToneOutputSamplesWritten();
// Hands every produced sample to the sink and waits until a device has played them.
void ToneOutputDrain();
