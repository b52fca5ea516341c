// The SDL audio back end's device side: the subsystem, the device list that --list-devices
// prints, and opening a device of either direction. Capture and playback are in sdl_capture.cpp
// and sdl_playback.cpp.
#include "platform/host/sdl_devices.h"

#include <algorithm>
#include <vector>

namespace {

// Null until SetAudioWaitHook is called, and null again if it is passed null; CallWaitHook then
// falls back on the plain WaitSlice limit.
AudioWaitHook wait_hook = nullptr;

// Successful AudioUp calls not yet matched by AudioDown. It is a plain int without a lock, so the
// two must not run on different threads at once.
int audio_refs = 0;

// SDL gives an empty string when it has recorded no error; the fallback keeps the brackets in the
// messages from being empty.
std::string SdlError() {
    const char* e = Sdl().GetError();
    return e && *e ? e : "no reason given";
}

// A negative count, which SDL returns when it cannot tell, skips the loop and gives an empty list.
// Nameless entries are left out, so positions here need not match SDL's own indices.
std::vector<std::string> DeviceNames(int capture) {
    std::vector<std::string> names;
    int n = Sdl().GetNumAudioDevices(capture);
    for (int i = 0; i < n; ++i) {
        const char* name = Sdl().GetAudioDeviceName(i, capture);
        if (name) names.emplace_back(name);
    }
    return names;
}

std::string DefaultDeviceName(int capture) {
    char* name = nullptr;
    SDL_AudioSpec spec;
    // An empty result stands for an unknown default; the formatted list then has no name to mark.
    if (Sdl().GetDefaultAudioInfo(&name, &spec, capture) != 0 || !name) return {};
    std::string s = name;
    // SDL allocated the name and the caller owns it, so it goes back through SDL's own free, after
    // the copy is made.
    Sdl().free(name);
    return s;
}

std::string QuotedList(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
    return s;
}
}  // namespace

AudioClock::time_point CallWaitHook() {
    // The limit is taken before the hook runs, so the hook's own time counts against it: after a
    // hook of 30 ms, at most 70 ms of the 100 remain to wait.
    auto latest = AudioClock::now() + WaitSlice;
    return wait_hook ? std::min(wait_hook(), latest) : latest;
}

std::string NoAudioAdvice() {
    return "receive from a recording with --audio-in FILE.wav (FLAC and OGG work too) or from a "
           "pipe of raw 16-bit PCM with --audio-in -, and transmit into a file with "
           "--audio-out FILE.wav";
}

bool AudioUp(std::string& error) {
    // Later users only raise the count. A failed start leaves it unchanged, so a false result
    // takes no reference that would have to be given back.
    if (audio_refs > 0) {
        ++audio_refs;
        return true;
    }
    if (!LoadSdl(error)) {
        error = "no sound system could be opened: " + error + ", or " + NoAudioAdvice();
        return false;
    }
    // Monitors of playback devices are useful inputs (receiving what another program plays);
    // the environment variable still overrides this.
    Sdl().SetHintWithPriority(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1", SDL_HINT_DEFAULT);
    // Both hints are set before InitSubSystem so that they are in force when the audio driver
    // starts.
    Sdl().SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TEVANO", SDL_HINT_DEFAULT);
    if (Sdl().InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error = "no sound system could be opened (SDL: " + SdlError() + "); " + NoAudioAdvice();
        return false;
    }
    ++audio_refs;
    return true;
}

void AudioDown() {
    // Only the step from 1 to 0 stops the subsystem; with two users the first call just leaves 1.
    // At zero the call does nothing.
    if (audio_refs > 0 && --audio_refs == 0) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
}

// Needs a successful AudioUp first. The name is checked against the current list before SDL is
// asked, so that the error can name the choices. The device comes back paused: the callback does
// not run until the caller unpauses it with PauseAudioDevice.
bool OpenDevice(const std::string& name, int capture, int rate_hz, SDL_AudioCallback callback,
                void* user, SDL_AudioDeviceID& dev, int& obtained_rate, int& obtained_samples,
                std::string& error) {
    const char* what = capture ? "capture" : "playback";
    std::vector<std::string> names = DeviceNames(capture);
    if (name != "default" && std::find(names.begin(), names.end(), name) == names.end()) {
        error = (names.empty() ? std::string("there is no audio ") + what + " device"
                               : "\"" + name + "\" is no file and no " + what +
                                     " device; the devices are " + QuotedList(names)) +
                " (tevano --list-devices shows them); " + NoAudioAdvice();
        return false;
    }
    // Any other name has already failed above when the list is empty, so only the default gets
    // here.
    if (names.empty() && name == "default") {
        error = std::string("there is no audio ") + what + " device (driver " +
                (Sdl().GetCurrentAudioDriver() ? Sdl().GetCurrentAudioDriver() : "none") + "); " +
                NoAudioAdvice();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = rate_hz;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    // About 20 ms per callback: each wake-up of SDL's and the sound server's threads costs more
    // than the samples do (10 ms doubles the CPU time), and 20 ms keeps the latency well within
    // a line.
    int samples = 1;
    while (samples * 50 < rate_hz) samples *= 2;
    // The loop stops at the first power of two that lasts at least 20 ms: 48000 Hz needs 960 and
    // gets 1024 (21.3 ms), 8000 Hz needs 160 and gets 256 (32 ms). The floor of 64 matters only up
    // to 1600 Hz.
    want.samples = static_cast<Uint16>(std::max(samples, 64));
    want.callback = callback;
    want.userdata = user;
    // A null name asks SDL for the default device. Only the frequency may differ from the request;
    // SDL converts format and channels itself, so the callback can rely on mono float32.
    dev = Sdl().OpenAudioDevice(name == "default" ? nullptr : name.c_str(), capture, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        error = "the " + std::string(what) + " device \"" + name +
                "\" cannot be opened (SDL: " + SdlError() + "); " + NoAudioAdvice();
        return false;
    }
    // The device may have chosen its own rate, so the obtained one is checked, not the requested
    // one. Resetting dev to 0 matters because PlaybackDevice's destructor drains and closes a
    // non-zero id.
    if (have.freq < MinInputRateHz || have.freq > MaxInputRateHz) {
        Sdl().CloseAudioDevice(dev);
        dev = 0;
        error = "the " + std::string(what) + " device \"" + name + "\" runs at " +
                std::to_string(have.freq) + " Hz, outside " + std::to_string(MinInputRateHz) +
                " ... " + std::to_string(MaxInputRateHz) + " Hz";
        return false;
    }
    // Callers must size their buffers from these values. PlaybackDevice derives its latency from
    // them: 1024 samples at 48000 Hz give 42 + 20 = 62 ms.
    obtained_rate = have.freq;
    obtained_samples = have.samples;
    return true;
}

bool ListAudioDevices(AudioDeviceList& out, std::string& error) {
    // Holds its own reference while it queries, so listing works with or without an open device
    // and leaves a running subsystem up. On failure `out` is untouched.
    if (!AudioUp(error)) return false;
    out = AudioDeviceList{};
    const char* driver = Sdl().GetCurrentAudioDriver();
    out.driver = driver ? driver : "";
    out.capture = DeviceNames(1);
    out.playback = DeviceNames(0);
    out.default_capture = DefaultDeviceName(1);
    out.default_playback = DefaultDeviceName(0);
    AudioDown();
    return true;
}

std::string FormatAudioDeviceList(const AudioDeviceList& list) {
    // The default is matched by name alone, so devices sharing that name are all marked.
    auto section = [](const char* title, const std::vector<std::string>& names,
                      const std::string& def) {
        std::string s = title;
        if (names.empty()) s += "  (none)\n";
        for (const std::string& n : names) s += (n == def ? "  * " : "    ") + n + "\n";
        return s;
    };
    std::string s = section("capture devices (--audio-in NAME, or --audio-in default):\n",
                            list.capture, list.default_capture);
    s += section("playback devices (--audio-out NAME, or --audio-out default):\n", list.playback,
                 list.default_playback);
    s += "* marks the default device; audio driver: " +
         (list.driver.empty() ? std::string("none") : list.driver) + "\n";
    // One missing direction is enough for the advice, since it covers both receiving and
    // transmitting.
    if (list.capture.empty() || list.playback.empty())
        s += "without a device: " + NoAudioAdvice() + "\n";
    return s;
}

void SetAudioWaitHook(AudioWaitHook hook) {
    wait_hook = hook;
}
