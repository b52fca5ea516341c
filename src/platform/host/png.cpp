// PNG writing and reading through libpng's simplified API, which keeps setjmp out of our code;
// the in-memory encoder writes its chunks itself.
#include "platform/host/png.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

#include "platform/host/deflate.h"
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
void PutBigEndian32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// Appends a chunk's length and type, and room for `size` bytes of data: its start.
size_t OpenChunk(std::vector<uint8_t>& png, const char* type, size_t size) {
    const size_t at = png.size();
    png.resize(at + 8 + size);
    PutBigEndian32(&png[at], static_cast<uint32_t>(size));
    std::memcpy(&png[at + 4], type, 4);
    return at;
}

// Ends the chunk opened at `at` after `size` bytes of data: its length and CRC.
void CloseChunk(std::vector<uint8_t>& png, size_t at, size_t size) {
    png.resize(at + 8 + size + 4);
    PutBigEndian32(&png[at], static_cast<uint32_t>(size));
    const uLong crc = crc32(crc32(0, Z_NULL, 0), &png[at + 4], static_cast<uInt>(size + 4));
    PutBigEndian32(&png[at + 8 + size], static_cast<uint32_t>(crc));
}

// How far a filtered row is from zeros: the sum of its bytes as signed magnitudes, the usual
// estimate of how well it will compress.
uint32_t Distance(const uint8_t* bytes, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int v = static_cast<int8_t>(bytes[i]);
        sum += static_cast<uint32_t>(v < 0 ? -v : v);
    }
    return sum;
}

// Filters row `row` (`above` the row before it, or null) into `out`: its filter byte, then the
// row filtered by "sub" or "up", whichever the estimate prefers.
void FilterRow(const uint8_t* row, const uint8_t* above, size_t stride, uint8_t* out,
               uint8_t* scratch) {
    uint8_t* sub = out + 1;
    std::memcpy(sub, row, 3);
    for (size_t i = 3; i < stride; ++i) sub[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
    out[0] = 1;
    if (!above) return;
    for (size_t i = 0; i < stride; ++i) scratch[i] = static_cast<uint8_t>(row[i] - above[i]);
    if (Distance(scratch, stride) < Distance(sub, stride)) {
        std::memcpy(sub, scratch, stride);
        out[0] = 2;
    }
}
}  // namespace

// Our own chunks and deflate coder, for speed: received pictures are written every few seconds
// in batch runs, where libpng's row machinery and zlib's coder cost more than a tenth of the run.
// Each row is filtered by "sub" or "up" (the other three filters rarely win on received pictures,
// which are noisy photographs) and coded as runs and literals (DeflateRuns), as zlib's Z_RLE
// codes them: files within a few per cent of its size.
bool EncodePngRgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& png) {
    png.clear();
    if (width <= 0 || height <= 0) return false;
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> filtered((stride + 1) * static_cast<size_t>(height));
    std::vector<uint8_t> scratch(stride);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = rgb + static_cast<size_t>(y) * stride;
        FilterRow(row, y > 0 ? row - stride : nullptr, stride,
                  &filtered[static_cast<size_t>(y) * (stride + 1)], scratch.data());
    }

    static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(Signature, Signature + 8);
    const size_t header = OpenChunk(png, "IHDR", 13);
    PutBigEndian32(&png[header + 8], static_cast<uint32_t>(width));
    PutBigEndian32(&png[header + 12], static_cast<uint32_t>(height));
    const uint8_t depth_and_kinds[5] = {8, 2, 0, 0,
                                        0};  // 8-bit RGB, deflate, filters, no interlace
    std::memcpy(&png[header + 16], depth_and_kinds, 5);
    CloseChunk(png, header, 13);

    const size_t data = OpenChunk(png, "IDAT", 0);
    DeflateRuns(filtered.data(), filtered.size(), png);
    CloseChunk(png, data, png.size() - data - 8);
    CloseChunk(png, OpenChunk(png, "IEND", 0), 0);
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
