// Line reception: the line loop that turns TickCount into a position within the line, keeps the
// line in step with the transmitter's sync pulses and hands each level to PlaceSample; and the
// per-mode placement of samples into the line store and the picture area.
#pragma once
#include <cstdint>

#include "display/true_colour.h"

enum class ReceiveEntry { Begin, Resume };
enum class ReceiveResult { PictureDone, KeyAtLineEnd };

constexpr int LineStoreWords = 1000;

// Receive state (part of the station's state; all of it survives between pictures except what
// PrepareReception and ReceiveLines reset).
extern int16_t CurrentRow;
extern int16_t PeriodIndex;
extern uint16_t LinePosition;
extern uint16_t LastPlacedPosition;
extern int16_t NewLineLatch;
extern int16_t SyncRun;
extern uint16_t LastSyncPosition;
extern uint16_t SyncStart;
extern int16_t AlignedThisLine;
// Samples of the current line that later positions need; Robot 36 keeps its two chrominance
// lines in words 400 … 599 (R-Y) and 600 … 799 (B-Y).
extern int16_t LineStore[LineStoreWords];
extern int16_t ChromaKind;
extern int16_t HighCount;
extern int16_t LowCount;
extern int16_t KindDecided;

// Robot 36's chrominance line of a kind: 0 = R-Y, 1 = B-Y.
int16_t* ChromaLine(int16_t kind);

// Called at every line end and on every round of the wait for a start signal, when set: the
// batch commands show their progress with it, and the commands and the station look there for
// a capture device that went away.
extern void (*ReceptionProgressHook)();

// The station sets it to look at the keyboard within a line too, not only at its end, so that a
// key is answered at once (ReceiveLines then returns KeyAtLineEnd mid-line, and Resume goes on
// with the same line). Batch reception leaves it clear.
extern bool KeysWithinLine;

// Where in its line the picture is when ReceiveLines begins, as the start detection worked it
// out (0 after a start by hand); ReceiveLines starts the line count there and clears it.
extern uint16_t PictureStartPosition;

// Set while the picture under way is placed by pixel spans (sstv/pixel_spans.h): PlaceSample
// then places nothing, and PlacePixelRow writes each row at its line's end from the levels of
// the mode's published scans (PixelTiming), one level a pixel; Robot 36 and 12 give luminance,
// R-Y and B-Y instead, the difference the line does not carry filled in. A PD line gives rows y
// and y + 1.
extern bool PixelPlacement;
void PlacePixelRow(int16_t y, const int16_t* const* levels, bool count = true);

void PrepareReception();
ReceiveResult ReceiveLines(ReceiveEntry entry);

// Stores or places one sample (position p in the line, row y, level 0 … 255) for the current mode.
void PlaceSample(uint16_t p, int16_t y, int16_t level);
// At the end of a row placed by positions: the standard profile draws the row again where its
// scans needed all of the line (Wraase's narrow red and blue, sstv/half_scans.h).
void FinishPositionRow(int16_t y);
// Clamps each colour to 0 … 255 and writes the 3-3-2 PixelValue at (x, y).
void PutRgbPixel(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b);

// The line store forms of a level, and the Robot colour formula (luminance and the two colour
// differences in line-store units to red, green and blue): one place each.
inline int16_t LumaSample(int16_t level) {
    return static_cast<int16_t>(10 * level);
}
inline int16_t ChromaSample(int16_t level) {
    return static_cast<int16_t>(20 * level - 2560);
}
void PutRobotPixel(int32_t x, int32_t y, int32_t luma, int32_t r_y, int32_t b_y);
// Pixel (x, y) of the own-size picture (display/true_colour.h) and the plane pixels that show
// it; `full` its full-range reading where it has one.
struct Rgb;
void PutOwnSizePixel(int x, int y, Rgb shown, const Rgb* full);
// Studio or full range of a Robot picture's sender, from the picture's own luminance: a new
// picture starts with studio range; each settling decides from all its lines so far which of the
// two readings the full-colour picture gives (the plane keeps showing studio range).
void ResetColourRange();
void SettleColourRange();
