// VIS detection on synthetic headers read through the machine's front end.
#include "sstv/vis.h"

#include <gtest/gtest.h>

#include <string>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "platform/interface_box.h"
#include "platform/io.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "support/headless.h"
#include "support/profile_scope.h"
#include "support/sstv_synth.h"

namespace {
struct VisRun {
    uint16_t code = 0;
    int16_t offset = 0;
    std::string row24, row20;
};

// Calls DetectVisCode over the recording until it finds a code or the recording ends.
VisRun Detect(const std::vector<ToneSpan>& spans, int16_t mode_before = Robot72) {
    std::string file = TempDir() + "/vis.wav";
    WriteTones(file, 11025, Join({{{0, 0.1}}, spans, {{1500, 0.1}, {0, 0.2}}}));
    MachineOptions o;
    o.audio_in = file;
    HeadlessMachine m({}, o);
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    ReceiverState = ReceiverStateRecord{};
    SelectMode(mode_before);
    FrequencyOffset = 0;
    VisRun r;
    try {
        while (!MachineInputEnded() && r.code == 0) r.code = DetectVisCode();
    } catch (const MachineRunEnded&) {
    }
    r.offset = FrequencyOffset;
    r.row24 = ScreenRow(24);
    r.row20 = ScreenRow(20);
    return r;
}
}  // namespace

TEST(Vis, CleanHeadersSelectTheirModes) {
    struct Case {
        uint8_t code;
        int16_t mode;
        const char* text;
    };
    for (Case c : {Case{0x11, Robot36, "Mode:R36 "}, Case{0x30, Robot72, "Mode:R72 "},
                   Case{0x22, Avt90, "Mode:AVT "}, Case{0x3C, ScottieS1, "Mode:SCT "}}) {
        VisRun r = Detect(VisHeader(c.code), c.mode == Robot72 ? Robot36 : Robot72);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(SstvMode, c.mode);
        EXPECT_NEAR(r.offset, 0, 2) << c.text;
        EXPECT_NE(r.row24.find(std::string("VIS信号検出 ") + c.text), std::string::npos) << r.row24;
        // The frame's bottom: row 20 for Scottie S1, row 20 cleared for the others.
        EXPECT_EQ(r.row20.empty(), c.mode != ScottieS1) << r.row20;
    }
}

// The modes whose pixels the normal band blurs take the fine box's wide band once their header is
// read; the others keep the normal band, and the station waits for the next picture with it.
TEST(Vis, ShortPixelModesTakeTheWideBandUntilTheStationWaitsAgain) {
    ProfileScope scope(Profile::Standard);
    std::string file = TempDir() + "/tone.wav";
    WriteTones(file, 11025, {{1900, 0.5}});
    MachineOptions o;
    o.audio_in = file;
    o.fine_edges = true;
    HeadlessMachine m({}, o);
    for (int16_t mode : {WraaseSc230, Robot36, Pd120, Martin2}) {
        const bool wide = mode == WraaseSc230;
        EXPECT_EQ(ModeWantsWideBand(mode), wide) << ModeTable[mode].Name;
        ASSERT_EQ(AcceptVisCode(ModeTable[mode].VisCodeByte, 1200), ModeTable[mode].VisCodeByte);
        ASSERT_EQ(SstvMode, mode);
        EXPECT_EQ(InPort(port::BandWidth), wide ? 0x01 : 0x00) << ModeTable[mode].Name;
        PrepareReception();
        EXPECT_EQ(InPort(port::BandWidth), 0x00) << ModeTable[mode].Name;
    }
}

TEST(Vis, AnyWrongBitIsAnUnsupportedCode) {
    for (int bit = 0; bit < 8; ++bit) {
        VisRun r = Detect(VisHeader(static_cast<uint8_t>(0x11 ^ (1 << bit))), Robot36);
        EXPECT_EQ(r.code, 0) << bit;
        EXPECT_NE(r.row24.find("未対応Mode"), std::string::npos) << bit << ": " << r.row24;
        EXPECT_EQ(SstvMode, Robot36) << "an unknown code leaves the mode as it was";
    }
}

TEST(Vis, StopBitFrequencySetsTheOffset) {
    for (double stop : {1180.0, 1200.0, 1225.0}) {
        VisRun r = Detect(VisHeader(0x11, stop));
        EXPECT_EQ(r.code, 0x11) << stop;
        EXPECT_NEAR(r.offset, 1200 - stop, 2) << stop;
    }
}

TEST(Vis, NoHeaderNoResultNoMessage) {
    struct Case {
        const char* what;
        std::vector<ToneSpan> spans;
    };
    const Case cases[] = {
        // The 10 ms break between the leaders is a 1200 Hz tone too short for a start bit.
        {"break", {{1900, 0.3}, {1200, 0.010}, {1900, 0.3}}},
        {"1900 Hz only", {{1900, 1.0}}},
        // A 1200 Hz tone far longer than a start bit.
        {"long 1200 Hz", {{1900, 0.3}, {1200, 0.2}, {1300, 0.3}}},
        // The signal stops right after the parity bit: no stop bit to measure.
        {"no stop bit",
         Join({{{1900, 0.3}, {1200, 0.03}}, std::vector<ToneSpan>(8, {1300, 0.03})})},
    };
    for (const Case& c : cases) {
        VisRun r = Detect(c.spans);
        EXPECT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.row24, "") << c.what;
    }
}
