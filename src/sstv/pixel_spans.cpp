#include "sstv/pixel_spans.h"

#include <algorithm>
#include <cmath>

#include "signal/colour_setting.h"
#include "sstv/mode_table.h"

int PixelScansOfMode(int16_t mode, PixelScan scans[MaxPixelScans]) {
    // The published line: a 9 ms sync and 3 ms porch before the luminance, a 4.5 ms separator
    // and 1.5 ms porch before each colour-difference scan of 160 pixels. (Robot 36's ticks are
    // as long as its pixels within 0.3 %: placed by positions, it measured better.)
    switch (mode) {
        case Robot72:
            scans[0] = {12.0, 138.0 / 320, 320};
            scans[1] = {156.0, 69.0 / 160, 160};
            scans[2] = {231.0, 69.0 / 160, 160};
            return 3;
        default:
            return 0;
    }
}

double PublishedSyncMs(int16_t mode) {
    return mode == Robot72 ? 9.0 : 0.0;
}

namespace {
struct PlannedPart {
    LinePart part;
    int ticks;
    double start_ms, length_ms;
};
// Robot 72's line in its 691 ticks: a tick per pixel of the 320 luminance and 160 pixels of each
// colour difference; the sync, the porches and the separators share the other 51.
constexpr PlannedPart Robot72Plan[] = {
    {LinePart::Sync, 19, 0.0, 9.0},
    {LinePart::Black, 6, 9.0, 3.0},
    {LinePart::Luma, 320, 12.0, 138.0},
    {LinePart::Black, 10, 150.0, 4.5},
    {LinePart::Grey, 3, 154.5, 1.5},
    {LinePart::RedDifference, 160, 156.0, 69.0},
    {LinePart::White, 10, 225.0, 4.5},
    {LinePart::Grey, 3, 229.5, 1.5},
    {LinePart::BlueDifference, 160, 231.0, 69.0},
};
}  // namespace

bool PlannedTickOf(int16_t mode, int p, PlannedTick& tick) {
    if (mode != Robot72) return false;
    for (const PlannedPart& part : Robot72Plan) {
        if (p < part.ticks) {
            double length = part.length_ms / part.ticks;
            tick = {part.part, p, part.start_ms + p * length, part.start_ms + (p + 1) * length};
            return true;
        }
        p -= part.ticks;
    }
    return false;
}

void PixelSpans::Begin(const PixelScan* scans, int count) {
    count_ = std::min(count, MaxPixelScans);
    std::copy(scans, scans + count_, scans_);
    readings_.reserve(8192);
    Clear();
}

void PixelSpans::Add(double line_ms, int16_t hz) {
    if (readings_.size() == MaxReadings) return;
    if (!readings_.empty() && line_ms < readings_.back().ms) return;
    readings_.push_back({static_cast<float>(line_ms), hz});
}

double PixelSpans::Integral::To(double t) {
    const Reading* r = r_.data();
    const size_t n = r_.size();
    auto ms = [&](size_t i) { return static_cast<double>(r[i].ms); };
    auto hz = [&](size_t i) { return static_cast<double>(r[i].hz); };
    if (t <= ms(0)) return (t - ms(0)) * hz(0);
    while (k_ + 1 < n && ms(k_ + 1) <= t) {
        to_k_ += (ms(k_ + 1) - ms(k_)) * (hz(k_) + hz(k_ + 1)) / 2;
        ++k_;
    }
    double dt = t - ms(k_);
    if (k_ + 1 == n) return to_k_ + dt * hz(k_);
    double slope = (hz(k_ + 1) - hz(k_)) / (ms(k_ + 1) - ms(k_));  // readings lie apart here
    return to_k_ + dt * (hz(k_) + slope * dt / 2);
}

double PixelSpans::Mean(double from_ms, double to_ms) const {
    Integral integral(readings_);
    double from = integral.To(from_ms);
    return (integral.To(to_ms) - from) / (to_ms - from_ms);
}

void PixelSpans::Levels(int scan, double shift_ms, int16_t fallback_hz, int16_t* out) const {
    const PixelScan& s = scans_[scan];
    auto level = [](double hz) {
        return hz < 1300 ? int16_t{0} : StandardLevel(static_cast<int16_t>(hz + 0.5));
    };
    if (readings_.empty()) {
        std::fill(out, out + s.pixels, level(fallback_hz));
        return;
    }
    Integral integral(readings_);
    const double start = s.start_ms + shift_ms;
    double before = integral.To(start);
    for (int i = 0; i < s.pixels; ++i) {
        double after = integral.To(start + (i + 1) * s.pixel_ms);
        out[i] = level((after - before) / s.pixel_ms);
        before = after;
    }
}

bool PixelSpans::EdgeOffset(int scan, bool start, double& offset_ms) const {
    // The tone outside from half a millisecond beyond the edge, the scan's own over the half of
    // its pixel next to the edge that lies further in (clear of the smoothing's slope at the
    // edge); between them the frequency is taken as a single step, placed where it gives the
    // same mean as the readings. A mean is as much noise one way as the other, where the first
    // crossing of a level comes early in noise.
    constexpr double MinimumStepHz = 150;
    if (readings_.empty()) return false;
    const PixelScan& s = scans_[scan];
    const double p = s.pixel_ms;
    const double edge = start ? s.start_ms : s.start_ms + s.pixels * p;
    const double in = start ? 1.0 : -1.0;  // towards the inside
    auto mean = [&](double x, double y) { return Mean(std::min(x, y), std::max(x, y)); };
    const double outside = mean(edge - in * 0.5, edge - in * 1.2);
    const double inside = mean(edge + in * p / 2, edge + in * p);
    if (std::fabs(inside - outside) < MinimumStepHz) return false;
    const double a = start ? edge - 0.5 : edge - p / 2, b = start ? edge + p / 2 : edge + 0.5;
    const double left = start ? outside : inside, right = start ? inside : outside;
    const double at = (Mean(a, b) * (b - a) - right * b + left * a) / (left - right);
    if (at < a || at > b) return false;
    offset_ms = at - edge;
    return true;
}

void PixelPhase::Reset(int rows) {
    offsets_.clear();
    rows_.assign(static_cast<size_t>(rows), PixelSpans());
    placed_.assign(static_cast<size_t>(rows), Unplaced);
}

bool PixelPhase::AddLine(int row, const PixelSpans& spans) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    for (bool start : {true, false}) {
        double offset = 0;
        if (spans.EdgeOffset(0, start, offset)) offsets_.push_back(offset / spans.Scan(0).pixel_ms);
    }
    rows_[static_cast<size_t>(row)] = spans;
    return true;
}

int PixelPhase::Best() const {
    if (offsets_.empty()) return 0;
    std::vector<double> sorted = offsets_;
    auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    return std::clamp(static_cast<int>(std::lround(*middle * Steps)), -Steps, Steps);
}

void PixelPhase::Levels(int row, int shift, int scan, int16_t fallback_hz, int16_t* out) const {
    const PixelSpans& spans = rows_[static_cast<size_t>(row)];
    spans.Levels(scan, shift * spans.Scan(0).pixel_ms / Steps, fallback_hz, out);
}
