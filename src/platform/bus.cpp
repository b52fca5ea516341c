// The I/O bus and physical memory map: every access goes to the device that decodes it.
#include "platform/devices.h"
#include "platform/graphics.h"
#include "platform/interface_box.h"
#include "platform/io.h"
#include "platform/serial.h"
#include "platform/text_screen.h"
#include "platform/timer.h"

// The timer's and the interrupt controller's ports come first: every signal edge and every
// sample tick goes through them (the fine box's capture, which the reading loop polls at every
// pass, is read in line by InPort).
void OutPort(uint16_t p, uint8_t value) {
    if (p == port::Counter2 || p == port::TimerControl || p == port::Counter0)
        return PitOut(p, value);
    if (p == port::PicCommand || p == port::PicMask) return PicOut(p, value);
    switch (p) {
        case port::SerialCommand:
        case port::SystemPortC:
            SerialOut(p, value);
            break;
        case port::CaptureControl:
        case port::CaptureData:
        case port::BandOffset:
        case port::BandWidth:
            BoxOut(p, value);
            break;
        case port::GraphicsMode:
        case port::PaletteIndex:
        case port::PaletteGreen:
        case port::PaletteRed:
        case port::PaletteBlue:
            GraphicsOut(p, value);
            break;
        default:
            break;  // nothing decodes it
    }
}

// The box's capture ports are decoded in line by InPort (io.h).
uint8_t BusIn(uint16_t p) {
    if (p == port::Counter2 || p == port::Counter0 || p == port::TimerControl ||
        p == port::SystemPortB)
        return PitIn(p);
    if (p == port::PicCommand || p == port::PicMask) return PicIn(p);
    switch (p) {
        case port::SerialCommand:
        case port::SystemPortC:
            return SerialIn(p);
        case port::BandWidth:
            return BoxWidthIn();
        case port::PaletteIndex:
        case port::PaletteGreen:
        case port::PaletteRed:
        case port::PaletteBlue:
            return GraphicsIn(p);
        default:
            return 0xFF;  // open bus
    }
}

uint16_t BusInWord(uint16_t p) {
    return static_cast<uint16_t>(InPort(p) | (InPort(static_cast<uint16_t>(p + 1)) << 8));
}

namespace {
bool IsText(uint32_t a) {
    return a >= address::TextCodes && a < address::TextCodes + 0x4000;
}
bool IsGraphics(uint32_t a) {
    return (a >= address::GraphicsWindow && a < address::GraphicsWindow + 0x8000) ||
           a == address::GraphicsBank || a == address::GraphicsBank + 1 ||
           a == address::PackedPixel;
}
}  // namespace

void MemWrite8(uint32_t a, uint8_t v) {
    // Picture pixels, the most frequent writes, first.
    if (a - address::GraphicsWindow < 0x8000) return GraphicsMemWrite8(a, v);
    if (IsText(a))
        TextMemWrite8(a, v);
    else if (IsGraphics(a))
        GraphicsMemWrite8(a, v);
}
void MemWrite16(uint32_t a, uint16_t v) {
    if (IsText(a))
        TextMemWrite16(a, v);
    else if (IsGraphics(a))
        GraphicsMemWrite16(a, v);
}
void MemFill8(uint32_t a, uint8_t v, uint32_t count) {
    if (count == 0) return;
    if (a - address::GraphicsWindow < 0x8000 && a + count - address::GraphicsWindow <= 0x8000)
        return GraphicsMemFill8(a, v, count);
    for (uint32_t i = 0; i < count; ++i) MemWrite8(a + i, v);
}
uint8_t MemRead8(uint32_t a) {
    if (IsText(a)) return TextMemRead8(a);
    if (IsGraphics(a)) return GraphicsMemRead8(a);
    return 0xFF;
}
uint16_t MemRead16(uint32_t a) {
    if (IsText(a)) return TextMemRead16(a);
    if (IsGraphics(a)) return GraphicsMemRead16(a);
    return 0xFFFF;
}

void DisableInterrupts() {
    PicSetInterruptsEnabled(false);
}
void EnableInterrupts() {
    PicSetInterruptsEnabled(true);
}
