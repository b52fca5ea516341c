// The scans' spans as a picture's levels show them, and the mode's windows when they show little.
#include "sstv/scan_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "sstv/mode_table.h"

namespace {
const ComponentWindow* Windows() {
    return ModeTable[ScottieS1].StandardWindows;
}

struct Sender {
    int periods = 256;
    int short_by[3] = {0, 0, 0};  // positions of each scan sent as separator at its end
    int spread = 100;             // how much the picture varies
    int separator_noise = 0;      // up to this much on the separator's level
};

// Levels of a sender whose scans may end early, the rest of the scan time at 1500 Hz (level 0).
PictureLevels Picture(const Sender& s) {
    PictureLevels picture;
    picture.periods = s.periods;
    picture.line_ticks = ModeTable[ScottieS1].LineTicks;
    picture.levels.assign(static_cast<size_t>(picture.periods * picture.line_ticks), 0);
    uint32_t seed = 12345;
    auto next = [&](int range) {
        seed = seed * 1103515245u + 12345u;
        return range <= 0 ? 0 : static_cast<int>((seed >> 16) % static_cast<uint32_t>(range));
    };
    for (int r = 0; r < s.periods; ++r) {
        for (int p = 0; p < picture.line_ticks; ++p)
            picture.levels[static_cast<size_t>(r * picture.line_ticks + p)] =
                static_cast<int16_t>(next(s.separator_noise));
        for (int k = 0; k < 3; ++k) {
            const ComponentWindow& w = Windows()[k];
            for (int p = w.first; p < w.end - s.short_by[k]; ++p)
                picture.levels[static_cast<size_t>(r * picture.line_ticks + p)] =
                    static_cast<int16_t>(120 - s.spread / 2 + next(s.spread + 1));
        }
    }
    return picture;
}
}  // namespace

TEST(ScanLayout, NarrowScansAreMeasuredToTheirEnds) {
    Sender s;
    s.short_by[0] = s.short_by[1] = s.short_by[2] = 4;
    ScanSpan spans[3];
    ASSERT_TRUE(MeasureScanSpans(Picture(s), Windows(), spans));
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(spans[k].first, Windows()[k].first) << k;
        EXPECT_NEAR(spans[k].end, Windows()[k].end - 4, 0.25) << k;
    }
}

// The receiver keeps one period more than the lines: its red is the last line's, and its green and
// blue positions lie past the picture's end, holding whatever was read there (one level held on,
// here a bright one). They are no evidence against a separator.
TEST(ScanLayout, PeriodAfterTheLastLineIsNotEvidence) {
    Sender s;
    s.periods = 257;
    s.short_by[0] = s.short_by[1] = s.short_by[2] = 4;
    PictureLevels picture = Picture(s);
    const ComponentWindow& red = Windows()[0];
    for (int p = 0; p < picture.line_ticks; ++p)
        if (p < red.first || p >= red.end)
            picture.levels[static_cast<size_t>(256 * picture.line_ticks + p)] = 177;
    ScanSpan spans[3];
    ASSERT_TRUE(MeasureScanSpans(picture, Windows(), spans));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(spans[k].end, Windows()[k].end - 4, 0.25) << k;
}

TEST(ScanLayout, WeakEvidenceKeepsTheModesWindows) {
    struct Case {
        const char* what;
        Sender sender;
    };
    Sender standard, few, uniform, noisy, disagreeing;
    few.periods = 20;
    uniform.spread = 4;
    noisy.separator_noise = 40;
    for (Sender* s : {&few, &uniform, &noisy}) s->short_by[0] = s->short_by[1] = s->short_by[2] = 4;
    disagreeing.short_by[0] = 4;  // one scan's dark edge is the picture's, not the sender's
    for (const Case& c : {Case{"scans as the mode has them", standard}, Case{"20 lines", few},
                          Case{"a uniform picture", uniform}, Case{"noise", noisy},
                          Case{"one scan short", disagreeing}}) {
        ScanSpan spans[3];
        EXPECT_FALSE(MeasureScanSpans(Picture(c.sender), Windows(), spans)) << c.what;
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(spans[k].first, Windows()[k].first) << c.what;
            EXPECT_DOUBLE_EQ(spans[k].end, Windows()[k].end) << c.what;
        }
    }
}
