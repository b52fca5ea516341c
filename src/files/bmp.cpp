/*
 * Reads uncompressed BMP files onto the plane one row at a time and saves rectangles of the plane
 * as 8-bit BMP files. OpenBmp checks the headers, reads the palette and skips the gap, which
 * leaves the handle at the first pixel row; ReadBmpRows must follow on that same handle, because
 * the reading is sequential and the file position is the state they share. ReadBmp joins the two
 * and changes the display once OpenBmp has accepted the file. Saving goes the other way: the
 * header, a fixed 3-3-2 palette and the rows are handed to SaveThroughTemporary's handle.
 */
#include "files/bmp.h"

#include <cstring>
#include <iterator>

#include "core/profile.h"
#include "display/messages.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "platform/dos.h"

namespace {
constexpr int16_t PlaneWidth = 640;
constexpr int16_t PlaneHeight = 400;
// 14 + 40 bytes of headers and 256 palette entries of 4 bytes: 54 + 1024 = 1078.
constexpr uint32_t WrittenDataOffset = 1078;

// Builds the value from single bytes, lowest first, so neither the host's byte order nor the
// pointer's alignment matters. Each byte is widened before its shift, since a byte of 128 or more
// shifted by 24 would not fit a signed int.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool ReadExactly(int handle, void* buffer, long count) {
    // A short read counts as failure just as an error does, so callers do not go on with a
    // half-filled buffer.
    return DosRead(handle, buffer, static_cast<size_t>(count)) == count;
}

bool Standard() {
    return StationProfile == Profile::Standard;
}

// Reads and drops `count` bytes: what lies between the parts of a file that are read.
bool Skip(int handle, int64_t count) {
    uint8_t discard[4096];
    // A count of zero or less reads nothing and succeeds. Otherwise the gap goes in blocks, 10,000
    // bytes as 4096, 4096 and 1808; reading it reveals a gap that runs past the end of the file.
    while (count > 0) {
        long chunk = count < static_cast<int64_t>(sizeof discard)
                         ? static_cast<long>(count)
                         : static_cast<long>(sizeof discard);
        if (!ReadExactly(handle, discard, chunk)) return false;
        count -= chunk;
    }
    return true;
}

// Reads the 14-byte file header and the information header from the start of an open file,
// checks them and fills `info`; the file is left at the start of the palette.
BmpFault ReadBmpHeaders(int handle, BmpInfo& info, int32_t max_width = BmpMaxWidth,
                        int64_t max_rows = BmpMaxHeight) {
    uint8_t file_header[BmpFileHeaderBytes];
    uint8_t info_header[BmpInfoHeaderBytes];
    long got = DosRead(handle, file_header, BmpFileHeaderBytes);
    // The signature is tested before the length, so a file holding just "BM" is reported as
    // ShortHeaders, while a one-byte file is NotBmp.
    if (got < 2 || file_header[0] != 'B' || file_header[1] != 'M') return BmpFault::NotBmp;
    if (got != BmpFileHeaderBytes) return BmpFault::ShortHeaders;
    if (!ReadExactly(handle, info_header, BmpInfoHeaderBytes)) return BmpFault::ShortHeaders;
    bool standard = Standard();
    uint32_t header_bytes = U32(info_header);
    uint32_t data_offset = U32(file_header + 10);
    uint32_t colours_used = U32(info_header + 32);
    // The reset gives every field a defined value even when a later check returns early.
    info = BmpInfo{};
    info.width = static_cast<int32_t>(U32(info_header + 4));
    info.height = static_cast<int32_t>(U32(info_header + 8));
    info.bits = U16(info_header + 14);
    info.compression = U32(info_header + 16);
    // Smaller headers (12 bytes) are another layout, whose fields would be misread.
    if (standard && header_bytes < BmpInfoHeaderBytes) return BmpFault::HeaderSize;
    info.top_down = standard && info.height < 0;
    // Widened before the negation: a stored height of -2147483648 has no positive 32-bit
    // counterpart, but here it becomes 2147483648 and the next check refuses it.
    int64_t rows = info.top_down ? -int64_t{info.height} : info.height;
    // This bounds the sizes from above before they are narrowed and placed. Zero and negative
    // sizes pass; BmpDrawable sorts those out later.
    if (info.width > max_width || rows > max_rows) return BmpFault::TooLarge;
    if (info.compression != 0) return BmpFault::Compressed;
    info.rows = static_cast<int32_t>(rows);
    BmpPlacement(info.width, info.rows, info.left, info.top);
    // Computed only for drawable sizes, where it cannot overflow (at most 2400 bytes).
    if (info.width > 0 && info.rows > 0) info.row_bytes = (info.width * info.bits + 31) / 32 * 4;

    int16_t entries = BmpPaletteEntries(info);
    info.palette_entries = entries;
    // The colour count can only lower the number of entries. With 8 bits, a count of 16 gives 16
    // stored entries, and a count of 300 leaves 256.
    if (standard && colours_used != 0 && colours_used < static_cast<uint32_t>(entries))
        info.palette_entries = static_cast<int16_t>(colours_used);
    int64_t headers_end = BmpFileHeaderBytes + (standard ? header_bytes : BmpInfoHeaderBytes);
    // With a 40-byte information header and 16 stored entries the palette ends at 54 + 64 = 118;
    // with all 256 it ends at 1078.
    info.palette_end = headers_end + 4 * info.palette_entries;
    // Outside the standard profile the rows are taken to start right after the palette, so the gap
    // that OpenBmpWithin skips is then 0.
    info.pixels_at = standard ? data_offset : info.palette_end;
    // Passes over what a longer information header adds, 84 bytes for one of 124, so that the
    // palette is read from its true start.
    if (!Skip(handle, headers_end - BmpFileHeaderBytes - BmpInfoHeaderBytes))
        return BmpFault::ShortHeaders;
    // The offset matters only when there are rows to read.
    if (BmpDrawable(info) && info.pixels_at < info.palette_end) return BmpFault::DataOffset;
    return BmpFault::None;
}

// Reads the file's palette entries and makes the rest of the picture's entries black.
BmpFault ReadBmpPalette(int handle, const BmpInfo& info, uint8_t palette[1024]) {
    long stored = 4L * info.palette_entries;
    if (!ReadExactly(handle, palette, stored)) return BmpFault::EndsEarly;
    // A pixel may name an entry the file does not store, so the remainder must not stay
    // uninitialised. For 16 stored entries of 256, 64 bytes are read and 960 cleared.
    std::memset(palette + stored, 0, static_cast<size_t>(4L * BmpPaletteEntries(info) - stored));
    return BmpFault::None;
}

// Reads the next file row (padding included) and gives its `width` PixelValues in `pixels`, and
// for 24 bits the levels in `colours`.
bool ReadBmpRow(int handle, const BmpInfo& info, uint8_t pixels[LargestPictureWidth],
                Rgb colours[LargestPictureWidth]) {
    // The largest row: 800 pixels of 3 bytes.
    uint8_t raw[LargestPictureWidth * 3];
    // Guards the local buffer against a BmpInfo whose row is longer than 800 pixels of 24 bits,
    // 2400 bytes.
    if (info.row_bytes > static_cast<int32_t>(sizeof raw)) return false;
    // The padding has to be read with the row, or the next row would start at the wrong byte. Five
    // 24-bit pixels are 15 bytes, but row_bytes is (120 + 31) / 32 * 4 = 16.
    if (!ReadExactly(handle, raw, info.row_bytes)) return false;
    int32_t w = info.width;
    switch (info.bits) {
        case 1:
            // The highest bit is the leftmost pixel: column 10 is byte 1 shifted right by 5.
            for (int32_t j = 0; j < w; ++j) pixels[j] = (raw[j / 8] >> (7 - j % 8)) & 1;
            break;
        case 4:
            // Even columns come from the high half of a byte and odd ones from the low half, so
            // with an odd width the last low half is ignored.
            for (int32_t j = 0; j < w; ++j)
                pixels[j] = j % 2 == 0 ? raw[j / 2] >> 4 : raw[j / 2] & 0x0F;
            break;
        case 8:
            std::memcpy(pixels, raw, static_cast<size_t>(w));
            break;
        case 24:
            for (int32_t j = 0; j < w; ++j) {
                const uint8_t* p = raw + 3 * j;  // blue, green, red
                colours[j] = {p[2], p[1], p[0]};
                pixels[j] = TruncatedPixelValue(colours[j]);
            }
            break;
    }
    return true;
}

// One picture row at its natural place, cut to the plane; pixels with colours of their own keep
// them.
void PutPictureRow(int32_t y, int16_t left, int32_t width, const uint8_t* pixels,
                   const Rgb* colours) {
    if (y < 0 || y >= PlaneHeight) return;
    for (int32_t j = 0; j < width; ++j) {
        // Clipping is done in 32 bits, before the coordinates are narrowed for WritePixel.
        int32_t x = left + j;
        if (x < 0 || x >= PlaneWidth) continue;
        WritePixel(static_cast<int16_t>(x), static_cast<int16_t>(y), pixels[j]);
        if (colours) PutTrueColour(static_cast<int16_t>(x), static_cast<int16_t>(y), colours[j]);
    }
}

// What ReadBmp does before it draws a picture: the standard palette and colours, the picture
// area cleared.
void PrepareToShow() {
    // This has to run before LoadBmpPalette, because ResetPalette would undo the loaded entries. A
    // 24-bit picture loads none, so its 3-3-2 values are shown through the palette reset here.
    BackgroundPixel = 0;
    ForegroundPixel = 0xFF;
    ResetPalette();
    ClearPictureArea();
}

// Message 3, after the reason is handed to a caller who asked for it.
int16_t Refuse(BmpFault reason, BmpFault* fault) {
    if (fault) *fault = reason;
    ShowMessage(3, 1);
    return -1;
}
}  // namespace

const char* BmpFaultText(BmpFault fault) {
    // In the order of BmpFault.
    static constexpr const char* Texts[] = {
        "no fault",
        "cannot open it (missing, unreadable or not a file)",
        "not a BMP file (no BM signature)",
        "the file ends within its headers",
        "an old-style BMP file whose information header is shorter than 40 bytes",
        "larger than 640 x 400 pixels",
        "compressed (only uncompressed BMP files are read)",
        "its pixel data offset points inside the headers or the palette",
        "its pixel data offset lies past the end of the file",
        "the file ends early",
        "not a 24-bit picture with pixels",
    };
    // Catches a fault added without its text as long as NotTrueColour stays the last enumerator;
    // it does not notice two texts in the wrong order.
    static_assert(std::size(Texts) == static_cast<size_t>(BmpFault::NotTrueColour) + 1);
    size_t i = static_cast<size_t>(fault);
    return i < std::size(Texts) ? Texts[i] : "unknown fault";
}

void BmpPlacement(int32_t width, int32_t height, int16_t& left, int16_t& top) {
    // The centring starts at 400 pixels, so the left edge jumps from 160 at width 399 to 120 at
    // width 400. Widths above 640 give a negative left edge.
    left = static_cast<int16_t>(width < 400 ? 160 : (640 - width) / 2);
    // Height 352 gives 47 / 2 = 23. At height 400 the division -1 / 2 truncates to 0, which keeps
    // all 400 rows on the plane.
    top = static_cast<int16_t>(height < 352 ? 48 : (399 - height) / 2);
}

int16_t BmpPaletteEntries(const BmpInfo& info) {
    switch (info.bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

bool BmpDepthSupported(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

bool BmpDrawable(const BmpInfo& info) {
    // Testing rows rather than height lets a top-down picture pass in the standard profile, while
    // a negative height in the other profile leaves rows negative and draws nothing.
    return BmpDepthSupported(info.bits) && info.width > 0 && info.rows > 0;
}

namespace {
int OpenBmpWithin(const char* path, BmpInfo& info, uint8_t palette[1024], BmpFault& fault,
                  int32_t max_width, int32_t max_rows) {
    int handle = DosOpen(path, DosOpenMode::Read);
    if (handle < 0) {
        fault = BmpFault::CannotOpen;
        return -1;
    }
    // Each step reads on from where the one before stopped, so the first fault ends the chain.
    fault = ReadBmpHeaders(handle, info, max_width, max_rows);
    if (fault == BmpFault::None) fault = ReadBmpPalette(handle, info, palette);
    // The difference cannot be negative here, as ReadBmpHeaders has refused a drawable picture
    // with such an offset. An offset of 1100 after a palette ending at 1078 skips 22 bytes.
    if (fault == BmpFault::None && BmpDrawable(info) &&
        !Skip(handle, info.pixels_at - info.palette_end))
        fault = BmpFault::DataPastEnd;
    if (fault != BmpFault::None) {
        DosClose(handle);
        return -1;
    }
    return handle;
}
}  // namespace

int OpenBmp(const char* path, BmpInfo& info, uint8_t palette[1024], BmpFault& fault, bool large) {
    return large ? OpenBmpWithin(path, info, palette, fault, LargestPictureWidth,
                                 LargestPictureHeight)
                 : OpenBmpWithin(path, info, palette, fault, BmpMaxWidth, BmpMaxHeight);
}

void LoadBmpPalette(const uint8_t palette[1024], int16_t entries) {
    for (int16_t i = 0; i < entries && i < 256; ++i) {
        const uint8_t* e = palette + 4 * i;
        // The file holds blue, green, red, whereas SetPaletteEntry takes green, red, blue, the
        // same order in which ReadPaletteEntry returns them.
        SetPaletteEntry(i, e[1], e[2], e[0]);
    }
}

void ChooseDarkestBrightest() {
    // 2550 is the greatest possible brightness, 10 times 255. The comparisons are strict, so an
    // all-white palette leaves BackgroundPixel as it was and an all-black one leaves
    // ForegroundPixel.
    int16_t min = 2550, max = 0;
    for (int16_t i = 0; i < 256; ++i) {
        uint8_t g, r, b;
        ReadPaletteEntry(i, &g, &r, &b);
        int16_t brightness = static_cast<int16_t>(6 * r + 3 * g + b);
        if (brightness < min) {
            BackgroundPixel = i;
            min = brightness;
        }
        if (brightness > max) {
            ForegroundPixel = i;
            max = brightness;
        }
    }
}

BmpFault ReadBmpRows(int handle, const BmpInfo& info, const BmpRowSink& row) {
    // An unsupported depth or an empty picture is no fault on opening either, so ReadBmp clears
    // the picture area for such a file and returns 0.
    if (!BmpDrawable(info)) return BmpFault::None;
    // Both buffers are reused for each row, so a sink must copy whatever it wants to keep after it
    // returns.
    uint8_t pixels[LargestPictureWidth];
    Rgb colours[LargestPictureWidth];
    for (int32_t k = 0; k < info.rows; ++k) {
        if (!ReadBmpRow(handle, info, pixels, colours)) return BmpFault::EndsEarly;
        // With 200 rows stored bottom first, file row 0 is picture row 199; at top 48 it belongs
        // on plane row 247.
        int32_t from_top = info.top_down ? k : info.rows - 1 - k;
        if (row) row(info.top + from_top, pixels, info.bits == 24 ? colours : nullptr);
    }
    return BmpFault::None;
}

int16_t WriteBmpSilently(const char* path, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                         BmpWriteFailure& failure) {
    return SaveThroughTemporary(path, failure, [&](int handle) {
        // The width is rounded up to a multiple of 8, so 100 columns are written as 104. Such rows
        // are also a multiple of 4 bytes long and need no further padding.
        int32_t w = (int32_t{x1} - x0 + 7) / 8 * 8;
        int32_t h = int32_t{y1} - y0;
        if (w < 0) w = 0;
        if (h < 0) h = 0;

        // The fields not set below rely on this zero fill, among them the compression, which
        // ReadBmpHeaders requires to be 0.
        uint8_t header[WrittenDataOffset] = {};
        header[0] = 'B';
        header[1] = 'M';
        Put32(header + 2, WrittenDataOffset + static_cast<uint32_t>(w * h));
        Put32(header + 10, WrittenDataOffset);
        Put32(header + 14, 40);
        Put32(header + 18, static_cast<uint32_t>(w));
        Put32(header + 22, static_cast<uint32_t>(h));
        Put16(header + 26, 1);
        Put16(header + 28, 8);
        Put32(header + 34, static_cast<uint32_t>(w * h));
        Put32(header + 46, 256);
        Put32(header + 50, 256);
        uint8_t* palette = header + 54;
        for (int r = 0; r < 8; ++r)
            for (int g = 0; g < 8; ++g)
                for (int b = 0; b < 4; ++b) {
                    // The index has the bit layout of TruncatedPixelValue: r = 7, g = 0, b = 3 is
                    // entry 227, or 0xE3. These fixed levels are written whatever entries the
                    // display palette holds at the time.
                    uint8_t* e = palette + 4 * (r * 32 + g * 4 + b);
                    e[0] = static_cast<uint8_t>(BlueLevels[b]);
                    e[1] = static_cast<uint8_t>(GreenLevels[g]);
                    e[2] = static_cast<uint8_t>(RedLevels[r]);
                    e[3] = 0;
                }
        bool ok = WriteAll(handle, header, sizeof header);

        uint8_t row[PlaneWidth + 8];
        // The height in the header is positive, so the bottom row must come first. A failed write
        // ends the loop, and an empty rectangle writes no rows.
        for (int32_t y = int32_t{y1} - 1; ok && y >= y0; --y) {
            for (int32_t i = 0; i < w; ++i) {
                int32_t x = x0 + i;
                uint8_t v = 0;
                // Pixels past the right edge, and any outside the plane, are written as 0.
                if (x < x1 && x >= 0 && x < PlaneWidth && y >= 0 && y < PlaneHeight)
                    ReadPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), &v);
                row[i] = v;
            }
            ok = WriteAll(handle, row, w);
        }
        return ok;
    });
}

int16_t WriteBmp(const char* path, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    BmpWriteFailure failure;
    if (WriteBmpSilently(path, x0, y0, x1, y1, failure) == 0) return 0;
    // Message 4 when the data did not fit; message 0 when the file could not be made at all.
    ShowMessage(failure.step == BmpWriteStep::Write ? 4 : 0, 1);
    return -1;
}

int16_t ReadBmp(const char* path, BmpFault* fault) {
    BmpInfo info;
    uint8_t palette[1024];
    BmpFault reason;
    int handle = OpenBmp(path, info, palette, reason);
    if (handle < 0) return Refuse(reason, fault);
    // The display is touched only from here on, so a refused file leaves the earlier picture
    // standing.
    PrepareToShow();
    // Takes the full count for the depth rather than info.palette_entries, so the entries filled
    // with black replace the standard colours too.
    LoadBmpPalette(palette, BmpPaletteEntries(info));
    // For the other depths the two colours stay at the 0 and 0xFF set by PrepareToShow.
    if (info.bits == 8) ChooseDarkestBrightest();

    // A file that ends early keeps the rows read on the plane.
    reason = ReadBmpRows(handle, info, [&](int32_t y, const uint8_t* pixels, const Rgb* colours) {
        PutPictureRow(y, info.left, info.width, pixels, colours);
    });
    DosClose(handle);
    return reason == BmpFault::None ? 0 : Refuse(reason, fault);
}

uint8_t TruncatedPixelValue(Rgb c) {
    // Red keeps its place in bits 7 to 5, green moves to bits 4 to 2 and blue to bits 1 and 0. For
    // (200, 100, 50) that is 192 + 12 + 0 = 204.
    return static_cast<uint8_t>((c.r & 0xE0) | ((c.g >> 5) << 2) | (c.b >> 6));
}

void ShowRgbPicture(const uint8_t* rgb, int32_t width, int32_t height) {
    // The width limit also protects the two row buffers below. A size out of range returns before
    // the display is changed.
    if (width <= 0 || height <= 0 || width > BmpMaxWidth || height > BmpMaxHeight) return;
    int16_t left, top;
    BmpPlacement(width, height, left, top);
    PrepareToShow();
    uint8_t pixels[BmpMaxWidth];
    Rgb colours[BmpMaxWidth];
    for (int32_t y = 0; y < height; ++y) {
        // Rows follow each other without padding, unlike those of a BMP file, so row y starts at y
        // * width * 3.
        const uint8_t* row = rgb + static_cast<size_t>(y) * width * 3;
        for (int32_t j = 0; j < width; ++j) {
            colours[j] = {row[3 * j], row[3 * j + 1], row[3 * j + 2]};
            pixels[j] = TruncatedPixelValue(colours[j]);
        }
        PutPictureRow(top + y, left, width, pixels, colours);
    }
}
