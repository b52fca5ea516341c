#include "signal/tone.h"

#include "core/clock_profile.h"
#include "platform/machine.h"
#include "signal/colour_setting.h"
#include "signal/sample_clock.h"

int16_t FrequencyOffset = 0;
int16_t LastFrequency = 0;
void (*ReadingObserver)(int16_t hz) = nullptr;
uint32_t FreshReadings = 0;

namespace {
// Picture-band readings since the last TakeMeanLevel.
int32_t span_sum = 0;
int32_t span_count = 0;
constexpr int32_t MaxSpanReadings = 4096;

// The edge's reading: the cycle NOT LatchedCount counts long, in hertz. Kept apart from the
// loops that look for an edge, which mostly find none and return at once.
[[gnu::noinline]] int16_t TakeReading(uint16_t n) {
    // Widened with its sign: a cycle of 32768 counts or more divides to 0.
    uint32_t wide = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(n)));
    auto f = static_cast<int16_t>(static_cast<uint16_t>(ClockProfile.FrequencyNumerator / wide) +
                                  FrequencyOffset);
    LastFrequency = f;
    EdgeCapture.EdgeFlag = 0;
    ++FreshReadings;
    if (ReadingObserver) ReadingObserver(f);
    if (f >= 1300) {
        // Between pictures nobody takes the mean: the span starts again rather than growing for
        // hours.
        if (span_count == MaxSpanReadings) span_sum = span_count = 0;
        span_sum += f;
        ++span_count;
    }
    return f;
}

// A fresh reading when an edge waits (true), else false; a zero-length cycle is skipped.
inline bool FreshReading(int16_t* f) {
    if (!EdgeWaiting()) return false;
    auto n = static_cast<uint16_t>(~EdgeCapture.LatchedCount);
    if (n == 0) {
        EdgeCapture.EdgeFlag = 0;
        return false;
    }
    *f = TakeReading(n);
    return true;
}

// The reading now: a fresh one or LastFrequency held. Never waits.
inline int16_t ReadingNow() {
    int16_t f;
    return FreshReading(&f) ? f : LastFrequency;
}
}  // namespace

int16_t ReadToneFrequency(int16_t wait) {
    if (wait == 0) return ReadingNow();
    uint16_t start = TickCount;
    for (;;) {
        int16_t f;
        if (FreshReading(&f)) return f;
        if (static_cast<uint16_t>(TickCount - start) > 10) return 0;
        MachineYield();
    }
}

int16_t ReadToneLevel() {
    int16_t f = ReadingNow();
    if (f < 1100) return -2;
    if (f < 1300) return -1;
    if (StationProfile == Profile::Standard) return StandardLevel(f);
    int16_t v = static_cast<int16_t>((f - 1500) / 3);
    if (v < 0) return 0;
    if (v > 255) return 255;
    return v;
}

int16_t ReadToneKind() {
    int16_t f = ReadingNow();
    return f < 1100 ? -2 : f < 1300 ? -1 : 0;
}

int16_t TakeMeanLevel() {
    int16_t f = span_count > 0 ? static_cast<int16_t>((span_sum + span_count / 2) / span_count)
                               : LastFrequency;
    span_sum = span_count = 0;
    return f < 1300 ? 0 : StandardLevel(f);
}
