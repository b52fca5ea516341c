// Placement by pixel spans: each pixel's level from the readings dated within its own span, the
// sender's pixel grid found from the luminance scan's edges, and the transmitter's tick plan.
#include "sstv/pixel_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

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

TEST(PixelSpans, ReadingsHeldBeforeTheFirstAndAfterTheLast) {
    // Pixels wholly before the first reading or after the last take its tone; between two
    // readings the tone runs straight. One reading alone holds the whole scan.
    const PixelScan y = Robot72Spans().Scan(0);
    auto centre = [&](int x) { return y.start_ms + (x + 0.5) * y.pixel_ms; };
    int16_t luma[MaxScanPixels];
    PixelSpans one = Robot72Spans();
    one.Add(centre(160), 1900);
    one.Levels(0, 0.0, 1500, luma);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(luma[x], StandardLevel(1900)) << x;

    PixelSpans two = Robot72Spans();
    two.Add(centre(100), 1600);
    two.Add(centre(200), 2000);
    two.Levels(0, 0.0, 1500, luma);
    for (int x = 0; x < 100; ++x) ASSERT_EQ(luma[x], StandardLevel(1600)) << x;
    for (int x = 201; x < 320; ++x) ASSERT_EQ(luma[x], StandardLevel(2000)) << x;
    for (int x = 100; x <= 200; ++x)
        ASSERT_NEAR(luma[x], StandardLevel(static_cast<int16_t>(1600 + 4 * (x - 100))), 1) << x;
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

TEST(PixelSpans, SharpnessHoldsTheFirstAndLastReadingBeyondThem) {
    // Readings over the middle of the scan only measure as the same readings held out to both
    // ends by readings of their own; a single reading holds the whole grid flat.
    const int shifts = 2 * PixelPhase::Steps + 1;
    auto tone = [](double t) { return static_cast<int16_t>(1600 + static_cast<int>(t * 7) % 600); };
    PixelSpans middle = Robot72Spans(), held = Robot72Spans(), one = Robot72Spans();
    for (double t = 0.003; t < 40; t += 0.05) held.Add(t, tone(40.003));
    for (double t = 40.003; t < 100; t += 0.05) middle.Add(t, tone(t)), held.Add(t, tone(t));
    const int16_t last = tone(99.953);
    for (double t = 100.003; t < 160; t += 0.05) held.Add(t, last);
    one.Add(70, 1900);
    std::vector<double> scratch, a(shifts, 0.0), b(shifts, 0.0), flat(shifts, 0.0);
    middle.AddSharpness(PixelPhase::Steps, a.data(), scratch);
    held.AddSharpness(PixelPhase::Steps, b.data(), scratch);
    one.AddSharpness(PixelPhase::Steps, flat.data(), scratch);
    for (int k = 0; k < shifts; ++k) {
        EXPECT_GT(b[k], 1e4) << k;  // the ramps differ from pixel to pixel
        EXPECT_NEAR(a[k], b[k], 1e-9 * b[k]) << k;
        EXPECT_NEAR(flat[k], 0.0, 1e-9) << k;
    }
}

TEST(PixelPhase, SharpnessFindsPixelsThatTheEdgesMisplace) {
    // A sender whose scan edges lie where published but whose pixels run 4/9 of a pixel later
    // within the scan (its first pixel that much longer, its last cut short): the edges alone
    // keep the published grid, the sharpness finds the sender's.
    const double pixel = 138.0 / 320, late = 4 * pixel / PixelPhase::Steps;
    auto sent = [&](double t) -> int16_t {
        if (t < 12.0 || t >= 150.0) return 1500;
        int x = std::clamp(static_cast<int>(std::floor((t - 12.0 - late) / pixel)), 0, 319);
        if (x < 4 || x > 315) return 2100;  // flat at the edges, which then tell true
        return static_cast<int16_t>(x % 2 ? 2200 : 1700 + (x % 7) * 20);
    };
    for (bool by_sharpness : {false, true}) {
        PixelPhase phase;
        phase.Reset(12, by_sharpness);
        for (int row = 0; row < 12; ++row) {
            PixelSpans spans = Robot72Spans();
            for (double t = 0.001 + row * 0.0037; t < 160; t += 0.013) spans.Add(t, sent(t));
            ASSERT_TRUE(phase.AddLine(row, spans));
        }
        EXPECT_NEAR(phase.Best(), by_sharpness ? 4 : 0, 1) << by_sharpness;
    }
}

TEST(PixelPhase, MovedRowsAreCaughtUpOnceAtTheNewShift) {
    // Rows 0 ... 2 placed at shift 2, row 3 not yet; the phase moves to 5 for the rows above
    // row 3, and row 1 is drawn again at 5 (as the row above a new one) before the catch-up.
    // Each moved row is then drawn at 5 and counted once for the move (row 1 too: its drawing
    // since counted as a second drawing of the row above always does), and a second catch-up
    // finds nothing left.
    PixelPhase phase;
    phase.Reset(5);
    for (int row = 0; row < 4; ++row) ASSERT_TRUE(phase.AddLine(row, Robot72Spans()));
    for (int row = 0; row < 3; ++row) phase.MarkPlaced(row, 2);
    phase.MoveTo(5, 3);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(phase.PlacedAt(row), 5);
    EXPECT_EQ(phase.PlacedAt(3), PixelPhase::Unplaced);
    phase.MarkPlaced(1, 5);
    std::vector<std::tuple<int, int, bool>> caught;
    auto place = [&](int row, int shift, bool count) { caught.emplace_back(row, shift, count); };
    phase.CatchUp(place);
    const std::vector<std::tuple<int, int, bool>> expected = {
        {0, 5, true}, {1, 5, true}, {2, 5, true}};
    EXPECT_EQ(caught, expected);
    caught.clear();
    phase.CatchUp(place);
    EXPECT_TRUE(caught.empty());
}

TEST(PlannedTicks, EverySentModeLineIsItsPublishedParts) {
    // Every tick one part of the line, end to end over the published line, a pixel each of every
    // scan at its published time.
    for (int16_t mode = 0; mode < ModeCount; ++mode) {
        const ModeRow& row = ModeTable[mode];
        PlannedTick tick;
        if (!row.Pixels.sent) {
            EXPECT_FALSE(PlannedTickOf(mode, 0, tick)) << row.Name;
            continue;
        }
        double end = 0;
        int pixels[MaxPixelScans] = {};
        for (int p = 0; p < row.LineTicks; ++p) {
            ASSERT_TRUE(PlannedTickOf(mode, p, tick)) << row.Name << " " << p;
            ASSERT_NEAR(tick.start_ms, end, 1e-9) << row.Name << " " << p;
            ASSERT_GT(tick.end_ms, tick.start_ms) << row.Name << " " << p;
            end = tick.end_ms;
            if (tick.scan < 0) continue;
            const PixelScan& s = row.Pixels.scan[tick.scan];
            ++pixels[tick.scan];
            EXPECT_NEAR(tick.start_ms, s.start_ms + tick.index * s.pixel_ms, 1e-9);
            EXPECT_NEAR(tick.end_ms - tick.start_ms, s.pixel_ms, 1e-9);
        }
        EXPECT_NEAR(end, row.PeriodNs / 1e6, 1e-9) << row.Name;
        for (int k = 0; k < row.Pixels.scans; ++k)
            if (row.Pixels.scan[k].pixels > 1) {
                EXPECT_EQ(pixels[k], row.Pixels.scan[k].pixels) << row.Name << " scan " << k;
            }
        EXPECT_FALSE(PlannedTickOf(mode, row.LineTicks, tick)) << row.Name;
    }
}

TEST(PlannedTicks, Robot72PartsKeepTheirTicks) {
    // Robot 72's line as it was sent before the plan came from the table: 19 sync ticks, 6 of
    // porch, and 10 of separator and 3 of grey porch before each colour difference.
    struct Part {
        int scan, ticks;
        int16_t hz;  // between the scans: the separator's tone, 0 for sync or porch
    };
    const Part parts[] = {{-1, 19, 0}, {-1, 6, 0},     {0, 320, 0}, {-1, 10, 1500}, {-1, 3, 0},
                          {1, 160, 0}, {-1, 10, 2300}, {-1, 3, 0},  {2, 160, 0}};
    int p = 0;
    for (const Part& part : parts)
        for (int i = 0; i < part.ticks; ++i, ++p) {
            PlannedTick tick;
            ASSERT_TRUE(PlannedTickOf(Robot72, p, tick));
            EXPECT_EQ(tick.scan, part.scan) << p;
            EXPECT_EQ(tick.separator, part.hz != 0) << p;
            if (part.hz != 0) {
                EXPECT_EQ(tick.next, part.hz == 1500 ? 1 : 2) << p;
            }
        }
    EXPECT_EQ(p, ModeTable[Robot72].LineTicks);
}

TEST(PixelTimings, ScansLieOnTheModesWindows) {
    // The published scans and the tick windows the position placement uses are one line: each
    // pixel scan starts and ends within a tick of a window's. (The original four's windows are
    // their own, a tick or two inside the published scans.)
    for (int16_t mode = OriginalModeCount; mode < ModeCount; ++mode) {
        const ModeRow& row = ModeTable[mode];
        const double tick_ms = row.PeriodNs / 1e6 / row.LineTicks;
        EXPECT_NEAR(row.Pixels.sync_ms, row.SyncTicks * tick_ms, row.Pixels.scans ? 1.0 : 1e9)
            << row.Name;
        for (int k = 0; k < row.Pixels.scans; ++k) {
            const PixelScan& s = row.Pixels.scan[k];
            const double start = s.start_ms / tick_ms,
                         end = start + s.pixels * s.pixel_ms / tick_ms;
            bool found = false;
            for (const ComponentWindow& w : row.Windows)
                found |=
                    w.end > 0 && std::fabs(w.first - start) <= 1.0 && std::fabs(w.end - end) <= 1.0;
            EXPECT_TRUE(found) << row.Name << " scan " << k;
        }
    }
}

TEST(PixelSpans, ShortPorchEdgeIsFoundWithinThePorch) {
    // Martin 2's porch and separators are 0.572 ms, against its 4.862 ms sync: the tone outside
    // the luminance edge must be taken within the porch, not from the sync before it.
    const PixelTiming& t = ModeTable[Martin2].Pixels;
    const PixelScan& green = t.scan[0];
    for (double late : {-0.1, 0.0, 0.06}) {
        PixelSpans spans;
        spans.Begin(t.scan, t.scans, t.sync_ms);
        for (double at = 0; at < 80.0; at += 0.05) {
            double u = at - late;
            int16_t hz = u < t.sync_ms                 ? 1200
                         : u < green.start_ms          ? 1500
                         : u < green.start_ms + 73.216 ? 2100
                                                       : 1500;
            spans.Add(at, hz);
        }
        double offset = 0;
        ASSERT_TRUE(spans.EdgeOffset(0, true, offset)) << late;
        EXPECT_NEAR(offset, late, 0.03) << late;
    }
}

namespace {
// A Robot 72 line of flat scans between its porches, separators and the next line's sync, read
// through a moving mean of `half_ms` either side, as the front end's smoothing blurs it.
constexpr int16_t FlatScanHz[3] = {2100, 1600, 1700};
void ReadFlatRobot72Line(PixelSpans& spans, double half_ms) {
    struct Part {
        double to_ms;
        int16_t hz;
    };
    const Part line[] = {{9, 1200},   {12, 1500},    {150, 2100}, {154.5, 1500}, {156, 1900},
                         {225, 1600}, {229.5, 2300}, {231, 1900}, {300, 1700},   {1e9, 1200}};
    auto sent = [&](double t) {
        for (const Part& p : line)
            if (t < p.to_ms) return p.hz;
        return int16_t{1200};
    };
    const int half = static_cast<int>(std::lround(half_ms / 0.02));
    for (double t = 0.01; t < 300.5; t += 0.02) {
        double sum = 0;
        for (int k = -half; k <= half; ++k) sum += sent(t + k * 0.02);
        spans.Add(t, static_cast<int16_t>(std::lround(sum / (2 * half + 1))));
    }
}
}  // namespace

TEST(PixelSpans, EdgePixelsNextToOtherTonesTakeTheirNeighbours) {
    // Through a smoothing of 0.6 ms each scan's first and last pixel are pulled towards the
    // tone beyond its edge unless held to their neighbours.
    for (bool hold : {false, true}) {
        PixelSpans spans = Robot72Spans();
        if (hold) spans.HoldEdges();
        ReadFlatRobot72Line(spans, 0.3);
        for (int scan = 0; scan < 3; ++scan) {
            int16_t levels[MaxScanPixels];
            spans.Levels(scan, 0.0, 1500, levels);
            const int n = spans.Scan(scan).pixels;
            const int want = StandardLevel(FlatScanHz[scan]);
            EXPECT_NEAR(levels[n / 2], want, 1) << scan;
            for (int x : {0, n - 1}) {
                if (hold)
                    EXPECT_NEAR(levels[x], want, 2) << "scan " << scan << " pixel " << x;
                else
                    EXPECT_GT(std::abs(levels[x] - want), 8) << "scan " << scan << " pixel " << x;
            }
        }
    }
}

TEST(PixelSpans, TheLineEndIsHeldAsFarAsNoiseWidensTheSmoothing) {
    // A smoothing of 2 ms, as in noise, carries the next sync's slope over the last colour
    // difference's last pixels; those within the guard take the level of the last one clear
    // of it.
    PixelSpans spans = Robot72Spans();
    spans.HoldEdges();
    ReadFlatRobot72Line(spans, 1.0);
    int16_t levels[MaxScanPixels];
    spans.Levels(2, 0.0, 1500, levels);
    const int want = StandardLevel(FlatScanHz[2]);
    const int guard = static_cast<int>(std::ceil(PixelSpans::LineEndGuardMs / (69.0 / 160)));
    EXPECT_EQ(guard, 3);
    EXPECT_NEAR(levels[159 - guard], want, 4);  // the smoothing's slope barely reaches it
    for (int x = 160 - guard; x < 160; ++x) EXPECT_EQ(levels[x], levels[159 - guard]) << x;
}

TEST(PixelSpans, SharpeningTakesBackTheSmoothingsBlur) {
    // A luminance that changes from pixel to pixel, read through a smoothing of about a pixel:
    // the sharpened levels lie closer to the sent ones than those as read.
    double error[2] = {};
    for (int k = 0; k < 2; ++k) {
        PixelSpans spans = Robot72Spans();
        spans.HoldEdges(k == 0 ? 0.0 : 0.2);
        for (double t = 0.01; t < 151.0; t += 0.02) {
            double sum = 0;
            for (int j = -10; j <= 10; ++j) sum += SentHz(t + j * 0.02, 0.0, ColumnHz);
            spans.Add(t, static_cast<int16_t>(std::lround(sum / 21)));
        }
        int16_t luma[MaxScanPixels];
        spans.Levels(0, 0.0, 1500, luma);
        for (int x = 2; x < 318; ++x) error[k] += std::abs(luma[x] - StandardLevel(ColumnHz(x)));
    }
    EXPECT_LT(error[1], 0.8 * error[0]);
}
