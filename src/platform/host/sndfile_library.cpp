/*
 * Resolves the libsndfile functions into one shared table; a single macro list generates both
 * struct members and symbol entries, so a function added there gets its slot and its lookup
 * together.
 */
#include "platform/host/sndfile_library.h"

#include "platform/host/host_library.h"

namespace {
SndfileFunctions functions;

const HostLibrarySymbol symbols[] = {
#define TEVANO_SNDFILE_SYMBOL(f) {#f, &functions.f},
    TEVANO_SNDFILE_FUNCTIONS(TEVANO_SNDFILE_SYMBOL)
#undef TEVANO_SNDFILE_SYMBOL
};
}  // namespace

bool LoadSndfile(std::string& error) {
    static const HostLibraryLoad load =
        OpenHostLibrary({"libsndfile.so.1", "the libsndfile library", "libsndfile1"}, symbols);
    return load.Ok(error);
}

const SndfileFunctions& Sndfile() {
    return functions;
}
