#include "sstv/transmit.h"

#include <algorithm>
#include <cmath>

#include "core/clock_profile.h"
#include "core/profile.h"
#include "core/status_line.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "platform/machine.h"
#include "signal/colour_setting.h"
#include "signal/sample_clock.h"
#include "sstv/cw_id.h"
#include "sstv/fsk_id.h"
#include "sstv/mode_table.h"
#include "sstv/pixel_spans.h"
#include "sstv/receive.h"
#include "sstv/tone_generator.h"

int16_t LuminanceBuffer[321] = {};

namespace {
constexpr int16_t SyncHz = 1200, BlackHz = 1500, GreyHz = 1900, WhiteHz = 2300;
// The original four modes send rows up to 288 (Scottie S1 from 32, its first 16 lines a grey
// ramp); the others send their own number of rows from 48.
constexpr int16_t LastLineSent = 288;

struct Colour {
    int32_t red, green, blue;
};

// The colour of a pixel: on the standard scale its own colour where it has one (a loaded or
// received picture in full colour), else, and always in the original station, its value looked
// up in the display palette, the colour as displayed.
Colour ColourAt(int x, int y) {
    if (StationProfile == Profile::Standard) {
        Rgb c = TrueColourAt(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return {c.r, c.g, c.b};
    }
    uint8_t value, green, red, blue;
    ReadPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), &value);
    ReadPaletteEntry(value, &green, &red, &blue);
    return {red, green, blue};
}

int16_t LevelTone(int32_t level) {
    if (StationProfile == Profile::Standard)
        return static_cast<int16_t>(BlackHz + (level * 800 + 127) / 255);  // rounded
    return static_cast<int16_t>(BlackHz + level * 800 / 255);
}

// The standard matrix: BT.601 luminance and colour differences (R-Y) / 1.402 and (B-Y) / 1.772,
// in the range the receivers expect (signal/colour_setting.h). Levels are carried in 1/4096 so
// that each tone comes out to the nearest hertz in integers.
constexpr int32_t Unit = 4096;
constexpr int32_t WhiteLevel = 255 * Unit;
constexpr int32_t LumaRed = 1225, LumaGreen = 2404, LumaBlue = 467;  // 0.299, 0.587, 0.114
static_assert(LumaRed + LumaGreen + LumaBlue == Unit);
constexpr double ChromaScale = StandardSendStudioRange ? 224.0 / 255.0 : 1.0;
constexpr int32_t Fixed2048(double v) {
    return static_cast<int32_t>(v * 2048.0 + 0.5);
}
constexpr int32_t RedDifferenceK = Fixed2048(ChromaScale / 1.402);
constexpr int32_t BlueDifferenceK = Fixed2048(ChromaScale / 1.772);

// Luminance of a colour in 1/4096 of a level, 0 ... 255 x 4096, before the range is applied.
int32_t Bt601Luma(const Colour& c) {
    return c.red * LumaRed + c.green * LumaGreen + c.blue * LumaBlue;
}

// A level in 1/4096, clamped to black ... white, as a tone to the nearest hertz.
int16_t FineLevelTone(int32_t fine) {
    if (fine < 0) fine = 0;
    if (fine > WhiteLevel) fine = WhiteLevel;
    return static_cast<int16_t>(BlackHz + (fine * 800 + WhiteLevel / 2) / WhiteLevel);
}

int16_t StandardLuminanceTone(const Colour& c) {
    int32_t y = Bt601Luma(c);
    if (StandardSendStudioRange) y = 16 * Unit + y * 219 / 255;
    return FineLevelTone(y);
}

// A colour difference (red or blue minus luminance, in 1/4096 of a level) as a tone; no colour
// is 1900 Hz, level 127.5.
int16_t StandardDifferenceTone(int32_t difference, int32_t k) {
    return FineLevelTone(WhiteLevel / 2 + difference * k / 2048);
}

// The luminance tone of the pixel; its offset from 1500 Hz (0 ... 800) is kept for the
// chrominance parts of the line.
int16_t LuminanceTone(int16_t x, int16_t y) {
    Colour c = ColourAt(x, y);
    if (StationProfile == Profile::Standard) {
        int16_t f = StandardLuminanceTone(c);
        LuminanceBuffer[x - 160] = static_cast<int16_t>(f - BlackHz);
        return f;
    }
    int32_t lum = c.green * 4800 / 2550 + c.red * 2400 / 2550 + c.blue * 800 / 2550;
    LuminanceBuffer[x - 160] = static_cast<int16_t>(lum);
    return static_cast<int16_t>(BlackHz + lum);
}

// The red (R-Y) or blue (B-Y) colour difference of the pixel at column x. The standard matrix
// takes the luminance from the pixel itself (it is read again anyway), the original from the
// line's LuminanceBuffer.
int16_t ChrominanceTone(const Colour& c, bool red, int16_t x) {
    if (StationProfile == Profile::Standard) {
        int32_t y = Bt601Luma(c);
        return red ? StandardDifferenceTone(c.red * Unit - y, RedDifferenceK)
                   : StandardDifferenceTone(c.blue * Unit - y, BlueDifferenceK);
    }
    int32_t level = red ? c.red : c.blue;
    return static_cast<int16_t>(GreyHz + (level * 800 / 255 - LuminanceBuffer[x - 160]) / 2);
}

// A Scottie S1 colour part above the picture area: a grey ramp from the part's start s.
int16_t Ramp(int16_t p, int16_t s) {
    return static_cast<int16_t>(BlackHz + ((p - s) / 3) * 8);
}

// The column sent at position p of the mode's component window k: on the standard scale the
// window's positions are spread over all 320 columns, in the original one column a position from
// the window's start (`original_x`), which leaves the last column or two unsent.
int16_t SentColumn(int16_t p, int k, int16_t original_x) {
    if (StationProfile != Profile::Standard) return original_x;
    const ComponentWindow& w = ModeWindows(SstvMode)[k];
    return static_cast<int16_t>(160 + MiddleColumnOf(p - w.first, w.Length()));
}

}  // namespace

int16_t LineToneRobot36(int16_t p, int16_t y) {
    bool even = (y & 1) == 0;
    if (p <= 31) return SyncHz;
    if (p <= 42) return BlackHz;
    if (p <= 363) return LuminanceTone(static_cast<int16_t>(p + 117), y);
    if (p <= 379) return even ? BlackHz : WhiteHz;
    if (p <= 385) return GreyHz;
    int16_t x = static_cast<int16_t>(2 * p - 612);
    return ChrominanceTone(ColourAt(x, y), even, x);
}

namespace {
// The length of the tick after tick p: a planned line's own (in proportion to the line's counts,
// which keeps the line adjustment), otherwise the line's divisors as they alternate (the first
// LineRemainder positions choose the other one). After the
// last line (`last_line`) the tail's ticks are the mode's own; p = -1 gives the picture's
// first tick.
uint16_t NextTickDivisor(int16_t p, bool last_line) {
    const ModeRow& row = ModeTable[SstvMode];
    const int next = (p + 1) % row.LineTicks;
    PlannedTick tick;
    if (StationProfile != Profile::Standard || !PlannedTickOf(SstvMode, next, tick))
        return static_cast<uint16_t>(p >= 0 && p < LineRemainder ? AlternateDivisor : ModeDivisor);
    if (next == 0 && last_line) return static_cast<uint16_t>(ModeDivisor);
    const double line_counts = double(row.LineTicks) * ModeDivisor +
                               double(LineRemainder) * (AlternateDivisor - ModeDivisor);
    const double line_ms = row.PeriodNs / 1e6;
    auto at = [&](double ms) { return std::llround(ms / line_ms * line_counts); };
    return static_cast<uint16_t>(at(tick.end_ms) - at(tick.start_ms));
}
}  // namespace

int16_t LineToneRobot72(int16_t p, int16_t y) {
    if (p <= 19) return SyncHz;
    if (p <= 25) return BlackHz;
    if (p <= 343) return LuminanceTone(SentColumn(p, 0, static_cast<int16_t>(p + 134)), y);
    if (p <= 353) return BlackHz;
    if (p <= 357) return GreyHz;
    if (p <= 516) {
        int16_t x = SentColumn(p, 1, static_cast<int16_t>(2 * p - 556));
        return ChrominanceTone(ColourAt(x, y), true, x);
    }
    if (p <= 526) return WhiteHz;
    if (p <= 530) return GreyHz;
    int16_t x = SentColumn(p, 2, static_cast<int16_t>(2 * p - 902));
    return ChrominanceTone(ColourAt(x, y), false, x);
}

int16_t LineToneAvt90(int16_t p, int16_t y) {
    if (p <= 319) return LevelTone(ColourAt(static_cast<int16_t>(p + 160), y).red);
    if (p <= 639) return LevelTone(ColourAt(static_cast<int16_t>(p - 160), y).green);
    return LevelTone(ColourAt(static_cast<int16_t>(p - 480), y).blue);
}

namespace {
int ColourIndex(char c) {
    return c == 'R' ? 0 : c == 'G' ? 1 : 2;
}
int32_t Component(const Colour& c, char which) {
    int i = ColourIndex(which);
    return i == 0 ? c.red : i == 1 ? c.green : c.blue;
}

// Which of the mode's scan windows holds position p, or -1.
int ScanAt(const ComponentWindow* w, int count, int16_t p) {
    for (int k = 0; k < count; ++k)
        if (p >= w[k].first && p < w[k].end) return k;
    return -1;
}

// Scottie as other stations send it, from the line's sync: sync, porch, red, separator, green,
// separator, blue (Scottie S1: 9 ms, 1.5 ms, scans of 138.24 ms, 320 ticks, one column each).
// The red after a sync belongs to the line whose green and blue came before it, so it carries
// line y - 1.
int16_t LineToneScottieStandard(int16_t p, int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    if (p < row.SyncTicks) return SyncHz;
    const ComponentWindow* w = ModeWindows(SstvMode);
    int k = ScanAt(w, 3, p);
    if (k < 0) return BlackHz;
    int16_t line = static_cast<int16_t>(k == 0 ? y - 1 : y);
    if (line < 48) return Ramp(p, w[k].first);
    return LevelTone(Component(ColourAt(SentColumn(p, k, 0), line), row.Order[k]));
}

Colour ModePictureColour(int x, int y);

// The colour sent at position p of window w for row y: the mode's picture column there, from
// the own-size picture (rows from 0) where the mode keeps one, else from the plane.
Colour ColourSentAt(const ComponentWindow& w, int16_t p, int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    int x = MiddleColumnOf(p - w.first, w.Length(), row.Width);
    if (ModeHasOwnSizePicture(SstvMode)) return ModePictureColour(x, y - 48);
    return ColourAt(160 + x, y);
}

// Robot 12 and 24 and the B/W modes: sync, porch, luminance, then each colour difference after
// a separator (1500 Hz before R-Y, 2300 Hz before B-Y) and a 1900 Hz porch. Robot 12 sends the
// row's own R-Y on even rows, B-Y on odd ones.
int16_t LineToneSmallRobot(int16_t p, int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    const ComponentWindow* w = row.Windows;
    if (p < row.SyncTicks) return SyncHz;
    if (p < w[0].first) return BlackHz;
    if (p < w[0].end) return StandardLuminanceTone(ColourSentAt(w[0], p, y));
    if (row.Layout == ColourLayout::Luminance) return BlackHz;
    const bool alternate = row.Layout == ColourLayout::RobotAlternate;
    const ComponentWindow& red = alternate ? w[2] : w[1];
    const bool blue = alternate ? (y & 1) != 0 : p >= w[1].end;
    const ComponentWindow& scan = alternate ? w[2] : w[blue ? 2 : 1];
    if (p >= scan.first && p < scan.end) {
        Colour c = ColourSentAt(scan, p, y);
        int32_t luma = Bt601Luma(c);
        return blue ? StandardDifferenceTone(c.blue * Unit - luma, BlueDifferenceK)
                    : StandardDifferenceTone(c.red * Unit - luma, RedDifferenceK);
    }
    // The separator takes the first part of the gap before the scan, the porch the rest.
    const int16_t gap_start = alternate || !blue ? w[0].end : red.end;
    const int16_t separator_end =
        static_cast<int16_t>(gap_start + (scan.first - gap_start) * 3 / 4);
    if (p < gap_start || p >= scan.first) return BlackHz;
    if (p < separator_end) return blue ? WhiteHz : BlackHz;
    return GreyHz;
}

// A large mode's picture pixel (x, y), in the mode's own columns and rows: the large picture's
// own pixel where one is kept (the nearest where its size is another), else the plane pixel
// over it in the scaled view.
Colour ModePictureColour(int x, int y) {
    const ModeRow& row = ModeTable[SstvMode];
    if (LargePictureActive()) {
        int w = LargePictureWidth(), h = LargePictureHeight();
        Rgb c = PictureColourAt(static_cast<int>(int64_t{x} * w / row.Width),
                                static_cast<int>(int64_t{y} * h / row.LineCount));
        return {c.r, c.g, c.b};
    }
    int16_t px, py;
    PlanePixelOver(x, y, row.Width, row.LineCount, px, py);
    return ColourAt(px, py);
}

// The colour position p of scan k sends from plane row y + row_offset: for a large mode the
// column around the position's middle of the mode's own picture, else of the plane's.
Colour SentColour(int16_t p, int k, int16_t y, int row_offset = 0) {
    if (!ModeHasOwnSizePicture(SstvMode))
        return ColourAt(SentColumn(p, k, 0), static_cast<int16_t>(y + row_offset));
    return ColourSentAt(ModeTable[SstvMode].Windows[k], p, static_cast<int16_t>(y + row_offset));
}

// Sync, porch, and three colour scans in the mode's order with separators (Martin, Wraase,
// Pasokon).
int16_t LineToneSequential(int16_t p, int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    if (p < row.SyncTicks) return SyncHz;
    int k = ScanAt(row.Windows, 3, p);
    if (k < 0) return BlackHz;
    return LevelTone(Component(SentColour(p, k, y), row.Order[k]));
}

// PD: sync, porch, Y of row y, R-Y and B-Y of the pair's mean, Y of row y + 1.
int16_t LineTonePdPair(int16_t p, int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    if (p < row.SyncTicks) return SyncHz;
    int k = ScanAt(row.Windows, 4, p);
    if (k < 0) return BlackHz;
    auto at = [&](int row_offset) { return SentColour(p, k, y, row_offset); };
    if (k == 0 || k == 3) return StandardLuminanceTone(at(k / 3));
    Colour even = at(0), odd = at(1);
    int32_t luma_sum = Bt601Luma(even) + Bt601Luma(odd);
    if (k == 1)
        return StandardDifferenceTone(((even.red + odd.red) * Unit - luma_sum) / 2, RedDifferenceK);
    return StandardDifferenceTone(((even.blue + odd.blue) * Unit - luma_sum) / 2, BlueDifferenceK);
}
}  // namespace

int16_t LineToneScottieS1(int16_t p, int16_t y) {
    if (StationProfile == Profile::Standard) return LineToneScottieStandard(p, y);
    bool ramp = y < 48;
    if (p <= 1) return BlackHz;
    if (p <= 18) return SyncHz;
    if (p <= 21) return GreyHz;
    if (p <= 340) return ramp ? Ramp(p, 22) : LevelTone(ColourAt(p + 138, y).red);
    if (p <= 342) return BlackHz;
    if (p <= 345) return GreyHz;
    if (p <= 664) return ramp ? Ramp(p, 346) : LevelTone(ColourAt(p - 186, y).green);
    if (p <= 666) return BlackHz;
    if (p <= 669) return GreyHz;
    return ramp ? Ramp(p, 670) : LevelTone(ColourAt(p - 510, y).blue);
}

namespace {
// The colour pixel i of a scan of n pixels stands for in row y: the mean of its columns.
Colour PixelColour(int i, int n, int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    const bool own = ModeHasOwnSizePicture(SstvMode);
    const int width = own ? row.Width : 320;
    const int first = i * width / n, end = std::max(first + 1, (i + 1) * width / n);
    Colour sum = {0, 0, 0};
    for (int x = first; x < end; ++x) {
        Colour c = own ? ModePictureColour(x, y - 48) : ColourAt(160 + x, y);
        sum.red += c.red, sum.green += c.green, sum.blue += c.blue;
    }
    const int k = end - first;
    return {(sum.red + k / 2) / k, (sum.green + k / 2) / k, (sum.blue + k / 2) / k};
}

int16_t DifferenceTone(const Colour& c, bool red) {
    int32_t luma = Bt601Luma(c);
    return red ? StandardDifferenceTone(c.red * Unit - luma, RedDifferenceK)
               : StandardDifferenceTone(c.blue * Unit - luma, BlueDifferenceK);
}

// Between the scans: the sync, then black porches and separators; a Robot mode's colour
// difference follows a separator (black before R-Y, white before B-Y) and a grey porch.
int16_t PlannedGapTone(const PlannedTick& tick, int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    if ((tick.start_ms + tick.end_ms) / 2 < row.Pixels.sync_ms) return SyncHz;
    if (!tick.separator) {
        const bool robot_porch = tick.next > 0 && HasDifferenceSeparators(row.Layout);
        return robot_porch ? GreyHz : BlackHz;
    }
    const bool blue = AlternatesDifferences(row.Layout) ? (y & 1) != 0 : tick.next == 2;
    return blue ? WhiteHz : BlackHz;
}

// A tick of a line sent a pixel a tick (PlannedTickOf).
int16_t PlannedTone(const PlannedTick& tick, int16_t y) {
    if (tick.scan < 0) return PlannedGapTone(tick, y);
    const ModeRow& row = ModeTable[SstvMode];
    const int k = tick.scan, n = row.Pixels.scan[k].pixels;
    switch (row.Layout) {
        case ColourLayout::Sequential:
            return LevelTone(Component(PixelColour(tick.index, n, y), row.Order[k]));
        case ColourLayout::PdPair: {
            if (k == 0 || k == 3)
                return StandardLuminanceTone(
                    PixelColour(tick.index, n, static_cast<int16_t>(y + k / 3)));
            Colour even = PixelColour(tick.index, n, y);
            Colour odd = PixelColour(tick.index, n, static_cast<int16_t>(y + 1));
            Colour mean = {(even.red + odd.red + 1) / 2, (even.green + odd.green + 1) / 2,
                           (even.blue + odd.blue + 1) / 2};
            return DifferenceTone(mean, k == 1);
        }
        default:
            break;
    }
    Colour c = PixelColour(tick.index, n, y);
    if (k == 0) return StandardLuminanceTone(c);
    return DifferenceTone(c, AlternatesDifferences(row.Layout) ? (y & 1) == 0 : k == 1);
}
}  // namespace

int16_t LineToneFor(int16_t p, int16_t y) {
    PlannedTick tick;
    if (StationProfile == Profile::Standard && PlannedTickOf(SstvMode, p, tick))
        return PlannedTone(tick, y);
    switch (ModeTable[SstvMode].Layout) {
        case ColourLayout::Robot36:
            return LineToneRobot36(p, y);
        case ColourLayout::Robot72:
            return LineToneRobot72(p, y);
        case ColourLayout::Avt90:
            return LineToneAvt90(p, y);
        case ColourLayout::ScottieFrame:
            return SstvMode == ScottieS1 ? LineToneScottieS1(p, y) : LineToneScottieStandard(p, y);
        case ColourLayout::Sequential:
            return LineToneSequential(p, y);
        case ColourLayout::PdPair:
            return LineTonePdPair(p, y);
        case ColourLayout::RobotAlternate:
        case ColourLayout::RobotBoth:
        case ColourLayout::Luminance:
            return LineToneSmallRobot(p, y);
    }
    return BlackHz;
}

void SendVisCode(uint16_t code) {
    PlayTone(SyncHz, 30);
    const int bits = IsExtendedVisCode(code) ? 16 : 8;
    for (int i = bits - 1; i >= 0; --i) PlayTone((code >> i) & 1 ? 1100 : 1300, 30);
    PlayTone(SyncHz, 30);
}

void SendVisHeader(uint16_t code) {
    // Other stations look for the start bit 300 ms after the break; the original second leader
    // of 324 ms hides it from some of them.
    bool standard = StationProfile == Profile::Standard;
    PlayTone(GreyHz, standard ? 300 : 290);
    PlayTone(SyncHz, 10);
    PlayTone(GreyHz, standard ? 300 : 324);
    SendVisCode(code);
}

void SendAvtHeader() {
    for (int k = 0; k < 32; ++k) {
        PlayTone(GreyHz, 6);
        uint16_t word = static_cast<uint16_t>(((0x5F - k) << 8) | (0xA0 + k));
        for (int bit = 15; bit >= 0; --bit) PlayTone((word >> bit) & 1 ? 1600 : 2200, 10);
    }
}

// The picture's lines from row y on, as the mode lays them out; 0 when all were sent, -1 after an
// abort key, -2 when the transmitter failed.
int16_t SendPictureLines(int16_t y) {
    const ModeRow& row = ModeTable[SstvMode];
    const int16_t last_line = SstvMode < OriginalModeCount
                                  ? LastLineSent
                                  : static_cast<int16_t>(48 + row.LineCount - row.RowsPerPeriod);
    // A standard Scottie frame opens with a start sync and the first line's green and blue, and
    // closes with the last line's sync and red: it starts the line count at the start sync's
    // place before the green.
    const bool scottie_frame = row.Layout == ColourLayout::ScottieFrame &&
                               (SstvMode != ScottieS1 || StationProfile == Profile::Standard);
    const int16_t red_end = ModeWindows(SstvMode)[0].end;
    bool start_sync = scottie_frame, last_red = false;
    TickCount = scottie_frame ? static_cast<uint16_t>(row.StandardFrameStart) : 0;

    int16_t last_p = -1;
    int16_t result = 0;
    for (;;) {
        if (TickCount >= row.TickWrap) TickCount = 0;
        int16_t p = static_cast<int16_t>(TickCount % row.LineTicks);
        if (SstvMode == Avt90 ? p != 0 : p > 50) NewLineLatch = 0;
        if (p == 0 && !NewLineLatch) {
            NewLineLatch = 1;
            if (TransmitterFailed()) {
                result = -2;
                break;
            }
            if (KeyAvailable()) {
                uint16_t k = ReadKey();
                FlushKeyboard();
                if (IsTransmitAbortKey(k)) {
                    result = -1;
                    break;
                }
            }
            if (y == last_line && !scottie_frame) {
                ClearRow(24);
                break;
            }
            y = static_cast<int16_t>(y + row.RowsPerPeriod);
            if (y > last_line)
                last_red = true;  // the red of the last line, after its sync
            else
                MoveLineMarker(ShownRow(y));
            continue;
        }
        if (p == last_p) {
            // Within the line the standard station answers an abort key at once.
            if (StationProfile == Profile::Standard && KeyAvailable()) {
                uint16_t k = ReadKey();
                FlushKeyboard();
                if (IsTransmitAbortKey(k)) {
                    result = -1;
                    break;
                }
            }
            MachineYield();
            continue;
        }
        if (start_sync && p >= red_end) start_sync = false;
        if (last_red && p >= red_end) {
            ClearRow(24);
            break;
        }
        int16_t f = start_sync ? SyncHz : LineToneFor(p, y);
        if (f > WhiteHz) f = WhiteHz;
        SetToneFrequency(f);
        last_p = p;
        SetSampleDivisor(NextTickDivisor(p, y == last_line && !scottie_frame));
    }
    return result;
}

int16_t TransmitPicture() {
    KeyTransmitter();
    HeaderAborted = false;
    int16_t y = SstvMode == ScottieS1 ? 32 : 48;
    uint16_t code = ModeTable[SstvMode].VisCodeByte;
    PlayTone(GreyHz, 1000);

    uint16_t line_divisor = NextTickDivisor(-1, false);  // the first tick of the first line
    StartSampleClock(ClockProfile.MillisecondDivisor);
    if (SstvMode == Avt90) {
        for (int i = 0; i < 3; ++i) SendVisHeader(0x22);
        SendAvtHeader();
    } else {
        SendVisHeader(code);
    }
    // A transmitter that failed during the header sends no picture.
    if (TransmitterFailed()) {
        ReleaseTransmitter();
        return -2;
    }
    // The operator may stop the transmission in its header too: the tail follows as after an
    // abort within the picture.
    const bool header_aborted = HeaderAborted;
    HeaderAborted = false;
    StartSampleClock(line_divisor);
    int16_t result = header_aborted ? -1 : SendPictureLines(y);
    // Our call sign follows a complete picture as FSK ID, and the whole transmission in Morse,
    // when the station asks for them.
    if (result == 0) SendFskIdAfterPicture();
    PlayTone(GreyHz, 2000);
    if (result != -2) SendCwIdAtEnd();
    ReleaseTransmitter();
    return result;
}
