// Capture through SDL2: the callback on SDL's audio thread appends to a ring under a mutex;
// what the ring cannot hold is counted as lost and comes out of Read as silence of the same
// length, so the sample count (the virtual clock) never jumps. A device that disappears or stops
// delivering turns into silence in step with the wall clock.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/host/capture_ring.h"
#include "platform/host/sdl_devices.h"

namespace {
// A capture device that has delivered nothing for this long is taken as gone. The first
// callback of an idle PulseAudio source may come up to about 2 s late.
constexpr double StallSeconds = 3.0;
constexpr double CaptureRingSeconds = 10.0;
constexpr size_t ArrivalHistory = 512;

class CaptureDevice;
CaptureDevice* open_capture = nullptr;

class CaptureDevice : public AudioSource {
  public:
    CaptureDevice() = default;
    ~CaptureDevice() override {
        if (dev_) Sdl().CloseAudioDevice(dev_);  // waits for a callback under way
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
        Sdl().PauseAudioDevice(dev_, 0);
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
        if (Sdl().GetAudioDeviceStatus(dev_) == SDL_AUDIO_STOPPED) {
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
}  // namespace

std::unique_ptr<AudioSource> OpenCaptureDevice(const std::string& name, std::string& error) {
    if (open_capture) {
        error = "a capture device is open already";
        return nullptr;
    }
    auto dev = std::make_unique<CaptureDevice>();
    if (!dev->Open(name, error)) return nullptr;
    return dev;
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
