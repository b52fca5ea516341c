/*
 * Resolves the SDL functions into one shared table; the static local in LoadSdl makes the load run
 * once, and Sdl() hands out pointers that are null until then.
 */
#include "platform/host/sdl_library.h"

#include "platform/host/host_library.h"

namespace {
SdlFunctions functions;

const HostLibrarySymbol symbols[] = {
#define TEVANO_SDL_SYMBOL(f) {"SDL_" #f, &functions.f},
    TEVANO_SDL_FUNCTIONS(TEVANO_SDL_SYMBOL)
#undef TEVANO_SDL_SYMBOL
};
}  // namespace

bool LoadSdl(std::string& error) {
    static const HostLibraryLoad load =
        OpenHostLibrary({"libSDL2-2.0.so.0", "the SDL2 library", "libsdl2-2.0-0"}, symbols);
    return load.Ok(error);
}

const SdlFunctions& Sdl() {
    return functions;
}
