// The FSK ID (its characters, its bits, reading it from frequency readings) and the CW ID's
// Morse timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "sstv/cw_id.h"
#include "sstv/fsk_id.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"
#include "support/tone_measure.h"

namespace {
constexpr int64_t CountsPerMs = 2458;

// Readings every quarter millisecond of the payload's tones, jittered, after `lead_ms` of other
// tones (a picture's last line).
std::vector<TimedReading> ReadingsOf(const std::vector<uint8_t>& payload, int lead_ms,
                                     int drop_last_words = 0) {
    std::vector<TimedReading> r;
    int64_t t = 0;
    for (int i = 0; i < lead_ms * 4; ++i, t += CountsPerMs / 4)
        r.push_back({t, static_cast<int16_t>(1500 + (i * 37) % 800)});
    for (size_t w = 0; w + drop_last_words < payload.size(); ++w)
        for (int bit = 0; bit < 6; ++bit)
            for (int q = 0; q < FskIdBitMs * 4; ++q, t += CountsPerMs / 4)
                r.push_back({t, static_cast<int16_t>(((payload[w] >> bit) & 1 ? 1900 : 2100) +
                                                     (q % 2 ? 40 : -40))});
    return r;
}
}  // namespace

TEST(FskId, CharactersAndPayload) {
    EXPECT_EQ(FskIdText("dl1abc/p"), "DL1ABC/P");
    // What cannot be sent is left out: spaces, quotes, shell and path characters below '-'.
    EXPECT_EQ(FskIdText("W1AW $(rm -rf *);\"'\n"), "W1AWRM-RF;");
    EXPECT_EQ(FskIdText(std::string(30, 'A')).size(), size_t{FskIdMaxCharacters});
    EXPECT_EQ(FskIdPayload("W1AW"),
              (std::vector<uint8_t>{0x20, 0x2A, 0x37, 0x11, 0x21, 0x37, 0x01}));
}

TEST(FskId, ReadFromReadingsAfterOtherTones) {
    struct Case {
        const char* what;
        int lead_ms;
        int drop_words;
        bool found, started;
    } cases[] = {
        {"at once", 0, 0, true, true},
        {"after a line of picture", 437, 0, true, true},
        {"without its end marker", 100, 1, false, true},
        {"cut after its start", 100, 5, false, true},
    };
    for (const Case& c : cases) {
        std::string id;
        bool started = false;
        bool found = DecodeFskId(ReadingsOf(FskIdPayload("DL1ABC/P"), c.lead_ms, c.drop_words),
                                 CountsPerMs, id, started);
        EXPECT_EQ(found, c.found) << c.what;
        EXPECT_EQ(started, c.started) << c.what;
        EXPECT_EQ(id, c.found ? "DL1ABC/P" : "") << c.what;
    }
    std::string id;
    bool started = true;
    EXPECT_FALSE(DecodeFskId(ReadingsOf({}, 2000), CountsPerMs, id, started));
    EXPECT_FALSE(started);
}

// Listening looks again every few milliseconds as readings come in, reading only what more
// readings cannot change: it must find what a look at all of them at once finds, at every step,
// also past a start marker whose ID breaks off and amid in-band noise.
TEST(FskId, TimelineReadAsItGrowsFindsWhatTheWholeShows) {
    std::vector<TimedReading> broken = ReadingsOf({0x20, 0x2A, 0x21, 0x05, 0x37}, 300);
    std::vector<TimedReading> then = ReadingsOf(FskIdPayload("JA1ABC"), 50);
    for (TimedReading& r : then) r.counts += broken.back().counts + CountsPerMs / 4;
    broken.insert(broken.end(), then.begin(), then.end());
    std::vector<TimedReading> noisy = ReadingsOf(FskIdPayload("W1AW"), 600);
    uint32_t seed = 1;
    for (TimedReading& r : noisy) {
        seed = seed * 1103515245u + 12345u;
        r.hz = static_cast<int16_t>(r.hz + static_cast<int>(seed >> 16) % 161 - 80);
    }
    for (const std::vector<TimedReading>& readings : {broken, noisy}) {
        FskIdTimeline timeline(CountsPerMs);
        std::vector<TimedReading> so_far;
        bool found_once = false;
        for (size_t i = 0; i < readings.size(); ++i) {
            timeline.Add(readings[i]);
            so_far.push_back(readings[i]);
            if (i % 37 != 0 && i + 1 != readings.size()) continue;
            std::string id, whole_id;
            bool started = false, whole_started = false;
            const bool found = timeline.Decode(id, started);
            ASSERT_EQ(found, DecodeFskId(so_far, CountsPerMs, whole_id, whole_started)) << i;
            ASSERT_EQ(id, whole_id) << i;
            ASSERT_EQ(started, whole_started) << i;
            found_once = found_once || found;
        }
        EXPECT_TRUE(found_once);
    }
}

TEST(CwId, ParisTiming) {
    auto dots = [](const std::string& text) {
        std::vector<CwElement> e = CwElements(text);
        return std::accumulate(e.begin(), e.end(), 0,
                               [](int n, const CwElement& x) { return n + x.dots; });
    };
    // PARIS is 50 dots with the word gap after it: 43 without it.
    EXPECT_EQ(dots("PARIS"), 43);
    EXPECT_EQ(dots("PARIS PARIS"), 50 + 43);
    EXPECT_EQ(dots("paris#"), 43);
    std::vector<CwElement> a = CwElements("A");  // dot, gap, dash
    ASSERT_EQ(a.size(), 3u);
    EXPECT_TRUE(a[0].on && a[0].dots == 1);
    EXPECT_TRUE(!a[1].on && a[1].dots == 1);
    EXPECT_TRUE(a[2].on && a[2].dots == 3);
    EXPECT_EQ(1200 / CwWordsPerMinute, 60);  // ms a dot at 20 WPM
}

// The Morse identification as a recording holds it: its silences are there, each as long as the
// code says (a recording used to keep only the tones, and the letters ran together).
TEST(CwId, RecordingKeepsItsSilences) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string dir = TempDir(), out;
    ASSERT_EQ(RunTevano("send '" + signals +
                            "/coffee_320x240.png' --mode r36 --call W1AW --cw-id 800 "
                            "--out-rate 11025 -o " +
                            dir + "/s.wav",
                        out),
              0)
        << out;
    Recording r = ReadRecording(dir + "/s.wav");
    ASSERT_GT(r.samples.size(), 5u * 11025);
    // 10 ms frames over the last 5 s: runs of silence between tones.
    const size_t frame = 110, from = r.samples.size() - 5 * 11025;
    std::vector<int> gaps;
    int run = 0;
    bool heard = false;
    for (size_t i = from; i + frame <= r.samples.size(); i += frame) {
        float peak = 0;
        for (size_t k = i; k < i + frame; ++k) peak = std::max(peak, std::fabs(r.samples[k]));
        if (peak > 0.05f) {
            if (heard && run > 0) gaps.push_back(run * 10);
            heard = true;
            run = 0;
        } else {
            ++run;
        }
    }
    // The gap after the picture's tail, then W1AW: 13 elements, 9 gaps within letters (60 ms)
    // and 3 between them (180 ms).
    ASSERT_EQ(gaps.size(), 13u);
    int within = 0, between = 0;
    for (size_t k = 1; k < gaps.size(); ++k) {
        within += gaps[k] >= 40 && gaps[k] <= 70;
        between += gaps[k] >= 150 && gaps[k] <= 190;
    }
    EXPECT_EQ(within, 9);
    EXPECT_EQ(between, 3);
}
