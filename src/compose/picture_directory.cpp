/*
 * Turns an environment variable into a directory prefix, measuring the whole result before copying
 * so that a refusal leaves the empty string.
 */
#include "compose/picture_directory.h"

#include <cstring>

#include "platform/dos.h"

int PictureDirectory(const char* variable, char* out, size_t size) {
    if (size == 0) return -1;
    out[0] = 0;
    const char* value = DosGetEnv(variable);
    if (!value) value = ".";
    size_t n = std::strlen(value);
    bool ends_with_backslash = n > 0 && value[n - 1] == '\\';
    // 79 characters without a backslash need 81 bytes, which just fits.
    size_t needed = n + (ends_with_backslash ? 0 : 1) + 1;
    size_t room = size < PictureDirectorySize ? size : PictureDirectorySize;
    if (needed > room) return -1;
    std::memcpy(out, value, n);
    if (!ends_with_backslash) out[n++] = '\\';
    out[n] = 0;
    return 0;
}
