// Linked into the programs of a sanitizer build only (see CMakeLists.txt).
//
// The leaks the leak checker finds there belong to host libraries, not to us: SDL's PulseAudio
// back end drops pa_operation objects, D-Bus drops a buffer, and Mesa keeps caches that become
// unreachable once SDL unloads it at SDL_QuitSubSystem (the stacks then point into unknown
// modules, so no suppression can name them). Keeping every library loaded leaves those reachable.
//
// The push-to-talk tests preload a shim ahead of the sanitizer runtime on purpose; the runtime's
// link order check would refuse to start the program.
#if defined(__SANITIZE_ADDRESS__)

extern "C" {
const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\nleak:libdbus-1.so\n";
}
// Quiet about them too: the end-to-end tests read what the programs print.
const char* __lsan_default_options() {
    return "print_suppressions=0";
}
const char* __asan_default_options() {
    return "verify_asan_link_order=0";
}
int dlclose(void*) {
    return 0;
}
}

#endif
