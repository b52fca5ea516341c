// Playback through SDL2: the callback on SDL's audio thread takes from a ring under a mutex. The
// ring holds at most 100 ms, so the tone generator is paced by the device and an abort is heard
// within a line; long runs of silence between transmissions are dropped or padded to keep the
// ring near its target, which absorbs the drift between the two clocks.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/sdl_devices.h"
#include "platform/terminal.h"

namespace {
constexpr double PlaybackRingSeconds = 0.100;
// Filled before a burst starts playing: the margin against a writer that is late now and then.
constexpr double PlaybackTargetSeconds = 0.060;
constexpr double PlaybackHighSeconds = 0.080;  // silence beyond this is dropped
constexpr double PlaybackLowSeconds = 0.030;   // silence is padded up to the target below this
constexpr double SilenceRunSeconds = 0.005;    // zeros for this long are silence, not a tone

class PlaybackDevice;
PlaybackDevice* open_playback = nullptr;

class PlaybackDevice : public AudioSink {
  public:
    ~PlaybackDevice() override {
        // A device that has gone ran dry for that reason, not for a busy machine.
        bool lost = dev_ && !Alive();
        if (dev_) {
            Drain();
            Sdl().CloseAudioDevice(dev_);
        }
        if (underruns_ > 0 && !lost)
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
        Sdl().PauseAudioDevice(dev_, 0);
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

    bool Alive() const { return Sdl().GetAudioDeviceStatus(dev_) != SDL_AUDIO_STOPPED; }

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

uint64_t PlaybackUnderrunSamples() {
    return open_playback ? open_playback->Underruns() : 0;
}
