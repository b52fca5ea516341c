// The FSK ID that many stations send after a picture: their call sign as 6-bit characters
// (ASCII - 20h), least significant bit first, 22 ms a bit, 1900 Hz for 1 and 2100 Hz for 0,
// opened by 20h 2Ah and closed by 01h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the station sends after its pictures.
struct StationIdSettings {
    bool fsk = false;    // our call sign as FSK ID after each picture sent
    int cw_tone_hz = 0;  // > 0: our call sign in Morse after each transmission, at this tone
    std::string call;    // the call sign to send (empty: none is sent)
};
extern StationIdSettings StationIds;

constexpr int FskIdBitMs = 22;
constexpr int FskIdMaxCharacters = 16;

// The characters an FSK ID can carry: '-' ... '_' less the markers' range, digits and capitals
// among them. `text` in capitals with the others left out.
std::string FskIdText(const std::string& text);
// The 6-bit values sent for `text`: 20h, 2Ah, the characters, 01h.
std::vector<uint8_t> FskIdPayload(const std::string& text);
// Sends StationIds.call as FSK ID when StationIds.fsk is set, at the 1 ms tick rate; the sample
// clock is given back at the rate it had.
void SendFskIdAfterPicture();

// One frequency reading at its time on the machine's clock.
struct TimedReading {
    int64_t counts;
    int16_t hz;
};
// The readings heard so far, as running sums per millisecond from the first one's, so that
// listening can look for an ID again as readings come in, reading each part of the timeline once
// it can no longer change.
class FskIdTimeline {
  public:
    explicit FskIdTimeline(int64_t counts_per_ms);
    // The next reading, in time order.
    void Add(const TimedReading& r);
    // What DecodeFskId finds in all the readings added so far.
    bool Decode(std::string& id, bool& started);

  private:
    int64_t per_ms_;
    int64_t t0_ = 0;
    // Over the milliseconds before index i: the in-band readings' offsets from 2000 Hz (clipped
    // to 150 Hz), their number, and the number of all readings.
    std::vector<int64_t> sum_{0};
    std::vector<int> in_band_{0}, all_{0};
    // Start positions before it were refused on readings that cannot change.
    size_t resume_ = 0;
};

// Finds an FSK ID in readings (in time order): `id` holds it when the end marker was read.
// `started` says whether its start marker was found at all (then more readings may complete it).
bool DecodeFskId(const std::vector<TimedReading>& readings, int64_t counts_per_ms, std::string& id,
                 bool& started);

// Every reading goes into a short history (ReadingObserver), so that an ID that began during the
// last line period of a picture is still found when the picture ends.
void RecordReading(int16_t hz);
// After a picture: listens for an FSK ID for a little more than a second (longer once its
// start marker has been heard), or until a key waits or the input ends. Returns the ID, filtered
// to FskIdText, or "".
std::string ListenForFskId();
