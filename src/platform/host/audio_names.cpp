/*
 * Sorts an audio name by tests in a fixed order, the first match deciding: reserved words, then
 * the file system, then the device list.
 */
#include "platform/host/audio_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/host/audio_sink.h"
#include "platform/host/sdl_audio.h"

namespace {
bool PathExists(const std::string& path) {
    struct stat st;
    // Directories count too, and any failure of stat, such as a denied parent directory, reads as
    // absent.
    return ::stat(path.c_str(), &st) == 0;
}

// ".xyz": one to five letters or digits after a dot that is not the first character.
bool HasFileSuffix(const std::string& name) {
    size_t dot = name.rfind('.');
    // The difference includes the dot: "USB Audio 2.0" gives 13 - 11 = 2, a one-character suffix.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() || name.size() - dot > 6)
        return false;
    return std::all_of(name.begin() + static_cast<long>(dot) + 1, name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

bool DeviceListHolds(const std::string& name, bool output) {
    AudioDeviceList list;
    std::string ignored;
    // When listing fails, the ambiguous name ends up as a file.
    if (!ListAudioDevices(list, ignored)) return false;
    const std::vector<std::string>& names = output ? list.playback : list.capture;
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

AudioNameKind ClassifyAudioName(const std::string& name, bool output) {
    if (name.empty()) return AudioNameKind::None;
    if (name == "-") return AudioNameKind::StandardInput;
    if (name == "default") return AudioNameKind::Device;
    // Tested before the device list, so an existing path wins over a device of the same name.
    if (IsAudioFileName(name) || PathExists(name)) return AudioNameKind::File;
    // Only these ambiguous names cost a look at the sound system.
    if (name.find('/') != std::string::npos || HasFileSuffix(name))
        return DeviceListHolds(name, output) ? AudioNameKind::Device : AudioNameKind::File;
    // Not checked against the device list, so a mistyped name also comes out as a device.
    return AudioNameKind::Device;
}
