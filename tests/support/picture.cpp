/*
 * Loads BMP and PNG files into one layout, top row first with three bytes a pixel in the order R,
 * G, B, and compares or reshapes pictures held that way. BMP is parsed by hand from the bytes of
 * the whole file, while PNG goes through libpng's simplified API. The readers return false on
 * failure. Since every picture ends up in the same layout, the comparison, scaling and cropping
 * code needs no knowledge of where it came from.
 */
#include "support/picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {
// Little-endian, assembled byte by byte so that p needs no alignment. The top byte is widened to
// unsigned first, because 128 or more shifted by 24 would not fit an int.
uint32_t U32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}
}  // namespace

bool ReadBmpRgb(const std::string& path, RgbPicture& out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    uint32_t offset = U32(&d[10]), header = U32(&d[14]);
    int32_t w = static_cast<int32_t>(U32(&d[18])), h = static_cast<int32_t>(U32(&d[22]));
    int bits = d[28] | d[29] << 8;
    if (w <= 0 || h == 0 || (bits != 8 && bits != 24) || U32(&d[30]) != 0) return false;
    // A negative height marks rows stored top first; from here on h is the positive row count.
    bool top_down = h < 0;
    if (top_down) h = -h;
    // BMP rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31)
    // / 32 = 3 words, so 12 bytes rather than 9.
    size_t row = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    if (offset + row * h > d.size()) return false;
    // The colour table follows the 14-byte file header and the info header, whose size varies. Its
    // entries take four bytes: blue, green, red and one unused. It is read for 8-bit pictures
    // only.
    const uint8_t* palette = &d[14 + header];
    out.width = w;
    out.height = h;
    out.rgb.assign(static_cast<size_t>(w) * h * 3, 0);
    for (int y = 0; y < h; ++y) {
        // In a bottom-up file output row 0 is the last stored row, h - 1.
        const uint8_t* r = &d[offset + row * (top_down ? y : h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            const uint8_t* bgr = bits == 24 ? r + 3 * x : palette + 4 * r[x];
            uint8_t* o = &out.rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = bgr[2];
            o[1] = bgr[1];
            o[2] = bgr[0];
        }
    }
    return true;
}

bool ReadPngRgb(const std::string& path, RgbPicture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    // The row stride of 0 means tightly packed rows, as At expects. When this step fails, out
    // already has its new size, so callers must go by the return value.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return false;
    return true;
}

bool ReadPictureRgb(const std::string& path, RgbPicture& out) {
    if (path.size() > 4 && path.substr(path.size() - 4) == ".png") return ReadPngRgb(path, out);
    return ReadBmpRgb(path, out);
}

bool WritePngRgb(const std::string& path, const RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// Tries every shift in the range and scores the squared error over the overlapping pixels alone.
// An error of 0 to 255 a channel gives at least 0 dB, so any overlap beats the starting -1, and a
// result of -1 means that no shift overlapped. On a tie the shift tried first stays.
PsnrResult BestShiftPsnr(const RgbPicture& decoded, const RgbPicture& source, int max_dx,
                         int max_dy) {
    PsnrResult best{-1, 0, 0};
    for (int dy = -max_dy; dy <= max_dy; ++dy)
        for (int dx = -max_dx; dx <= max_dx; ++dx) {
            double sum = 0;
            long n = 0;
            for (int y = 0; y < source.height; ++y) {
                int yd = y + dy;
                if (yd < 0 || yd >= decoded.height) continue;
                for (int x = 0; x < source.width; ++x) {
                    int xd = x + dx;
                    if (xd < 0 || xd >= decoded.width) continue;
                    const uint8_t* a = decoded.At(xd, yd);
                    const uint8_t* b = source.At(x, y);
                    for (int c = 0; c < 3; ++c) {
                        double e = static_cast<double>(a[c]) - static_cast<double>(b[c]);
                        sum += e * e;
                    }
                    n += 3;
                }
            }
            if (n == 0) continue;
            double mse = sum / n;
            // A mean squared error of 65.025 gives 10 log10(1000) = 30 dB. Identical pictures
            // would divide by zero, so they get 99.
            double db = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
            if (db > best.db) best = {db, dx, dy};
        }
    return best;
}

RgbPicture Resized(const RgbPicture& p, int w, int h) {
    RgbPicture r{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    auto clamp = [](double v, int n) { return std::min(std::max(v, 0.0), n - 1.0); };
    for (int y = 0; y < h; ++y) {
        // The halves line up pixel centres: from 4 rows to 2, output row 0 falls at 0.5 * 4 / 2 -
        // 0.5 = 0.5, an equal mix of rows 0 and 1. Clamping repeats the edge rows where the
        // position falls outside.
        double sy = clamp((y + 0.5) * p.height / h - 0.5, p.height);
        int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, p.height - 1);
        double fy = sy - y0;
        for (int x = 0; x < w; ++x) {
            double sx = clamp((x + 0.5) * p.width / w - 0.5, p.width);
            int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, p.width - 1);
            double fx = sx - x0;
            for (int k = 0; k < 3; ++k) {
                double top = p.At(x0, y0)[k] * (1 - fx) + p.At(x1, y0)[k] * fx;
                double bottom = p.At(x0, y1)[k] * (1 - fx) + p.At(x1, y1)[k] * fx;
                r.rgb[(static_cast<size_t>(y) * w + x) * 3 + k] =
                    static_cast<uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return r;
}

// The rectangle must lie inside p, since At does not check its coordinates.
RgbPicture Crop(const RgbPicture& p, int x0, int y0, int w, int h) {
    RgbPicture c;
    c.width = w, c.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c.rgb.insert(c.rgb.end(), p.At(x0 + x, y0 + y), p.At(x0 + x, y0 + y) + 3);
    return c;
}
