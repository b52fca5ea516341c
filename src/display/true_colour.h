// The picture in full colour beside the plane. The plane holds palette indexes, so a received
// or loaded picture loses all but 3, 3 and 2 bits of its levels there; this keeps each pixel's
// own R, G and B levels, for the PNG files and for transmission. A pixel written only to the
// plane (text, outlines, an 8-bit picture, a clear) has no colour of its own here and reads as
// its palette colour, so what is kept always agrees with what the screen shows.
#pragma once
#include <cstdint>
#include <vector>

// The colour of (x, y) in plane coordinates: its own colour if one was placed since the plane
// pixel was last written, else the display palette's colour of the plane pixel.
struct Rgb {
    uint8_t r, g, b;
};
Rgb TrueColourAt(int16_t x, int16_t y);
// Gives plane pixel (x, y) a colour of its own (the plane pixel itself is not touched); written
// after the plane pixel, since a plane write forgets it.
void PutTrueColour(int16_t x, int16_t y, Rgb colour);
// A second reading of (x, y)'s own colour, as a sender of full-range colour meant it (Robot
// pictures); TrueColourAt gives it while UseFullRangeColours is on. Written after PutTrueColour.
void PutFullRangeColour(int16_t x, int16_t y, Rgb colour);
// Both at once: PutTrueColour(x, y, shown), then PutFullRangeColour(x, y, full).
void PutTrueColours(int16_t x, int16_t y, Rgb shown, Rgb full);
void UseFullRangeColours(bool use);
// Whether (x, y) holds a colour of its own.
bool HasTrueColour(int16_t x, int16_t y);
// Called by every plane write.
void ForgetTrueColour(int16_t x, int16_t y);
// ForgetTrueColour(x0 + i, y) for i = 0 ... n - 1.
void ForgetTrueColourRow(int16_t x0, int16_t y, int n);
// PutTrueColour(x0 + i, y, shown[i]) for i = 0 ... n - 1, then PutFullRangeColour with full[i]
// where `full` is given (else the row has no full-range reading).
void PutTrueColourRow(int16_t x0, int16_t y, int n, const Rgb* shown, const Rgb* full);
// Forgets every pixel's own colour (a new session: tests, batch runs).
void ForgetAllTrueColour();
// The rectangle x0 <= x < x1, y0 <= y < y1, 3 bytes a pixel, rows from the top; pixels outside
// the plane are black.
std::vector<uint8_t> TrueColourRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// A picture larger than the plane's picture area (320 x 256 from (160, 48)), PD 120's 640 x 496
// for one, keeps its own pixels at its own size, up to 800 x 616. The plane shows it scaled to
// the largest area of its proportions that fits the picture area, from (160, 48) (640 x 496 as
// 320 x 248), each plane pixel showing the picture pixel at its middle. A picture of at most half
// the area's width or height (Robot 12's 160 x 120, Martin 3's 128 rows) is kept the same way and
// shown enlarged by the largest whole factor that fits, per direction (160 x 120 as 320 x 240,
// 320 x 128 as 320 x 256: those modes send a 320 x 240 or 320 x 256 picture's shape at half the
// resolution, and whole factors keep every pixel a sharp block). A plane pixel drawn on since it
// was shown (a label, text) shows through in the picture's colours too.
constexpr int PictureAreaLeft = 160, PictureAreaTop = 48;
constexpr int PictureAreaWidth = 320, PictureAreaHeight = 256;
constexpr int LargestPictureWidth = 800, LargestPictureHeight = 616;
bool FitsPictureArea(int width, int height);
struct PictureView {
    int width, height;  // of the area on the plane
};
PictureView ViewOf(int width, int height);
// Starts a large (or enlarged) picture, all black (the plane is not touched); a size the plane
// shows pixel for pixel, or over the largest, ends it instead.
void BeginLargePicture(int width, int height);
void EndLargePicture();
bool LargePictureActive();
int LargePictureWidth();
int LargePictureHeight();
// The plane pixels that show picture pixel (x, y): px0 <= px < px1, py0 <= py < py1 (none, one,
// or the block of an enlarged picture); false when there are none.
bool PlanePixelsShowing(int x, int y, int16_t& px0, int16_t& py0, int16_t& px1, int16_t& py1);
// The plane pixel over picture pixel (x, y) of a picture width x height, shown or not.
void PlanePixelOver(int x, int y, int width, int height, int16_t& px, int16_t& py);
// Picture pixel (x, y)'s own colour and its full-range reading (see PutFullRangeColour).
void PutPictureColour(int x, int y, Rgb colour);
void PutPictureFullRange(int x, int y, Rgb colour);
// Plane writes between these show the large picture: they are not drawing on it.
void BeginPictureView();
void EndPictureView();
// Picture pixel (x, y)'s colour: its own, or the plane's where the plane was drawn on over it.
Rgb PictureColourAt(int x, int y);
// The picture's rows 0 ... rows - 1 at its width, 3 bytes a pixel.
std::vector<uint8_t> LargePictureRows(int rows);
// The plane row after the rows that show rows 48 ... last_line - 1 of the picture (counted
// from 48, as the line loop counts them), for the 8-bit view and the line marker.
int16_t PlaneRowAfter(int16_t last_line);
