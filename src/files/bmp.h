// BMP picture files: WriteBmp saves a rectangle of the plane as an 8-bit 3-3-2 picture, ReadBmp
// shows a 1-, 4-, 8- or 24-bit uncompressed picture of up to 640 x 400 on the plane.
//
// The pieces below ReadBmp are shared with the range loader of the transmit picture creation,
// which reads the same files with the same checks, placement and row layout:
//
//     int h = DosOpen(path, DosOpenMode::Read);
//     BmpInfo info;
//     if (h < 0 || ReadBmpHeaders(h, info) != 0) { ...close, message 3, -1... }
//     uint8_t palette[1024];
//     if (BmpPaletteEntries(info) > 0 && ReadBmpPalette(h, info, palette) != 0) { ...short... }
//     LoadBmpPalette(palette, BmpPaletteEntries(info));   // and ChooseDarkestBrightest() for 8
//     bits uint8_t row[BmpMaxWidth]; for (int32_t k = 0; BmpDrawable(info) && k < info.height; ++k)
//     {
//         if (ReadBmpRow(h, info, row) != 0) break;       // the file ended early
//         // row[j] is the PixelValue of picture column j of picture row (height - 1 - k),
//         // rows counted from the top; its natural place is (info.left + j, info.top + that row).
//     }
//
// Every value that ReadBmpRow produces lies in row[0 .. width-1]; nothing is read or written
// past the caller's buffers, whatever the file holds.
#pragma once
#include <cstdint>

constexpr int32_t BmpMaxWidth = 640;
constexpr int32_t BmpMaxHeight = 400;
constexpr long BmpFileHeaderBytes = 14;
constexpr long BmpInfoHeaderBytes = 40;

struct BmpInfo {
    int32_t width = 0;   // signed, as stored
    int32_t height = 0;  // signed, as stored (positive: bottom row first)
    uint16_t bits = 0;   // bits per pixel
    uint32_t compression = 0;
    int16_t left = 0;  // natural placement on the plane
    int16_t top = 0;
    int32_t row_bytes = 0;  // the standard row length; 0 when the picture has no pixels
};

// Reads the 14-byte file header and the 40-byte information header from the start of an open
// file and checks them: "BM", width <= 640, height <= 400, no compression. Fills `info` with the
// fields, the placement and the row length. Returns 0, or -1 for a file to reject (no message).
int16_t ReadBmpHeaders(int handle, BmpInfo& info);
// Placement of a picture of the given size: the picture area's corner (160, 48) for small
// pictures, centred for large ones.
void BmpPlacement(int32_t width, int32_t height, int16_t& left, int16_t& top);
// Palette entries that follow the headers: 2, 16, 256, or 0 (24 bits and unknown depths).
int16_t BmpPaletteEntries(const BmpInfo& info);
// True when the rows can be drawn: a supported depth and a positive width and height.
bool BmpDrawable(const BmpInfo& info);
// Reads the palette (4 bytes an entry: blue, green, red, unused) into `palette` (1024 bytes).
// Returns 0, or -1 when the file ends first.
int16_t ReadBmpPalette(int handle, const BmpInfo& info, uint8_t palette[1024]);
// Loads entries 0 … entries-1 of the display palette from a file palette.
void LoadBmpPalette(const uint8_t palette[1024], int16_t entries);
// BackgroundPixel <- the darkest, ForegroundPixel <- the brightest display palette entry
// (brightness 6 red + 3 green + blue; among equals the lowest index).
void ChooseDarkestBrightest();
// Reads the next file row (padding included) and gives its `width` PixelValues in `pixels`,
// which must hold BmpMaxWidth bytes. Returns 0, or -1 when the file ends within the row.
// Only for BmpDrawable pictures.
int16_t ReadBmpRow(int handle, const BmpInfo& info, uint8_t pixels[BmpMaxWidth]);

// Saves the rectangle x0 <= x < x1, y0 <= y < y1 of the plane. The file is written under a
// temporary name in the same directory and takes the target's name only when it is complete,
// so an earlier file of that name survives a failed save. Returns 0, or -1 after message 0
// (cannot create) or message 4 (a write failed: the disk is full; the partial file is removed).
int16_t WriteBmp(const char* path, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Shows the file on the plane. Returns 0, or -1 after message 3 (cannot open, rejected, or the
// file ends before its palette or its last row: the rows read are shown).
int16_t ReadBmp(const char* path);
