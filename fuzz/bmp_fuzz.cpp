// libFuzzer target: ReadBmp on arbitrary bytes. Any file must end in message 3, a defined
// outcome or a picture on the plane, never in an access outside a buffer or the plane.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/bmp.h"
#include "platform/machine.h"

namespace {
std::string path;

void Setup() {
    MachineOptions o;  // no audio: a wait for a key ends the run at once
    std::string error;
    if (!MachineStart(o, error)) {
        std::fprintf(stderr, "machine: %s\n", error.c_str());
        std::abort();
    }
    char dir[] = "/tmp/tevano-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    path = std::string(dir) + "/in.bmp";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) Setup();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        ReadBmp(path.c_str());
    } catch (const MachineRunEnded&) {
        // message 3 waits for a key that never comes
    }
    return 0;
}
