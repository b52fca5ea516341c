// The fine interface box's edge capture (see interface_box.h); its reads and its edge are in
// devices.h.
#include "platform/interface_box.h"

#include "platform/devices.h"

namespace box_state {
Box box;
}
using box_state::box;

void BoxReset(bool fine) {
    box = box_state::Box{};
    box.fine = fine;
}

void BoxOut(uint16_t p, uint8_t value) {
    if (!box.fine || p != port::CaptureControl) return;
    box.capturing = value & 0x01;
    box.edges = 0;
    box.read_high = false;
}
