// Placement by pixel spans: each pixel's level from the readings dated within its own span, the
// sender's pixel grid found from the luminance scan's edges, and the transmitter's tick plan.
#include "sstv/pixel_spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "signal/colour_setting.h"
#include "sstv/mode_table.h"

namespace {
PixelSpans Robot72Spans() {
    PixelScan scans[MaxPixelScans];
    int n = PixelScansOfMode(Robot72, scans);
    PixelSpans spans;
    spans.Begin(scans, n);
    return spans;
}

// A luminance tone per column that varies from pixel to pixel.
int16_t ColumnHz(int x) {
    return static_cast<int16_t>(1500 + (x * 37) % 800);
}

// The frequency a Robot 72 sender whose line runs `late_ms` behind the published timing puts on
// the air at t: porch and separator black, the luminance scan `column_hz`, grey after.
double SentHz(double t, double late_ms, const std::function<int16_t(int)>& column_hz) {
    const double pixel = 138.0 / 320;
    double u = t - late_ms;
    if (u < 12.0) return 1500;
    if (u < 150.0) return column_hz(static_cast<int>((u - 12.0) / pixel));
    if (u < 154.5) return 1500;
    return 1900;
}

// Readings every `step_ms` from `first_ms` up to `last_ms`, each the tone at its own date.
void Read(PixelSpans& spans, double first_ms, double step_ms, double late_ms,
          const std::function<int16_t(int)>& column_hz, double last_ms = 300.0) {
    for (double t = first_ms; t < last_ms; t += step_ms)
        spans.Add(t, static_cast<int16_t>(SentHz(t, late_ms, column_hz)));
}
}  // namespace

TEST(PixelSpans, EachPixelTakesItsOwnTone) {
    // Readings far denser than the pixels, on a grid that slides against them: every column
    // gets its own tone (within the blend of the one reading step across each edge), where
    // positions of 0.434 ms stretched onto 320 columns would blend neighbours unevenly across
    // the line.
    PixelSpans spans = Robot72Spans();
    Read(spans, 11.0013, 0.009, 0.0, ColumnHz, 151.0);
    int16_t luma[MaxScanPixels];
    spans.Levels(0, 0.0, 1500, luma);
    for (int x = 0; x < 320; ++x)
        EXPECT_NEAR(luma[x], StandardLevel(ColumnHz(x)), 3) << "column " << x;
}

TEST(PixelSpans, PixelsWithoutReadingsTakeTheirNeighboursCourse) {
    // One reading at the middle of every other pixel: the pixels between come out midway.
    PixelSpans spans = Robot72Spans();
    const PixelScan& y = spans.Scan(0);
    for (int x = 0; x < 320; x += 2)
        spans.Add(y.start_ms + (x + 0.5) * y.pixel_ms, static_cast<int16_t>(1500 + 2 * x));
    int16_t luma[MaxScanPixels];
    spans.Levels(0, 0.0, 1500, luma);
    for (int x = 1; x < 317; x += 2)
        EXPECT_NEAR(luma[x], StandardLevel(static_cast<int16_t>(1500 + 2 * x)), 1) << x;
    EXPECT_EQ(luma[319], luma[318]);  // held after the last reading
}

TEST(PixelSpans, ShiftAndEmptyLine) {
    PixelSpans spans = Robot72Spans();
    int16_t luma[MaxScanPixels], shifted[MaxScanPixels];
    spans.Levels(0, 0.0, 2300, luma);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(luma[x], 255);  // no readings: the fallback

    Read(spans, 11.002, 0.01, 0.0, ColumnHz, 151.0);
    spans.Levels(0, 0.0, 1500, luma);
    spans.Levels(0, spans.Scan(0).pixel_ms, 1500, shifted);  // a whole pixel later
    for (int x = 0; x < 319; ++x) EXPECT_EQ(shifted[x], luma[x + 1]) << x;
}

TEST(PixelPhase, FindsTheSendersPixelGrid) {
    // Senders whose lines run a fraction of a pixel behind or ahead of the published timing: the
    // picture goes where their pixels are, within a ninth of a pixel (the step at an edge is
    // taken from the pixels next to it, which the picture varies). A picture without a step
    // at its edges (black against the black porch) tells nothing and stays where published.
    const double pixel = 138.0 / 320;
    struct Case {
        double late_ms;
        std::function<int16_t(int)> column_hz;
        int expected;
    };
    auto bright = [](int x) { return static_cast<int16_t>(2100 + (x % 3) * 40); };
    auto black_edges = [](int x) { return static_cast<int16_t>(x < 4 || x > 315 ? 1500 : 2100); };
    const Case cases[] = {
        {0.0, bright, 0},
        {0.2, bright, static_cast<int>(std::lround(0.2 / pixel * PixelPhase::Steps))},
        {-0.15, bright, static_cast<int>(std::lround(-0.15 / pixel * PixelPhase::Steps))},
        {0.2, black_edges, 0},
    };
    for (const Case& c : cases) {
        PixelPhase phase;
        phase.Reset(20);
        for (int row = 0; row < 20; ++row) {
            PixelSpans spans = Robot72Spans();
            Read(spans, 0.001 + row * 0.0037, 0.013, c.late_ms, c.column_hz);
            ASSERT_TRUE(phase.AddLine(row, spans));
        }
        EXPECT_NEAR(phase.Best(), c.expected, 1) << "late " << c.late_ms;
    }
    PixelPhase phase;
    phase.Reset(2);
    EXPECT_FALSE(phase.AddLine(2, Robot72Spans()));  // outside the picture
}

TEST(PlannedTicks, Robot72LineIsItsPublishedParts) {
    // Every tick one part of the line, end to end over the 300 ms line, a pixel each of the
    // 320 luminance and 160 of each colour difference.
    PlannedTick tick;
    double end = 0;
    int pixels[7] = {};
    for (int p = 0; p < ModeTable[Robot72].LineTicks; ++p) {
        ASSERT_TRUE(PlannedTickOf(Robot72, p, tick)) << p;
        EXPECT_NEAR(tick.start_ms, end, 1e-9) << p;
        end = tick.end_ms;
        ++pixels[static_cast<int>(tick.part)];
        if (tick.part == LinePart::Luma) {
            EXPECT_NEAR(tick.end_ms - tick.start_ms, 138.0 / 320, 1e-9);
            EXPECT_NEAR(tick.start_ms, 12.0 + tick.index * 138.0 / 320, 1e-9);
        }
    }
    EXPECT_NEAR(end, 300.0, 1e-9);
    EXPECT_EQ(pixels[static_cast<int>(LinePart::Luma)], 320);
    EXPECT_EQ(pixels[static_cast<int>(LinePart::RedDifference)], 160);
    EXPECT_EQ(pixels[static_cast<int>(LinePart::BlueDifference)], 160);
    EXPECT_FALSE(PlannedTickOf(Robot72, ModeTable[Robot72].LineTicks, tick));
    EXPECT_FALSE(PlannedTickOf(Robot36, 0, tick));
}
