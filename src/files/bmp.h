// BMP picture files: WriteBmp saves a rectangle of the plane as an 8-bit 3-3-2 picture, ReadBmp
// shows a 1-, 4-, 8- or 24-bit uncompressed picture of up to 640 x 400 on the plane.
//
// The pieces below ReadBmp are shared with the range loader of the transmit picture creation and
// with `tevano send`, which read the same files with the same checks, placement and rows:
//
//     BmpInfo info;
//     uint8_t palette[1024];
//     BmpFault fault;
//     int h = OpenBmp(path, info, palette, fault);       // headers, palette, gap: nothing shown
//     if (h < 0) { ...message 3, -1... }
//     LoadBmpPalette(palette, BmpPaletteEntries(info));  // and ChooseDarkestBrightest() for 8 bits
//     fault = ReadBmpRows(h, info, [&](int32_t y, const uint8_t* pixels, const Rgb* colours) {
//         // pixels[j] is the PixelValue whose natural place is (info.left + j, y); a 24-bit
//         // picture gives colours[j], its own levels, too (nullptr for palette pictures)
//     });
//     DosClose(h);
//
// In the standard profile the reader takes files as other programs write them: the palette after
// an information header of any size from 40 bytes on (so the larger later headers too), as many
// palette entries as the colour count says (0: all 2^bits; more than 2^bits: capped at 2^bits),
// the pixel rows where the data offset says (a gap before them is skipped), and rows stored top
// row first when the height is negative. Palette entries that a short palette does not give are
// black, so a pixel that names one shows black. The original profile reads the fixed layout of
// the first station: 54 bytes of headers, the full palette, the rows right after it, bottom first,
// and a negative height draws nothing.
//
// Every value the reader produces lies in its buffers; nothing is read or written past the
// caller's buffers or the plane, whatever the file holds.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "display/true_colour.h"
#include "files/safe_save.h"

constexpr int32_t BmpMaxWidth = 640;
constexpr int32_t BmpMaxHeight = 400;
constexpr long BmpFileHeaderBytes = 14;
constexpr long BmpInfoHeaderBytes = 40;

// Why a file is refused. The station shows message 3 for each; `tevano send` says which.
enum class BmpFault : uint8_t {
    None,
    CannotOpen,
    NotBmp,        // no "BM" at the start
    ShortHeaders,  // the file ends within its headers
    HeaderSize,    // an information header shorter than 40 bytes
    TooLarge,      // wider than 640 or higher than 400
    Compressed,
    DataOffset,     // the pixel data offset points inside the headers or the palette
    DataPastEnd,    // the pixel data offset lies past the end of the file
    EndsEarly,      // the file ends within its palette or its rows
    NotTrueColour,  // ReadBmpRgb: not 24 bits a pixel, or no pixels
};
// A short English reason, for messages on a terminal.
const char* BmpFaultText(BmpFault fault);

struct BmpInfo {
    int32_t width = 0;   // signed, as stored
    int32_t height = 0;  // signed, as stored (positive: bottom row first)
    // Rows to read: the height's magnitude, or in the original profile the height as stored.
    int32_t rows = 0;
    bool top_down = false;  // rows stored top row first (a negative height, standard profile)
    uint16_t bits = 0;      // bits per pixel
    uint32_t compression = 0;
    int16_t palette_entries = 0;  // entries the file stores, at most BmpPaletteEntries
    int64_t palette_end = 0;      // file offset just past the palette
    int64_t pixels_at = 0;        // file offset of the first row
    int16_t left = 0;             // natural placement on the plane
    int16_t top = 0;
    int32_t row_bytes = 0;  // the standard row length; 0 when the picture has no pixels
};

// Placement of a picture of the given size: the picture area's corner (160, 48) for small
// pictures, centred for large ones.
void BmpPlacement(int32_t width, int32_t height, int16_t& left, int16_t& top);
// Display palette entries that a picture sets: 2, 16, 256, or 0 (24 bits and unknown depths).
int16_t BmpPaletteEntries(const BmpInfo& info);
// 1, 4, 8 or 24 bits per pixel.
bool BmpDepthSupported(uint16_t bits);
// True when the rows can be drawn: a supported depth and a positive width and row count.
bool BmpDrawable(const BmpInfo& info);
// Opens the file and reads it up to its first pixel row: both headers (checked), the palette
// into `palette` (BmpPaletteEntries entries of 4 bytes, blue, green, red, unused; those the file
// does not give are black) and any gap before the pixels. Returns the handle, or -1 with `fault`
// set and the file closed. Touches neither the plane nor the display palette. `large` admits
// pictures up to LargestPictureWidth x LargestPictureHeight, which are kept beside the plane
// at their own size rather than drawn on it.
int OpenBmp(const char* path, BmpInfo& info, uint8_t palette[1024], BmpFault& fault,
            bool large = false);
// Loads entries 0 … entries-1 of the display palette from a file palette.
void LoadBmpPalette(const uint8_t palette[1024], int16_t entries);
// BackgroundPixel <- the darkest, ForegroundPixel <- the brightest display palette entry
// (brightness 6 red + 3 green + blue; among equals the lowest index).
void ChooseDarkestBrightest();
// Reads every row of a file that OpenBmp left at its first row, in file order, and hands each to
// `row` (when given) with the plane row of its natural place, info.top + the picture row counted
// from the top; pixels[j] (j < width) is the PixelValue of picture column j, and for a 24-bit
// picture colours[j] its levels as the file holds them (nullptr for the other depths). The row's
// padding is read past. Returns BmpFault::None (also for a picture that cannot be drawn: nothing
// is read), or BmpFault::EndsEarly after the rows that were complete.
using BmpRowSink = std::function<void(int32_t y, const uint8_t* pixels, const Rgb* colours)>;
BmpFault ReadBmpRows(int handle, const BmpInfo& info, const BmpRowSink& row);

// Saves the rectangle x0 <= x < x1, y0 <= y < y1 of the plane. The file is written under a
// temporary name in the same directory and takes the target's name only when it is complete,
// so an earlier file of that name survives a failed save. Returns 0, or -1 after message 0
// (cannot create) or message 4 (a write failed: the disk is full; the partial file is removed).
int16_t WriteBmp(const char* path, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
using BmpWriteStep = SaveStep;
using BmpWriteFailure = SaveFailure;
// WriteBmp without its messages, for callers that say what went wrong themselves; the same
// file, the same clean-up. Returns 0, or -1 with `failure` filled.
int16_t WriteBmpSilently(const char* path, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                         BmpWriteFailure& failure);
// Shows the file on the plane. Returns 0, or -1 after message 3 (cannot open, rejected, or the
// file ends before its last row: the rows read are shown). A refusal before the first row
// leaves the plane, the palette and the two colours alone. `fault`, when given, receives the
// reason before the message is shown.
// A 24-bit picture keeps each pixel's own colour beside the plane (display/true_colour.h).
int16_t ReadBmp(const char* path, BmpFault* fault = nullptr);
// The PixelValue a 24-bit pixel shows as: the top 3, 3 and 2 bits of red, green and blue.
uint8_t TruncatedPixelValue(Rgb colour);
// Shows `width` x `height` pixels of 8-bit R, G, B (rows from the top, at most 640 x 400) exactly
// as ReadBmp shows a 24-bit file of the same pixels, each pixel keeping its own colour.
void ShowRgbPicture(const uint8_t* rgb, int32_t width, int32_t height);
