// The capture device's queue between SDL's audio thread and the machine: samples in order, and
// where the queue was full, a gap that comes out as silence of the same length, so that sample
// indexes (the virtual clock) stay true to the device's time. Not thread-safe by itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CaptureRing {
  public:
    explicit CaptureRing(size_t capacity) : ring_(capacity > 0 ? capacity : 1) {}

    // Appends what fits; the rest becomes a gap. Returns the samples lost.
    int64_t Deliver(const float* samples, size_t count);
    // Appends silence that the device did not deliver (a gap of known length).
    void AddGap(int64_t count);
    // Copies up to `count` samples (zeros for gaps) without waiting; returns how many.
    size_t Take(float* out, size_t count);

    int64_t Ready() const { return end_; }       // index after the last sample or gap delivered
    int64_t ReadIndex() const { return read_; }  // index of the next sample Take returns
    uint64_t Lost() const { return lost_; }

  private:
    struct Gap {
        int64_t at, length;
    };
    std::vector<float> ring_;
    size_t head_ = 0, fill_ = 0;
    std::deque<Gap> gaps_;
    int64_t end_ = 0, read_ = 0;
    uint64_t lost_ = 0;
};
