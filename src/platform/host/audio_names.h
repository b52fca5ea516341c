// What an --audio-in or --audio-out value names: the one decision for both directions, used by
// the input, the tone output and the commands (through MachineAudioName).
#pragma once
#include <string>

#include "platform/machine.h"

// "" is none, "-" standard input, "default" the default device. A name ending in an audio file
// type (.wav, .flac, ...) or an existing path is a file. A name that looks like a path or a file
// name (a '/', or a short alphanumeric suffix such as ".xyz") is a file too, unless a device of
// that direction bears exactly that name (devices may be called "USB Audio 2.0"). Anything else
// is a device name, as --list-devices prints it.
AudioNameKind ClassifyAudioName(const std::string& name, bool output);

// The input side of the same decision, for the front end and the benchmarks.
inline bool NamesCaptureDevice(const std::string& name) {
    return ClassifyAudioName(name, false) == AudioNameKind::Device;
}
