/*
 * Saves pictures as PNG files and reads PNG files back into packed RGB bytes. Both directions hold
 * the whole file in memory: saving collects the pixels and encodes them before
 * SaveThroughTemporary is called, and reading gathers the file up to a size limit before decoding
 * it.
 */
#include "files/png_file.h"

#include <cerrno>
#include <cstring>

#include "display/true_colour.h"
#include "platform/dos.h"
#include "platform/picture_codec.h"

namespace {
// Larger than any PNG of a picture the station can hold; a bigger file is not one of them.
constexpr long MaxPngBytes = 64L << 20;
}  // namespace

namespace {
int16_t WriteRgbSilently(const char* path, const std::vector<uint8_t>& rgb, int width, int height,
                         SaveFailure& failure) {
    std::vector<uint8_t> png;
    // Encoding comes first, so a picture that cannot be encoded leaves any file at the path
    // untouched. No system call has failed then, so EINVAL is supplied as the error.
    if (rgb.empty() || !EncodePngRgb(rgb.data(), width, height, png)) {
        failure.step = SaveStep::Write;
        failure.error = EINVAL;
        return -1;
    }
    return SaveThroughTemporary(path, failure, [&](int handle) {
        return WriteAll(handle, png.data(), static_cast<long>(png.size()));
    });
}
}  // namespace

int16_t WritePngSilently(const char* path, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                         SaveFailure& failure) {
    return WriteRgbSilently(path, TrueColourRect(x0, y0, x1, y1), x1 - x0, y1 - y0, failure);
}

int16_t WritePicturePngSilently(const char* path, int16_t last_line, SaveFailure& failure) {
    // The plane's part is 320 columns wide and starts at row 48; last_line is exclusive, so 304
    // gives 256 rows.
    if (!LargePictureActive()) return WritePngSilently(path, 160, 48, 480, last_line, failure);
    int rows = last_line - 48;
    if (rows > LargePictureHeight()) rows = LargePictureHeight();
    return WriteRgbSilently(path, LargePictureRows(rows), LargePictureWidth(), rows, failure);
}

bool ReadPngFile(const char* path, int max_width, int max_height, std::vector<uint8_t>& rgb,
                 int& width, int& height, std::string& error) {
    int handle = DosOpen(path, DosOpenMode::Read);
    if (handle < 0) {
        error = std::strerror(DosLastError());
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    long n;
    while ((n = DosRead(handle, block, sizeof block)) > 0) {
        bytes.insert(bytes.end(), block, block + n);
        // Stops an oversized file after at most one block beyond the limit; exactly 64 MiB is
        // still accepted.
        if (static_cast<long>(bytes.size()) > MaxPngBytes) break;
    }
    DosClose(handle);
    if (n < 0) {
        error = std::strerror(DosLastError());
        return false;
    }
    if (static_cast<long>(bytes.size()) > MaxPngBytes) {
        error = "larger than any picture the station can hold";
        return false;
    }
    return DecodePngRgb(bytes.data(), bytes.size(), max_width, max_height, rgb, width, height,
                        error);
}
