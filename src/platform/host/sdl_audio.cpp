// Sound cards through SDL2. Both directions run SDL's callback on its audio thread and meet the
// machine in a ring buffer under a mutex:
// - capture: the callback appends; what the ring cannot hold is counted as lost and comes out of
//   Read as silence of the same length, so the sample count (the virtual clock) never jumps.
//   A device that disappears or stops delivering turns into silence in step with the wall clock.
// - playback: the ring holds at most 100 ms, so the tone generator is paced by the device and an
//   abort is heard within a line; long runs of silence between transmissions are dropped or
//   padded to keep the ring near its target, which absorbs the drift between the two clocks.
#include "platform/host/sdl_audio.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/host/capture_ring.h"
#include "platform/terminal.h"

namespace {
// Longest wait without looking at the device's state (or calling the wait hook).
constexpr auto WaitSlice = std::chrono::milliseconds(100);
// A capture device that has delivered nothing for this long is taken as gone. The first
// callback of an idle PulseAudio source may come up to about 2 s late.
constexpr double StallSeconds = 3.0;
constexpr double CaptureRingSeconds = 10.0;
constexpr double PlaybackRingSeconds = 0.100;
// Filled before a burst starts playing: the margin against a writer that is late now and then.
constexpr double PlaybackTargetSeconds = 0.060;
constexpr double PlaybackHighSeconds = 0.080;  // silence beyond this is dropped
constexpr double PlaybackLowSeconds = 0.030;   // silence is padded up to the target below this
constexpr double SilenceRunSeconds = 0.005;    // zeros for this long are silence, not a tone
constexpr size_t ArrivalHistory = 512;

AudioWaitHook wait_hook = nullptr;

// Runs the hook; returns when it wants to run again.
AudioClock::time_point CallWaitHook() {
    auto latest = AudioClock::now() + WaitSlice;
    return wait_hook ? std::min(wait_hook(), latest) : latest;
}

int audio_refs = 0;

std::string SdlError() {
    const char* e = SDL_GetError();
    return e && *e ? e : "no reason given";
}

std::string NoAudioAdvice() {
    return "receive from a recording with --audio-in FILE.wav (FLAC and OGG work too) or from a "
           "pipe of raw 16-bit PCM with --audio-in -, and transmit into a file with "
           "--audio-out FILE.wav";
}

bool AudioUp(std::string& error) {
    if (audio_refs > 0) {
        ++audio_refs;
        return true;
    }
    // Monitors of playback devices are useful inputs (receiving what another program plays);
    // the environment variable still overrides this.
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, "TEVANO", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        error = "no sound system could be opened (SDL: " + SdlError() + "); " + NoAudioAdvice();
        return false;
    }
    ++audio_refs;
    return true;
}

void AudioDown() {
    if (audio_refs > 0 && --audio_refs == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::string> DeviceNames(int capture) {
    std::vector<std::string> names;
    int n = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < n; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, capture);
        if (name) names.emplace_back(name);
    }
    return names;
}

std::string DefaultDeviceName(int capture) {
    char* name = nullptr;
    SDL_AudioSpec spec;
    if (SDL_GetDefaultAudioInfo(&name, &spec, capture) != 0 || !name) return {};
    std::string s = name;
    SDL_free(name);
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool HasAudioFileExtension(const std::string& name) {
    static const char* const extensions[] = {".wav", ".flac", ".ogg", ".oga", ".opus", ".aiff",
                                             ".aif", ".au",   ".caf", ".w64", ".rf64", ".raw",
                                             ".mp3", ".snd",  ".voc", ".sd2", ".paf"};
    std::string lower = Lower(name);
    for (const char* e : extensions) {
        size_t n = std::strlen(e);
        if (lower.size() > n && lower.compare(lower.size() - n, n, e) == 0) return true;
    }
    return false;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Looks like a file name rather than a device name.
bool FileLike(const std::string& target) {
    return target == "-" || target.find('/') != std::string::npos ||
           HasAudioFileExtension(target) || PathExists(target);
}

std::string QuotedList(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
    return s;
}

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
    if (names.empty() && name == "default") {
        error = std::string("there is no audio ") + what + " device (driver " +
                (SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "none") + "); " +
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
    want.samples = static_cast<Uint16>(std::max(samples, 64));
    want.callback = callback;
    want.userdata = user;
    dev = SDL_OpenAudioDevice(name == "default" ? nullptr : name.c_str(), capture, &want, &have,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        error = "the " + std::string(what) + " device \"" + name +
                "\" cannot be opened (SDL: " + SdlError() + "); " + NoAudioAdvice();
        return false;
    }
    if (have.freq < MinInputRateHz || have.freq > MaxInputRateHz) {
        SDL_CloseAudioDevice(dev);
        dev = 0;
        error = "the " + std::string(what) + " device \"" + name + "\" runs at " +
                std::to_string(have.freq) + " Hz, outside " + std::to_string(MinInputRateHz) +
                " ... " + std::to_string(MaxInputRateHz) + " Hz";
        return false;
    }
    obtained_rate = have.freq;
    obtained_samples = have.samples;
    return true;
}

// ---------------------------------------------------------------------------------------------
class CaptureDevice;
CaptureDevice* open_capture = nullptr;

class CaptureDevice : public AudioSource {
  public:
    CaptureDevice() = default;
    ~CaptureDevice() override {
        if (dev_) SDL_CloseAudioDevice(dev_);  // waits for a callback under way
        AudioDown();
        if (open_capture == this) open_capture = nullptr;
    }

    bool Open(const std::string& name, std::string& error) {
        if (!AudioUp(error)) return false;
        int samples = 0;
        if (!OpenDevice(name, 1, 48000, &CaptureDevice::Callback, this, dev_, rate_, samples,
                        error)) {
            AudioDown();
            return false;
        }
        ring_ = std::make_unique<CaptureRing>(static_cast<size_t>(rate_ * CaptureRingSeconds));
        last_delivery_ = AudioClock::now();
        open_capture = this;
        SDL_PauseAudioDevice(dev_, 0);
        return true;
    }

    long Read(float* out, long count) override {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mu_);
                TopUpSilence();
                size_t n = ring_->Take(out, static_cast<size_t>(count));
                if (n > 0) return static_cast<long>(n);
            }
            WaitFor(read_index_ + 1, CallWaitHook());
        }
    }
    int RateHz() const override { return rate_; }
    uint64_t Lost() const override { return lost_.load(); }

    int64_t Ready() {
        std::lock_guard<std::mutex> lock(mu_);
        TopUpSilence();
        return ring_->Ready();
    }

    // Waits until sample `index` can be read or the deadline passes.
    bool WaitFor(int64_t index, AudioClock::time_point deadline) {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            CheckGone();
            if (gone_) {
                // Silence in step with the wall clock: sleep until the sample is due.
                auto due = gone_time_ + std::chrono::duration_cast<AudioClock::duration>(
                                            std::chrono::duration<double>(
                                                static_cast<double>(index - gone_index_) / rate_));
                lock.unlock();
                std::this_thread::sleep_until(std::min(due, deadline));
                return due <= deadline;
            }
            if (ring_->Ready() >= index) return true;
            auto now = AudioClock::now();
            if (now >= deadline) return false;
            cv_.wait_until(lock, std::min(deadline, now + WaitSlice));
        }
    }

    bool Gone(std::string* reason) {
        if (!gone_flag_.load()) return false;
        if (reason) {
            std::lock_guard<std::mutex> lock(mu_);
            *reason = gone_reason_;
        }
        return true;
    }

    bool ArrivalTime(int64_t index, AudioClock::time_point* when) {
        std::lock_guard<std::mutex> lock(mu_);
        if (arrivals_.empty() ||
            index < (arrivals_.size() == ArrivalHistory ? arrivals_.front().end_index : 0))
            return false;
        for (const Arrival& a : arrivals_) {
            if (index < a.end_index) {
                *when = a.time;
                return true;
            }
        }
        return false;
    }

  private:
    struct Arrival {
        int64_t end_index;  // samples before this index had arrived at `time`
        AudioClock::time_point time;
    };

    static void Callback(void* user, Uint8* stream, int len) {
        static_cast<CaptureDevice*>(user)->Deliver(reinterpret_cast<const float*>(stream),
                                                   len / static_cast<int>(sizeof(float)));
    }

    void Deliver(const float* samples, int count) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (gone_) return;
            lost_ += static_cast<uint64_t>(ring_->Deliver(samples, static_cast<size_t>(count)));
            last_delivery_ = AudioClock::now();
            if (arrivals_.size() == ArrivalHistory) arrivals_.pop_front();
            arrivals_.push_back(Arrival{ring_->Ready(), last_delivery_});
        }
        cv_.notify_one();
    }

    // After the device is gone, silence up to the wall clock.
    void TopUpSilence() {
        read_index_ = ring_->ReadIndex();
        if (!gone_) return;
        double s = std::chrono::duration<double>(AudioClock::now() - gone_time_).count();
        int64_t due = gone_index_ + static_cast<int64_t>(std::max(0.0, s) * rate_);
        ring_->AddGap(due - ring_->Ready());
    }

    void CheckGone() {
        if (gone_) return;
        std::string reason;
        if (SDL_GetAudioDeviceStatus(dev_) == SDL_AUDIO_STOPPED) {
            reason = "the capture device has disappeared";
        } else if (std::chrono::duration<double>(AudioClock::now() - last_delivery_).count() >
                   StallSeconds) {
            reason = "the capture device has delivered nothing for " +
                     std::to_string(static_cast<int>(StallSeconds)) + " s";
        } else {
            return;
        }
        gone_reason_ = reason;
        // Silence from the last delivery on, so that time keeps its pace with the wall clock.
        gone_index_ = ring_->Ready();
        gone_time_ = last_delivery_;
        gone_ = true;
        gone_flag_.store(true);
    }

    SDL_AudioDeviceID dev_ = 0;
    int rate_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    std::unique_ptr<CaptureRing> ring_;
    std::deque<Arrival> arrivals_;
    int64_t read_index_ = 0;  // the reading thread's copy
    std::atomic<uint64_t> lost_{0};
    AudioClock::time_point last_delivery_;
    bool gone_ = false;
    std::atomic<bool> gone_flag_{false};
    std::string gone_reason_;
    int64_t gone_index_ = 0;
    AudioClock::time_point gone_time_;
};

// ---------------------------------------------------------------------------------------------
class PlaybackDevice;
PlaybackDevice* open_playback = nullptr;

class PlaybackDevice : public AudioSink {
  public:
    ~PlaybackDevice() override {
        if (dev_) {
            Drain();
            SDL_CloseAudioDevice(dev_);
        }
        if (underruns_ > 0)
            TerminalErr("tevano: the playback device ran dry during tones (" +
                        std::to_string(underruns_.load() * 1000 / static_cast<uint64_t>(rate_)) +
                        " ms of gaps); the machine was too busy to keep up\n");
        AudioDown();
        if (open_playback == this) open_playback = nullptr;
    }

    bool Open(const std::string& name, int rate_hz, std::string& error) {
        if (!AudioUp(error)) return false;
        if (!OpenDevice(name, 0, rate_hz, &PlaybackDevice::Callback, this, dev_, rate_,
                        callback_samples_, error)) {
            AudioDown();
            return false;
        }
        capacity_ = static_cast<size_t>(rate_ * PlaybackRingSeconds);
        target_ = static_cast<size_t>(rate_ * PlaybackTargetSeconds);
        high_ = static_cast<size_t>(rate_ * PlaybackHighSeconds);
        low_ = static_cast<size_t>(rate_ * PlaybackLowSeconds);
        silence_run_ = static_cast<size_t>(rate_ * SilenceRunSeconds);
        device_latency_ms_ = static_cast<int>(2000.0 * callback_samples_ / rate_) + 20;
        ring_.assign(capacity_, 0.0f);
        open_playback = this;
        SDL_PauseAudioDevice(dev_, 0);
        return true;
    }

    bool Write(const float* samples, long count) override {
        if (count <= 0) return true;
        bool silence = IsSilence(samples, count);
        std::unique_lock<std::mutex> lock(mu_);
        last_silent_ = silence;
        if (silence) {
            if (fill_ + static_cast<size_t>(count) > high_) return Alive();  // drop
            if (playing_ && fill_ < low_) Push(nullptr, target_ - fill_);    // pad
        }
        long done = 0;
        while (done < count) {
            if (!Alive()) return false;
            size_t k = std::min(capacity_ - fill_, static_cast<size_t>(count - done));
            if (k == 0) {
                // Full: the device paces the writer. Pump the window meanwhile.
                lock.unlock();
                auto due = CallWaitHook();
                lock.lock();
                cv_.wait_until(lock, due, [&] { return fill_ < capacity_ || !Alive(); });
                continue;
            }
            Push(samples + done, k);
            done += static_cast<long>(k);
        }
        return true;
    }
    int RateHz() const override { return rate_; }
    bool IsDevice() const override { return true; }
    std::string LastError() const override {
        return Alive() ? std::string() : "the playback device has disappeared";
    }

    // Lets what is queued play out (bounded wait), then the device's own buffer.
    void Drain() override {
        std::unique_lock<std::mutex> lock(mu_);
        draining_ = true;
        auto deadline = AudioClock::now() +
                        std::chrono::milliseconds(static_cast<int>(1000.0 * fill_ / rate_) + 300);
        while (fill_ > 0 && Alive() && AudioClock::now() < deadline) {
            lock.unlock();
            auto due = std::min(CallWaitHook(), deadline);
            lock.lock();
            cv_.wait_until(lock, due, [&] { return fill_ == 0 || !Alive(); });
        }
        draining_ = false;
        lock.unlock();
        // Two callbacks' worth still sit in SDL's and the server's buffers.
        auto played = AudioClock::now() + std::chrono::milliseconds(device_latency_ms_);
        while (Alive() && AudioClock::now() < played)
            std::this_thread::sleep_until(std::min(CallWaitHook(), played));
    }

    uint64_t Underruns() const { return underruns_.load(); }

  private:
    static void Callback(void* user, Uint8* stream, int len) {
        static_cast<PlaybackDevice*>(user)->Pull(reinterpret_cast<float*>(stream),
                                                 len / static_cast<int>(sizeof(float)));
    }

    void Pull(float* out, int count) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!playing_ && (fill_ >= target_ || draining_) && fill_ > 0) playing_ = true;
            size_t k = playing_ ? std::min(fill_, static_cast<size_t>(count)) : 0;
            size_t first = std::min(k, ring_.size() - head_);
            std::memcpy(out, &ring_[head_], first * sizeof(float));
            std::memcpy(out + first, &ring_[0], (k - first) * sizeof(float));
            std::fill(out + k, out + count, 0.0f);
            head_ = (head_ + k) % ring_.size();
            fill_ -= k;
            if (playing_ && k < static_cast<size_t>(count)) {
                // Ran dry: start again only when the target is filled, so a burst plays smoothly.
                if (!draining_ && !last_silent_) underruns_ += static_cast<uint64_t>(count) - k;
                playing_ = false;
            }
        }
        cv_.notify_one();
    }

    // Appends k samples (zeros when `samples` is nullptr); the caller checked the room.
    void Push(const float* samples, size_t k) {
        k = std::min(k, capacity_ - fill_);
        size_t tail = (head_ + fill_) % ring_.size();
        size_t first = std::min(k, ring_.size() - tail);
        if (samples) {
            std::memcpy(&ring_[tail], samples, first * sizeof(float));
            std::memcpy(&ring_[0], samples + first, (k - first) * sizeof(float));
        } else {
            std::fill(&ring_[tail], &ring_[tail] + first, 0.0f);
            std::fill(&ring_[0], &ring_[0] + (k - first), 0.0f);
        }
        fill_ += k;
    }

    // Zeros that have gone on for a while are silence between transmissions; a tone passes
    // through zero only for single samples.
    bool IsSilence(const float* samples, long count) {
        long trailing = 0;
        for (long i = count; i > 0 && samples[i - 1] == 0.0f; --i) ++trailing;
        if (trailing == count) {
            zero_run_ += static_cast<size_t>(count);
            return zero_run_ >= silence_run_;
        }
        zero_run_ = static_cast<size_t>(trailing);
        return false;
    }

    bool Alive() const { return SDL_GetAudioDeviceStatus(dev_) != SDL_AUDIO_STOPPED; }

    SDL_AudioDeviceID dev_ = 0;
    int rate_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<float> ring_;
    size_t head_ = 0, fill_ = 0;
    size_t capacity_ = 0, target_ = 0, high_ = 0, low_ = 0, silence_run_ = 0;
    size_t zero_run_ = 0;
    bool last_silent_ = true;  // the last write was silence: running dry then is no gap
    int callback_samples_ = 0, device_latency_ms_ = 0;
    bool playing_ = false, draining_ = false;
    std::atomic<uint64_t> underruns_{0};
};
}  // namespace

// ---------------------------------------------------------------------------------------------
bool ListAudioDevices(AudioDeviceList& out, std::string& error) {
    if (!AudioUp(error)) return false;
    out = AudioDeviceList{};
    const char* driver = SDL_GetCurrentAudioDriver();
    out.driver = driver ? driver : "";
    out.capture = DeviceNames(1);
    out.playback = DeviceNames(0);
    out.default_capture = DefaultDeviceName(1);
    out.default_playback = DefaultDeviceName(0);
    AudioDown();
    return true;
}

std::string FormatAudioDeviceList(const AudioDeviceList& list) {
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
    if (list.capture.empty() || list.playback.empty())
        s += "without a device: " + NoAudioAdvice() + "\n";
    return s;
}

bool NamesCaptureDevice(const std::string& target) {
    if (target.empty()) return false;
    return target == "default" || !FileLike(target);
}

bool NamesPlaybackDevice(const std::string& target) {
    if (target.empty()) return false;
    if (target == "default") return true;
    if (FileLike(target)) return false;
    AudioDeviceList list;
    std::string error;
    if (!ListAudioDevices(list, error)) return false;
    return std::find(list.playback.begin(), list.playback.end(), target) != list.playback.end();
}

std::unique_ptr<AudioSource> OpenCaptureDevice(const std::string& name, std::string& error) {
    if (open_capture) {
        error = "a capture device is open already";
        return nullptr;
    }
    auto dev = std::make_unique<CaptureDevice>();
    if (!dev->Open(name, error)) return nullptr;
    return dev;
}

std::unique_ptr<AudioSink> OpenPlaybackDevice(const std::string& name, int rate_hz,
                                              std::string& error) {
    if (open_playback) {
        error = "a playback device is open already";
        return nullptr;
    }
    auto dev = std::make_unique<PlaybackDevice>();
    if (!dev->Open(name, rate_hz, error)) return nullptr;
    return dev;
}

void SetAudioWaitHook(AudioWaitHook hook) {
    wait_hook = hook;
}

bool CaptureOpen() {
    return open_capture != nullptr;
}
int CaptureRateHz() {
    return open_capture ? open_capture->RateHz() : 0;
}
int64_t CaptureSamplesReady() {
    return open_capture ? open_capture->Ready() : 0;
}
bool CaptureGone(std::string* reason) {
    return open_capture && open_capture->Gone(reason);
}
bool CaptureArrivalTime(int64_t index, AudioClock::time_point* when) {
    return open_capture && open_capture->ArrivalTime(index, when);
}
uint64_t PlaybackUnderrunSamples() {
    return open_playback ? open_playback->Underruns() : 0;
}
