// Playback devices: not in this build yet. The tone writer reaches a device only through
// OpenAudioDeviceSink, so a playback back end replaces this file alone.
#include "platform/host/audio_sink.h"

std::unique_ptr<AudioSink> OpenAudioDeviceSink(const std::string& name, int, std::string& error) {
    error = name +
            ": audio playback devices are not available in this build; write a file instead "
            "(a name ending in .wav or .flac)";
    return nullptr;
}
