// Sound cards through SDL2 (PulseAudio, PipeWire, ALSA): capture as an AudioSource, playback as
// an AudioSink, the device list, and what the machine's pacing needs to know about the capture.
// Devices in sdl_devices.cpp, capture in sdl_capture.cpp, playback in sdl_playback.cpp; whether a
// name is a device at all is audio_names.h's decision.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio_names.h"
#include "platform/host/audio_sink.h"
#include "platform/host/audio_source.h"

using AudioClock = std::chrono::steady_clock;

struct AudioDeviceList {
    std::string driver;  // SDL's audio driver, for example "pulseaudio"
    std::vector<std::string> capture, playback;
    std::string default_capture, default_playback;  // empty when the driver does not say
};

// Enumerates the devices. False with a message (what to do instead) when there is no audio.
bool ListAudioDevices(AudioDeviceList& out, std::string& error);
// The listing that --list-devices prints.
std::string FormatAudioDeviceList(const AudioDeviceList& list);

// "default" opens the system's default device. The capture source never ends: when the device
// disappears it goes on with silence in step with the wall clock (see CaptureGone).
std::unique_ptr<AudioSource> OpenCaptureDevice(const std::string& name, std::string& error);
std::unique_ptr<AudioSink> OpenPlaybackDevice(const std::string& name, int rate_hz,
                                              std::string& error);

// Called while a device read or write waits, so that the window is pumped whatever blocks; it
// returns when it wants to be called again (waits are cut short for it). It must not throw.
// nullptr: none.
using AudioWaitHook = AudioClock::time_point (*)();
void SetAudioWaitHook(AudioWaitHook hook);

// The open capture device (at most one), for pacing. Sample indexes count what Read returns,
// lost samples and silence included.
bool CaptureOpen();
int CaptureRateHz();
// Samples available so far: Read returns up to this index without waiting.
int64_t CaptureSamplesReady();
// True once the device has disappeared or stopped delivering; `reason` says what happened.
bool CaptureGone(std::string* reason);
// When the sample at `index` reached this process (false when it is no longer remembered).
bool CaptureArrivalTime(int64_t index, AudioClock::time_point* when);

// The open playback device: samples it had to play as silence because nothing was queued while
// it was playing (not counting the start of each burst).
uint64_t PlaybackUnderrunSamples();
