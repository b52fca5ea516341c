#include "sstv/scan_layout.h"

#include <algorithm>
#include <cmath>

#include "core/profile.h"
#include "sstv/receive.h"

namespace {
// Evidence thresholds, in levels (0 ... 255 from 1500 to 2300 Hz). A quiet position reads the
// separator's 1500 Hz on every line: its mean and spread over the lines stay near 0.
constexpr double QuietMean = 6.0;
constexpr double QuietSpread = 6.0;
// The scans must carry a picture that varies from line to line this much on average, or a dark
// edge of a uniform picture could pass for a separator.
constexpr double PictureSpread = 12.0;
constexpr int FewestPeriods = 32;
// At most this many positions of a scan (2.5 %) are taken for separator; more is not a narrow
// scan. A picture whose edge is black on every line looks the same, so the limit is kept near
// what narrow senders need (about 1 %, 3-4 positions) to bound what such a border can cost.
constexpr int LongestQuietEdge = 8;
constexpr int FewestQuietPositions = 2;
// The edge of a scan lies within the positions the readings' smoothing spreads it over; their
// mean levels against the picture's level just inside tell how much of them is picture. A picture
// darker than this there gives no measure, and the edge stays at the first quiet position.
constexpr double LeastEdgeReference = 20.0;
constexpr int EdgeSpread = 3;

struct PositionStats {
    std::vector<double> mean, spread;
};

// Red comes in the period after its green and blue: the first period's red and the last one's
// green and blue belong to no line of the picture (the last period's lie past its end and hold
// whatever the receiver read there), so they are left out as the placement leaves them out.
PositionStats StatsOf(const PictureLevels& picture, const ComponentWindow* windows,
                      int& complete_periods) {
    PositionStats s{std::vector<double>(picture.line_ticks, 0.0),
                    std::vector<double>(picture.line_ticks, 0.0)};
    std::vector<int> count(picture.line_ticks, 0);
    std::vector<double> squares(picture.line_ticks, 0.0);
    complete_periods = 0;
    for (int r = 0; r < picture.periods; ++r) {
        int placed = 0;
        for (int p = 0; p < picture.line_ticks; ++p) {
            int16_t v = picture.At(r, p);
            if (v == PictureLevels::NoLevel) continue;
            ++placed;
            const bool red = p >= windows[0].first && p < windows[0].end;
            if (red ? r == 0 : r == picture.periods - 1) continue;
            ++count[p];
            s.mean[p] += v;
            squares[p] += static_cast<double>(v) * v;
        }
        if (placed > picture.line_ticks / 2) ++complete_periods;
    }
    for (int p = 0; p < picture.line_ticks; ++p) {
        if (count[p] == 0) continue;
        s.mean[p] /= count[p];
        s.spread[p] = std::sqrt(std::max(0.0, squares[p] / count[p] - s.mean[p] * s.mean[p]));
    }
    return s;
}

bool Quiet(const PositionStats& s, int p) {
    return s.mean[p] <= QuietMean && s.spread[p] <= QuietSpread;
}

// Quiet positions at one edge of a window: from `from` in steps of `step`.
int QuietRun(const PositionStats& s, int from, int step, int length) {
    int n = 0;
    while (n < std::min(LongestQuietEdge + 1, length) && Quiet(s, from + n * step)) ++n;
    return n;
}

// How many positions' worth of picture lie from `quiet` (the first quiet position at an edge)
// back into the scan over its smoothed edge: `outward` is the direction from picture to quiet.
// Negative: the edge lies before `quiet`.
double PictureShareOfEdge(const PositionStats& s, int quiet, int outward) {
    int inside = quiet - outward * (EdgeSpread + 1);
    double reference = 0;
    for (int j = 0; j < EdgeSpread; ++j) reference += s.mean[inside - outward * j];
    reference /= EdgeSpread;
    if (reference < LeastEdgeReference) return 0;
    double picture = 0;
    for (int j = 1; j <= EdgeSpread; ++j)
        picture += std::min(1.0, s.mean[quiet - outward * j] / reference);
    return picture - EdgeSpread;
}

// One edge's runs agree across the three scans and are long enough; else no edge is taken.
void AgreeOrDrop(int runs[3]) {
    int lo = *std::min_element(runs, runs + 3), hi = *std::max_element(runs, runs + 3);
    if (lo < FewestQuietPositions || hi > LongestQuietEdge || hi - lo > 1)
        std::fill(runs, runs + 3, 0);
}
}  // namespace

bool MeasureScanSpans(const PictureLevels& picture, const ComponentWindow* windows,
                      ScanSpan spans[3]) {
    for (int k = 0; k < 3; ++k) spans[k] = {double(windows[k].first), double(windows[k].end)};
    int complete = 0;
    if (picture.line_ticks <= 0 || windows[2].end > picture.line_ticks) return false;
    PositionStats s = StatsOf(picture, windows, complete);
    if (complete < FewestPeriods) return false;

    double variation = 0;
    int middle_positions = 0;
    for (int k = 0; k < 3; ++k) {
        const ComponentWindow& w = windows[k];
        for (int p = w.first + w.Length() / 4; p < w.end - w.Length() / 4; ++p, ++middle_positions)
            variation += s.spread[p];
    }
    if (middle_positions == 0 || variation / middle_positions < PictureSpread) return false;

    int leading[3], trailing[3];
    for (int k = 0; k < 3; ++k) {
        const ComponentWindow& w = windows[k];
        leading[k] = QuietRun(s, w.first, 1, w.Length());
        trailing[k] = QuietRun(s, w.end - 1, -1, w.Length());
    }
    AgreeOrDrop(leading);
    AgreeOrDrop(trailing);
    if (leading[0] == 0 && trailing[0] == 0) return false;
    for (int k = 0; k < 3; ++k) {
        const ComponentWindow& w = windows[k];
        spans[k] = {double(w.first + leading[k]), double(w.end - trailing[k])};
        if (leading[k] > 0) spans[k].first -= PictureShareOfEdge(s, w.first + leading[k] - 1, -1);
        if (trailing[k] > 0) spans[k].end += PictureShareOfEdge(s, w.end - trailing[k], 1);
    }
    return true;
}

namespace {
PictureLevels Kept;
bool Keeping = false;

bool LayoutLearned() {
    const ModeRow& row = ModeTable[SstvMode];
    return StationProfile == Profile::Standard && row.Layout == ColourLayout::ScottieFrame &&
           row.Width == 320;
}

// The level at column x of 320 spread over a span: linear between the positions either side.
int32_t LevelAtColumn(const PictureLevels& picture, int period, const ScanSpan& span, int x) {
    double u = span.first + (x + 0.5) * (span.end - span.first) / 320.0 - 0.5;
    u = std::clamp(u, span.first, span.end - 1.0);
    int i = static_cast<int>(std::floor(u));
    int j = std::min(i + 1, static_cast<int>(span.end) - 1);
    double f = u - i;
    int16_t a = picture.At(period, i), b = picture.At(period, j);
    if (a == PictureLevels::NoLevel || b == PictureLevels::NoLevel) return -1;
    return static_cast<int32_t>(std::lround(a * (1.0 - f) + b * f));
}

// Red comes in the period after its green and blue (see the standard Scottie placement).
void PlaceAgain(const PictureLevels& picture, const ScanSpan spans[3]) {
    for (int r = 0; r + 1 < picture.periods; ++r) {
        for (int x = 0; x < 320; ++x) {
            int32_t red = LevelAtColumn(picture, r + 1, spans[0], x);
            int32_t green = LevelAtColumn(picture, r, spans[1], x);
            int32_t blue = LevelAtColumn(picture, r, spans[2], x);
            if (red < 0 || green < 0 || blue < 0) continue;
            PutRgbPixel(160 + x, 48 + r, red, green, blue);
        }
    }
}
}  // namespace

void BeginScanLayout() {
    Keeping = LayoutLearned();
    if (!Keeping) {
        Kept = {};
        return;
    }
    const ModeRow& row = ModeTable[SstvMode];
    Kept.periods = row.LineCount + 1;
    Kept.line_ticks = row.LineTicks;
    Kept.levels.assign(static_cast<size_t>(Kept.periods) * static_cast<size_t>(row.LineTicks),
                       PictureLevels::NoLevel);
}

void RecordScanLevel(uint16_t p, int16_t y, int16_t level) {
    if (!Keeping) return;
    int period = y - 48;
    if (period < 0 || period >= Kept.periods || p >= Kept.line_ticks) return;
    Kept.levels[static_cast<size_t>(period) * static_cast<size_t>(Kept.line_ticks) + p] = level;
}

bool FinishScanLayout() {
    if (!Keeping) return false;
    Keeping = false;
    ScanSpan spans[3];
    bool moved = MeasureScanSpans(Kept, ModeWindows(SstvMode), spans);
    if (moved) PlaceAgain(Kept, spans);
    Kept = {};
    return moved;
}
