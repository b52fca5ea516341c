// The character font: Unifont's .hex glyphs indexed by JIS code, and the BIOS font read.
// The hex file maps Unicode code points to 8 x 16 or 16 x 16 bitmaps; the JIS X 0208 codes are
// found through Shift-JIS (CP932) with iconv, once, when the first glyph is asked for.
#include "platform/host/font.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/bios.h"
#include "platform/terminal.h"

#ifndef TEVANO_FONT_DIR
#define TEVANO_FONT_DIR "/usr/share"
#endif

namespace {
constexpr int JisRows = 94;
int JisIndex(int j1, int j2) {
    return (j1 - 0x21) * JisRows + (j2 - 0x21);
}

struct Font {
    bool loaded = false;
    std::string path;
    std::array<std::array<uint8_t, 16>, 256> half{};
    std::vector<std::array<uint16_t, 16>> full;
    std::vector<bool> has_full;
} font;

// The JIS code as Shift-JIS bytes.
void JisToSjis(int j1, int j2, unsigned char out[2]) {
    int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
    int s2 = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
    out[0] = static_cast<unsigned char>(s1);
    out[1] = static_cast<unsigned char>(s2);
}

// Unicode code point of each JIS X 0208 code that CP932 knows (0 when it does not).
std::vector<uint32_t> JisToUnicode() {
    std::vector<uint32_t> map(JisRows * JisRows, 0);
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return map;
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            unsigned char in[2];
            JisToSjis(j1, j2, in);
            unsigned char out[8] = {};
            char* src = reinterpret_cast<char*>(in);
            char* dst = reinterpret_cast<char*>(out);
            size_t in_left = 2, out_left = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &src, &in_left, &dst, &out_left) == static_cast<size_t>(-1)) continue;
            if (sizeof out - out_left != 4) continue;
            map[JisIndex(j1, j2)] =
                out[0] | (out[1] << 8) | (out[2] << 16) | (uint32_t{out[3]} << 24);
        }
    }
    iconv_close(cd);
    return map;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes 32 (8 x 16) or 64 (16 x 16) hex digits into 16 rows of 16 bits, left-aligned.
bool DecodeGlyph(const char* hex, size_t length, std::array<uint16_t, 16>& rows, int& width) {
    if (length != 32 && length != 64) return false;
    width = length == 32 ? 8 : 16;
    int digits_per_row = width / 4;
    for (int r = 0; r < 16; ++r) {
        uint32_t v = 0;
        for (int d = 0; d < digits_per_row; ++d) {
            int h = HexDigit(hex[r * digits_per_row + d]);
            if (h < 0) return false;
            v = (v << 4) | static_cast<uint32_t>(h);
        }
        rows[r] = static_cast<uint16_t>(width == 8 ? v << 8 : v);
    }
    return true;
}

uint32_t HalfWidthCodePoint(int code) {
    if (code >= 0x20 && code <= 0x7E) return static_cast<uint32_t>(code);
    if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + static_cast<uint32_t>(code - 0xA1);
    return 0;
}

void Load() {
    font.loaded = true;
    font.full.assign(JisRows * JisRows, {});
    font.has_full.assign(JisRows * JisRows, false);
    std::vector<uint32_t> jis_unicode = JisToUnicode();
    std::unordered_map<uint32_t, std::vector<int>> wanted_full;
    for (int i = 0; i < JisRows * JisRows; ++i)
        if (jis_unicode[i]) wanted_full[jis_unicode[i]].push_back(i);
    std::unordered_map<uint32_t, int> wanted_half;
    for (int c = 0; c < 256; ++c)
        if (uint32_t u = HalfWidthCodePoint(c)) wanted_half[u] = c;

    const char* candidates[] = {TEVANO_FONT_DIR "/unifont/unifont_jp.hex",
                                TEVANO_FONT_DIR "/unifont/unifont.hex"};
    std::FILE* f = nullptr;
    for (const char* c : candidates) {
        f = std::fopen(c, "r");
        if (f) {
            font.path = c;
            break;
        }
    }
    if (!f) {
        TerminalErr("tevano: no font found (install the unifont package: " +
                    std::string(candidates[0]) + "); text will not be drawn\n");
        return;
    }
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        char* colon = std::strchr(line, ':');
        if (!colon) continue;
        uint32_t cp = static_cast<uint32_t>(std::strtoul(line, nullptr, 16));
        const char* hex = colon + 1;
        size_t length = std::strcspn(hex, "\r\n");
        auto half = wanted_half.find(cp);
        auto full = wanted_full.find(cp);
        if (half == wanted_half.end() && full == wanted_full.end()) continue;
        std::array<uint16_t, 16> rows{};
        int width = 0;
        if (!DecodeGlyph(hex, length, rows, width)) continue;
        if (half != wanted_half.end() && width == 8)
            for (int r = 0; r < 16; ++r) font.half[half->second][r] = rows[r] >> 8;
        if (full != wanted_full.end()) {
            // Narrow glyphs of the double-byte set (Greek, Cyrillic, some signs) are centred.
            if (width == 8)
                for (auto& r : rows) r = static_cast<uint16_t>(r >> 4);
            for (int i : full->second) {
                font.full[i] = rows;
                font.has_full[i] = true;
            }
        }
    }
    std::fclose(f);
}

void EnsureLoaded() {
    if (!font.loaded) Load();
}

// Box-drawing glyphs, two cells wide so that they join across cells: each arm is none (0),
// light (1) or heavy (2).
struct Arms {
    uint8_t up, down, left, right;
};

void DrawBox(Arms a, uint16_t rows[16]) {
    auto span = [](int weight, int& lo, int& hi) {
        lo = weight == 2 ? 6 : 7;
        hi = weight == 2 ? 8 : 7;
    };
    int vlo, vhi, hlo, hhi;
    span(std::max(a.up, a.down), vlo, vhi);     // columns of the vertical stroke
    span(std::max(a.left, a.right), hlo, hhi);  // rows of the horizontal stroke
    auto set = [&](int x, int y) { rows[y] = static_cast<uint16_t>(rows[y] | (0x8000 >> x)); };
    auto horizontal = [&](int weight, int x0, int x1) {
        if (!weight) return;
        int lo, hi;
        span(weight, lo, hi);
        for (int y = lo; y <= hi; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y);
    };
    auto vertical = [&](int weight, int y0, int y1) {
        if (!weight) return;
        int lo, hi;
        span(weight, lo, hi);
        for (int x = lo; x <= hi; ++x)
            for (int y = y0; y <= y1; ++y) set(x, y);
    };
    bool has_vertical = a.up || a.down, has_horizontal = a.left || a.right;
    horizontal(a.left, 0, has_vertical ? vhi : 7);
    horizontal(a.right, has_vertical ? vlo : 7, 15);
    vertical(a.up, 0, has_horizontal ? hhi : 7);
    vertical(a.down, has_horizontal ? hlo : 7, 15);
}

// JIS row 08h: the 32 box-drawing characters of JIS X 0208 (2821h ... 2840h).
constexpr Arms JisBoxArms[32] = {
    {0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 1},
    {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 1}, {0, 0, 2, 2},
    {2, 2, 0, 0}, {0, 2, 0, 2}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 0, 2}, {2, 2, 0, 2},
    {0, 2, 2, 2}, {2, 2, 2, 0}, {2, 0, 2, 2}, {2, 2, 2, 2}, {2, 2, 0, 1}, {0, 1, 2, 2},
    {2, 2, 1, 0}, {1, 0, 2, 2}, {1, 1, 2, 2}, {1, 1, 0, 2}, {0, 2, 1, 1}, {1, 1, 2, 0},
    {2, 0, 1, 1}, {2, 2, 1, 1},
};

// The PC-98 line-drawing codes of row 2Ch that the picture frame uses (Shift-JIS 86A3h
// horizontal, 86A5h vertical, 86B1h, 86B5h, 86B9h, 86BDh the corners).
bool Pc98BoxArms(int j2, Arms& a) {
    switch (j2) {
        case 0x25:
            a = {0, 0, 1, 1};
            return true;
        case 0x27:
            a = {1, 1, 0, 0};
            return true;
        case 0x33:
            a = {0, 1, 0, 1};
            return true;
        case 0x37:
            a = {0, 1, 1, 0};
            return true;
        case 0x3B:
            a = {1, 0, 0, 1};
            return true;
        case 0x3F:
            a = {1, 0, 1, 0};
            return true;
    }
    return false;
}
}  // namespace

void HalfWidthGlyph(uint8_t code, uint8_t rows[16]) {
    EnsureLoaded();
    std::memcpy(rows, font.half[code].data(), 16);
}

bool FullWidthGlyph(uint16_t jis, uint16_t rows[16]) {
    std::memset(rows, 0, 16 * sizeof(uint16_t));
    int j1 = jis >> 8, j2 = jis & 0xFF;
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return false;
    Arms arms;
    if (j1 == 0x28 && j2 <= 0x40) {
        DrawBox(JisBoxArms[j2 - 0x21], rows);
        return true;
    }
    if (j1 == 0x2C) {
        if (!Pc98BoxArms(j2, arms)) return false;
        DrawBox(arms, rows);
        return true;
    }
    EnsureLoaded();
    int i = JisIndex(j1, j2);
    if (!font.has_full[i]) return false;
    std::memcpy(rows, font.full[i].data(), 16 * sizeof(uint16_t));
    return true;
}

const std::string& FontFilePath() {
    EnsureLoaded();
    return font.path;
}

// Size bytes as the PC-98 BIOS gives them: width in bytes, height in units of 8 rows.
// 80xxh (half-width character xx): 01h 02h and 16 rows of one byte.
// JIS codes: 02h 02h and 16 rows of two bytes (left half, right half).
void BiosFontRead(uint16_t code, uint8_t* buffer) {
    if ((code & 0xFF00) == 0x8000) {
        buffer[0] = 0x01;
        buffer[1] = 0x02;
        HalfWidthGlyph(static_cast<uint8_t>(code), buffer + 2);
        return;
    }
    uint16_t rows[16];
    FullWidthGlyph(code, rows);
    buffer[0] = 0x02;
    buffer[1] = 0x02;
    for (int r = 0; r < 16; ++r) {
        buffer[2 + 2 * r] = static_cast<uint8_t>(rows[r] >> 8);
        buffer[3 + 2 * r] = static_cast<uint8_t>(rows[r]);
    }
}
