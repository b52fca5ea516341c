#include "sstv/avt_clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sstv/receive.h"

namespace {
// Ticks of the line per window: red [0, 320), green [320, 640), blue [640, 960), one a pixel as
// they are sent; column x takes its red at position x, as the placement does. (The clock is
// followed under the standard profile only, whose windows these are.)
constexpr int GreenFirst = 320;
constexpr int BlueFirst = 640;
constexpr int Columns = 320;

// Line lags at which the stream is matched with itself: each measurement narrows the search of
// the next, whose longer lever measures the period finer. Pictures lose their likeness over many
// lines, so the longest lag stays well under a picture's height.
constexpr int Lags[] = {1, 2, 4, 8, 16, 32};
// The longer lags fitted together: first, last, step (lines).
constexpr int FitLags[] = {16, 120, 8};
constexpr int LeastFitLags = 4;
// Matches farther than this from the fitted line are left out of it.
constexpr double OutlierTicks = 1.5;
// The search around each expected match, in ticks either side: wide enough for senders' clocks
// within a few parts per thousand at the first lag, and for the error left by the lag before.
constexpr int SearchTicks = 3;
// At a one-line lag the best match must be at least this much better than the typical one in
// the search, or the picture has no vertical likeness to measure by (noise, random dots).
constexpr double LeastDepth = 0.1;
// A slant under a column over the whole picture is left as drawn: a measurement that fine
// is within what the picture's own structure makes of it.
constexpr double LeastSlantTicks = 1.0;
// A slant is taken as measured when it is this many times the measure's standard error (noise
// blurs the matches at long lags; a guess at the slant would slant a straight picture).
constexpr double SureSlant = 3.0;
// Senders' clocks lie within a few parts per thousand of the standard.
constexpr double MaxPeriodError = 0.004;

std::vector<int16_t> levels;  // -1 where nothing was placed
int32_t rows_ = 0, line_ticks_ = 0;

// The mean squared difference of the stream with itself `lag` ticks on.
double Mismatch(const std::vector<float>& s, size_t n, int32_t lag) {
    double sum = 0;
    for (size_t i = 0; i + lag < n; ++i) {
        double d = s[i] - s[i + lag];
        sum += d * d;
    }
    return n > static_cast<size_t>(lag) ? sum / static_cast<double>(n - lag) : 0;
}

// The levels with gaps filled by the level before them.
std::vector<float> Filled(size_t n) {
    std::vector<float> s(n);
    float last = 128;
    for (size_t i = 0; i < n; ++i) {
        if (levels[i] >= 0) last = levels[i];
        s[i] = last;
    }
    return s;
}

// The level at fractional tick t (Catmull-Rom between the four ticks around it).
double LevelAt(const std::vector<float>& s, double t) {
    const int64_t last = static_cast<int64_t>(s.size()) - 1;
    int64_t i = static_cast<int64_t>(std::floor(t));
    double f = t - static_cast<double>(i);
    auto at = [&](int64_t j) { return static_cast<double>(s[std::clamp<int64_t>(j, 0, last)]); };
    double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return p1 + 0.5 * f *
                    (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
}
}  // namespace

void AvtClockReset(int32_t rows, int32_t line_ticks) {
    rows_ = rows;
    line_ticks_ = line_ticks;
    levels.assign(static_cast<size_t>(rows + 1) * line_ticks, int16_t{-1});
}

void AvtClockRecord(int32_t line, int32_t p, int16_t level) {
    if (line < 0 || line > rows_ || p < 0 || p >= line_ticks_) return;
    levels[static_cast<size_t>(line) * line_ticks_ + p] = level;
}

namespace {
// Where the stream matches itself best near `centre` ticks on: the whole tick of least mismatch
// and the parabola through it and its neighbours. False when the least lies at the edge of the
// search (no match there).
constexpr int SearchLags = 2 * SearchTicks + 1;

// Mismatch at lags first ... first + SearchLags - 1, in one walk over the stream where every lag
// reaches (the search's lags lie side by side): each lag's sum still adds its terms in the order
// of i, so each is the sum Mismatch makes.
void Mismatches(const std::vector<float>& s, size_t n, int32_t first, double* out) {
    if (first < 0) {  // the walk assumes later ticks
        for (int j = 0; j < SearchLags; ++j) out[j] = Mismatch(s, n, first + j);
        return;
    }
    // The walk takes one lag more than the search (an even count goes as whole vectors), and
    // leaves that one's sum unused.
    constexpr int Walked = SearchLags + 1;
    const size_t lag0 = static_cast<size_t>(first), farthest = lag0 + Walked - 1;
    const size_t common = n > farthest ? n - farthest : 0;  // i + lag < n for every lag walked
    const float* v = s.data();
    double sum[Walked] = {};
#if defined(__SSE2__)
    static_assert(Walked == 8);
    __m128d acc[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    for (size_t i = 0; i < common; ++i) {
        const __m128 a = _mm_set1_ps(v[i]);
        const float* b = v + i + lag0;
        const __m128 d[2] = {_mm_sub_ps(a, _mm_loadu_ps(b)), _mm_sub_ps(a, _mm_loadu_ps(b + 4))};
        for (int h = 0; h < 2; ++h) {
            const __m128d low = _mm_cvtps_pd(d[h]), high = _mm_cvtps_pd(_mm_movehl_ps(d[h], d[h]));
            acc[2 * h] = _mm_add_pd(acc[2 * h], _mm_mul_pd(low, low));
            acc[2 * h + 1] = _mm_add_pd(acc[2 * h + 1], _mm_mul_pd(high, high));
        }
    }
    for (int k = 0; k < 4; ++k) _mm_storeu_pd(sum + 2 * k, acc[k]);
#else
    for (size_t i = 0; i < common; ++i) {
        const float a = v[i];
        const float* b = v + i + lag0;
        for (int j = 0; j < Walked; ++j) {
            const double d = a - b[j];
            sum[j] += d * d;
        }
    }
#endif
    for (int j = 0; j < SearchLags; ++j) {
        const size_t lag = lag0 + static_cast<size_t>(j);
        for (size_t i = common; i + lag < n; ++i) {
            const double d = v[i] - v[i + lag];
            sum[j] += d * d;
        }
        out[j] = n > lag ? sum[j] / static_cast<double>(n - lag) : 0;
    }
}

bool BestLag(const std::vector<float>& s, size_t n, int32_t centre, double& lag, double& depth) {
    double v[SearchLags];
    Mismatches(s, n, centre - SearchTicks, v);
    int best = 0;
    for (int j = 1; j < SearchLags; ++j)
        if (v[j] < v[best]) best = j;
    double sorted[2 * SearchTicks + 1];
    std::copy(v, v + 2 * SearchTicks + 1, sorted);
    std::nth_element(sorted, sorted + SearchTicks, sorted + 2 * SearchTicks + 1);
    depth = sorted[SearchTicks] > 0 ? 1 - v[best] / sorted[SearchTicks] : 0;
    if (best == 0 || best == 2 * SearchTicks) return false;
    double curve = v[best - 1] - 2 * v[best] + v[best + 1];
    double frac = curve > 0 ? 0.5 * (v[best - 1] - v[best + 1]) / curve : 0;
    lag = centre - SearchTicks + best + std::clamp(frac, -1.0, 1.0);
    return true;
}
}  // namespace

double AvtMeasuredLineTicks(double* uncertainty) {
    if (uncertainty != nullptr) *uncertainty = 0;
    if (rows_ < 2 * FitLags[0] || line_ticks_ == 0) return 0;
    const size_t n = static_cast<size_t>(rows_) * line_ticks_;
    const std::vector<float> s = Filled(n);
    // A first measure from lags of a few lines, each narrowing the search of the next.
    double period = line_ticks_;
    for (int lag : Lags) {
        double at = 0, depth = 0;
        bool found = BestLag(s, n, static_cast<int32_t>(std::lround(lag * period)), at, depth);
        if (lag == Lags[0] && (!found || depth < LeastDepth)) return 0;
        if (found) period = at / lag;
    }
    // Then a straight line through the best matches at many longer lags. Its slope is the period;
    // its intercept takes up what the picture's own oblique structure adds at every lag alike,
    // which would otherwise read as a slant.
    struct Match {
        double lag, offset;
        bool kept;
    };
    std::vector<Match> matches;
    for (int lag = FitLags[0]; lag <= FitLags[1] && 2 * lag <= rows_; lag += FitLags[2]) {
        double at = 0, depth = 0;
        if (BestLag(s, n, static_cast<int32_t>(std::lround(lag * period)), at, depth))
            matches.push_back({static_cast<double>(lag), at - lag * period, true});
    }
    double slope = 0, intercept = 0, spread = 0;
    for (int pass = 0; pass < 2; ++pass) {
        double k = 0, sm = 0, so = 0, smm = 0, smo = 0;
        for (const Match& m : matches) {
            if (!m.kept) continue;
            k += 1, sm += m.lag, so += m.offset, smm += m.lag * m.lag, smo += m.lag * m.offset;
        }
        const double det = k * smm - sm * sm;
        if (k < LeastFitLags || det <= 0) break;
        slope = (k * smo - sm * so) / det;
        intercept = (so - slope * sm) / k;
        // The slope's standard error from the scatter about the line, over the picture.
        double residuals = 0;
        for (const Match& m : matches) {
            double r = m.offset - (intercept + slope * m.lag);
            if (m.kept) residuals += r * r;
        }
        spread = rows_ * std::sqrt(residuals / (k - 2) * k / det);
        for (Match& m : matches)
            m.kept = std::fabs(m.offset - (intercept + slope * m.lag)) <= OutlierTicks;
    }
    period += slope;
    if (uncertainty != nullptr) *uncertainty = spread;
    if (std::fabs(period / line_ticks_ - 1) > MaxPeriodError) return 0;
    return period;
}

bool AvtStraighten(int16_t first_row) {
    double uncertainty = 0;
    const double period = AvtMeasuredLineTicks(&uncertainty);
    const double slant = std::fabs(period - line_ticks_) * rows_;
    if (period == 0 || slant < LeastSlantTicks || slant < SureSlant * uncertainty) return false;
    const std::vector<float> s = Filled(levels.size());
    // The sender's ticks are longer or shorter by the same measure within the line too.
    const double scale = period / line_ticks_;
    for (int32_t k = 0; k < rows_; ++k) {
        const double start = k * period;
        const int32_t y = first_row + k;
        for (int x = 0; x < Columns; ++x) {
            auto level = [&](int p) {
                return static_cast<int32_t>(std::lround(LevelAt(s, start + p * scale)));
            };
            PutRgbPixel(160 + x, y, level(x), level(GreenFirst + x), level(BlueFirst + x));
        }
    }
    return true;
}
