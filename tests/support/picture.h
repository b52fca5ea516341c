// Test pictures as plain RGB, and the PSNR of a decoded picture against its source.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// 8-bit (with palette) or 24-bit uncompressed BMP, bottom-up or top-down; PNG through libpng.
bool ReadBmpRgb(const std::string& path, RgbPicture& out);
bool ReadPngRgb(const std::string& path, RgbPicture& out);
// `p` scaled to w x h by bilinear interpolation (pixel centres on pixel centres).
RgbPicture Resized(const RgbPicture& p, int w, int h);
// The w x h part of `p` whose top left corner is (x0, y0).
RgbPicture Crop(const RgbPicture& p, int x0, int y0, int w, int h);
// By extension.
bool ReadPictureRgb(const std::string& path, RgbPicture& out);
bool WritePngRgb(const std::string& path, const RgbPicture& picture);

struct PsnrResult {
    double db = 0;
    int dx = 0, dy = 0;  // decoded(x + dx, y + dy) matched source(x, y)
};
// PSNR in dB over R, G and B (peak 255) on the overlap, at the best shift within
// +-max_dx pixels and +-max_dy lines.
PsnrResult BestShiftPsnr(const RgbPicture& decoded, const RgbPicture& source, int max_dx = 4,
                         int max_dy = 2);
