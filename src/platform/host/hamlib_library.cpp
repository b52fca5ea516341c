/*
 * Keeps one table of function pointers, null until the first LoadHamlib has OpenHostLibrary fill
 * it by symbol name; the static result makes later calls repeat that outcome.
 */
#include "platform/host/hamlib_library.h"

#include "platform/host/host_library.h"

namespace {
HamlibFunctions functions;

const HostLibrarySymbol symbols[] = {
#define TEVANO_HAMLIB_SYMBOL(f) {#f, &functions.f},
    TEVANO_HAMLIB_FUNCTIONS(TEVANO_HAMLIB_SYMBOL)
#undef TEVANO_HAMLIB_SYMBOL
};
}  // namespace

bool LoadHamlib(std::string& error) {
    static const HostLibraryLoad load =
        OpenHostLibrary({"libhamlib.so.4", "the hamlib library", "libhamlib4"}, symbols);
    return load.Ok(error);
}

const HamlibFunctions& Hamlib() {
    return functions;
}
