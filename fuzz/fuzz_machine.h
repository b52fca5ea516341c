// What the fuzz targets share: a headless machine without audio (a wait for a key ends the run
// at once), a scratch directory, and the input written to a file there.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"

// Starts the machine and makes a scratch directory; returns its path. Aborts when either fails.
inline std::string StartFuzzMachine() {
    MachineOptions o;
    std::string error;
    if (!MachineStart(o, error)) {
        std::fprintf(stderr, "machine: %s\n", error.c_str());
        std::abort();
    }
    char dir[] = "/tmp/tevano-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return dir;
}

inline void WriteFuzzInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}
