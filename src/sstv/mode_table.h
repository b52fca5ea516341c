// The picture modes: one constant table that reception, transmission, VIS detection, the
// status line and the timing file all read, and the working values derived from it.
#pragma once
#include <cstdint>

// The station's own four modes first (the timing file keeps their adjustments in this order),
// then the modes other stations send, in family order. The mode keys step through the families
// in the order of their first rows (ModeAfter), so the other Robot modes follow Robot 72.
enum : int16_t {
    Robot36 = 0,
    Robot72 = 1,
    Avt90 = 2,
    ScottieS1 = 3,
    Robot12 = 4,
    Robot24 = 5,
    Robot8Bw = 6,
    Robot12Bw = 7,
    Robot24Bw = 8,
    Scottie2 = 9,
    ScottieDx = 10,
    Martin1 = 11,
    Martin2 = 12,
    Martin3 = 13,
    Martin4 = 14,
    WraaseSc230 = 15,
    WraaseSc260 = 16,
    WraaseSc2120 = 17,
    WraaseSc2180 = 18,
    Pd50 = 19,
    Pd90 = 20,
    Pd120 = 21,
    Pd180 = 22,
    Pd160 = 23,
    Pd240 = 24,
    Pd290 = 25,
    PasokonP3 = 26,
    PasokonP5 = 27,
    PasokonP7 = 28,
    Mp73 = 29,
    Mp115 = 30,
    Mp140 = 31,
    Mp175 = 32,
    Mr73 = 33,
    Mr90 = 34,
    Mr115 = 35,
    Mr140 = 36,
    Mr175 = 37,
    Ml180 = 38,
    Ml240 = 39,
    Ml280 = 40,
    Ml320 = 41,
    ModeCount = 42
};
// The modes the original station knows: the only ones under the original profile.
constexpr int16_t OriginalModeCount = 4;

// How a line carries its colour. The original four have a layout each; the others share three:
// Sequential: sync, porch, then three colour scans in the row's order with separators between
//   (Martin: green, blue, red; Wraase and Pasokon: red, green, blue);
// ScottieFrame: separator, green, separator, blue, sync, porch, red, the red belonging to the
//   green and blue before the sync, so a line period from its sync is red, green, blue;
// PdPair: sync, porch, luminance of the even row, R-Y and B-Y for both rows, luminance of the
//   odd row: a line period carries two rows.
// RobotAlternate: Robot 36's line with its own windows (luminance, separator telling which
//   difference follows, that difference); RobotBoth: Robot 72's (luminance, R-Y, B-Y);
// Luminance: sync, porch and one luminance scan, the picture grey.
enum class ColourLayout : uint8_t {
    Robot36,
    Robot72,
    Avt90,
    Sequential,
    ScottieFrame,
    PdPair,
    RobotAlternate,
    RobotBoth,
    Luminance
};

// Robot 36 and 12 send one colour difference a line, R-Y on even rows and B-Y on odd ones.
constexpr bool AlternatesDifferences(ColourLayout layout) {
    return layout == ColourLayout::Robot36 || layout == ColourLayout::RobotAlternate;
}
// The Robot layouts put a separator and a porch before each colour difference.
constexpr bool HasDifferenceSeparators(ColourLayout layout) {
    return AlternatesDifferences(layout) || layout == ColourLayout::Robot72 ||
           layout == ColourLayout::RobotBoth;
}

struct ComponentWindow {
    int16_t first, end;  // half-open [first, end) in ticks of the line
    int Length() const { return end - first; }
};

// A part of the line n ticks long that carries the picture's whole width of 320 columns (on the
// standard scale; the windows are a tick or two shorter than the 320 pixels other stations
// send). A column belongs to the position its middle falls in: reception writes position i to
// columns FirstColumnOf(i, n) ... FirstColumnOf(i + 1, n) - 1 and finds column x's earlier
// parts at position PositionOfColumn(x, n); transmission sends at position i the column
// MiddleColumnOf(i, n), the one around the position's middle.
// A picture `width` columns wide (PD 120's 640) spreads the same way over its own columns.
inline int FirstColumnOf(int i, int n, int width = 320) {
    return (2 * width * i + n - 1) / (2 * n);
}
inline int PositionOfColumn(int x, int n, int width = 320) {
    return (2 * x + 1) * n / (2 * width);
}
inline int MiddleColumnOf(int i, int n, int width = 320) {
    int x = (2 * i + 1) * width / (2 * n);
    return x < width - 1 ? x : width - 1;
}

// A scan's pixels as published: the first one's start after the line start (the sync's
// beginning) and their length, in milliseconds.
struct PixelScan {
    double start_ms = 0, pixel_ms = 0;
    int pixels = 0;
};
constexpr int MaxPixelScans = 4;
// A mode's line as published, for placing and sending pixel by pixel: its sync and its scans in
// the order they are sent (Robot 36 and 12 add their separator last, as a scan of one pixel
// whose tone tells which colour difference follows). No scans: placed by positions only (the
// sync's length still tells where a line starts).
struct PixelTiming {
    double sync_ms = 0;
    int scans = 0;
    PixelScan scan[MaxPixelScans] = {};
    // Whether reception places the mode by these spans, and whether the transmitter sends a
    // pixel a tick (where each measured better than by positions).
    bool placed = false, sent = false;
};

struct ModeRow {
    const char* ShortName;
    int16_t LineCount;
    int16_t LineSyncFlag;
    int16_t PeriodsPerRow;
    int16_t LineTicks;
    uint16_t TickWrap;
    int16_t BaseDivisor1996800;  // counter-0 divisor on a 1,996,800 Hz timer
    int16_t BaseDivisor2457600;  // ... on a 2,457,600 Hz timer
    // The header's bits as sent, the first in the highest place: eight (seven and parity), or
    // sixteen for an extended header (IsExtendedVisCode).
    uint16_t VisCodeByte;
    ComponentWindow Windows[4];  // see the placement routines for their meaning
    // The position in the line at the end of the VIS stop bit in a standard frame: 0 where the
    // first line starts with its sync; Scottie S1 opens with a start sync and the first line's
    // green, so its first period is the rest of a line, from the start sync before the green.
    int16_t StandardFrameStart;
    // The windows of the standard profile where they differ (none: the same as Windows).
    ComponentWindow StandardWindows[4];
    const char* Name;  // "Martin 1"
    ColourLayout Layout;
    const char* Order;      // the colour of each scan window, "GBR" (Sequential, ScottieFrame)
    int16_t SyncTicks;      // the line sync from position 0, in ticks
    int16_t RowsPerPeriod;  // 2 for PdPair
    uint32_t PeriodNs;      // the standard line period
    // How many ticks a placed level lags behind the sender's timing in the standard profile (the
    // mean over a position's span, the smoothing's rise at the sync edge), measured per mode
    // with our own transmitter, whose frames are the standard ones. The line's positions run
    // this far behind the line start, so that a pixel lands where it was sent.
    int16_t ReadingLag;
    // The picture's width in columns; a picture the plane does not show pixel for pixel (wider
    // than the picture area's 320 or over 256 rows, or 160 columns or 128 rows that it shows
    // enlarged) is kept at its own size beside the plane, which shows it scaled.
    int16_t Width;
    PixelTiming Pixels;
};
// Whether the mode's picture is larger than the picture area (PD 120 and up, Pasokon).
bool ModeHasLargePicture(int16_t mode);
// The shortest pixel the mode sends, in milliseconds: from its published pixels, or from its
// windows spread over its width.
double ShortestPixelMs(int16_t mode);
// Whether the mode's pixels are so short that reception wants the interface box's wide band: the
// normal band blurs a level step of less than WideBandPixelMs. Wraase SC-2 30's 0.178 ms pixels
// gain 1 to 3 dB with it clean and hold at 10 dB SNR; PD 120's 0.19 ms ones gain 3 dB clean but
// lose 0.1 dB at 10 dB SNR, where the wider band's noise costs what its sharpness gives.
constexpr double WideBandPixelMs = 0.185;
bool ModeWantsWideBand(int16_t mode);
// Whether the mode's picture is kept at its own size beside the plane (display/true_colour.h):
// the large ones and those the plane shows enlarged.
bool ModeHasOwnSizePicture(int16_t mode);
// The plane row that shows row y of the current mode's picture (rows counted from 48), for the
// line marker: y itself, or its place in the scaled view of an own-size picture.
int16_t ShownRow(int16_t y);

extern const ModeRow ModeTable[ModeCount];

extern int16_t SstvMode;               // current mode, Robot 72 at start-up
extern int16_t LineAdjust[ModeCount];  // counts of the input clock per line; positive shortens

// Derived working values.
extern int16_t LastLine;
extern int16_t SpeedDivisor;
extern int16_t ModeDivisor;
extern int16_t AlternateDivisor;
extern int16_t LineRemainder;
extern int16_t SyncActive;
extern int16_t SyncBudget;

// How many modes the station profile knows: the original four, or every row.
int16_t ModesOfProfile();
// The mode `step` places after `mode` (-1: before) among those of the profile, stepping through
// the families (a row's family is its name's first word) in the order of their first rows.
int16_t ModeAfter(int16_t mode, int16_t step);
// Their short names in lower case as the commands take them, "r36, r72, avt or sct".
const char* ModeNamesText();
// The mode whose short name is `name`, in any case ("r36", "SCT"), among those of the profile,
// or -1.
int16_t ModeOfShortName(const char* name);
// The VisCodeByte of a VIS number: its seven bits least significant first, then even parity.
constexpr uint8_t VisCodeByteOf(int vis) {
    int byte = 0, ones = 0;
    for (int i = 0; i < 7; ++i) {
        int bit = (vis >> i) & 1;
        byte |= bit << (7 - i);
        ones += bit;
    }
    return static_cast<uint8_t>(byte | (ones & 1));
}
// The extended header (MP, MR and ML) sends sixteen bits after the start bit, least
// significant first, and one stop bit: the eight of VIS 35 with odd parity (0x23, which says
// that a second byte follows), then the mode's byte, odd parity too. Its VisCodeByte holds them
// in the order sent, 0xC4 in the high byte. `number` is the code as mode tables write it, the
// first byte sent in the low eight bits (0x2523: MP 73).
constexpr uint8_t SentOrderOf(int byte) {
    int bits = 0;
    for (int i = 0; i < 8; ++i) bits |= ((byte >> i) & 1) << (7 - i);
    return static_cast<uint8_t>(bits);
}
constexpr uint16_t ExtendedVisPrefix = 0xC4;
constexpr uint16_t ExtendedVisCodeOf(int number) {
    return static_cast<uint16_t>(SentOrderOf(number & 0xFF) << 8 | SentOrderOf(number >> 8));
}
constexpr bool IsExtendedVisCode(uint16_t code) {
    return code > 0xFF;
}
// The code's number as mode tables write it: the VIS number, or the extended code (0x2523).
int VisNumberOf(uint16_t code);
// The code for lists, five characters: "   44", or "2523h" for an extended one.
struct VisLabel {
    char text[8];
};
VisLabel VisLabelOf(uint16_t code);
// The component windows of a mode under the station profile.
const ComponentWindow* ModeWindows(int16_t mode);
// The mode's BaseDivisor for the machine's clock (from the ClockProfile).
int16_t BaseDivisorOf(int16_t mode);
struct ClockProfileRecord;
// The mode's base divisor on a clock, and the LineAdjust that makes its line the standard period
// there: LineTicks x BaseDivisor minus the period in counts of the clock, to the nearest count.
int16_t BaseDivisorOn(int16_t mode, const ClockProfileRecord& clock);
int16_t StandardLineAdjustOf(int16_t mode, const ClockProfileRecord& clock);
// The LineAdjust values that apply when the timing file gives none: under the standard profile
// those that make every line the mode's standard period on the machine's clock, else 0.
void SetDefaultLineAdjust();
void SelectMode(int16_t mode);
void ApplyLineAdjust();
