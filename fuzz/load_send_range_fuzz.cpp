// libFuzzer target: LoadSendRange on arbitrary bytes and ranges. Whatever the file holds, the
// load must end in message 3, a defined outcome or the range on the plane, with no access
// outside a buffer, and no pixel written outside the part of the transmit area that the range
// fills. The last four bytes of the input also choose the range's corner, so that the BMP seed
// corpus (fuzz/bmp_corpus) serves as it is; byte 6 picks the profile as in bmp_fuzz.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bmp_profile.h"
#include "compose/transmit_picture.h"
#include "display/plane.h"
#include "fuzz_machine.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {
std::string path;
constexpr uint8_t Cleared = 0xA5;

void Setup() {
    path = StartFuzzMachine() + "/in.bmp";
}

// The corner: mostly the outline's own range (-1 ... 320, -1 ... 160), sometimes anything.
void Corner(const uint8_t* d, size_t size, int16_t& x0, int16_t& y0) {
    x0 = 160;
    y0 = 48;
    if (size < 4) return;
    const uint8_t* t = d + size - 4;
    int16_t a = static_cast<int16_t>(t[0] | t[1] << 8), b = static_cast<int16_t>(t[2] | t[3] << 8);
    if ((t[3] & 0xE0) == 0xE0) {
        x0 = a;
        y0 = b;
    } else {
        x0 = static_cast<int16_t>(static_cast<uint16_t>(a) % 322 - 1);
        y0 = static_cast<int16_t>(static_cast<uint16_t>(b) % 162 - 1);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) Setup();
    WriteFuzzInput(path, data, size);
    StationProfile = FuzzProfile(data, size);
    int16_t x0, y0;
    Corner(data, size, x0, y0);
    int32_t x1 = int32_t{x0} + RangeWidth - 1, y1 = int32_t{y0} + RangeHeight - 1;
    if (x1 > 32767 || y1 > 32767) return 0;  // corners the callers cannot form

    static uint8_t before[PlaneWidth * PlaneHeight];
    std::memcpy(before, GraphicsPlaneBytes(), sizeof before);
    BackgroundPixel = Cleared;
    try {
        LoadSendRange(path.c_str(), x0, y0, static_cast<int16_t>(x1), static_cast<int16_t>(y1));
    } catch (const MachineRunEnded&) {
        // message 3 waits for a key that never comes
    }
    // Outside the transmit area the plane is as it was (refused before the clear) or all cleared.
    const uint8_t* plane = GraphicsPlaneBytes();
    bool kept = true, cleared = true;
    for (int y = 0; y < PlaneHeight; ++y)
        for (int x = 0; x < PlaneWidth; ++x) {
            if (x >= 160 && x <= 479 && y >= 48 && y <= 287) continue;
            int i = y * PlaneWidth + x;
            kept = kept && plane[i] == before[i];
            cleared = cleared && plane[i] == Cleared;
        }
    if (!kept && !cleared) std::abort();
    return 0;
}
