// What changed on the display since the window last drew it: the devices mark the bands they
// change (a band is the 16 plane rows under one text row), so that the window draws only when
// something changed and then only those bands. A plane write costs one OR.
#include "platform/devices.h"

namespace {
struct Marks {
    uint32_t bands = 0;
    bool urgent = false;  // something other than plane pixels: text, palette, display mode
} marks;
}  // namespace

void DisplayMark(uint32_t bands) {
    marks.bands |= bands;
    marks.urgent = true;
}

void DisplayMarkPlaneRow(int plane_row) {
    marks.bands |= uint32_t{1} << (plane_row / DisplayBandRows);
}

uint32_t DisplayPendingBands(bool* urgent) {
    if (urgent) *urgent = marks.urgent;
    return marks.bands;
}

uint32_t DisplayTakeBands() {
    uint32_t b = marks.bands;
    marks = Marks{};
    return b;
}
