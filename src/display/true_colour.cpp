/*
 * Keeps full RGB levels beside the palette plane in two stores: one colour per plane pixel, and
 * one separate picture whose size differs from its view on the plane. Readers fall back on the
 * plane and its palette where no colour is kept. The stores meet in the forget functions, which
 * also mark what was drawn over the separate picture, so that PictureColourAt lets it show. One
 * switch, use_full, chooses the full-range reading for both.
 */
#include "display/true_colour.h"

#include <algorithm>
#include <cstring>

#include "display/plane.h"

namespace {
constexpr int Width = 640, Height = 400;
Rgb Colours[Height][Width];
bool Own[Height][Width];
// A pixel owned since the last ForgetAllTrueColour: only then is there anything to forget (and
// clearing Own still all false would touch every page of it).
bool any_owned = false;
// Read only where both HasFull and Own are set, so a reading left behind by ForgetTrueColour is
// not used.
Rgb FullColours[Height][Width];
bool HasFull[Height][Width];
bool use_full = false;

// colours, full and has_full are indexed by picture pixel, y * width + x; drawn_on by plane pixel
// of the picture area, with PictureAreaWidth as its row length even when the view is narrower. The
// vectors are empty while active is false, so test active before indexing them.
struct LargePicture {
    bool active = false, viewing = false;
    int width = 0, height = 0;
    PictureView view{};
    std::vector<Rgb> colours, full;
    std::vector<bool> has_full;
    std::vector<bool> drawn_on;  // plane pixels of the view area drawn on since it began
};
LargePicture large;

// The picture column (or row) that plane column i of a view n wide shows, of a picture of size.
int ShownBy(int i, int n, int size) {
    // Samples at the middle of plane column i, hence 2i + 1 over 2n. Shrinking 640 to 320, columns
    // 0 and 1 show picture columns 1 and 3; enlarging 160 to 320, both show column 0 and column 2
    // shows 1.
    return static_cast<int>((2LL * i + 1) * size / (2LL * n));
}

bool OnPlane(int x, int y) {
    return x >= 0 && x < Width && y >= 0 && y < Height;
}
}  // namespace

namespace {
// The colour kept for plane pixel x, y; none where the plane and its palette tell it.
const Rgb* KeptColour(int x, int y) {
    if (!OnPlane(x, y) || !Own[y][x]) return nullptr;
    return use_full && HasFull[y][x] ? &FullColours[y][x] : &Colours[y][x];
}
}  // namespace

Rgb TrueColourAt(int16_t x, int16_t y) {
    if (const Rgb* kept = KeptColour(x, y)) return *kept;
    if (!OnPlane(x, y)) return {0, 0, 0};
    uint8_t value, g, r, b;
    ReadPixel(x, y, &value);
    ReadPaletteEntry(value, &g, &r, &b);
    return {r, g, b};
}

void PutTrueColour(int16_t x, int16_t y, Rgb colour) {
    if (!OnPlane(x, y)) return;
    Colours[y][x] = colour;
    Own[y][x] = true;
    any_owned = true;
    // A new colour drops the old full-range reading, so a reading put before it is lost.
    HasFull[y][x] = false;
}

void PutFullRangeColour(int16_t x, int16_t y, Rgb colour) {
    if (!OnPlane(x, y)) return;
    FullColours[y][x] = colour;
    HasFull[y][x] = true;
}

void PutTrueColours(int16_t x, int16_t y, Rgb shown, Rgb full) {
    if (!OnPlane(x, y)) return;
    Colours[y][x] = shown;
    Own[y][x] = true;
    any_owned = true;
    FullColours[y][x] = full;
    HasFull[y][x] = true;
}

void UseFullRangeColours(bool use) {
    use_full = use;
}

bool HasTrueColour(int16_t x, int16_t y) {
    return OnPlane(x, y) && Own[y][x];
}

void ForgetTrueColour(int16_t x, int16_t y) {
    if (!OnPlane(x, y)) return;
    Own[y][x] = false;
    int ax = x - PictureAreaLeft, ay = y - PictureAreaTop;
    if (large.active && !large.viewing && ax >= 0 && ax < large.view.width && ay >= 0 &&
        ay < large.view.height)
        large.drawn_on[static_cast<size_t>(ay) * PictureAreaWidth + ax] = true;
}

void ForgetTrueColourRow(int16_t x0, int16_t y, int n) {
    if (y < 0 || y >= Height) return;
    const int from = std::max<int>(x0, 0), to = std::min(x0 + n, Width);
    if (from >= to) return;
    if (any_owned) std::fill(&Own[y][from], &Own[y][to], false);
    // Drawn on over a large picture's view: the plane shows through there.
    const int ay = y - PictureAreaTop;
    if (!large.active || large.viewing || ay < 0 || ay >= large.view.height) return;
    const int ax0 = std::max(from - PictureAreaLeft, 0),
              ax1 = std::min(to - PictureAreaLeft, large.view.width);
    if (ax0 < ax1)
        std::fill(large.drawn_on.begin() + static_cast<std::ptrdiff_t>(ay * PictureAreaWidth + ax0),
                  large.drawn_on.begin() + static_cast<std::ptrdiff_t>(ay * PictureAreaWidth + ax1),
                  true);
}

void PutTrueColourRow(int16_t x0, int16_t y, int n, const Rgb* shown, const Rgb* full) {
    if (y < 0 || y >= Height) return;
    const int from = std::max<int>(x0, 0), to = std::min(x0 + n, Width);
    if (from >= to) return;
    // Clipping at the left skips as many source entries: x0 = -2 and n = 5 give from = 0 and to =
    // 3, so shown[2] to shown[4] are copied.
    std::copy(shown + (from - x0), shown + (to - x0), &Colours[y][from]);
    std::fill(&Own[y][from], &Own[y][to], true);
    any_owned = true;
    std::fill(&HasFull[y][from], &HasFull[y][to], full != nullptr);
    if (full) std::copy(full + (from - x0), full + (to - x0), &FullColours[y][from]);
}

void ForgetAllTrueColour() {
    if (any_owned) std::memset(Own, 0, sizeof Own);
    any_owned = false;
    EndLargePicture();
}

std::vector<uint8_t> TrueColourRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    std::vector<uint8_t> out;
    if (x1 <= x0 || y1 <= y0) return out;
    out.resize(static_cast<size_t>(x1 - x0) * (y1 - y0) * 3);
    uint8_t* to = out.data();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, to += 3) {
            const Rgb* kept = KeptColour(x, y);
            const Rgb c =
                kept ? *kept : TrueColourAt(static_cast<int16_t>(x), static_cast<int16_t>(y));
            to[0] = c.r, to[1] = c.g, to[2] = c.b;
        }
    return out;
}

bool FitsPictureArea(int width, int height) {
    return width <= PictureAreaWidth && height <= PictureAreaHeight;
}

PictureView ViewOf(int width, int height) {
    if (width <= 0 || height <= 0) return {0, 0};
    if (FitsPictureArea(width, height)) {
        int fx = PictureAreaWidth / width, fy = PictureAreaHeight / height;
        return {width * fx, height * fy};
    }
    // The widest area of the picture's proportions whose height fits.
    int h = static_cast<int>(int64_t{height} * PictureAreaWidth / width);
    // 800 x 616 gives h = 246 and the view 320 x 246. For 400 x 600 h is 480, too tall, so the
    // height becomes 256 and the width 170. The minimum of 1 keeps a very flat or narrow picture
    // from vanishing.
    if (h <= PictureAreaHeight) return {PictureAreaWidth, h > 0 ? h : 1};
    int w = static_cast<int>(int64_t{width} * PictureAreaHeight / height);
    return {w > 0 ? w : 1, PictureAreaHeight};
}

void BeginLargePicture(int width, int height) {
    PictureView view = ViewOf(width, height);
    if ((view.width == width && view.height == height) || width > LargestPictureWidth ||
        height > LargestPictureHeight) {
        EndLargePicture();
        return;
    }
    large.active = true;
    large.viewing = false;
    large.width = width;
    large.height = height;
    large.view = view;
    size_t n = static_cast<size_t>(width) * height;
    large.colours.assign(n, Rgb{0, 0, 0});
    large.full.assign(n, Rgb{0, 0, 0});
    large.has_full.assign(n, false);
    // Sized for the whole picture area, not the view, to match the fixed row length used wherever
    // it is indexed.
    large.drawn_on.assign(static_cast<size_t>(PictureAreaWidth) * PictureAreaHeight, false);
}

void EndLargePicture() {
    large.active = false;
    large.viewing = false;
    large.colours.clear();
    large.full.clear();
    large.has_full.clear();
    large.drawn_on.clear();
}

bool LargePictureActive() {
    return large.active;
}
int LargePictureWidth() {
    return large.active ? large.width : 0;
}
int LargePictureHeight() {
    return large.active ? large.height : 0;
}

void PlanePixelOver(int x, int y, int width, int height, int16_t& px, int16_t& py) {
    PictureView v = ViewOf(width, height);
    // Width and height must not be 0. Rounding down keeps the last column inside the view: for 640
    // x 496, x = 639 gives 639 * 320 / 640 = 319, so px = 479.
    px = static_cast<int16_t>(PictureAreaLeft + int64_t{x} * v.width / width);
    py = static_cast<int16_t>(PictureAreaTop + int64_t{y} * v.height / height);
}

namespace {
// The plane columns (or rows) first <= i < end of a view n wide that show picture column x.
void ShowingOf(int x, int n, int size, int& first, int& end) {
    // The division lands on the first matching column or one before it, and the loops settle the
    // rest. With 640 shown in 320, x = 1 gives the range 0 to 1, while x = 2 starts at column 1,
    // which shows 3, so its range is empty.
    first = static_cast<int>(int64_t{x} * n / size);
    while (first < n && ShownBy(first, n, size) < x) ++first;
    end = first;
    while (end < n && ShownBy(end, n, size) == x) ++end;
}
}  // namespace

bool PlanePixelsShowing(int x, int y, int16_t& px0, int16_t& py0, int16_t& px1, int16_t& py1) {
    if (!large.active || x < 0 || y < 0 || x >= large.width || y >= large.height) return false;
    int i0, i1, j0, j1;
    ShowingOf(x, large.view.width, large.width, i0, i1);
    ShowingOf(y, large.view.height, large.height, j0, j1);
    px0 = static_cast<int16_t>(PictureAreaLeft + i0);
    px1 = static_cast<int16_t>(PictureAreaLeft + i1);
    py0 = static_cast<int16_t>(PictureAreaTop + j0);
    py1 = static_cast<int16_t>(PictureAreaTop + j1);
    return i0 < i1 && j0 < j1;
}

namespace {
bool InLarge(int x, int y) {
    return large.active && x >= 0 && y >= 0 && x < large.width && y < large.height;
}
size_t IndexOf(int x, int y) {
    return static_cast<size_t>(y) * large.width + x;
}
}  // namespace

void PutPictureColour(int x, int y, Rgb colour) {
    if (!InLarge(x, y)) return;
    large.colours[IndexOf(x, y)] = colour;
    large.has_full[IndexOf(x, y)] = false;
}

void PutPictureFullRange(int x, int y, Rgb colour) {
    if (!InLarge(x, y)) return;
    large.full[IndexOf(x, y)] = colour;
    large.has_full[IndexOf(x, y)] = true;
}

// A plain flag, so these sections do not nest: the first EndPictureView ends them. Marks already
// in drawn_on stay, and repainting the view does not bring the picture's own colours back there.
void BeginPictureView() {
    large.viewing = true;
}
void EndPictureView() {
    large.viewing = false;
}

Rgb PictureColourAt(int x, int y) {
    if (!InLarge(x, y)) return {0, 0, 0};
    int16_t px, py;
    PlanePixelOver(x, y, large.width, large.height, px, py);
    size_t over =
        static_cast<size_t>(py - PictureAreaTop) * PictureAreaWidth + (px - PictureAreaLeft);
    // One marked plane pixel stands for every picture pixel it lies over: in 640 x 496, a mark at
    // (161, 48) replaces columns 2 and 3 of rows 0 and 1.
    if (large.drawn_on[over]) return TrueColourAt(px, py);
    size_t i = IndexOf(x, y);
    return use_full && large.has_full[i] ? large.full[i] : large.colours[i];
}

std::vector<uint8_t> LargePictureRows(int rows) {
    std::vector<uint8_t> out;
    if (!large.active || rows <= 0) return out;
    if (rows > large.height) rows = large.height;
    out.reserve(static_cast<size_t>(rows) * large.width * 3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < large.width; ++x) {
            Rgb c = PictureColourAt(x, y);
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    return out;
}

int16_t PlaneRowAfter(int16_t last_line) {
    if (!large.active) return last_line;
    int rows = last_line - PictureAreaTop;
    if (rows <= 0) return last_line;
    if (rows > large.height) rows = large.height;
    // Rounds up, so a plane row reached only in part counts: 3 rows of 640 x 496 give (3 * 248 +
    // 495) / 496 = 2, hence row 50; 3 rows of 160 x 120 give 6, hence row 54.
    int64_t shown = (int64_t{rows} * large.view.height + large.height - 1) / large.height;
    return static_cast<int16_t>(PictureAreaTop + shown);
}
