#include "sstv/fsk_id.h"

#include <cctype>
#include <cstdint>
#include <memory>

#include "core/clock_profile.h"
#include "display/keyboard.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/tone_generator.h"

StationIdSettings StationIds;

namespace {
constexpr int16_t OneHz = 1900, ZeroHz = 2100, MiddleHz = 2000;
constexpr uint8_t StartMarks[2] = {0x20, 0x2A};
constexpr uint8_t EndMark = 0x01;
// 6-bit values of the characters: '-' (0Dh) ... '_' (3Fh); below them the markers and spaces.
constexpr uint8_t LowestCharacter = 0x0D;

// How far back an ID may have begun when the picture ends (the last line period received can be
// the sender's ID already), and how long its start marker (264 ms) is waited for after it: it
// begins with the sender's last line, which ends before ours, and a longer wait would hear the
// next picture's header only in part.
constexpr int HistoryMs = 900;
constexpr int WaitForStartMs = 450;

// The readings of at least the last HistoryMs + 200 ms, oldest first: a ring that grows only while
// its oldest reading is that recent, and otherwise writes over it, so that a reading costs neither
// an allocation nor a look at the old ones.
struct ReadingRing {
    // Room for the 1.1 s at the readings' usual rate (four a cycle of the highest tone) from the
    // start, made at the first reading and not cleared: growing to it would copy the readings
    // four times, and clearing would have the host map all of its pages at once.
    static constexpr size_t FirstRoom = 16384;
    // Until then one slot of its own, so that a push never asks whether there is room at all.
    TimedReading first{};
    TimedReading* slots = &first;
    std::unique_ptr<TimedReading[]> owned;
    size_t mask = 0;
    // Readings pushed since the last Clear: the next goes to slots[pushed & mask], over the
    // oldest once the ring is full.
    size_t pushed = 0;
    // The time of the last reading pushed (the lowest value while there is none).
    int64_t last_counts = INT64_MIN;
    // HistoryMs + 200 ms in counts, for the input clock rate it was worked out for.
    int64_t keep_counts = 0, keep_clock_hz = -1;

    size_t Count() const { return pushed > mask ? mask + 1 : pushed; }
    const TimedReading& operator[](size_t i) const { return slots[(pushed - Count() + i) & mask]; }
    void Clear() {
        pushed = 0;
        last_counts = INT64_MIN;
    }
    // Twice the room (FirstRoom after the first slot), the readings kept in order: the slot for the
    // next one. Rare, and kept out of line so that the common push stays a few instructions.
    [[gnu::noinline, gnu::cold]] TimedReading* Widen() {
        const size_t count = Count(), room = owned ? 2 * (mask + 1) : FirstRoom;
        std::unique_ptr<TimedReading[]> wider(new TimedReading[room]);
        for (size_t i = 0; i < count; ++i) wider[i] = (*this)[i];
        owned = std::move(wider);
        slots = owned.get();
        mask = room - 1;
        pushed = count;
        return &slots[pushed];
    }
};
ReadingRing history;
}  // namespace

std::string FskIdText(const std::string& text) {
    std::string out;
    for (char c : text) {
        int u = std::toupper(static_cast<unsigned char>(c));
        if (u - 0x20 >= LowestCharacter && u - 0x20 <= 0x3F) out += static_cast<char>(u);
        if (out.size() == FskIdMaxCharacters) break;
    }
    return out;
}

std::vector<uint8_t> FskIdPayload(const std::string& text) {
    std::vector<uint8_t> p(StartMarks, StartMarks + 2);
    for (char c : FskIdText(text)) p.push_back(static_cast<uint8_t>(c - 0x20));
    p.push_back(EndMark);
    return p;
}

void SendFskIdAfterPicture() {
    if (!StationIds.fsk || FskIdText(StationIds.call).empty() || TransmitterFailed()) return;
    uint16_t line_divisor = static_cast<uint16_t>(ModeDivisor);
    StartSampleClock(ClockProfile.MillisecondDivisor);
    for (uint8_t v : FskIdPayload(StationIds.call))
        for (int bit = 0; bit < 6; ++bit) PlayTone((v >> bit) & 1 ? OneHz : ZeroHz, FskIdBitMs);
    StartSampleClock(line_divisor);
}

FskIdTimeline::FskIdTimeline(int64_t counts_per_ms) : per_ms_(counts_per_ms) {}

void FskIdTimeline::Add(const TimedReading& r) {
    if (per_ms_ <= 0) return;
    if (all_.size() == 1) t0_ = r.counts;
    if (r.counts < t0_) return;
    const size_t i = static_cast<size_t>((r.counts - t0_) / per_ms_) + 1;
    if (i >= all_.size()) {
        sum_.resize(i + 1, sum_.back());
        in_band_.resize(i + 1, in_band_.back());
        all_.resize(i + 1, all_.back());
    }
    // In time order only the last millisecond's sums grow; an earlier reading changes the sums
    // from its millisecond on, and what was read from them before.
    if (i + 1 < all_.size()) resume_ = 0;
    const bool band = r.hz >= OneHz - 150 && r.hz <= ZeroHz + 150;
    const int d = r.hz - MiddleHz;
    const int offset = d > 150 ? 150 : d < -150 ? -150 : d;
    for (size_t k = i; k < all_.size(); ++k) {
        ++all_[k];
        if (band) {
            sum_[k] += offset;
            ++in_band_[k];
        }
    }
}

bool FskIdTimeline::Decode(std::string& id, bool& started) {
    id.clear();
    started = false;
    const size_t n = all_.size() - 1;
    if (n == 0) return false;
    // The highest running-sum index that the present start position's outcome read: at most
    // n - 1, that outcome holds whatever readings follow (the last millisecond may still grow).
    size_t reach = 0;
    // A bit from ms `at` on: the readings of its middle (the edges of a bit are transitions).
    // 1, 0, or -1 when that stretch is no clear FSK tone.
    auto bit_at = [&](size_t at) -> int {
        size_t a = at + 4, b = at + FskIdBitMs - 4;
        if (b > reach) reach = b;
        if (b > n) return -1;
        int band = in_band_[b] - in_band_[a], total = all_[b] - all_[a];
        if (band < 6 || band * 3 < total * 2) return -1;
        double mean = static_cast<double>(sum_[b] - sum_[a]) / band;
        if (mean < -35) return 1;
        if (mean > 35) return 0;
        return -1;
    };
    auto value_at = [&](size_t at) -> int {
        int v = 0;
        for (int k = 0; k < 6; ++k) {
            int b = bit_at(at + static_cast<size_t>(k * FskIdBitMs));
            if (b < 0) return -1;
            v |= b << k;
        }
        return v;
    };
    const size_t word = 6 * FskIdBitMs;
    bool settled = true;  // every start position before this one was refused for good
    for (size_t at = resume_; at + 2 * word <= n; ++at) {
        reach = 0;
        if (value_at(at) == StartMarks[0] && value_at(at + word) == StartMarks[1]) {
            started = true;
            std::string text;
            for (size_t c = at + 2 * word; c + word <= n + 4; c += word) {
                int v = value_at(c);
                if (v == EndMark && !text.empty()) {
                    id = text;
                    return true;
                }
                if (v < LowestCharacter || text.size() == FskIdMaxCharacters) break;
                text += static_cast<char>(v + 0x20);
            }
            // The marker was heard but the ID is not complete (yet): a later start is not
            // looked for while this one may still end.
            if (at + 2 * word + (text.size() + 2) * word > n) return false;
            started = false;
        }
        // Later calls start from the first position that more readings could still change.
        settled = settled && reach < n;
        if (settled) resume_ = at + 1;
    }
    return false;
}

bool DecodeFskId(const std::vector<TimedReading>& readings, int64_t counts_per_ms, std::string& id,
                 bool& started) {
    id.clear();
    started = false;
    if (readings.empty() || counts_per_ms <= 0) return false;
    const int64_t t0 = readings.front().counts;
    if (readings.back().counts < t0) return false;  // not in time order: no timeline to read
    FskIdTimeline timeline(counts_per_ms);
    for (const TimedReading& r : readings)
        if (r.counts <= readings.back().counts) timeline.Add(r);
    return timeline.Decode(id, started);
}

void RecordReading(int16_t hz) {
    const int64_t now = MachineTimeCounts();
    ReadingRing& h = history;
    // The clock starts again with each recording: the last one's readings are not this one's.
    if (now < h.last_counts) h.Clear();
    h.last_counts = now;
    TimedReading* slot = &h.slots[h.pushed & h.mask];
    if (h.pushed > h.mask) {
        if (h.keep_clock_hz != ClockProfile.InputClockHz) {
            h.keep_clock_hz = ClockProfile.InputClockHz;
            h.keep_counts = int64_t{HistoryMs + 200} * h.keep_clock_hz / 1000;
        }
        if (slot->counts >= now - h.keep_counts) slot = h.Widen();
    }
    *slot = {now, hz};
    ++h.pushed;
}

std::string ListenForFskId() {
    const int64_t per_ms = ClockProfile.InputClockHz / 1000;
    const int64_t end_of_picture = MachineTimeCounts();
    int64_t deadline = end_of_picture + WaitForStartMs * per_ms;
    FskIdTimeline timeline(per_ms);
    for (size_t i = 0; i < history.Count(); ++i)
        if (const TimedReading& r = history[i]; r.counts >= end_of_picture - HistoryMs * per_ms)
            timeline.Add(r);
    int64_t next_try = end_of_picture;
    std::string id;
    for (;;) {
        int64_t now = MachineTimeCounts();
        if (now >= next_try) {
            bool started = false;
            if (timeline.Decode(id, started)) return id;
            // Once the start marker is heard, the longest ID may take its time.
            if (started)
                deadline = now + int64_t{(FskIdMaxCharacters + 2) * 6 * FskIdBitMs} * per_ms;
            if (now >= deadline) return "";
            next_try = now + 40 * per_ms;
        }
        if (KeyAvailable() || MachineInputEnded()) {
            bool started = false;
            timeline.Decode(id, started);
            return id;
        }
        bool fresh = EdgeWaiting();
        int16_t f = ReadToneFrequency(0);
        if (fresh)
            timeline.Add({MachineTimeCounts(), f});
        else
            MachineYield();
    }
}
