// AVT 90's header synchronisation against header words made to its rules, and the bit vote.
#include "sstv/start_detect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/console.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "support/headless.h"
#include "support/sstv_synth.h"

namespace {
struct HeaderRun {
    double returned_s = 0;
    std::string text;  // rows 22 and 23
    long stars = 0;
};

HeaderRun Synchronise(const std::vector<int>& words, std::vector<ScriptedKey> keys = {}) {
    std::vector<ToneSpan> spans;
    for (int k : words) {
        auto w = k >= 0 ? AvtHeaderWord(AvtWord(k)) : std::vector<ToneSpan>{{1300, 0.166}};
        spans.insert(spans.end(), w.begin(), w.end());
    }
    spans.push_back({0, 9.0});
    std::string file = TempDir() + "/avt.wav";
    WriteTones(file, 11025, spans);
    MachineOptions o;
    o.audio_in = file;
    HeadlessMachine m(std::move(keys), o);
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    ReceiverState = ReceiverStateRecord{};
    ReceiverState.PendingKey = 0x1234;
    FrequencyOffset = 0;
    MoveCursor(1, 22);
    HeaderRun r;
    DetectAvtHeader();
    r.returned_s = MachineTimeSeconds();
    r.text = ScreenRow(22) + "|" + ScreenRow(23);
    r.stars = std::count(r.text.begin(), r.text.end(), '*');
    return r;
}

std::vector<int> Words(int from, int to) {
    std::vector<int> w;
    for (int k = from; k <= to; ++k) w.push_back(k);
    return w;
}
}  // namespace

TEST(AvtHeader, CleanHeaderStartsThePictureAtItsEnd) {
    HeaderRun r = Synchronise(Words(0, 31));
    EXPECT_EQ(r.stars, 31);
    EXPECT_NE(r.text.find("|AUTO START"), std::string::npos) << r.text;
    // The last word ends 32 words of 166 ms after the first began.
    EXPECT_NEAR(r.returned_s, 32 * 0.166, 0.003);
}

TEST(AvtHeader, IncompleteHeadersTimeOut) {
    struct Case {
        const char* what;
        std::vector<int> words;  // -1: a word-long tone that is no word
        long stars;
        const char* message;
        double returned_s;  // when the limit from the last accepted word runs out
    };
    const Case cases[] = {
        // Five words accepted, then nothing: the limit counts from the fifth.
        {"five", Words(0, 4), 5, "SYNC OK???", 0.166 * 4 + 0.1605 + (0xBF - 0xA4) * 0.166},
        {"four", Words(0, 3), 4, "TIME OVER", 0.166 * 3 + 0.1605 + (0xBF - 0xA3) * 0.166},
        // A word from earlier in the header (a larger value) is ignored and does not move the
        // limit.
        {"backwards",
         {0, 1, 2, 3, 4, 1},
         5,
         "SYNC OK???",
         0.166 * 4 + 0.1605 + (0xBF - 0xA4) * 0.166},
    };
    for (const Case& c : cases) {
        HeaderRun r = Synchronise(c.words);
        EXPECT_EQ(r.stars, c.stars) << c.what;
        EXPECT_NE(r.text.find(std::string("|") + c.message), std::string::npos)
            << c.what << ": " << r.text;
        EXPECT_NEAR(r.returned_s, c.returned_s, 0.015) << c.what;
    }
}

TEST(AvtHeader, KeyStartsThePictureAndIsDiscarded) {
    HeaderRun r = Synchronise(Words(0, 31), {{1.0, 0x0041, false}});
    EXPECT_NE(r.text.find("|MANUAL START"), std::string::npos) << r.text;
    EXPECT_LT(r.returned_s, 1.2);
    EXPECT_EQ(ReceiverState.PendingKey, 0);
}

TEST(VoteToneBelow, MajorityBelowTheThreshold) {
    std::string file = TempDir() + "/vote.wav";
    WriteTones(file, 48000, {{1600, 0.1}, {0, 0.5}});
    MachineOptions o;
    o.audio_in = file;
    HeadlessMachine m({{5.0, 0x0041, false}}, o);
    ListenAtMillisecondRate();
    FrequencyOffset = 0;
    WaitTicksSince(TickCount, 20);
    EXPECT_EQ(VoteToneBelow(1900, 2), 0xFFFF);
    EXPECT_EQ(VoteToneBelow(1600, 2), 0) << "a tone at the threshold is not below it";
    EXPECT_EQ(VoteToneBelow(1000, 10), 0);
    WaitTicksSince(TickCount, 200);
    while (ReadToneFrequency(1) != 0) {
    }
    // In silence every read gives 0, which counts as below.
    EXPECT_EQ(VoteToneBelow(1000, 2), 0xFFFF);
}
