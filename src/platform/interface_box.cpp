// The fine interface box's edge capture (see interface_box.h).
#include "platform/interface_box.h"

#include "platform/devices.h"

namespace {
struct Box {
    bool fine = false;
    bool capturing = false;
    uint8_t edges = 0;       // captured since the count was last read, modulo 256
    uint16_t latched = 0;    // counter 2 at the last captured edge
    bool read_high = false;  // the next data read gives the high byte
} box;
}  // namespace

void BoxReset(bool fine) {
    box = Box{};
    box.fine = fine;
}

void BoxOut(uint16_t p, uint8_t value) {
    if (!box.fine || p != port::CaptureControl) return;
    box.capturing = value & 0x01;
    box.edges = 0;
    box.read_high = false;
}

uint8_t BoxIn(uint16_t p) {
    if (!box.fine) return 0xFF;
    if (p == port::CaptureControl) return box.edges;
    if (!box.read_high) {
        box.read_high = true;
        return box.latched & 0xFF;
    }
    box.read_high = false;
    box.edges = 0;
    return box.latched >> 8;
}

uint16_t BoxInWord() {
    if (!box.fine) return 0xFFFF;
    box.read_high = false;
    box.edges = 0;
    return box.latched;
}

void BoxEdge() {
    if (!box.capturing) return;
    box.latched = PitCaptureCounter2();
    ++box.edges;
}
