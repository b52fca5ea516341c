// Pictures to send read whole, whatever their size: PNG files and BMP files of every depth the
// BMP reader takes, up to the largest picture a mode sends (800 x 616); and their placing at the
// size of a mode: kept beside the plane at full size for a large mode, which the plane shows
// scaled, or in the transmit area for the others.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 8-bit R, G, B pixels, rows from the top.
struct RgbPicture24 {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
};

// Whether the name ends in ".png", in any case; other names are read as BMP files.
bool IsPngName(const char* path);

// Reads the file whole. False with a short English reason when it cannot be opened, is no
// picture of a kind and size that can be sent, or ends early; nothing is drawn either way.
bool ReadSendPicture(const char* path, RgbPicture24& picture, std::string& why);

// Keeps a picture larger than the picture area at its own size and shows it there scaled
// (display/true_colour.h).
void ShowLargeRgbPicture(const uint8_t* rgb, int width, int height);

// The picture at the size of `mode`, each pixel the nearest of the picture's when its size is
// another. A large mode's picture is kept at that size and shown scaled; the others' go into the
// transmit area from (160, 48). The palette, the two colours and the plane start afresh.
void PlacePictureForMode(const RgbPicture24& picture, int16_t mode);
