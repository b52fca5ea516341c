/*
 * Reads a picture file into one block of RGB bytes and puts such a block on the screen at a mode's
 * size. ReadSendPicture brings PNG and BMP files to the same form, so PlacePictureForMode need not
 * know where the pixels came from. Placing resizes if necessary, resets the plane's colours, and
 * then draws either through ShowLargeRgbPicture or straight into the transmit area.
 */
#include "compose/picture_file.h"

#include <strings.h>

#include <cstring>

#include "compose/transmit_picture.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "files/bmp.h"
#include "files/png_file.h"
#include "platform/dos.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"

bool IsPngName(const char* path) {
    size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".png") == 0;
}

bool ReadSendPicture(const char* path, RgbPicture24& picture, std::string& why) {
    // A BMP that is refused leaves this empty picture behind, which PlacePictureForMode ignores.
    picture = RgbPicture24{};
    if (IsPngName(path))
        return ReadPngFile(path, LargestPictureWidth, LargestPictureHeight, picture.rgb,
                           picture.width, picture.height, why);
    BmpInfo info;
    uint8_t palette[1024];
    BmpFault fault;
    int handle = OpenBmp(path, info, palette, fault, true);
    if (handle < 0) {
        why = fault == BmpFault::TooLarge ? "larger than 800 x 616 pixels" : BmpFaultText(fault);
        return false;
    }
    // From here on the file is open, so each way out has to close the handle.
    if (!BmpDrawable(info)) {
        DosClose(handle);
        why = BmpDepthSupported(info.bits) ? "no pixels" : "a depth that is not read";
        return false;
    }
    picture.width = info.width;
    picture.height = info.rows;
    picture.rgb.assign(static_cast<size_t>(info.width) * info.rows * 3, 0);
    fault = ReadBmpRows(handle, info, [&](int32_t y, const uint8_t* pixels, const Rgb* colours) {
        // Rows are numbered from info.top, not from 0: with top 8, row 10 goes to row 2 of the
        // buffer.
        uint8_t* out = picture.rgb.data() + static_cast<size_t>(y - info.top) * info.width * 3;
        for (int32_t j = 0; j < info.width; ++j, out += 3) {
            // Rows come either as ready colours or, when `colours` is null, as indexes into the
            // four-byte palette entries.
            if (colours) {
                out[0] = colours[j].r, out[1] = colours[j].g, out[2] = colours[j].b;
                continue;
            }
            const uint8_t* e = palette + 4 * pixels[j];  // blue, green, red
            out[0] = e[2], out[1] = e[1], out[2] = e[0];
        }
    });
    DosClose(handle);
    if (fault == BmpFault::None) return true;
    why = BmpFaultText(fault);
    // Rows read before the fault are dropped, so a file that ends early never yields half a
    // picture.
    picture = RgbPicture24{};
    return false;
}

void ShowLargeRgbPicture(const uint8_t* rgb, int width, int height) {
    BeginLargePicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* c = rgb + (static_cast<size_t>(y) * width + x) * 3;
            PutOwnSizePixel(x, y, {c[0], c[1], c[2]}, nullptr);
        }
}

void PlacePictureForMode(const RgbPicture24& picture, int16_t mode) {
    if (picture.width <= 0 || picture.height <= 0) return;
    const int w = ModeTable[mode].Width, h = ModeTable[mode].LineCount;
    RgbPicture24 sized;
    // A picture already at the mode's size is drawn from the caller's pixels without a copy.
    const RgbPicture24* shown = &picture;
    if (picture.width != w || picture.height != h) {
        sized.width = w;
        sized.height = h;
        sized.rgb.resize(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rounds down, so the source column stays below picture.width: from 320 to 640
                // columns, x = 639 gives 319. The 64-bit product cannot overflow.
                int sx = static_cast<int>(int64_t{x} * picture.width / w);
                int sy = static_cast<int>(int64_t{y} * picture.height / h);
                std::memcpy(&sized.rgb[(static_cast<size_t>(y) * w + x) * 3],
                            &picture.rgb[(static_cast<size_t>(sy) * picture.width + sx) * 3], 3);
            }
        shown = &sized;
    }
    BackgroundPixel = 0;
    ForegroundPixel = 0xFF;
    ResetPalette();
    ClearPlane();
    // Ends an earlier large picture for either kind of mode; ShowLargeRgbPicture begins a new one
    // if this mode needs it.
    EndLargePicture();
    if (ModeHasOwnSizePicture(mode)) {
        ShowLargeRgbPicture(shown->rgb.data(), w, h);
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = &shown->rgb[(static_cast<size_t>(y) * w + x) * 3];
            PutRgbPixel(TransmitLeft + x, TransmitTop + y, c[0], c[1], c[2]);
        }
}
