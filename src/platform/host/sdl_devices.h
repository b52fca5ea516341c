// Inside the SDL audio back end: what the capture and playback files share with the device
// list (sdl_devices.cpp). Nothing outside sdl_*.cpp includes this.
#pragma once
#include <chrono>
#include <string>

#include "platform/host/sdl_audio.h"
#include "platform/host/sdl_library.h"

// Longest wait without looking at a device's state (or calling the wait hook).
constexpr auto WaitSlice = std::chrono::milliseconds(100);

// The audio subsystem, counted: the first user starts it, the last one stops it.
bool AudioUp(std::string& error);
void AudioDown();

// What to do without a sound card, for the messages.
std::string NoAudioAdvice();

// Opens the device `name` ("default": the system's default) of the direction, mono float32 at
// about `rate_hz`, callbacks of about 20 ms. False with a message naming the devices there are.
bool OpenDevice(const std::string& name, int capture, int rate_hz, SDL_AudioCallback callback,
                void* user, SDL_AudioDeviceID& dev, int& obtained_rate, int& obtained_samples,
                std::string& error);

// Runs the wait hook; returns when it wants to run again (at most WaitSlice ahead).
AudioClock::time_point CallWaitHook();
