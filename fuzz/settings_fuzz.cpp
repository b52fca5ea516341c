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
#include "platform/dos.h"
#include "platform/machine.h"
#include "sstv/mode_table.h"

namespace {
bool ready = false;

void Setup() {
    MachineOptions o;  // no audio: a wait for a key ends the run at once
    std::string error;
    if (!MachineStart(o, error)) {
        std::fprintf(stderr, "machine: %s\n", error.c_str());
        std::abort();
    }
    char dir[] = "/tmp/tevano-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    ready = true;
}

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ready) Setup();
    WriteFile("stv_conf.dat", data, size);
    WriteFile("stv_time.dat", data, size);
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
