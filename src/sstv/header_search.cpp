#include "sstv/header_search.h"

#include <algorithm>
#include <cstdlib>

#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"
#include "sstv/start_detect.h"
#include "sstv/vis.h"

namespace {
// The header in milliseconds from its first leader's start: the bits and the stop bit after them
// of the header of eight bits, or of the extended one of sixteen.
constexpr int Leader1 = 0, Break = 300, Leader2 = 310, StartBit = 610, Bits = 640;
constexpr int BitMs = 30, LeaderMs = 300;
struct Frame {
    int bits, stop_bit, header_ms;
};
constexpr Frame Standard{8, Bits + 8 * BitMs, Bits + 9 * BitMs};
constexpr Frame Extended{16, Bits + 16 * BitMs, Bits + 17 * BitMs};
// How far a reading may lie from its tone and still count for it; how far the whole signal may be
// mistuned.
constexpr int ToneHz = 80, MistuneHz = 200;
// Of the leaders' 600 ms and of the start and stop bits' 60 ms, these shares must carry their
// tone (readings of noise alone hit a 160 Hz wide band about one time in eight).
constexpr int LeaderPercent = 35, EdgeBitPercent = 40;
// The bits' tones lie this far from the start and stop bits' (1100 and 1300 against 1200 Hz); the
// median of a bit's readings stays within the spread of it down to 3 dB SNR.
constexpr int BitToneHz = 100, BitSpreadHz = 45;
// Once a header matches, the best alignment within this many milliseconds is taken.
constexpr int SettleMs = 12;

constexpr int RingMs = 2048;  // more than an extended header, a power of two
int16_t ring[RingMs];         // one value per millisecond tick, 0 where no reading came
int16_t pending[3];           // the readings of the millisecond under way
int pending_count = 0;
uint16_t current_ms = 0;
int filled = 0;  // milliseconds in the ring since the reset

struct Candidate {
    int score = -1;
    uint16_t first_end = 0, last_end = 0;
    HeaderFound header{};
} best;

// Sync runs: consecutive milliseconds near 1200 Hz (one miss allowed).
int run_ms = 0, run_misses = 0, run_sum = 0, run_count = 0;
uint16_t run_end = 0;

int16_t At(uint16_t start, int from_start) {
    return ring[static_cast<uint16_t>(start + from_start) & (RingMs - 1)];
}

int16_t MedianOf(int16_t* v, int n) {
    std::nth_element(v, v + n / 2, v + n);
    return v[n / 2];
}

// Readings of [from, from + n) of the header that began at `start` within `hz` +- `width`,
// gathered into `out`; their count.
int Gather(uint16_t start, int from, int n, int hz, int width, int16_t* out) {
    int k = 0;
    for (int i = from; i < from + n; ++i) {
        int16_t v = At(start, i);
        if (v != 0 && v > hz - width && v < hz + width) out[k++] = v;
    }
    return k;
}

int CountNear(uint16_t start, int from, int n, int hz) {
    int k = 0;
    for (int i = from; i < from + n; ++i) {
        int16_t v = At(start, i);
        k += v != 0 && v > hz - ToneHz && v < hz + ToneHz;
    }
    return k;
}

// The score of a header of `frame` that ended at `end` (the tick after its last millisecond),
// or -1.
int Evaluate(uint16_t end, const Frame& frame, HeaderFound& h) {
    const uint16_t start = static_cast<uint16_t>(end - frame.header_ms);
    const int stop_bit = frame.stop_bit, header_ms = frame.header_ms;
    int16_t values[LeaderMs];
    // A cheap look first: start and stop bits near 1200 Hz.
    if (Gather(start, StartBit, BitMs, 1200, MistuneHz, values) * 100 < EdgeBitPercent * BitMs ||
        Gather(start, stop_bit, BitMs, 1200, MistuneHz, values) * 100 < EdgeBitPercent * BitMs)
        return -1;
    int n = Gather(start, Leader2, LeaderMs, 1900, MistuneHz, values);
    if (n * 100 < LeaderPercent * LeaderMs) return -1;
    int leader = MedianOf(values, n);
    int offset = leader - 1900;
    int leaders =
        CountNear(start, Leader1, LeaderMs, leader) + CountNear(start, Leader2, LeaderMs, leader);
    int edges = CountNear(start, StartBit, BitMs, 1200 + offset) +
                CountNear(start, stop_bit, BitMs, 1200 + offset);
    // A wait that began during the first leader has heard only its end.
    int leader_ms =
        LeaderMs + std::clamp(std::min(filled, header_ms) - (header_ms - Break), 0, LeaderMs);
    if (leaders * 100 < LeaderPercent * leader_ms || edges * 100 < EdgeBitPercent * 2 * BitMs)
        return -1;
    // The start and stop bits' own tone: each bit lies 100 Hz from it. A tone held through the
    // bits (music) reads as a header of all zeros or all ones, but its bits lie on the edges' tone
    // or far from it.
    int edge_n = Gather(start, StartBit, BitMs, 1200 + offset, ToneHz, values);
    edge_n += Gather(start, stop_bit, BitMs, 1200 + offset, ToneHz, values + edge_n);
    const int edge_hz = MedianOf(values, edge_n);
    uint16_t code = 0;
    bool readable = true;
    for (int k = 0; k < frame.bits && readable; ++k) {
        int m = Gather(start, Bits + BitMs * k, BitMs, 1200 + offset, 200, values);
        // Four fifths of a bit's readings on one side: an alignment whose windows straddle two
        // bits (a header of bad parity looked at a part of a bit off) reads as none, not as
        // another code, which with the many modes is likely some mode's.
        int ones = static_cast<int>(
            std::count_if(values, values + m, [&](int16_t v) { return v < 1200 + offset; }));
        readable = m >= BitMs / 4 && 5 * std::max(ones, m - ones) >= 4 * m;
        if (!readable) break;
        int apart = std::abs(MedianOf(values, m) - edge_hz);
        if (apart < BitToneHz - BitSpreadHz || apart > BitToneHz + BitSpreadHz) return -1;
        if (2 * ones > m) code |= static_cast<uint16_t>(1u << (frame.bits - 1 - k));
    }
    bool parity_ok = true;
    if (readable && frame.bits == 8) {
        // The first byte of an extended header, which is read whole once its stop bit is in.
        if (code == ExtendedVisPrefix) return -1;
        // Even parity, but for a code that a mode sends with odd (Robot 12 B/W's).
        parity_ok = __builtin_popcount(code) % 2 == 0 || ModeOfVisCode(code) >= 0;
    } else if (readable) {
        // The extended header's first byte says what follows; its mode's byte has odd parity.
        if (code >> 8 != ExtendedVisPrefix) return -1;
        parity_ok = __builtin_popcount(code & 0xFF) % 2 != 0;
    }
    if (!readable || !parity_ok) {
        HeardWithoutPicture.unread_header = true;
        HeardWithoutPicture.unread_header_s = MachineTimeSeconds();
        return -1;
    }
    int m = Gather(start, stop_bit, BitMs, 1200 + offset, ToneHz, values);
    h.code = code;
    h.stop_hz = MedianOf(values, m);
    // The edges weigh most: they place the header to the millisecond.
    return leaders + 10 * edges;
}

void NoteSyncMillisecond(int16_t v, uint16_t ms) {
    bool sync = v > 1050 && v < 1350;
    if (sync) {
        ++run_ms;
        run_misses = 0;
        run_sum += v;
        ++run_count;
        run_end = static_cast<uint16_t>(ms + 1);
        return;
    }
    if (run_ms > 0 && ++run_misses <= 1) return;
    // A line sync lasts 4.9 (Martin) to 20 ms (PD); a start or stop bit (30 ms), or a long
    // tone, more.
    if (run_ms >= 4 && run_ms <= 23)
        NoteSyncRun(run_end, static_cast<int16_t>(run_sum / run_count));
    run_ms = run_misses = run_sum = run_count = 0;
}

void CloseMillisecond(HeaderFound& found, bool& report) {
    int16_t v = 0;
    if (pending_count == 1) v = pending[0];
    if (pending_count == 2) v = static_cast<int16_t>((pending[0] + pending[1]) / 2);
    if (pending_count == 3) v = MedianOf(pending, 3);
    ring[current_ms & (RingMs - 1)] = v;
    pending_count = 0;
    NoteSyncMillisecond(v, current_ms);
    ++current_ms;
    if (filled < RingMs) ++filled;
    if (filled < Standard.header_ms - Leader2) return;  // from the second leader on, at least

    HeaderFound h;
    int score = Evaluate(current_ms, Standard, h);
    if (score < 0 && filled >= Extended.header_ms - Leader2)
        score = Evaluate(current_ms, Extended, h);
    if (score > best.score) {
        best.score = score;
        best.first_end = best.last_end = current_ms;
        best.header = h;
    } else if (score == best.score && score >= 0 &&
               static_cast<uint16_t>(current_ms - best.last_end) == 1) {
        best.last_end = current_ms;  // a flat top: its middle is taken
    }
    if (best.score >= 0 && static_cast<uint16_t>(current_ms - best.last_end) > SettleMs) {
        found = best.header;
        found.stop_end = static_cast<uint16_t>(
            best.first_end + static_cast<uint16_t>(best.last_end - best.first_end) / 2);
        report = true;
        best = Candidate{};
        filled = 0;  // this header is spent
    }
}
}  // namespace

void HeaderSearchReset() {
    std::fill(ring, ring + RingMs, int16_t{0});
    pending_count = 0;
    current_ms = TickCount;
    filled = 0;
    best = Candidate{};
    run_ms = run_misses = run_sum = run_count = 0;
}

bool HeaderSearchAdd(int16_t hz, HeaderFound& found) {
    bool report = false;
    while (current_ms != TickCount && !report) CloseMillisecond(found, report);
    if (report) return true;
    if (hz != 0 && pending_count < 3) pending[pending_count++] = hz;
    return false;
}
