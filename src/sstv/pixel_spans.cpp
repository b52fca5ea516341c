#include "sstv/pixel_spans.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "signal/colour_setting.h"
#include "sstv/mode_table.h"

int PixelScansOfMode(int16_t mode, PixelScan scans[MaxPixelScans]) {
    const PixelTiming& t = ModeTable[mode].Pixels;
    if (!t.placed) return 0;
    std::copy(t.scan, t.scan + t.scans, scans);
    return t.scans;
}

double PublishedSyncMs(int16_t mode) {
    return ModeTable[mode].Pixels.sync_ms;
}

bool PlannedTickOf(int16_t mode, int p, PlannedTick& tick) {
    const ModeRow& row = ModeTable[mode];
    const PixelTiming& t = row.Pixels;
    if (!t.sent || p < 0 || p >= row.LineTicks) return false;
    // The pixel scans (in time order; a one-pixel separator is a part between).
    const PixelScan* scans[MaxPixelScans];
    int count = 0, pixels = 0;
    for (int k = 0; k < t.scans; ++k)
        if (t.scan[k].pixels > 1) scans[count++] = &t.scan[k], pixels += t.scan[k].pixels;
    if (count == 0) return false;
    const double line_ms = row.PeriodNs / 1e6;
    auto end = [](const PixelScan& s) { return s.start_ms + s.pixels * s.pixel_ms; };
    // The parts between: the sync, the porch before the first scan, the parts before each
    // other scan, and after the last up to the line's end. Each takes its share of the ticks
    // left, rounded, at least one for a part of any length; the longest (the sync's, or Martin's
    // porch-free tail) takes what the rounding leaves over.
    // The Robot modes' colour differences follow a separator over the first three quarters of
    // the time before them and a porch.
    const bool robot = HasDifferenceSeparators(row.Layout);
    constexpr int MaxParts = 2 * MaxPixelScans + 2;
    double from_ms[MaxParts], to_ms[MaxParts];
    int before[MaxParts], ticks[MaxParts];  // the scan each part comes before (count: none)
    bool separator[MaxParts];
    int parts = 0;
    auto part = [&](double from, double to, int scan, bool is_separator) {
        from_ms[parts] = from, to_ms[parts] = to, before[parts] = scan;
        separator[parts++] = is_separator;
    };
    part(0, t.sync_ms, 0, false);
    for (int k = 0; k <= count; ++k) {
        double from = k == 0 ? t.sync_ms : end(*scans[k - 1]);
        double to = k == count ? line_ms : scans[k]->start_ms;
        if (robot && k > 0 && k < count) {
            double split = from + (to - from) * 3 / 4;
            part(from, split, k, true);
            from = split;
        }
        part(from, to, k, false);
    }
    double gap_ms = 0;
    for (int k = 0; k < parts; ++k) gap_ms += std::max(0.0, to_ms[k] - from_ms[k]);
    const int gap_ticks = row.LineTicks - pixels;
    int longest = 0, given = 0;
    for (int k = 0; k < parts; ++k) {
        const double length = to_ms[k] - from_ms[k];
        ticks[k] = length <= 1e-9
                       ? 0
                       : std::max(1, static_cast<int>(std::lround(gap_ticks * length / gap_ms)));
        given += ticks[k];
        if (length > to_ms[longest] - from_ms[longest]) longest = k;
    }
    ticks[longest] += gap_ticks - given;
    if (gap_ticks <= 0 || ticks[longest] < 1) return false;
    for (int k = 0; k < parts; ++k) {
        if (p < ticks[k]) {
            const double length = (to_ms[k] - from_ms[k]) / ticks[k];
            const int next = before[k] < count ? static_cast<int>(scans[before[k]] - t.scan) : -1;
            tick = {-1,   p,           from_ms[k] + p * length, from_ms[k] + (p + 1) * length,
                    next, separator[k]};
            return true;
        }
        p -= ticks[k];
        // A scan follows each part but the sync, a separator and the tail.
        if (k == 0 || separator[k] || before[k] == count) continue;
        const PixelScan& s = *scans[before[k]];
        if (p < s.pixels) {
            tick = {static_cast<int>(scans[before[k]] - t.scan), p, s.start_ms + p * s.pixel_ms,
                    s.start_ms + (p + 1) * s.pixel_ms};
            return true;
        }
        p -= s.pixels;
    }
    return false;
}

void PixelSpans::Begin(const PixelScan* scans, int count, double sync_ms) {
    sync_ms_ = sync_ms;
    count_ = std::min(count, MaxPixelScans);
    std::copy(scans, scans + count_, scans_);
    hold_edges_ = false;
    sharpen_ = 0;
    line_end_scan_ = -1;
    readings_.reserve(8192);
    Clear();
}

void PixelSpans::Integral::Load() {
    at_ms_ = r_[k_].ms;
    hz_ = r_[k_].hz;
    if (k_ + 1 == n_) {
        next_ms_ = std::numeric_limits<double>::infinity();  // held after the last
        return;
    }
    next_ms_ = r_[k_ + 1].ms;
    next_hz_ = r_[k_ + 1].hz;
    sloped_ = false;  // worked out only where a time falls within the stretch
}

inline double PixelSpans::Integral::To(double t) {
    const double first_ms = r_[0].ms;
    if (t <= first_ms) {
        started_ = true;  // counted from the first reading on
        return (t - first_ms) * r_[0].hz;
    }
    if (!started_) {
        // A row holds a thousand readings and more: the first time asked for is found by halving,
        // and the integral counted from the reading before it (only differences are asked for).
        started_ = true;
        k_ = static_cast<size_t>(std::upper_bound(r_ + 1, r_ + n_, t,
                                                  [](double v, const Reading& x) {
                                                      return v < static_cast<double>(x.ms);
                                                  }) -
                                 r_) -
             1;
        Load();
    }
    while (next_ms_ <= t) {
        to_k_ += (next_ms_ - at_ms_) * (hz_ + next_hz_) / 2;
        ++k_;
        Load();
    }
    const double dt = t - at_ms_;
    if (k_ + 1 == n_) return to_k_ + dt * hz_;
    if (!sloped_) {
        slope_ = (next_hz_ - hz_) / (next_ms_ - at_ms_);  // readings lie apart here
        sloped_ = true;
    }
    return to_k_ + dt * (hz_ + slope_ * dt / 2);
}

template <typename Time>
void PixelSpans::Integral::Each(int n, Time time, double* out) {
    int j = 0;
    // Up to the first reading, and the first time past it (which places the origin), as To does.
    for (; j < n; ++j) {
        const double t = time(j);
        out[j] = To(t);
        if (t > r_[0].ms) break;
    }
    if (++j >= n) return;
    // Then stretch by stretch, the same sums as To's: a stretch's slope is worked out only where
    // a time falls within it (a pixel spans two readings and more).
    size_t k = k_;
    double at = at_ms_, hz = hz_, to_k = to_k_, t = time(j);
    while (k + 1 < n_) {
        const double next = r_[k + 1].ms, next_hz = r_[k + 1].hz;
        if (next <= t) {
            to_k += (next - at) * (hz + next_hz) / 2;
            ++k;
            at = next;
            hz = next_hz;
            continue;
        }
        const double slope = (next_hz - hz) / (next - at);
        do {
            const double dt = t - at;
            out[j] = to_k + dt * (hz + slope * dt / 2);
            if (++j == n) return;
            t = time(j);
        } while (t < next);
    }
    for (;;) {  // held after the last reading
        out[j] = to_k + (t - at) * hz;
        if (++j == n) return;
        t = time(j);
    }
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
    const double per_ms = 1.0 / s.pixel_ms;  // a multiplication per pixel, not a division
    for (int i = 0; i < s.pixels; ++i) {
        double after = integral.To(start + (i + 1) * s.pixel_ms);
        out[i] = level((after - before) * per_ms);
        before = after;
    }
    if (!hold_edges_ || s.pixels <= 4) return;
    const int n = s.pixels;
    out[0] = out[1];
    // At the line's end the next sync lies far below the picture band, and in noise the widened
    // smoothing carries its slope back over several pixels: every pixel that reaches into the
    // guard takes the level of the last one clear of it.
    const int held =
        scan == line_end_scan_
            ? std::clamp(static_cast<int>(std::ceil(LineEndGuardMs / s.pixel_ms)), 1, n / 4)
            : 1;
    std::fill(out + n - held, out + n, out[n - held - 1]);
    if (scan != 0 || sharpen_ <= 0) return;
    // Pixels 1 and n - 2 stay as read: the held edges beside them carry no step of their own.
    int16_t left = out[1];
    for (int i = 2; i < n - 2; ++i) {
        const int16_t own = out[i];
        const double v = own + sharpen_ * (2.0 * own - left - out[i + 1]);
        out[i] = static_cast<int16_t>(std::clamp(v, 0.0, 255.0) + 0.5);
        left = own;
    }
}

void PixelSpans::HoldEdges(double sharpen) {
    hold_edges_ = true;
    sharpen_ = sharpen;
    auto end = [](const PixelScan& s) { return s.start_ms + s.pixels * s.pixel_ms; };
    line_end_scan_ = -1;
    for (int k = 0; k < count_; ++k)
        if (scans_[k].pixels > 1 &&
            (line_end_scan_ < 0 || end(scans_[k]) > end(scans_[line_end_scan_])))
            line_end_scan_ = k;
}

void PixelSpans::AddSharpness(int steps, double* by_shift, std::vector<double>& scratch) const {
    // The integral on a grid of 1 / steps pixel from a pixel before the scan to one after it:
    // the pixel means at every shift come from its differences.
    if (readings_.empty()) return;
    const PixelScan& s = scans_[0];
    const int points = steps * (s.pixels + 2) + 1;
    const size_t stride = static_cast<size_t>(steps), means = static_cast<size_t>(points) - stride;
    // The grid's times are the same for every line of a picture: they are kept at the front of
    // the scratch after the scan and steps they were worked out for.
    constexpr size_t Key = 3;
    const size_t size = Key + 2 * static_cast<size_t>(points) + 2 * means;
    const bool kept = scratch.size() == size && scratch[0] == s.start_ms &&
                      scratch[1] == s.pixel_ms && scratch[2] == steps;
    scratch.resize(size);
    double* times = scratch.data() + Key;
    if (!kept) {
        scratch[0] = s.start_ms, scratch[1] = s.pixel_ms, scratch[2] = steps;
        for (int j = 0; j < points; ++j) times[j] = s.start_ms + (j - steps) * s.pixel_ms / steps;
    }
    double* at = times + points;
    double* mean = at + points;   // the mean over a pixel's span from each grid point
    double* step = mean + means;  // the squared step to it from the span a pixel before
    Integral integral(readings_);
    integral.Each(
        points, [&](int j) { return times[j]; }, at);
    for (size_t j = 0; j < means; ++j) {
        mean[j] = at[j + stride] - at[j];
        if (j < stride) continue;
        const double d = mean[j] - mean[j - stride];
        step[j] = d * d;
    }
    // The sum at shift k takes every steps-th of the squared steps.
    // Pixel by pixel, every shift's sum at once (the grid points of a pixel lie side by side).
    const size_t shifts = 2 * stride + 1;
    std::vector<double> sums(shifts, 0.0);
    for (int i = 3; i + 2 < s.pixels; ++i) {
        const double* from = &step[static_cast<size_t>(steps * i)];
        for (size_t k = 0; k < shifts; ++k) sums[k] += from[k];
    }
    for (size_t k = 0; k < shifts; ++k) by_shift[k] += sums[k];
}

// The time beside a scan's edge outside it, up to the sync's end or the next scan; a scan of one
// pixel is a separator, whose tone serves as well as a porch's.
double PixelSpans::Room(int scan, bool start) const {
    auto end = [](const PixelScan& s) { return s.start_ms + s.pixels * s.pixel_ms; };
    const double edge = start ? scans_[scan].start_ms : end(scans_[scan]);
    constexpr double Slack = 1e-6;
    double room = start ? edge - sync_ms_ : 1e9;
    for (int k = 0; k < count_; ++k) {
        if (k == scan || scans_[k].pixels == 1) continue;
        if (start && end(scans_[k]) <= edge + Slack) room = std::min(room, edge - end(scans_[k]));
        if (!start && scans_[k].start_ms >= edge - Slack)
            room = std::min(room, scans_[k].start_ms - edge);
    }
    return room;
}

bool PixelSpans::EdgeOffset(int scan, bool start, double& offset_ms) const {
    // The tone outside from half a millisecond beyond the edge, the scan's own over the half of
    // its pixel next to the edge that lies further in (clear of the smoothing's slope at the
    // edge); between them the frequency is taken as a single step, placed where it gives the
    // same mean as the readings. A mean is as much noise one way as the other, where the first
    // crossing of a level comes early in noise.
    // Where the porch or separator is short (Martin's 0.572 ms), the outside tone is taken
    // within it, clear of the sync or scan beyond; with no room at all (scans back to back) the
    // edge tells nothing.
    constexpr double MinimumStepHz = 150, MinimumRoomMs = 0.2;
    if (readings_.empty()) return false;
    const double room = Room(scan, start);
    if (room < MinimumRoomMs) return false;
    const double near = std::min(0.5, 0.4 * room), far = std::min(1.2, 0.9 * room);
    const PixelScan& s = scans_[scan];
    const double p = s.pixel_ms;
    const double edge = start ? s.start_ms : s.start_ms + s.pixels * p;
    const double in = start ? 1.0 : -1.0;  // towards the inside
    auto mean = [&](double x, double y) { return Mean(std::min(x, y), std::max(x, y)); };
    const double outside = mean(edge - in * near, edge - in * far);
    const double inside = mean(edge + in * p / 2, edge + in * p);
    if (std::fabs(inside - outside) < MinimumStepHz) return false;
    const double a = start ? edge - near : edge - p / 2, b = start ? edge + p / 2 : edge + near;
    const double left = start ? outside : inside, right = start ? inside : outside;
    const double at = (Mean(a, b) * (b - a) - right * b + left * a) / (left - right);
    if (at < a || at > b) return false;
    offset_ms = at - edge;
    return true;
}

void PixelPhase::Reset(int rows, bool by_sharpness) {
    offsets_.clear();
    sharpness_.assign(by_sharpness ? 2 * Steps + 1 : 0, 0.0);
    rows_.assign(static_cast<size_t>(rows), PixelSpans());
    placed_.assign(static_cast<size_t>(rows), Unplaced);
    drawn_.assign(static_cast<size_t>(rows), Unplaced);
    uncounted_.assign(static_cast<size_t>(rows), false);
    cached_.assign(CachedRows * MaxPixelScans, CachedLevels());
}

bool PixelPhase::AddLine(int row, const PixelSpans& spans) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    for (bool start : {true, false}) {
        double offset = 0;
        if (spans.EdgeOffset(0, start, offset)) offsets_.push_back(offset / spans.Scan(0).pixel_ms);
    }
    rows_[static_cast<size_t>(row)] = spans;
    for (int k = 0; k < MaxPixelScans; ++k)
        if (CachedLevels& c = CacheSlot(row, k); c.row == row) c.shift = Unplaced;
    if (!sharpness_.empty()) spans.AddSharpness(Steps, sharpness_.data(), sharpness_scratch_);
    return true;
}

void PixelPhase::MoveTo(int shift, int below_row) {
    for (size_t r = 0; r < placed_.size() && static_cast<int>(r) < below_row; ++r) {
        if (placed_[r] == Unplaced) continue;
        placed_[r] = shift;
        uncounted_[r] = true;
    }
}

int PixelPhase::Best() const {
    if (offsets_.empty()) return 0;
    std::vector<double> sorted = offsets_;
    auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const int from_edges =
        std::clamp(static_cast<int>(std::lround(*middle * Steps)), -Steps, Steps);
    if (sharpness_.empty()) return from_edges;
    // The sharpest shift within half a pixel of the edges' (sharpness repeats every pixel).
    int best = from_edges;
    for (int k = std::max(-Steps, from_edges - Steps / 2);
         k <= std::min(Steps, from_edges + Steps / 2); ++k)
        if (sharpness_[static_cast<size_t>(k + Steps)] >
            sharpness_[static_cast<size_t>(best + Steps)])
            best = k;
    return best;
}

void PixelPhase::Levels(int row, int shift, int scan, int16_t fallback_hz, int16_t* out) const {
    const PixelSpans& spans = rows_[static_cast<size_t>(row)];
    const double shift_ms = shift * spans.Scan(0).pixel_ms / Steps;
    if (spans.Empty()) {  // the fallback tone: nothing to keep
        spans.Levels(scan, shift_ms, fallback_hz, out);
        return;
    }
    CachedLevels& c = CacheSlot(row, scan);
    const size_t n = static_cast<size_t>(spans.Scan(scan).pixels);
    if (c.row != row || c.shift != shift) {
        c.levels.resize(n);
        spans.Levels(scan, shift_ms, fallback_hz, c.levels.data());
        c.row = row;
        c.shift = shift;
    }
    std::copy(c.levels.begin(), c.levels.end(), out);
}
