// libFuzzer target: ReadBmp on arbitrary bytes. Any file must end in message 3, a defined
// outcome or a picture on the plane, never in an access outside a buffer or the plane. Both
// profiles' layouts are explored (bmp_profile.h).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bmp_profile.h"
#include "files/bmp.h"
#include "fuzz_machine.h"
#include "platform/machine.h"

namespace {
std::string path;

void Setup() {
    path = StartFuzzMachine() + "/in.bmp";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) Setup();
    WriteFuzzInput(path, data, size);
    StationProfile = FuzzProfile(data, size);
    try {
        ReadBmp(path.c_str());
    } catch (const MachineRunEnded&) {
        // message 3 waits for a key that never comes
    }
    return 0;
}
