// Host libraries that only some runs use (SDL2 for the window and the sound cards, hamlib for a
// rig), opened when first needed: a receive or send between files then starts without loading
// and relocating them and the dozens of libraries they pull in.
#pragma once
#include <span>
#include <string>

struct HostLibrarySymbol {
    const char* name;
    void* slot;  // the function pointer that receives the symbol's address
};

struct HostLibrary {
    const char* soname;   // for example "libSDL2-2.0.so.0"
    const char* what;     // for the message: "the SDL2 library"
    const char* package;  // the Debian package that installs it
};

struct HostLibraryLoad {
    bool ok = false;
    std::string error;
    // Whether the library is there; its message in `error` when not.
    bool Ok(std::string& message) const {
        if (!ok) message = error;
        return ok;
    }
};

// Opens the library and fills every slot. Not ok, with a message that names the package, when
// the library or one of the functions is missing; the slots are then left as they were. Callers
// keep the outcome of the first call (a function-local static), so the library loads once.
HostLibraryLoad OpenHostLibrary(const HostLibrary& library,
                                std::span<const HostLibrarySymbol> symbols);
