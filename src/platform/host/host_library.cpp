/*
 * Opens a shared library and resolves its symbols in two passes: addresses gather in a local list
 * first, and the caller's slots are written only after the last lookup succeeds.
 */
#include "platform/host/host_library.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

HostLibraryLoad OpenHostLibrary(const HostLibrary& library,
                                std::span<const HostLibrarySymbol> symbols) {
    HostLibraryLoad load;
    auto missing = [&](const std::string& why) {
        load.error = std::string(library.what) + " cannot be loaded (" + why +
                     "); install the Debian package " + library.package;
        return load;
    };
    // Kept open for the rest of the run: the library's threads and callbacks outlive any one
    // user of it.
    void* handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, which a std::string cannot be built from, so the soname stands
        // in.
        const char* e = dlerror();
        return missing(e ? e : library.soname);
    }
    std::vector<void*> found;
    found.reserve(symbols.size());
    for (const HostLibrarySymbol& s : symbols) {
        void* address = dlsym(handle, s.name);
        if (!address) {
            dlclose(handle);
            return missing(std::string(library.soname) + " has no " + s.name +
                           ", an older version than this program needs");
        }
        found.push_back(address);
    }
    static_assert(sizeof(void*) == sizeof(void (*)()), "function pointers as wide as data");
    // found[i] belongs to symbols[i]. Each slot points to a function pointer of its own type, so
    // the address is copied as bytes.
    for (size_t i = 0; i < symbols.size(); ++i)
        std::memcpy(symbols[i].slot, &found[i], sizeof(void*));
    load.ok = true;
    return load;
}
