// libFuzzer target: the settings file and the timing file readers on arbitrary bytes, and the
// line reader and number conversion with small buffers. Any file must end in a result and at
// most a message, never in an access outside a buffer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/settings.h"
#include "files/timing_file.h"
#include "fuzz_machine.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "sstv/mode_table.h"

namespace {
bool ready = false;

void Setup() {
    if (chdir(StartFuzzMachine().c_str()) != 0) std::abort();
    ready = true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready) Setup();
    WriteFuzzInput("stv_conf.dat", data, size);
    WriteFuzzInput("stv_time.dat", data, size);
    ResetStationSettings();
    ReadStationSettings();
    if (std::strlen(StationCallSign) > 6) std::abort();
    ReadTimingFile();

    // The line reader into buffers of every small size, exactly as large as they say.
    for (size_t n = 1; n <= 4; ++n) {
        int h = DosOpen("stv_conf.dat", DosOpenMode::Read);
        if (h < 0) std::abort();
        char* buffer = static_cast<char*>(std::malloc(n));
        for (int line = 0; line < 4; ++line) {
            ReadSettingsLine(h, buffer, n);
            if (std::strlen(buffer) >= n) std::abort();
            ParseSettingsNumber(buffer);
        }
        std::free(buffer);
        DosClose(h);
    }
    // The conversion on a value of exactly the input's length.
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;
    ParseSettingsNumber(text);
    CallSignScore(text);
    std::free(text);
    return 0;
}
