/*
 * Stored samples sit in a circular buffer and gaps in a separate list, both placed on one running
 * sample index. Deliver and AddGap advance its end and Take its read position, so the distance
 * between the two is the stored samples plus the gap lengths.
 */
#include "platform/host/capture_ring.h"

#include <algorithm>
#include <cstring>

int64_t CaptureRing::Deliver(const float* samples, size_t count) {
    size_t take = std::min(ring_.size() - fill_, count);
    size_t tail = (head_ + fill_) % ring_.size();
    size_t first = std::min(take, ring_.size() - tail);
    std::memcpy(&ring_[tail], samples, first * sizeof(float));
    std::memcpy(&ring_[0], samples + first, (take - first) * sizeof(float));
    fill_ += take;
    // Must precede AddGap, which starts the gap at end_: with 3 of 4 places full and end_ at 3,
    // delivering 5 stores 1, then records a gap of 4 at index 4 and leaves end_ at 8.
    end_ += static_cast<int64_t>(take);
    int64_t dropped = static_cast<int64_t>(count - take);
    if (dropped > 0) {
        AddGap(dropped);
        lost_ += static_cast<uint64_t>(dropped);
    }
    return dropped;
}

void CaptureRing::AddGap(int64_t count) {
    if (count <= 0) return;
    // A gap touching the last one extends it, so a long overflow stays one entry.
    if (!gaps_.empty() && gaps_.back().at + gaps_.back().length == end_)
        gaps_.back().length += count;
    else
        gaps_.push_back(Gap{end_, count});
    end_ += count;
}

size_t CaptureRing::Take(float* out, size_t count) {
    size_t n = 0;
    while (n < count) {
        if (!gaps_.empty() && gaps_.front().at == read_) {
            Gap& g = gaps_.front();
            size_t k = static_cast<size_t>(std::min<int64_t>(g.length, count - n));
            std::fill(out + n, out + n + k, 0.0f);
            n += k;
            read_ += static_cast<int64_t>(k);
            // The start moves along with read_, so the next call still finds a gap that `count`
            // cut short.
            g.at += static_cast<int64_t>(k);
            g.length -= static_cast<int64_t>(k);
            if (g.length == 0) gaps_.pop_front();
            continue;
        }
        // Samples up to the next gap.
        size_t k = std::min(fill_, count - n);
        if (!gaps_.empty())
            k = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(k), gaps_.front().at - read_));
        if (k == 0) break;
        size_t first = std::min(k, ring_.size() - head_);
        std::memcpy(out + n, &ring_[head_], first * sizeof(float));
        std::memcpy(out + n + first, &ring_[0], (k - first) * sizeof(float));
        head_ = (head_ + k) % ring_.size();
        fill_ -= k;
        n += k;
        read_ += static_cast<int64_t>(k);
    }
    return n;
}
