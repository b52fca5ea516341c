// The four placement routines: where each position of a line goes, per mode (the windows of the
// mode table), and how colour is rebuilt from the stored components.
#include "display/plane.h"
#include "signal/colour_setting.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"

int16_t LineStore[LineStoreWords] = {};
int16_t ChromaKind = 0;
int16_t HighCount = 0;
int16_t LowCount = 0;
int16_t KindDecided = 0;

int16_t* ChromaLine(int16_t kind) {
    return LineStore + 400 + 200 * kind;
}

void PutRgbPixel(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
    auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    r = clamp(r);
    g = clamp(g);
    b = clamp(b);
    // The original packing truncates: a level just under a palette step's own level shows a
    // whole step darker (35 shows as 0), which darkens and shifts every colour. On the standard
    // scale a level shows as the palette step nearest to it.
    int32_t value = ColourSetting == ColourRule::Standard
                        ? NearestRedStep[r] * 32 + NearestGreenStep[g] * 4 + NearestBlueStep[b]
                        : (r / 32) * 32 + (g / 32) * 4 + b / 64;
    WritePixel(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(value));
}

namespace {
// The standard matrix: the BT.601 inverse for the line-store units (luminance 10 x level, colour
// differences 20 x (level - 128), so 1900 Hz is no colour), in 1/65536 of a level so that the
// line loop stays in integers; the shift rounds to the nearest level.
constexpr double LumaGain = StandardStudioRange ? 255.0 / 219.0 : 1.0;
constexpr double ChromaGain = StandardStudioRange ? 255.0 / 224.0 : 1.0;
constexpr double BlackLevel = StandardStudioRange ? 16.0 : 0.0;
constexpr int32_t Fixed(double v) {
    return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
constexpr int32_t LumaK = Fixed(LumaGain / 10);
constexpr int32_t LumaOffset = Fixed(0.5 - BlackLevel * LumaGain);
constexpr int32_t RedFromV = Fixed(1.402 * ChromaGain / 20);
constexpr int32_t GreenFromU = Fixed(0.344136 * ChromaGain / 20);
constexpr int32_t GreenFromV = Fixed(0.714136 * ChromaGain / 20);
constexpr int32_t BlueFromU = Fixed(1.772 * ChromaGain / 20);
}  // namespace

void PutRobotPixel(int32_t x, int32_t y, int32_t luma, int32_t r_y, int32_t b_y) {
    if (ColourSetting == ColourRule::Standard) {
        int32_t l = luma * LumaK + LumaOffset;
        PutRgbPixel(x, y, (l + RedFromV * r_y) >> 16,
                    (l - GreenFromU * b_y - GreenFromV * r_y) >> 16, (l + BlueFromU * b_y) >> 16);
        return;
    }
    int32_t g_y = -(r_y / 2) - (b_y / 5);
    PutRgbPixel(x, y, (luma + r_y) / 10, (luma + g_y) / 10, (luma + b_y) / 10);
}

namespace {
const ComponentWindow* Windows() {
    return ModeTable[SstvMode].Windows;
}
bool In(const ComponentWindow& w, int p) {
    return p >= w.first && p < w.end;
}

void PlaceRobot36(int p, int16_t y, int16_t level) {
    const ComponentWindow* w = Windows();  // luminance, separator, decision, chrominance
    if (In(w[3], p)) {
        int i = p - w[3].first;
        ChromaLine(ChromaKind)[i] = ChromaSample(level);
        int32_t a = ChromaLine(0)[i], b = ChromaLine(1)[i];
        for (int k = 0; k < 2; ++k)
            PutRobotPixel(160 + 2 * i + k, y, LineStore[w[0].first + 2 * i + k], a, b);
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

void PlaceScottieStandard(int p, int16_t y, int16_t level) {
    const ComponentWindow* w = Windows();  // red, green, blue
    if (In(w[0], p)) {
        int i = p - w[0].first;
        if (y > 48) PutRgbPixel(160 + i, y - 1, level, WaitingGreen[i], WaitingBlue[i]);
    } else if (In(w[1], p)) {
        LineStore[p] = level;
    } else if (In(w[2], p)) {
        int i = p - w[2].first;
        WaitingGreen[i] = LineStore[w[1].first + i];
        WaitingBlue[i] = level;
    }
}
}  // namespace

void PlaceSample(uint16_t p, int16_t y, int16_t level) {
    switch (SstvMode) {
        case Robot36:
            PlaceRobot36(p, y, level);
            break;
        case Robot72:
            PlaceRobot72(p, y, level);
            break;
        case ScottieS1:
            if (ColourSetting == ColourRule::Standard)
                PlaceScottieStandard(p, y, level);
            else
                PlaceRgb(p, y, level);
            break;
        default:
            PlaceRgb(p, y, level);
            break;
    }
}
