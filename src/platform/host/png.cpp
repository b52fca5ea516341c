// PNG writing and reading through libpng: its simplified API, which keeps setjmp out of our code,
// except for the in-memory encoder, which needs a compression level.
#include "platform/host/png.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

#include "platform/picture_codec.h"

bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height,
                 std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr)) {
        error = image.message[0] ? image.message : "cannot write the file";
        png_image_free(&image);
        return false;
    }
    return true;
}

namespace {
// The pixels of an image whose header was read, as 8-bit RGB (alpha composed on black).
bool FinishRgbRead(png_image& image, std::vector<uint8_t>& rgb, int& width, int& height,
                   std::string& error) {
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    png_color black = {0, 0, 0};
    if (!png_image_finish_read(&image, &black, rgb.data(), 0, nullptr)) {
        error = image.message[0] ? image.message : "cannot decode the file";
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}
}  // namespace

bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height,
                std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message[0] ? image.message : "cannot read the file";
        return false;
    }
    return FinishRgbRead(image, rgb, width, height, error);
}

namespace {
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}
}  // namespace

// The full API, for the compression settings: received pictures are written every few seconds
// in batch runs, where the default settings took a tenth of the run. Each row is filtered by
// "sub" or "up" (whichever the library's estimate prefers; the other three filters rarely win on
// received pictures, which are noisy photographs) and compressed as runs (zlib's Z_RLE): about
// half the time of level 2 with every filter, for files from 8 % smaller (large pictures) to 1 %
// larger. libpng reports errors by longjmp, which stays within this function.
bool EncodePngRgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& png) {
    png.clear();
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w) return false;
    png_infop info = png_create_info_struct(w);
    if (!info || setjmp(png_jmpbuf(w))) {
        png_destroy_write_struct(&w, info ? &info : nullptr);
        png.clear();
        return false;
    }
    png.reserve(static_cast<size_t>(width) * height * 3 / 2);
    png_set_write_fn(w, &png, AppendToVector, NoFlush);
    png_set_filter(w, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_compression_strategy(w, Z_RLE);
    png_set_IHDR(w, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w, info);
    for (int y = 0; y < height; ++y)
        png_write_row(w, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
    png_write_end(w, nullptr);
    png_destroy_write_struct(&w, &info);
    return true;
}

bool DecodePngRgb(const uint8_t* data, size_t size, int max_width, int max_height,
                  std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = image.message[0] ? image.message : "not a PNG file";
        return false;
    }
    if (image.width == 0 || image.height == 0 ||
        image.width > static_cast<png_uint_32>(max_width) ||
        image.height > static_cast<png_uint_32>(max_height)) {
        error = "a picture of " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " pixels (at most " + std::to_string(max_width) +
                " x " + std::to_string(max_height) + ")";
        png_image_free(&image);
        return false;
    }
    return FinishRgbRead(image, rgb, width, height, error);
}
