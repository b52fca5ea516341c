// PC-9821 256-colour graphics: the 640 x 400 plane of bytes behind a banked 32 KB window,
// the palette registers, the mode register and graphics display start/stop.
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bios.h"
#include "platform/devices.h"
#include "platform/graphics.h"

namespace {
constexpr uint32_t PlaneBytes = PlaneWidth * PlaneHeight;
std::array<uint8_t, PlaneBytes> plane{};
// A byte of the plane written since the last reset: a reset clears only such a plane, since
// clearing one still zero would touch every page of it (and have the host map them all).
bool plane_written = false;
struct Graphics {
    std::array<std::array<uint8_t, 3>, 256> palette{};  // green, red, blue as the ports take them
    uint8_t palette_index = 0;
    uint16_t bank = 0;
    bool mode_change_permitted = false;
    bool colour256 = false;
    bool packed = false;
    bool display_on = false;
} gfx;

void SetPaletteComponent(int component, uint8_t value) {
    uint8_t& c = gfx.palette[gfx.palette_index][component];
    if (c == value) return;
    c = value;
    DisplayMark(AllDisplayBands);
}
}  // namespace

void GraphicsReset() {
    if (plane_written) plane.fill(0);
    plane_written = false;
    gfx = Graphics{};
    DisplayMark(AllDisplayBands);
}

void GraphicsOut(uint16_t p, uint8_t value) {
    switch (p) {
        case port::GraphicsMode:
            if (value == 0x07)
                gfx.mode_change_permitted = true;
            else if (gfx.mode_change_permitted && (value == 0x21 || value == 0x20)) {
                gfx.colour256 = value == 0x21;
                gfx.mode_change_permitted = false;
                DisplayMark(AllDisplayBands);
            }
            break;
        case port::PaletteIndex:
            gfx.palette_index = value;
            break;
        case port::PaletteGreen:
            SetPaletteComponent(0, value);
            break;
        case port::PaletteRed:
            SetPaletteComponent(1, value);
            break;
        case port::PaletteBlue:
            SetPaletteComponent(2, value);
            break;
    }
}

uint8_t GraphicsIn(uint16_t p) {
    switch (p) {
        case port::PaletteIndex:
            return gfx.palette_index;
        case port::PaletteGreen:
            return gfx.palette[gfx.palette_index][0];
        case port::PaletteRed:
            return gfx.palette[gfx.palette_index][1];
        case port::PaletteBlue:
            return gfx.palette[gfx.palette_index][2];
    }
    return 0xFF;
}

void GraphicsMemWrite8(uint32_t a, uint8_t v) {
    if (a >= address::GraphicsWindow && a < address::GraphicsWindow + 0x8000) {
        uint32_t n = uint32_t{gfx.bank} * 0x8000 + (a - address::GraphicsWindow);
        if (n < PlaneBytes && plane[n] != v) {  // bank 7 holds only 26,624 bytes
            plane[n] = v;
            plane_written = true;
            DisplayMarkPlaneRow(static_cast<int>(n / PlaneWidth));
        }
    } else if (a == address::GraphicsBank) {
        gfx.bank = (gfx.bank & 0xFF00) | v;
    } else if (a == address::GraphicsBank + 1) {
        gfx.bank = static_cast<uint16_t>((gfx.bank & 0x00FF) | (v << 8));
    } else if (a == address::PackedPixel) {
        gfx.packed = v == 0;
    }
}

void GraphicsMemWrite16(uint32_t a, uint16_t v) {
    if (a == address::GraphicsBank) {
        gfx.bank = v;
        return;
    }
    GraphicsMemWrite8(a, v & 0xFF);
    GraphicsMemWrite8(a + 1, v >> 8);
}

void GraphicsWindowMove(uint32_t a, const uint8_t* bytes, uint32_t n) {
    if (a < address::GraphicsWindow || n == 0) return;
    const uint32_t offset = a - address::GraphicsWindow;
    if (offset >= 0x8000) return;
    n = std::min(n, 0x8000 - offset);
    uint32_t at = uint32_t{gfx.bank} * 0x8000 + offset;
    if (at >= PlaneBytes) return;
    n = std::min(n, PlaneBytes - at);
    // Row by row, so that only the rows whose bytes change are marked, as byte writes mark them.
    while (n > 0) {
        const uint32_t len = std::min(n, PlaneWidth - at % PlaneWidth);
        if (std::memcmp(&plane[at], bytes, len) != 0) {
            std::memcpy(&plane[at], bytes, len);
            plane_written = true;
            DisplayMarkPlaneRow(static_cast<int>(at / PlaneWidth));
        }
        at += len, bytes += len, n -= len;
    }
}

void GraphicsMemFill8(uint32_t a, uint8_t v, uint32_t count) {
    if (v == 0 && !plane_written) return;  // all zero already; looking would touch its pages
    uint32_t n = uint32_t{gfx.bank} * 0x8000 + (a - address::GraphicsWindow);
    const uint32_t end = std::min(n + count, PlaneBytes);
    // Row by row, so that a row is marked only where a byte of it changes.
    while (n < end) {
        const uint32_t row = n / PlaneWidth, stop = std::min(end, (row + 1) * PlaneWidth);
        uint8_t* from = &plane[n];
        uint8_t* to = from + (stop - n);
        if (std::find_if(from, to, [v](uint8_t b) { return b != v; }) != to) {
            std::memset(from, v, stop - n);
            plane_written = true;
            DisplayMarkPlaneRow(static_cast<int>(row));
        }
        n = stop;
    }
}

uint8_t GraphicsMemRead8(uint32_t a) {
    if (a >= address::GraphicsWindow && a < address::GraphicsWindow + 0x8000) {
        uint32_t n = uint32_t{gfx.bank} * 0x8000 + (a - address::GraphicsWindow);
        return n < PlaneBytes ? plane[n] : 0xFF;
    }
    if (a == address::GraphicsBank) return gfx.bank & 0xFF;
    if (a == address::GraphicsBank + 1) return gfx.bank >> 8;
    return 0xFF;
}

uint16_t GraphicsMemRead16(uint32_t a) {
    return static_cast<uint16_t>(GraphicsMemRead8(a) | (GraphicsMemRead8(a + 1) << 8));
}

void GraphicsSetDisplay(bool on) {
    if (gfx.display_on != on) DisplayMark(AllDisplayBands);
    gfx.display_on = on;
}

const uint8_t* GraphicsPlaneBytes() {
    return plane.data();
}
void GraphicsPaletteRgb(int index, uint8_t rgb[3]) {
    const auto& e = gfx.palette[index & 0xFF];
    rgb[0] = e[1];
    rgb[1] = e[0];
    rgb[2] = e[2];
}
bool GraphicsDisplayOn() {
    return gfx.display_on;
}
bool GraphicsColourMode256() {
    return gfx.colour256;
}

void BiosGraphicsStart() {
    GraphicsSetDisplay(true);
}
void BiosGraphicsStop() {
    GraphicsSetDisplay(false);
}
