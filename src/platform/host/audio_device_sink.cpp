// Playback devices for the tone writer: the SDL back end (sdl_audio.cpp).
#include "platform/host/audio_sink.h"
#include "platform/host/sdl_audio.h"

std::unique_ptr<AudioSink> OpenAudioDeviceSink(const std::string& name, int rate_hz,
                                               std::string& error) {
    return OpenPlaybackDevice(name, rate_hz, error);
}
