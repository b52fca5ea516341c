// The placement routines, one per colour layout: where each position of a line goes (the windows
// of the mode table), and how colour is rebuilt from the stored components.
#include <algorithm>

#include "core/profile.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "signal/colour_setting.h"
#include "sstv/half_scans.h"
#include "sstv/mode_table.h"
#include "sstv/pixel_spans.h"
#include "sstv/receive.h"
#include "sstv/scan_layout.h"

int16_t LineStore[LineStoreWords] = {};
bool PixelPlacement = false;

namespace {
// Full range is heard when more than this share of a picture's luminance lies below level
// RangeMargin or above 255 - RangeMargin, where studio range never goes.
constexpr int RangeMargin = 10;
constexpr uint32_t FullRangeShareInThousandths = 10;
}  // namespace
int16_t ChromaKind = 0;
int16_t HighCount = 0;
int16_t LowCount = 0;
int16_t KindDecided = 0;

int16_t* ChromaLine(int16_t kind) {
    return LineStore + 400 + 200 * kind;
}

namespace {
// The plane's palette value of levels 0 ... 255. The original packing truncates: a level just
// under a palette step's own level shows a whole step darker (35 shows as 0), which darkens and
// shifts every colour. On the standard scale a level shows as the palette step nearest to it.
int16_t PaletteValue(int32_t r, int32_t g, int32_t b) {
    return static_cast<int16_t>(StationProfile == Profile::Standard
                                    ? NearestRedStep[r] * 32 + NearestGreenStep[g] * 4 +
                                          NearestBlueStep[b]
                                    : (r / 32) * 32 + (g / 32) * 4 + b / 64);
}
}  // namespace

void PutRgbPixel(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
    auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    r = clamp(r);
    g = clamp(g);
    b = clamp(b);
    WritePixel(static_cast<int16_t>(x), static_cast<int16_t>(y), PaletteValue(r, g, b));
    PutTrueColour(static_cast<int16_t>(x), static_cast<int16_t>(y),
                  {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
}

namespace {
// The standard matrices: the BT.601 inverse for the line-store units (luminance 10 x level,
// colour differences 20 x (level - 128), so 1900 Hz is no colour), in 1/65536 of a level so that
// the line loop stays in integers; the shift rounds to the nearest level. One for senders of
// studio range (luminance 16 ... 235, colour differences 128 +- 112), one for full range.
constexpr int32_t Fixed(double v) {
    return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
struct Matrix {
    int32_t luma_k, luma_offset, red_from_v, green_from_u, green_from_v, blue_from_u;
};
constexpr Matrix MatrixFor(bool studio) {
    double luma_gain = studio ? 255.0 / 219.0 : 1.0, chroma_gain = studio ? 255.0 / 224.0 : 1.0;
    double black = studio ? 16.0 : 0.0;
    return {Fixed(luma_gain / 10),
            Fixed(0.5 - black * luma_gain),
            Fixed(1.402 * chroma_gain / 20),
            Fixed(0.344136 * chroma_gain / 20),
            Fixed(0.714136 * chroma_gain / 20),
            Fixed(1.772 * chroma_gain / 20)};
}
constexpr Matrix StudioMatrix = MatrixFor(true), FullMatrix = MatrixFor(false);

uint8_t Clamped(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
Rgb Decoded(const Matrix& m, int32_t luma, int32_t r_y, int32_t b_y) {
    int32_t l = luma * m.luma_k + m.luma_offset;
    return {Clamped((l + m.red_from_v * r_y) >> 16),
            Clamped((l - m.green_from_u * b_y - m.green_from_v * r_y) >> 16),
            Clamped((l + m.blue_from_u * b_y) >> 16)};
}

// The luminance levels of the picture under way: whether its sender used studio or full range.
uint32_t LumaCounts[256];
uint32_t LumaTotal = 0;
// Off while a row already counted is drawn again.
bool CountingLuma = true;
void CountLuma(int32_t luma) {
    if (!CountingLuma) return;
    ++LumaCounts[Clamped((luma + 5) / 10)];
    ++LumaTotal;
}
void CountLumaRow(const int32_t* luma, int n) {
    if (!CountingLuma) return;
    for (int i = 0; i < n; ++i) ++LumaCounts[Clamped((luma[i] + 5) / 10)];
    LumaTotal += static_cast<uint32_t>(n);
}
}  // namespace

void PutOwnSizePixel(int x, int y, Rgb shown, const Rgb* full) {
    PutPictureColour(x, y, shown);
    if (full) PutPictureFullRange(x, y, *full);
    int16_t px0, py0, px1, py1;
    if (!PlanePixelsShowing(x, y, px0, py0, px1, py1)) return;
    BeginPictureView();
    for (int16_t py = py0; py < py1; ++py)
        for (int16_t px = px0; px < px1; ++px) {
            PutRgbPixel(px, py, shown.r, shown.g, shown.b);
            if (full) PutFullRangeColour(px, py, *full);
        }
    EndPictureView();
}

void PutRobotPixel(int32_t x, int32_t y, int32_t luma, int32_t r_y, int32_t b_y) {
    if (StationProfile == Profile::Standard && LargePictureActive()) {
        // x and y in the own-size picture's columns and rows; the plane shows it scaled.
        Rgb studio = Decoded(StudioMatrix, luma, r_y, b_y);
        Rgb full = Decoded(FullMatrix, luma, r_y, b_y);
        PutOwnSizePixel(x, y, StandardReceiveStudioRange ? studio : full, &full);
        CountLuma(luma);
        return;
    }
    if (StationProfile == Profile::Standard) {
        // The plane and the BMP show studio range; the full-colour picture keeps both readings
        // until the picture's own levels tell which its sender meant.
        Rgb studio = Decoded(StudioMatrix, luma, r_y, b_y);
        Rgb full = Decoded(FullMatrix, luma, r_y, b_y);
        const Rgb& shown = StandardReceiveStudioRange ? studio : full;
        WritePixel(static_cast<int16_t>(x), static_cast<int16_t>(y),
                   PaletteValue(shown.r, shown.g, shown.b));
        PutTrueColours(static_cast<int16_t>(x), static_cast<int16_t>(y), shown, full);
        CountLuma(luma);
        return;
    }
    int32_t g_y = -(r_y / 2) - (b_y / 5);
    PutRgbPixel(x, y, (luma + r_y) / 10, (luma + g_y) / 10, (luma + b_y) / 10);
}

namespace {
// PutRobotPixel(x0 + i, y, luma[i], r_y[i], b_y[i]) for a row of n pixels, drawn a row at a
// time where it goes to the plane under the standard profile.
void PutRobotRow(int x0, int y, int n, const int32_t* luma, const int32_t* r_y,
                 const int32_t* b_y) {
    if (StationProfile != Profile::Standard || LargePictureActive()) {
        for (int i = 0; i < n; ++i) PutRobotPixel(x0 + i, y, luma[i], r_y[i], b_y[i]);
        return;
    }
    // Channel by channel over the row (what Decoded does to each pixel), so that the loops run
    // several pixels at once.
    int32_t channel[2][3][LargestPictureWidth];
    for (int m = 0; m < 2; ++m) {
        const Matrix& k = m == 0 ? StudioMatrix : FullMatrix;
        for (int i = 0; i < n; ++i) {
            const int32_t l = luma[i] * k.luma_k + k.luma_offset;
            channel[m][0][i] = std::clamp((l + k.red_from_v * r_y[i]) >> 16, 0, 255);
            channel[m][1][i] =
                std::clamp((l - k.green_from_u * b_y[i] - k.green_from_v * r_y[i]) >> 16, 0, 255);
            channel[m][2][i] = std::clamp((l + k.blue_from_u * b_y[i]) >> 16, 0, 255);
        }
    }
    uint8_t values[LargestPictureWidth];
    Rgb shown[LargestPictureWidth], full[LargestPictureWidth];
    const int shown_matrix = StandardReceiveStudioRange ? 0 : 1;
    auto colour = [&](int m, int i) {
        return Rgb{static_cast<uint8_t>(channel[m][0][i]), static_cast<uint8_t>(channel[m][1][i]),
                   static_cast<uint8_t>(channel[m][2][i])};
    };
    for (int i = 0; i < n; ++i) {
        full[i] = colour(1, i);
        shown[i] = colour(shown_matrix, i);
        values[i] = static_cast<uint8_t>(PaletteValue(shown[i].r, shown[i].g, shown[i].b));
    }
    CountLumaRow(luma, n);
    WritePixelRow(static_cast<int16_t>(x0), static_cast<int16_t>(y), values, n);
    PutTrueColourRow(static_cast<int16_t>(x0), static_cast<int16_t>(y), n, shown, full);
}

// PutRgbPixel(x0 + i, y, r[i], g[i], b[i]) for a row of n pixels of the plane.
void PutRgbRow(int x0, int y, int n, const int32_t* r, const int32_t* g, const int32_t* b) {
    uint8_t values[LargestPictureWidth];
    Rgb shown[LargestPictureWidth];
    for (int i = 0; i < n; ++i) {
        shown[i] = {Clamped(r[i]), Clamped(g[i]), Clamped(b[i])};
        values[i] = static_cast<uint8_t>(PaletteValue(shown[i].r, shown[i].g, shown[i].b));
    }
    WritePixelRow(static_cast<int16_t>(x0), static_cast<int16_t>(y), values, n);
    PutTrueColourRow(static_cast<int16_t>(x0), static_cast<int16_t>(y), n, shown, nullptr);
}
}  // namespace

namespace {
const ComponentWindow* Windows() {
    return ModeWindows(SstvMode);
}
bool In(const ComponentWindow& w, int p) {
    return p >= w.first && p < w.end;
}

// Robot 36 sends one colour difference a line. A row is drawn as soon as it arrives, with the
// other difference from the row above; on the standard scale it is drawn again when the row
// below arrives, with the other difference midway between the rows above and below, which is
// closer to the truth whichever way the sender formed it (each line its own, or a pair's mean).
int16_t PreviousLuma[320];

void RedrawRobot36RowAbove(int i, int16_t y, int16_t replaced, int16_t arrived) {
    if (y > 48) {
        int32_t own = ChromaLine(1 - ChromaKind)[i];  // the row above's own difference
        int32_t other = y > 49 ? (replaced + arrived) / 2 : arrived;
        int32_t r_y = ChromaKind == 0 ? other : own, b_y = ChromaKind == 0 ? own : other;
        for (int k = 0; k < 2; ++k)
            PutRobotPixel(160 + 2 * i + k, y - 1, PreviousLuma[2 * i + k], r_y, b_y);
    }
}

void PlaceRobot36(int p, int16_t y, int16_t level) {
    const ComponentWindow* w = Windows();  // luminance, separator, decision, chrominance
    if (In(w[3], p)) {
        int i = p - w[3].first;
        int16_t replaced = ChromaLine(ChromaKind)[i];
        ChromaLine(ChromaKind)[i] = ChromaSample(level);
        int32_t a = ChromaLine(0)[i], b = ChromaLine(1)[i];
        const int16_t* luma = LineStore + w[0].first + 2 * i;
        for (int k = 0; k < 2; ++k) PutRobotPixel(160 + 2 * i + k, y, luma[k], a, b);
        if (StationProfile == Profile::Standard) {
            RedrawRobot36RowAbove(i, y, replaced, ChromaLine(ChromaKind)[i]);
            PreviousLuma[2 * i] = luma[0];
            PreviousLuma[2 * i + 1] = luma[1];
        }
    } else if (In(w[0], p)) {
        LineStore[p] = LumaSample(level);
    } else if (In(w[1], p)) {
        if (level > 200) ++HighCount;
        if (level < 100) ++LowCount;
    } else if (In(w[2], p)) {
        if (KindDecided == 0) {
            ChromaKind = HighCount > LowCount ? 1 : 0;
            HighCount = LowCount = 0;
            KindDecided = 1;
        }
    } else {
        KindDecided = 0;
    }
}

void PlaceRobot72(int p, int16_t y, int16_t level) {
    const ComponentWindow* w = Windows();  // luminance, R-Y, B-Y
    if (In(w[0], p) || In(w[1], p)) {
        LineStore[p] = In(w[0], p) ? LumaSample(level) : ChromaSample(level);
    } else if (In(w[2], p)) {
        int i = p - w[2].first;
        int32_t v = LineStore[w[1].first + i];
        int32_t u = ChromaSample(level);
        if (StationProfile == Profile::Standard) {
            // The windows are a little shorter than the sender's scans; stretched over the
            // whole width, no column is left unwritten.
            int n = w[2].Length(), luma_n = w[0].Length();
            for (int x = FirstColumnOf(i, n); x < FirstColumnOf(i + 1, n); ++x)
                PutRobotPixel(160 + x, y, LineStore[w[0].first + PositionOfColumn(x, luma_n)], v,
                              u);
            return;
        }
        for (int k = 0; k < 2; ++k)
            PutRobotPixel(160 + 2 * i + k, y, LineStore[w[0].first + 2 * i + k], v, u);
    }
}

// AVT 90 and Scottie S1: red, green and blue windows of equal length; the pixel is written when
// its blue sample arrives.
void PlaceRgb(int p, int16_t y, int16_t level) {
    const ComponentWindow* w = Windows();
    if (In(w[0], p) || In(w[1], p)) {
        LineStore[p] = level;
    } else if (In(w[2], p)) {
        int i = p - w[2].first;
        PutRgbPixel(160 + i, y, LineStore[w[0].first + i], LineStore[w[1].first + i], level);
    }
}

// Scottie S1 as other stations send it: a line's green and blue come before the sync and its red
// after it, so the red of one line period belongs to the green and blue of the period before.
// Those wait here until that red arrives, and the pixel goes to the row before.
int16_t WaitingGreen[320];
int16_t WaitingBlue[320];

// Columns first ... end - 1 of a picture `width` wide stand for position i of a window n long.
// Positions arrive in order, so a span mostly begins where the last one ended: that end is kept
// rather than divided out again (the division by the window's length is the costly part).
struct ColumnSpan {
    int first, end;
};
ColumnSpan ColumnsOfPosition(int i, int n, int width = 320) {
    static int last_i = -2, last_n = 0, last_width = 0, last_end = 0;
    const int first = i == last_i + 1 && n == last_n && width == last_width
                          ? last_end
                          : FirstColumnOf(i, n, width);
    last_i = i, last_n = n, last_width = width;
    last_end = FirstColumnOf(i + 1, n, width);
    return {first, last_end};
}

// The columns of a picture `width` wide that position p of window w stands for.
template <typename Put>
void ForColumnsOf(const ComponentWindow& w, int p, Put put, int width = 320) {
    const ColumnSpan c = ColumnsOfPosition(p - w.first, w.Length(), width);
    for (int x = c.first; x < c.end; ++x) put(x);
}

void PlaceScottieStandard(int p, int16_t y, int16_t level) {
    const ComponentWindow* w = Windows();  // red, green, blue
    if (In(w[0], p)) {
        if (y == 48) return;
        const ColumnSpan c = ColumnsOfPosition(p - w[0].first, w[0].Length());
        for (int x = c.first; x < c.end; ++x) {
            int j = PositionOfColumn(x, w[1].Length());
            PutRgbPixel(160 + x, y - 1, level, WaitingGreen[j], WaitingBlue[j]);
        }
    } else if (In(w[1], p)) {
        LineStore[p] = level;
    } else if (In(w[2], p)) {
        int i = p - w[2].first;
        WaitingGreen[i] = LineStore[w[1].first + i];
        WaitingBlue[i] = level;
    }
}
// Three colour scans after the sync, in the mode's order (Martin: green, blue, red): each scan
// is kept by columns, and the pixel written when the last scan reaches it; a picture wider than
// the picture area (Pasokon's 640 columns) goes to the large picture in its own columns and rows.
int16_t Scanned[3][LargestPictureWidth];  // red, green, blue

int ColourIndex(char c) {
    return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}

// The mode's scan (in its order) that is green and has a pixel for every column, when another
// scan has fewer pixels (Wraase SC-2 30, 60, 120); else -1.
int GuidingScan(const ModeRow& row) {
    if (row.Layout != ColourLayout::Sequential || row.Pixels.scans != 3) return -1;
    int green = -1;
    bool narrow = false;
    for (int k = 0; k < 3; ++k) {
        if (row.Order[k] == 'G' && row.Pixels.scan[k].pixels == row.Width) green = k;
        narrow |= row.Pixels.scan[k].pixels < row.Width;
    }
    return narrow ? green : -1;
}
int16_t Guided[3][LargestPictureWidth];

void PlaceSequential(int p, int16_t y, int16_t level) {
    const ModeRow& row = ModeTable[SstvMode];
    // Pictures of another size than the picture area (Pasokon's 640 columns, Martin 3's 128 rows)
    // are kept at their own size and shown scaled.
    const bool own = LargePictureActive();
    for (int k = 0; k < 3; ++k) {
        if (!In(row.Windows[k], p)) continue;
        int16_t* kept = Scanned[ColourIndex(row.Order[k])];
        ForColumnsOf(
            row.Windows[k], p,
            [&](int x) {
                kept[x] = level;
                if (k != 2) return;
                if (own)
                    PutOwnSizePixel(
                        x, y - 48,
                        {Clamped(Scanned[0][x]), Clamped(Scanned[1][x]), Clamped(Scanned[2][x])},
                        nullptr);
                else
                    PutRgbPixel(160 + x, y, Scanned[0][x], Scanned[1][x], Scanned[2][x]);
            },
            own ? row.Width : 320);
        return;
    }
}

// Robot 12 and 24, the B/W modes, MR and ML, in the picture's own columns (ML's 640): luminance
// and the colour differences kept by column, the pixel written when the line's last scan reaches
// it. Robot 12's row takes the difference it does not carry from the row above.
int16_t RobotLuma[LargestPictureWidth], PreviousRobotLuma[LargestPictureWidth],
    RobotDifference[2][LargestPictureWidth];  // R-Y, B-Y

// Where column x of row y goes: the own-size picture (160 columns, shown enlarged) or the plane.
void PutSmallRobotPixel(int x, int16_t y, int32_t luma, int32_t r_y, int32_t b_y) {
    if (LargePictureActive())
        PutRobotPixel(x, y - 48, luma, r_y, b_y);
    else
        PutRobotPixel(160 + x, y, luma, r_y, b_y);
}

template <typename Put>
void ForModeColumnsOf(const ComponentWindow& w, int p, Put put) {
    ForColumnsOf(w, p, put, ModeTable[SstvMode].Width);
}

void PlaceSmallRobot(int p, int16_t y, int16_t level) {
    const ModeRow& row = ModeTable[SstvMode];
    const ComponentWindow* w = row.Windows;
    if (In(w[0], p)) {
        if (row.Layout == ColourLayout::Luminance)
            ForModeColumnsOf(w[0], p,
                             [&](int x) { PutSmallRobotPixel(x, y, LumaSample(level), 0, 0); });
        else
            ForModeColumnsOf(w[0], p, [&](int x) { RobotLuma[x] = LumaSample(level); });
        return;
    }
    if (row.Layout == ColourLayout::RobotAlternate) {
        if (In(w[1], p)) {
            if (level > 200) ++HighCount;
            if (level < 100) ++LowCount;
            KindDecided = 0;
        } else if (In(w[2], p)) {
            if (KindDecided == 0) {
                ChromaKind = HighCount > LowCount ? 1 : 0;
                HighCount = LowCount = 0;
                KindDecided = 1;
            }
            // As for Robot 36: the row above is drawn again with the difference it lacks midway
            // between the rows above and below it.
            ForModeColumnsOf(w[2], p, [&](int x) {
                int32_t replaced = RobotDifference[ChromaKind][x];
                int16_t arrived = ChromaSample(level);
                RobotDifference[ChromaKind][x] = arrived;
                PutSmallRobotPixel(x, y, RobotLuma[x], RobotDifference[0][x],
                                   RobotDifference[1][x]);
                if (y > 48) {
                    int32_t mid = y > 49 ? (replaced + arrived) / 2 : arrived;
                    int32_t own = RobotDifference[1 - ChromaKind][x];
                    PutSmallRobotPixel(x, static_cast<int16_t>(y - 1), PreviousRobotLuma[x],
                                       ChromaKind == 0 ? mid : own, ChromaKind == 0 ? own : mid);
                }
                PreviousRobotLuma[x] = RobotLuma[x];
            });
        }
        return;
    }
    if (row.Layout != ColourLayout::RobotBoth) return;
    if (In(w[1], p)) {
        ForModeColumnsOf(w[1], p, [&](int x) { RobotDifference[0][x] = ChromaSample(level); });
    } else if (In(w[2], p)) {
        ForModeColumnsOf(w[2], p, [&](int x) {
            PutSmallRobotPixel(x, y, RobotLuma[x], RobotDifference[0][x], ChromaSample(level));
        });
    }
}

// PD: a period carries rows y and y + 1: Y of row y, R-Y and B-Y shared by the pair, Y of row
// y + 1. Both rows are written as the last scan arrives; a picture wider than the picture area
// (PD 120's 640 columns) goes to the large picture in its own columns and rows.
int16_t PairLuma[LargestPictureWidth], PairRedDifference[LargestPictureWidth],
    PairBlueDifference[LargestPictureWidth];

void PlacePdPair(int p, int16_t y, int16_t level) {
    const ModeRow& row = ModeTable[SstvMode];
    const ComponentWindow* w = row.Windows;
    const bool large = LargePictureActive();
    const int width = large ? row.Width : 320;
    auto columns = [&](const ComponentWindow& win, auto put) { ForColumnsOf(win, p, put, width); };
    if (In(w[0], p)) {
        columns(w[0], [&](int x) { PairLuma[x] = LumaSample(level); });
    } else if (In(w[1], p)) {
        columns(w[1], [&](int x) { PairRedDifference[x] = ChromaSample(level); });
    } else if (In(w[2], p)) {
        columns(w[2], [&](int x) { PairBlueDifference[x] = ChromaSample(level); });
    } else if (In(w[3], p)) {
        const int left = large ? 0 : 160, top = large ? y - 48 : y;
        columns(w[3], [&](int x) {
            int32_t v = PairRedDifference[x], u = PairBlueDifference[x];
            PutRobotPixel(left + x, top, PairLuma[x], v, u);
            PutRobotPixel(left + x, top + 1, LumaSample(level), v, u);
        });
    }
}
}  // namespace

namespace {
// The columns of a picture `width` wide from a scan of n pixels across it: a scan of fewer
// pixels (a colour difference of half the luminance's) runs straight through its pixels' middles.
template <typename Divide>
void StretchedColumns(const int16_t* scan, int n, int width, int32_t* out, Divide divide) {
    // Column x's middle at (2x + 1) n - width, in 1 / 2 width of a pixel: `at` = i 2 width + frac.
    // Levels and widths are small enough for 32 bits.
    const int32_t w2 = 2 * width, step = 2 * n;
    int32_t at = n - width, frac = at;
    int i = 0;
    for (int x = 0; x < width; ++x, at += step, frac += step) {
        if (at <= 0) {
            out[x] = scan[0];
            continue;
        }
        while (frac >= w2) frac -= w2, ++i;
        out[x] =
            i + 1 >= n ? scan[n - 1] : divide(scan[i] * (w2 - frac) + scan[i + 1] * frac + width);
    }
}

void ColumnLevels(const int16_t* scan, int n, int width, int32_t* out) {
    if (n == width) {
        std::copy(scan, scan + n, out);
        return;
    }
    // The picture area's width is by far the most common: a division by a constant is far
    // cheaper than one by a variable. Levels (0 ... 255) and weights are never negative.
    if (width == 320)
        StretchedColumns(scan, n, width, out, [](int32_t v) {
            return static_cast<int32_t>(static_cast<uint32_t>(v) / 640u);
        });
    else
        StretchedColumns(scan, n, width, out, [w2 = 2 * width](int32_t v) { return v / w2; });
}
int32_t Columns[MaxPixelScans][LargestPictureWidth];
}  // namespace

void PlacePixelRow(int16_t y, const int16_t* const* levels, bool count) {
    struct Counting {
        explicit Counting(bool on) { CountingLuma = on; }
        ~Counting() { CountingLuma = true; }
    } counting(count);
    const ModeRow& row = ModeTable[SstvMode];
    const PixelScan* scans = row.Pixels.scan;
    // A picture of another size than the picture area goes to its own-size picture.
    const bool own = LargePictureActive();
    const int width = own ? row.Width : 320, left = own ? 0 : 160, top = own ? y - 48 : y;
    // Robot 36 and 12 have both differences in scan 1's pixels.
    const bool alternate = AlternatesDifferences(row.Layout);
    const int used = row.Layout == ColourLayout::Luminance ? 1
                     : row.Layout == ColourLayout::PdPair  ? 4
                                                           : 3;
    for (int k = 0; k < used; ++k)
        ColumnLevels(levels[k], scans[alternate && k == 2 ? 1 : k].pixels, width, Columns[k]);
    if (row.Layout == ColourLayout::Sequential) {
        const int green = GuidingScan(row);
        int32_t* c[3] = {};
        for (int k = 0; k < 3; ++k) {
            c[ColourIndex(row.Order[k])] = Columns[k];
            if (green < 0 || scans[k].pixels >= width) continue;
            GuidedColumns(levels[k], scans[k].pixels, levels[green], width, Guided[k]);
            std::copy(Guided[k], Guided[k] + width, Columns[k]);
        }
        if (!own) {
            PutRgbRow(left, top, width, c[0], c[1], c[2]);
            return;
        }
        for (int x = 0; x < width; ++x)
            PutOwnSizePixel(x, top, {Clamped(c[0][x]), Clamped(c[1][x]), Clamped(c[2][x])},
                            nullptr);
        return;
    }
    // Luminance and the colour differences in the line store's units.
    auto luma = [&](int k) {
        for (int x = 0; x < width; ++x)
            Columns[k][x] = LumaSample(static_cast<int16_t>(Columns[k][x]));
    };
    auto chroma = [&](int k) {
        for (int x = 0; x < width; ++x)
            Columns[k][x] = ChromaSample(static_cast<int16_t>(Columns[k][x]));
    };
    luma(0);
    if (row.Layout == ColourLayout::Luminance) {
        static const int32_t none[LargestPictureWidth] = {};
        PutRobotRow(left, top, width, Columns[0], none, none);
        return;
    }
    chroma(1);
    chroma(2);
    if (row.Layout == ColourLayout::PdPair) {
        luma(3);
        PutRobotRow(left, top, width, Columns[0], Columns[1], Columns[2]);
        PutRobotRow(left, top + 1, width, Columns[3], Columns[1], Columns[2]);
        return;
    }
    PutRobotRow(left, top, width, Columns[0], Columns[1], Columns[2]);
}

void FinishPositionRow(int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    if (StationProfile != Profile::Standard || PixelPlacement || GuidingScan(row) < 0 ||
        LargePictureActive())
        return;
    // The row was drawn as its last scan arrived; now that every scan is in, each narrow scan
    // goes again, its published pixels (the mean of each one's columns) guided by the green.
    const int16_t* colour[3] = {Scanned[0], Scanned[1], Scanned[2]};
    for (int k = 0; k < 3; ++k) {
        const int n = row.Pixels.scan[k].pixels, c = ColourIndex(row.Order[k]);
        if (n >= 320) continue;
        int16_t pixels[320];
        for (int i = 0; i < n; ++i) {
            const int first = FirstColumnOf(i, n),
                      end = std::max(first + 1, FirstColumnOf(i + 1, n));
            int32_t sum = 0;
            for (int x = first; x < end; ++x) sum += Scanned[c][x];
            pixels[i] = static_cast<int16_t>((sum + (end - first) / 2) / (end - first));
        }
        GuidedColumns(pixels, n, Scanned[1], 320, Guided[k]);
        colour[c] = Guided[k];
    }
    for (int x = 0; x < 320; ++x) PutRgbPixel(160 + x, y, colour[0][x], colour[1][x], colour[2][x]);
}

void PlaceSample(uint16_t p, int16_t y, int16_t level) {
    if (PixelPlacement) return;  // drawn at the line's end
    switch (ModeTable[SstvMode].Layout) {
        case ColourLayout::Robot36:
            PlaceRobot36(p, y, level);
            break;
        case ColourLayout::Robot72:
            PlaceRobot72(p, y, level);
            break;
        case ColourLayout::ScottieFrame:
            // The original station takes Scottie S1's line as red, green and blue after a sync.
            RecordScanLevel(p, y, level);
            if (StationProfile == Profile::Standard || SstvMode != ScottieS1)
                PlaceScottieStandard(p, y, level);
            else
                PlaceRgb(p, y, level);
            break;
        case ColourLayout::Sequential:
            PlaceSequential(p, y, level);
            break;
        case ColourLayout::PdPair:
            PlacePdPair(p, y, level);
            break;
        case ColourLayout::Avt90:
            PlaceRgb(p, y, level);
            break;
        case ColourLayout::RobotAlternate:
        case ColourLayout::RobotBoth:
        case ColourLayout::Luminance:
            PlaceSmallRobot(p, y, level);
            break;
    }
}

void ResetColourRange() {
    std::fill(LumaCounts, LumaCounts + 256, 0u);
    LumaTotal = 0;
    UseFullRangeColours(false);
}

void SettleColourRange() {
    if (LumaTotal == 0) return;
    // The shares of luminance beyond studio range's black and white.
    uint32_t below = 0, above = 0;
    for (int v = 0; v < RangeMargin; ++v) below += LumaCounts[v];
    for (int v = 256 - RangeMargin; v < 256; ++v) above += LumaCounts[v];
    UseFullRangeColours((below + above) * 1000 > FullRangeShareInThousandths * LumaTotal);
}
