// PNG files of 8-bit RGB pictures (libpng).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes `width` x `height` pixels, 3 bytes each, rows from the top.
bool WritePngRgb(const std::string& path, const uint8_t* rgb, int width, int height,
                 std::string& error);
// Reads any PNG as 8-bit RGB (palette, grey and 16-bit files converted, alpha dropped).
bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height,
                std::string& error);
