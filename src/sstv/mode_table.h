// The four picture modes: one constant table that reception, transmission, VIS detection, the
// status line and the timing file all read, and the working values derived from it.
#pragma once
#include <cstdint>

enum : int16_t { Robot36 = 0, Robot72 = 1, Avt90 = 2, ScottieS1 = 3, ModeCount = 4 };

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
inline int FirstColumnOf(int i, int n) {
    return (640 * i + n - 1) / (2 * n);
}
inline int PositionOfColumn(int x, int n) {
    return (2 * x + 1) * n / 640;
}
inline int MiddleColumnOf(int i, int n) {
    int x = (2 * i + 1) * 160 / n;
    return x < 319 ? x : 319;
}

struct ModeRow {
    const char* ShortName;
    int16_t LineCount;
    int16_t LineSyncFlag;
    int16_t PeriodsPerRow;
    int16_t LineTicks;
    uint16_t TickWrap;
    int16_t BaseDivisor1996800;  // counter-0 divisor on a 1,996,800 Hz timer
    int16_t BaseDivisor2457600;  // ... on a 2,457,600 Hz timer
    uint8_t VisCodeByte;
    ComponentWindow Windows[4];  // see the placement routines for their meaning
    // The position in the line at the end of the VIS stop bit in a standard frame: 0 where the
    // first line starts with its sync; Scottie S1 opens with a start sync and the first line's
    // green, so its first period is the rest of a line, from the start sync before the green.
    int16_t StandardFrameStart;
    // The windows of the standard profile where they differ (none: the same as Windows).
    ComponentWindow StandardWindows[4];
};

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

// The mode whose short name is `name`, in any case ("r36", "SCT"), or -1.
int16_t ModeOfShortName(const char* name);
// The component windows of a mode under the station profile.
const ComponentWindow* ModeWindows(int16_t mode);
// The mode's BaseDivisor for the machine's clock (from the ClockProfile).
int16_t BaseDivisorOf(int16_t mode);
// The LineAdjust values that apply when the timing file gives none: under the standard profile
// those that make every line the mode's standard period on the machine's clock, else 0.
void SetDefaultLineAdjust();
void SelectMode(int16_t mode);
void ApplyLineAdjust();
