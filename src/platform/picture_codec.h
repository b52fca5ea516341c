// PNG coding in memory, a service of the machine beside its DOS file services: the system reads
// and writes a file's bytes itself (so that a full disk or a missing file is reported the way
// every other file is) and the machine turns them into pixels and back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// `width` x `height` pixels of 3 bytes (R, G, B), rows from the top, as a PNG file's bytes.
bool EncodePngRgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& png);
// A PNG file's bytes as 8-bit RGB (palette, grey and 16-bit files converted, alpha composed on
// black). A picture wider than `max_width` or higher than `max_height` is refused before any of
// its pixels are decoded, so a hostile header cannot make it allocate gigabytes.
bool DecodePngRgb(const uint8_t* png, size_t size, int max_width, int max_height,
                  std::vector<uint8_t>& rgb, int& width, int& height, std::string& error);
