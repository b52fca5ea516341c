// BMP files for tests, in the layouts that other programs write: any depth, a palette shorter
// than the depth allows, a gap before the pixels, a larger information header, rows stored top
// row first. Header fields that a test wants wrong are edited in the bytes afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BmpLayout {
    int bits = 8;  // 1, 4, 8 or 24; other depths are written with 8-bit rows
    int width = 1;
    int height = 1;              // the picture's rows, positive
    bool top_down = false;       // stored top row first, with a negative height
    uint32_t header_bytes = 40;  // information header size (108 and 124 for the later ones)
    uint32_t colours_used = 0;   // the field; entries stored: it, or 2^bits when 0 or larger
    uint32_t gap = 0;            // bytes between the palette and the pixels
};

// Little-endian field at `at` of a file in `s`.
inline void PutField32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// `pixel(x, y)` (y from the top) gives the index, or 0xRRGGBB for 24 bits; `palette(i)` the
// colour of entry i as 0xRRGGBB (a grey ramp when not given). The bytes the reader must pass
// over (header tail, gap) are a pattern, never zeros, so that reading them shows.
inline std::string BmpBytes(const BmpLayout& l, const std::function<uint32_t(int, int)>& pixel,
                            const std::function<uint32_t(int)>& palette = nullptr) {
    auto put = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
    };
    uint32_t full = l.bits == 1 ? 2 : l.bits == 4 ? 16 : l.bits == 8 ? 256 : 0;
    uint32_t entries = l.colours_used == 0 || l.colours_used > full ? full : l.colours_used;
    int row_bits = l.bits == 1 || l.bits == 4 || l.bits == 24 ? l.bits : 8;
    uint32_t row_bytes = static_cast<uint32_t>((l.width * row_bits + 31) / 32 * 4);
    uint32_t offset = 14 + l.header_bytes + 4 * entries + l.gap;
    std::string s = "BM";
    put(s, offset + row_bytes * static_cast<uint32_t>(l.height), 4);
    put(s, 0, 4);
    put(s, offset, 4);
    put(s, l.header_bytes, 4);
    put(s, static_cast<uint32_t>(l.width), 4);
    put(s, static_cast<uint32_t>(l.top_down ? -l.height : l.height), 4);
    put(s, 1, 2);
    put(s, static_cast<uint32_t>(l.bits), 2);
    put(s, 0, 4);                                            // compression
    put(s, row_bytes * static_cast<uint32_t>(l.height), 4);  // image size
    put(s, 0, 4);                                            // resolution
    put(s, 0, 4);
    put(s, l.colours_used, 4);
    put(s, 0, 4);  // important colours
    for (uint32_t i = 40; i < l.header_bytes; ++i) s += static_cast<char>(0xA5 ^ i);
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t c = palette ? palette(static_cast<int>(i)) : i * 0x010101;
        put(s, c, 3);
        s += '\0';
    }
    for (uint32_t i = 0; i < l.gap; ++i) s += static_cast<char>(0x5A + i);
    for (int k = 0; k < l.height; ++k) {
        int y = l.top_down ? k : l.height - 1 - k;
        std::string row(row_bytes, '\0');
        for (int x = 0; x < l.width; ++x) {
            uint32_t v = pixel(x, y);
            switch (row_bits) {
                case 1:
                    if (v & 1) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
                    break;
                case 4:
                    row[x / 2] = static_cast<char>(row[x / 2] | ((v & 15) << (x % 2 ? 0 : 4)));
                    break;
                case 24:
                    row[3 * x] = static_cast<char>(v);
                    row[3 * x + 1] = static_cast<char>(v >> 8);
                    row[3 * x + 2] = static_cast<char>(v >> 16);
                    break;
                default:
                    row[x] = static_cast<char>(v);
            }
        }
        s += row;
    }
    return s;
}

// A legal file in a layout of its own, and the same picture written plainly (a 40-byte header,
// the full palette with black past the file's own entries, no gap, bottom row first): every
// reader must show the two alike. One case per layout and depth, and one with all at once.
struct BmpVariant {
    std::string what;
    std::string file, plain;
};

inline std::vector<BmpVariant> LegalBmpVariants() {
    auto colour = [](int i) { return static_cast<uint32_t>(i * 0x1F3B57 + 0x102030) & 0xFFFFFF; };
    auto make = [&](const std::string& what, BmpLayout l) {
        uint32_t full = l.bits == 1 ? 2 : l.bits == 4 ? 16 : l.bits == 8 ? 256 : 0;
        uint32_t stored = l.colours_used == 0 || l.colours_used > full ? full : l.colours_used;
        auto pixel = [&](int x, int y) -> uint32_t {
            if (l.bits == 24) return static_cast<uint32_t>(x * 0x0A1B2C + y * 0x3D4E5F) & 0xFFFFFF;
            // Indexes past a short palette included.
            return static_cast<uint32_t>(x * 17 + y * 29) & ((1u << l.bits) - 1);
        };
        BmpLayout plain{.bits = l.bits, .width = l.width, .height = l.height};
        auto plain_colour = [&](int i) {
            return static_cast<uint32_t>(i) < stored ? colour(i) : 0;
        };
        return BmpVariant{what, BmpBytes(l, pixel, colour), BmpBytes(plain, pixel, plain_colour)};
    };
    std::vector<BmpVariant> v;
    for (int bits : {1, 4, 8, 24}) {
        std::string d = std::to_string(bits) + " bits, ";
        v.push_back(
            make(d + "gap before the pixels", {.bits = bits, .width = 13, .height = 7, .gap = 6}));
        v.push_back(
            make(d + "top-down", {.bits = bits, .width = 13, .height = 7, .top_down = true}));
        v.push_back(make(d + "124-byte header",
                         {.bits = bits, .width = 13, .height = 7, .header_bytes = 124}));
    }
    v.push_back(
        make("8 bits, 16 colours", {.bits = 8, .width = 13, .height = 7, .colours_used = 16}));
    v.push_back(
        make("4 bits, 5 colours", {.bits = 4, .width = 13, .height = 7, .colours_used = 5}));
    v.push_back(make("1 bit, 1 colour", {.bits = 1, .width = 13, .height = 7, .colours_used = 1}));
    v.push_back(make("4 bits, colour count above 16 taken as 16",
                     {.bits = 4, .width = 13, .height = 7, .colours_used = 256}));
    v.push_back(make("24 bits, 640 x 400 top-down",
                     {.bits = 24, .width = 640, .height = 400, .top_down = true}));
    v.push_back(make("8 bits, 108-byte header, 16 colours, gap, top-down", {.bits = 8,
                                                                            .width = 13,
                                                                            .height = 7,
                                                                            .top_down = true,
                                                                            .header_bytes = 108,
                                                                            .colours_used = 16,
                                                                            .gap = 3}));
    return v;
}
