// PNG files of the true-colour picture: what the plane shows, with every pixel's own colour
// where one was placed (display/true_colour.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/safe_save.h"

// Saves the rectangle x0 <= x < x1, y0 <= y < y1 of the plane as a 24-bit PNG, through a
// temporary file as every save is. Returns 0, or -1 with `failure` filled.
int16_t WritePngSilently(const char* path, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                         SaveFailure& failure);
// Saves the received or loaded picture: the picture area's rows 48 ... last_line - 1, or a large
// picture's rows 0 ... last_line - 49 at its own size (display/true_colour.h).
int16_t WritePicturePngSilently(const char* path, int16_t last_line, SaveFailure& failure);
// Reads a PNG file of at most `max_width` x `max_height` pixels as 8-bit RGB rows from the top.
// Returns false with a short English reason.
bool ReadPngFile(const char* path, int max_width, int max_height, std::vector<uint8_t>& rgb,
                 int& width, int& height, std::string& error);
