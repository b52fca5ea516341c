// Transmission measured from the recording it makes: the header tones and bit times, the AVT 90
// digital header, every line's start, the total length, the abort keys, and the line tones
// computed from the colours on the plane.
#include "sstv/transmit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/clock_profile.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "support/audio.h"
#include "support/headless.h"
#include "support/profile_scope.h"
#include "support/test_names.h"
#include "support/tone_measure.h"

namespace {
std::string ModeName(int16_t mode) {
    static const char* const names[] = {"Robot36", "Robot72", "Avt90", "ScottieS1"};
    return mode >= 0 && mode < OriginalModeCount ? names[mode] : "mode" + std::to_string(mode);
}

struct Sent {
    Recording rec;
    int16_t result = 0;
    double clock = 0;
};

struct SendSetup {
    int16_t mode = Robot36;
    int16_t line_adjust = 0;
    uint32_t clock = 2457600;
    int rate = 48000;
    std::vector<ScriptedKey> keys;
    std::function<void()> paint;  // draws on the plane after it was cleared to black
    Profile colour = Profile::Original;
    bool default_lines = false;  // the LineAdjust the profile gives without a timing file
};

Sent Send(const SendSetup& s) {
    ProfileScope colour(s.colour);
    std::string file = TempDir() + "/tx.wav";
    MachineOptions o;
    o.audio_out = file;
    o.out_rate_hz = s.rate;
    o.input_clock_hz = s.clock;
    o.keys = s.keys;
    std::string error;
    EXPECT_TRUE(MachineStart(o, error)) << error;
    ChooseClockProfile();
    ResetSerialController();
    ResetPalette();
    ClearPlane();
    if (s.paint) s.paint();
    LineAdjust[s.mode] = s.line_adjust;
    if (s.default_lines) SetDefaultLineAdjust();
    SelectMode(s.mode);
    NewLineLatch = 1;
    Sent out;
    out.result = TransmitPicture();
    MachineStop();
    for (int16_t& a : LineAdjust) a = 0;
    out.rec = ReadRecording(file);
    out.clock = s.clock;
    return out;
}

// The machine's timeline of a transmission, in counts of the input clock.
struct Timeline {
    double clock;
    int64_t base, mode_div, alt_div, remainder, ms_div;
    int64_t line_ticks;
    int64_t header_ticks;

    double Seconds(int64_t counts) const { return counts / clock; }
    int64_t LeadIn() const { return 1000 * base; }
    int64_t PictureStart() const { return LeadIn() + header_ticks * ms_div; }
    int64_t LineCounts() const { return line_ticks * mode_div - remainder * (mode_div - alt_div); }
    // Time from a line's start to its position p.
    int64_t Offset(int p) const {
        int64_t t = 0;
        for (int i = 0; i < p; ++i) t += (i >= 1 && i - 1 < remainder) ? alt_div : mode_div;
        return t;
    }
};

// The profile only sets the header's length; the divisors are those in force now.
Timeline TimelineOf(int16_t mode, Profile profile = Profile::Original) {
    Timeline t;
    t.clock = ClockProfile.InputClockHz;
    t.base = BaseDivisorOf(mode);
    t.mode_div = ModeDivisor;
    t.alt_div = AlternateDivisor;
    t.remainder = LineRemainder;
    t.ms_div = ClockProfile.MillisecondDivisor;
    t.line_ticks = ModeTable[mode].LineTicks;
    int vis = profile == Profile::Standard ? 910 : 924;
    t.header_ticks = mode == Avt90 ? 3 * vis + 32 * 166 : vis;
    return t;
}

int LinesSent(int16_t mode) {
    return mode == ScottieS1 ? 257 : 241;
}

// Palette index 0E0h of the standard palette: red 252, no green, no blue.
void PaintRed() {
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x) WritePixel(x, y, 0xE0);
}
}  // namespace

struct LineCase {
    int16_t mode;
    int16_t adjust;
    uint32_t clock;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << ModeName(c.mode) << " adjust " << c.adjust << " clock " << c.clock;
}

class LineTiming : public ::testing::TestWithParam<LineCase> {};

// Every line starts where LineTicks x divisor - LineAdjust counts put it, to within one sample,
// and the recording ends after the last line (y = 288) and the tail.
TEST_P(LineTiming, EveryLineStartWithinOneSample) {
    LineCase c = GetParam();
    SendSetup s;
    s.mode = c.mode;
    s.line_adjust = c.adjust;
    s.clock = c.clock;
    if (c.mode == Avt90) s.paint = PaintRed;
    Sent sent = Send(s);
    Timeline t = TimelineOf(c.mode);
    EXPECT_EQ(t.LineCounts(), t.line_ticks * t.base - c.adjust);
    const Recording& r = sent.rec;
    double sample = 1.0 / r.rate_hz;

    // Which change marks a line: the end of the sync in the Robot modes (the first sync follows
    // the 1200 Hz stop bit without a change); Scottie S1 starts its sync at position 2; red
    // AVT 90 lines start at 2290 Hz.
    double f1 = 1200, f2 = 1500, window = 0.003;
    int at = c.mode == Robot36 ? 32 : 20;
    if (c.mode == ScottieS1) f1 = 1500, f2 = 1200, at = 2, window = 0.0007;
    if (c.mode == Avt90) f1 = 1500, f2 = 1500 + 252 * 800 / 255, at = 0;
    f1 = CounterHz(f1, t.clock), f2 = CounterHz(f2, t.clock);
    double worst = 0;
    for (int k = 0; k < LinesSent(c.mode); ++k) {
        double first_f1 = (c.mode == Avt90 && k == 0) ? CounterHz(1600, t.clock) : f1;
        double expected = t.Seconds(t.PictureStart() + k * t.LineCounts() + t.Offset(at));
        Transition tr = FindTransition(r, first_f1, f2, expected, window);
        ASSERT_LT(tr.residual, 0.01) << "line " << k;
        worst = std::max(worst, std::fabs(tr.seconds - expected) / sample);
    }
    EXPECT_LT(worst, 1.0);
    RecordProperty("worst_line_start_error_samples", std::to_string(worst));

    double end =
        t.Seconds(t.PictureStart() + LinesSent(c.mode) * t.LineCounts() + 2000 * t.mode_div);
    double length = static_cast<double>(r.samples.size()) / r.rate_hz;
    // The tail runs on to its next zero crossing: at most half a cycle of 1900 Hz.
    EXPECT_GE(length, end - sample);
    EXPECT_LT(length, end + 0.5 / 1900 + sample);
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndAdjustments, LineTiming,
    ::testing::Values(LineCase{Robot36, 0, 2457600}, LineCase{Robot36, -700, 2457600},
                      LineCase{Robot72, 37, 2457600}, LineCase{Robot72, 0, 1996800},
                      LineCase{Avt90, 0, 2457600}, LineCase{Avt90, -5, 2457600},
                      LineCase{ScottieS1, 0, 2457600}, LineCase{ScottieS1, 1500, 1996800}),
    [](const ::testing::TestParamInfo<LineCase>& i) {
        const LineCase& c = i.param;
        std::string adjust =
            c.adjust < 0 ? "minus" + std::to_string(-c.adjust) : std::to_string(c.adjust);
        return ModeName(c.mode) + "_adjust_" + adjust + "_clock_" + std::to_string(c.clock);
    });

struct VisCase {
    int16_t mode;
    std::vector<int> bits;  // tone of each data bit as sent, first to last
};
void PrintTo(const VisCase& c, std::ostream* os) {
    *os << ModeName(c.mode);
}

class VisHeader : public ::testing::TestWithParam<VisCase> {};

// Leader, break, leader, start bit, eight bits, stop bit: each change where the 1 ms clock puts
// it, to within one sample, with the tone on each side as fitted (a wrong tone would not fit).
TEST_P(VisHeader, TonesAndBitTimes) {
    VisCase c = GetParam();
    SendSetup s;
    s.mode = c.mode;
    Sent sent = Send(s);
    Timeline t = TimelineOf(c.mode);
    std::vector<std::pair<int, int>> tones;  // hz, ticks at the 1 ms rate
    int headers = c.mode == Avt90 ? 3 : 1;
    for (int h = 0; h < headers; ++h) {
        tones.insert(tones.end(), {{1900, 290}, {1200, 10}, {1900, 324}, {1200, 30}});
        for (int hz : c.bits) tones.push_back({hz, 30});
        tones.push_back({1200, 30});
    }
    int64_t at = t.LeadIn();
    double worst = 0;
    int changes = 0;
    for (size_t i = 0; i + 1 < tones.size(); ++i) {
        at += tones[i].second * t.ms_div;
        if (tones[i].first == tones[i + 1].first) continue;
        double expected = t.Seconds(at);
        Transition tr = FindTransition(sent.rec, CounterHz(tones[i].first, t.clock),
                                       CounterHz(tones[i + 1].first, t.clock), expected, 0.004);
        ASSERT_LT(tr.residual, 0.01) << "tone " << i;
        worst = std::max(worst, std::fabs(tr.seconds - expected) * sent.rec.rate_hz);
        ++changes;
    }
    EXPECT_GT(changes, 4);
    EXPECT_LT(worst, 1.0);
    RecordProperty("worst_header_error_samples", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VisHeader,
    ::testing::Values(VisCase{Robot36, {1300, 1300, 1300, 1100, 1300, 1300, 1300, 1100}},
                      VisCase{Robot72, {1300, 1300, 1100, 1100, 1300, 1300, 1300, 1300}},
                      VisCase{Avt90, {1300, 1300, 1100, 1300, 1300, 1300, 1100, 1300}},
                      VisCase{ScottieS1, {1300, 1300, 1100, 1100, 1100, 1100, 1300, 1300}}),
    [](const ::testing::TestParamInfo<VisCase>& i) { return ModeName(i.param.mode); });

// The 32 words after the three VIS headers: a 1900 Hz mark, then 16 bits of 10 ms, 1600 Hz for
// a one; the words run from 5FA0h to 40BFh, each byte the complement of the other.
TEST(AvtHeader, WordsFrom5FA0To40BF) {
    SendSetup s;
    s.mode = Avt90;
    Sent sent = Send(s);
    Timeline t = TimelineOf(Avt90);
    int64_t at = t.LeadIn() + 3 * 924 * t.ms_div;
    std::vector<unsigned> words;
    for (int k = 0; k < 32; ++k) {
        EXPECT_NEAR(MeasureHz(sent.rec, t.Seconds(at + t.ms_div), 0.004), CounterHz(1900, t.clock),
                    0.5);
        at += 6 * t.ms_div;
        unsigned word = 0;
        for (int bit = 0; bit < 16; ++bit) {
            double hz = MeasureHz(sent.rec, t.Seconds(at + t.ms_div), 0.008);
            bool one = std::fabs(hz - CounterHz(1600, t.clock)) < 0.5;
            ASSERT_TRUE(one || std::fabs(hz - CounterHz(2200, t.clock)) < 0.5)
                << "word " << k << " bit " << bit << ": " << hz;
            word = word << 1 | (one ? 1u : 0u);
            at += 10 * t.ms_div;
        }
        words.push_back(word);
    }
    EXPECT_EQ(words.front(), 0x5FA0u);
    EXPECT_EQ(words.back(), 0x40BFu);
    for (size_t k = 0; k < words.size(); ++k) {
        EXPECT_EQ((words[k] >> 8) + (words[k] & 0xFF), 0xFFu) << k;
        if (k) {
            EXPECT_EQ(words[k - 1] - words[k], 0x0100u - 1) << k;
        }
    }
    // The picture follows the last bit at once.
    Transition tr = FindTransition(sent.rec, CounterHz(1600, t.clock), CounterHz(1500, t.clock),
                                   t.Seconds(at), 0.004);
    EXPECT_NEAR(tr.seconds, t.Seconds(at), 1.0 / sent.rec.rate_hz);
}

// The original station: ESC in the middle of a line ends the transmission at the next line
// start; the tail follows. Other keys are read and dropped.
TEST(Abort, KeyEndsAtNextLineStartThenTail) {
    struct Case {
        uint16_t key;
        bool aborts;
    };
    for (Case c :
         {Case{key::Esc, true}, Case{key::Ret, true}, Case{key::Space, true}, Case{'a', false}}) {
        SendSetup s;
        s.mode = Robot36;
        // Line 20 (from 0) starts at about 1.2 + 20 * 0.15 s: the key comes in its middle.
        double key_at = 1.19841 + 20.5 * 0.150016;
        s.keys = {{key_at, c.key, false}};
        Sent sent = Send(s);
        Timeline t = TimelineOf(Robot36);
        int lines = c.aborts ? 21 : 241;
        double end = t.Seconds(t.PictureStart() + lines * t.LineCounts() + 2000 * t.mode_div);
        double length = static_cast<double>(sent.rec.samples.size()) / sent.rec.rate_hz;
        EXPECT_NEAR(length, end, 0.5 / 1900 + 1e-4) << std::hex << c.key;
        EXPECT_EQ(sent.result, c.aborts ? -1 : 0);
        // The tail: 1900 Hz from the abort on.
        EXPECT_GT(TonePowerDb(sent.rec, 1900, end - 0.3, 0.2), -4);
    }
}

// The standard station stops at once, in a line or in the header, and the tail follows.
TEST(Abort, StandardStationStopsAtOnceThenTail) {
    struct Case {
        double key_at;  // seconds from the start: in line 20, in the lead-in, in the VIS header
        uint16_t key;
        bool aborts;
    };
    for (Case c : {Case{1.19841 + 20.5 * 0.150016, key::Esc, true}, Case{0.5, key::Space, true},
                   Case{1.4, key::Ret, true}, Case{1.4, 'a', false}}) {
        SendSetup s;
        s.mode = Robot36;
        s.colour = Profile::Standard;
        s.keys = {{c.key_at, c.key, false}};
        Sent sent = Send(s);
        Timeline t = TimelineOf(Robot36);
        double length = static_cast<double>(sent.rec.samples.size()) / sent.rec.rate_hz;
        double tail = t.Seconds(2000 * t.mode_div);
        EXPECT_EQ(sent.result, c.aborts ? -1 : 0) << c.key_at;
        if (c.aborts) {
            // Within a tick (at most 1 ms) of the key, then the tail.
            EXPECT_NEAR(length, c.key_at + tail, 0.003) << c.key_at;
            EXPECT_GT(TonePowerDb(sent.rec, 1900, length - 0.3, 0.2), -4);
        } else {
            EXPECT_GT(length, t.Seconds(t.PictureStart() + 240 * t.LineCounts())) << c.key_at;
        }
    }
}

// After the last line the row under the frame (24) is cleared; the marker has moved down.
TEST(Completion, RowTwentyFourClearedAfterLine288) {
    std::string file = TempDir() + "/tx.wav";
    MachineOptions o;
    o.audio_out = file;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    ChooseClockProfile();
    ResetSerialController();
    ResetPalette();
    ClearPlane();
    MoveCursor(1, 24);
    Print("progress");
    ASSERT_EQ(TextCellAt(23, 0).code, 'p');
    SelectMode(Robot36);
    NewLineLatch = 1;
    EXPECT_EQ(TransmitPicture(), 0);
    for (int col = 0; col < 8; ++col) EXPECT_EQ(TextCellAt(23, col).code & 0xFF, ' ');
    EXPECT_EQ(TextCellAt(288 / 16, 62).code, '<');  // row 19 from 1, column 63 from 1
    MachineStop();
}

namespace {
// A started machine whose plane is one colour, for LineToneFor.
void Plane(int16_t mode, int red, int green, int blue) {
    MachineOptions o;
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    ChooseClockProfile();
    PaintPlaneOneColour(mode, red, green, blue);
}
}  // namespace

struct ToneCase {
    const char* what;
    int16_t mode;
    int rgb[3];
    int16_t y;
    std::vector<std::pair<int16_t, int16_t>> tones;  // position, hertz (in this order)
};
void PrintTo(const ToneCase& c, std::ostream* os) {
    *os << c.what;
}

class LineTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P(LineTones, FromTheColourAsDisplayed) {
    const ToneCase& c = GetParam();
    ProfileScope original(Profile::Original);
    Plane(c.mode, c.rgb[0], c.rgb[1], c.rgb[2]);
    for (auto [p, hz] : c.tones) EXPECT_EQ(LineToneFor(p, c.y), hz) << c.what << " at " << p;
    MachineStop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineTones,
    ::testing::Values(
        ToneCase{"white R36", Robot36, {255, 255, 255}, 48, {{71, 2300}, {400, 1900}}},
        ToneCase{"black R36", Robot36, {0, 0, 0}, 48, {{71, 1500}, {400, 1900}}},
        ToneCase{"pure red R72", Robot72, {255, 0, 0}, 48, {{26, 1740}, {358, 2180}, {531, 1780}}},
        ToneCase{"R36 even line",
                 Robot36,
                 {255, 0, 0},
                 48,
                 {{0, 1200},
                  {31, 1200},
                  {32, 1500},
                  {43, 1740},
                  {364, 1500},
                  {379, 1500},
                  {380, 1900},
                  {386, 2180}}},
        ToneCase{"R36 odd line", Robot36, {255, 0, 0}, 49, {{43, 1740}, {364, 2300}, {386, 1780}}},
        ToneCase{"R36 luminance reaches x = 480", Robot36, {0, 0, 255}, 48, {{363, 1580}}},
        ToneCase{"R72 separators",
                 Robot72,
                 {0, 0, 0},
                 60,
                 {{19, 1200}, {20, 1500}, {344, 1500}, {354, 1900}, {517, 2300}, {527, 1900}}},
        ToneCase{"AVT levels",
                 Avt90,
                 {255, 128, 0},
                 100,
                 {{0, 2300}, {319, 2300}, {320, 1901}, {639, 1901}, {640, 1500}, {959, 1500}}},
        ToneCase{"Scottie ramp above the picture",
                 ScottieS1,
                 {255, 255, 255},
                 32,
                 {{0, 1500},
                  {2, 1200},
                  {19, 1900},
                  {22, 1500},
                  {25, 1508},
                  {340, 2348},
                  {341, 1500},
                  {343, 1900},
                  {346, 1500},
                  {664, 2348},
                  {670, 1500},
                  {989, 2348}}},
        ToneCase{"Scottie ramp to line 47", ScottieS1, {0, 0, 0}, 47, {{340, 2348}}},
        ToneCase{"Scottie first picture line",
                 ScottieS1,
                 {255, 0, 0},
                 48,
                 {{22, 2300}, {346, 1500}, {670, 1500}}}),
    [](const ::testing::TestParamInfo<ToneCase>& i) { return TestName(i.param.what); });

// Robot 72's luminance ends at x = 477, so the blue chrominance of x = 478 takes whatever an
// earlier line left in LuminanceBuffer[318].
TEST(LineTones, Robot72LastBlueUsesTheBufferAsLeft) {
    ProfileScope original(Profile::Original);
    Plane(Robot72, 0, 0, 255);
    for (int16_t left : {0, 400}) {
        LuminanceBuffer[318] = left;
        EXPECT_EQ(LineToneFor(690, 48), 1900 + (800 - left) / 2) << left;
    }
    MachineStop();
}

// A pixel's own colour (a full-colour picture) is what the standard station sends; a pixel
// without one, and every pixel in the original station, goes out in its palette colour.
TEST(LineTones, OwnColourOnTheStandardScalePaletteColourOtherwise) {
    Plane(Avt90, 10, 20, 30);
    for (int16_t x = 160; x < 480; ++x) PutTrueColour(x, 100, {200, 100, 50});
    struct Case {
        Profile profile;
        int16_t y;
        int16_t red, green, blue;
    } cases[] = {{Profile::Standard, 100, 2127, 1814, 1657},
                 {Profile::Standard, 101, 1531, 1563, 1594},
                 {Profile::Original, 100, 1531, 1562, 1594}};
    for (const Case& c : cases) {
        ProfileScope profile(c.profile);
        EXPECT_EQ(LineToneFor(0, c.y), c.red) << c.y;
        EXPECT_EQ(LineToneFor(320, c.y), c.green) << c.y;
        EXPECT_EQ(LineToneFor(640, c.y), c.blue) << c.y;
    }
    MachineStop();
}

// The standard profile on the air: 300 ms leaders around a 10 ms break, lines of the standard
// period on both clocks at any output rate, and Scottie S1 framed as other stations frame it.
struct StandardCase {
    int16_t mode;
    uint32_t clock;
    int rate;
};
void PrintTo(const StandardCase& c, std::ostream* os) {
    *os << ModeName(c.mode) << " clock " << c.clock << " rate " << c.rate;
}

class StandardTransmission : public ::testing::TestWithParam<StandardCase> {};

TEST_P(StandardTransmission, HeaderAndLinePeriods) {
    const StandardCase c = GetParam();
    ProfileScope standard(Profile::Standard);
    SendSetup s;
    s.mode = c.mode;
    s.clock = c.clock;
    s.rate = c.rate;
    s.colour = Profile::Standard;
    s.default_lines = true;
    // Black lines (AVT 90: red, so that each line starts with a change of tone).
    s.paint = c.mode == Avt90 ? PaintRed : std::function<void()>{};
    Sent sent = Send(s);
    const Recording& r = sent.rec;
    ProfileScope keep(Profile::Standard);
    ChooseClockProfile();
    SetDefaultLineAdjust();
    SelectMode(c.mode);
    Timeline t = TimelineOf(c.mode, Profile::Standard);
    for (int16_t& a : LineAdjust) a = 0;

    // The break and the second leader, and a first leader of at least 300 ms (the lead-in runs
    // into it).
    double clock = t.clock;
    double brk = t.Seconds(t.LeadIn() + 300 * t.ms_div);
    Transition down = FindTransition(r, CounterHz(1900, clock), CounterHz(1200, clock), brk);
    Transition up =
        FindTransition(r, CounterHz(1200, clock), CounterHz(1900, clock), brk + 0.010, 0.004);
    Transition start =
        FindTransition(r, CounterHz(1900, clock), CounterHz(1200, clock), brk + 0.310);
    EXPECT_NEAR(up.seconds - down.seconds, 0.010, 0.0005);
    EXPECT_NEAR(start.seconds - up.seconds, 0.300, 0.001);
    EXPECT_GT(TonePowerDb(r, 1900, down.seconds - 0.300, 0.295), -4);

    // Each line's mark, fitted over the picture: the standard period within 1 ppm.
    const double period_s[OriginalModeCount] = {0.150, 0.300, 0.375, 0.42822};
    double first = t.Seconds(t.PictureStart());
    // After the sync: the porch, then (black in studio range) 1550 Hz within 2 ms.
    double f1 = 1200, f2 = 1500, window = 0.002, offset = 0;
    if (c.mode == Robot36 || c.mode == Robot72) offset = 0.009;  // a pixel a tick: 9 ms sync
    if (c.mode == ScottieS1)  // the sync that follows line 0's blue, its end
        offset = t.Seconds((990 - 323 + 21) * t.mode_div);
    if (c.mode == Avt90) f1 = 1500, f2 = 2291;  // red 252, rounded
    std::vector<double> k_s, at_s;
    int from = c.mode == ScottieS1 ? 17 : 1;  // Scottie: past the ramp lines' red
    for (int k = from; k < 240; ++k) {
        double expected =
            first + offset + k * period_s[c.mode] - (c.mode == ScottieS1 ? period_s[c.mode] : 0);
        Transition tr =
            FindTransition(r, CounterHz(f1, clock), CounterHz(f2, clock), expected, window);
        ASSERT_LT(tr.residual, 0.01) << "line " << k;
        ASSERT_NEAR(tr.seconds, expected, 0.0005) << "line " << k;
        k_s.push_back(k);
        at_s.push_back(tr.seconds);
    }
    double n = static_cast<double>(k_s.size()), sk = 0, sa = 0, skk = 0, ska = 0;
    for (size_t i = 0; i < k_s.size(); ++i) {
        sk += k_s[i], sa += at_s[i], skk += k_s[i] * k_s[i], ska += k_s[i] * at_s[i];
    }
    double slope = (n * ska - sk * sa) / (n * skk - sk * sk);
    EXPECT_NEAR(slope / period_s[c.mode], 1.0, 1e-6);
    RecordProperty("period_ppm", std::to_string((slope / period_s[c.mode] - 1) * 1e6));
}

INSTANTIATE_TEST_SUITE_P(
    ModesClocksRates, StandardTransmission,
    ::testing::Values(StandardCase{Robot36, 2457600, 11025}, StandardCase{Robot36, 1996800, 48000},
                      StandardCase{Robot72, 2457600, 48000}, StandardCase{Robot72, 1996800, 11025},
                      StandardCase{Avt90, 2457600, 11025}, StandardCase{Avt90, 1996800, 48000},
                      StandardCase{ScottieS1, 2457600, 48000},
                      StandardCase{ScottieS1, 1996800, 11025}),
    [](const ::testing::TestParamInfo<StandardCase>& i) {
        return ModeName(i.param.mode) + "_clock_" + std::to_string(i.param.clock) + "_rate_" +
               std::to_string(i.param.rate);
    });

// A standard Scottie S1 frame: the stop bit runs into a 9 ms start sync, then line 0's green
// (the first ramp line) after a 1.5 ms separator; it ends with the last line's sync, porch and
// red, then the tail. The original sends a line sync and a red part first and ends on a blue.
TEST(ScottieFrame, StartSyncFirstAndTheLastRedSent) {
    for (Profile profile : {Profile::Standard, Profile::Original}) {
        SendSetup s;
        s.mode = ScottieS1;
        s.colour = profile;
        s.default_lines = true;
        s.paint = PaintRed;
        Sent sent = Send(s);
        const Recording& r = sent.rec;
        ProfileScope scope(profile);
        ChooseClockProfile();
        SetDefaultLineAdjust();
        SelectMode(ScottieS1);
        Timeline t = TimelineOf(ScottieS1, profile);
        for (int16_t& a : LineAdjust) a = 0;
        double clock = t.clock, picture = t.Seconds(t.PictureStart());
        double tick = t.Seconds(t.mode_div);
        bool standard = profile == Profile::Standard;
        if (standard) {
            // 1200 Hz on from the stop bit to the end of the 21-tick start sync.
            EXPECT_NEAR(MeasureHz(r, picture + 0.001, 0.007), CounterHz(1200, clock), 1);
            Transition end = FindTransition(r, CounterHz(1200, clock), CounterHz(1500, clock),
                                            picture + 21 * tick, 0.001);
            EXPECT_NEAR(end.seconds, picture + 21 * tick, 1.0 / r.rate_hz);
            // Line 0's green from position 347: the ramp, 8 Hz up every 3 ticks from 1500 Hz;
            // its 50th step (positions 494 ... 496) is 1892 Hz.
            EXPECT_NEAR(MeasureHz(r, picture + (494 - 323) * tick, 3 * tick), 1892, 6);
        } else {
            // A line sync from position 2.
            EXPECT_NEAR(MeasureHz(r, picture + 5 * tick, 0.005), CounterHz(1200, clock), 1);
        }
        // The end: the red plane's last part, then the tail. Standard: 667 ticks for the first
        // period, 256 whole lines, the last line's sync, porch and red.
        double line = t.Seconds(t.LineCounts());
        double last =
            standard ? picture + 667 * tick + 256 * line + 344 * tick : picture + 257 * line;
        double red = CounterHz(1500 + 252 * 800 / 255 + (standard ? 1 : 0), clock);
        double tail = CounterHz(1900, clock);
        double before = standard ? red : CounterHz(1500, clock);  // original: the blue part
        Transition to_tail = FindTransition(r, before, tail, last, 0.004);
        EXPECT_LT(to_tail.residual, 0.01) << (standard ? "standard" : "original");
        EXPECT_NEAR(to_tail.seconds, last, 2.0 / r.rate_hz) << (standard ? "standard" : "original");
    }
}
