// The fine interface box's edge capture (see interface_box.h); its reads and its edge are in
// devices.h.
#include "platform/interface_box.h"

#include <algorithm>

#include "platform/devices.h"

namespace box_state {
Box box;
}
using box_state::box;

// Replacing the whole state also drops a half-written offset and any count not yet read.
void BoxReset(bool fine) {
    box = box_state::Box{};
    box.fine = fine;
}

void BoxOut(uint16_t p, uint8_t value) {
    if (!box.fine) return;
    if (p == port::BandWidth) {
        box.wide = value & 0x01;
        InputWidenBand(box.wide);
        return;
    }
    if (p == port::BandOffset) {
        // The first write only stores the low byte; the second completes the pair and tunes.
        if (!box.offset_high) {
            box.offset_low = value;
            box.offset_high = true;
            return;
        }
        box.offset_high = false;
        // The cast gives the sign: D4h then FEh is FED4h, or -300. 90h then 01h is 400, held at
        // 300.
        auto hz = static_cast<int16_t>(box.offset_low | value << 8);
        InputTuneBand(std::clamp<int>(hz, -port::BandOffsetLimitHz, port::BandOffsetLimitHz));
        return;
    }
    if (p != port::CaptureControl) return;
    box.capturing = value & 0x01;
    // Stopping clears the count too, while the latched value stays.
    box.edges = 0;
    box.read_high = false;
}

uint8_t BoxWidthIn() {
    if (!box.fine) return 0xFF;
    return box.wide ? 0x01 : 0x00;
}
