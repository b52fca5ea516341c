// SDL2, loaded when the window or a sound card is first opened. Its header gives the types; the
// functions come through this table, so that nothing else links the library.
#pragma once
#include <SDL.h>

#include <string>

// Every SDL function the window and the audio back end call, without its SDL_ prefix.
#define TEVANO_SDL_FUNCTIONS(X) \
    X(GetError)                 \
    X(free)                     \
    X(SetHint)                  \
    X(SetHintWithPriority)      \
    X(InitSubSystem)            \
    X(QuitSubSystem)            \
    X(TLSCleanup)               \
    X(GetCurrentAudioDriver)    \
    X(GetNumAudioDevices)       \
    X(GetAudioDeviceName)       \
    X(GetDefaultAudioInfo)      \
    X(OpenAudioDevice)          \
    X(CloseAudioDevice)         \
    X(PauseAudioDevice)         \
    X(GetAudioDeviceStatus)     \
    X(CreateWindow)             \
    X(DestroyWindow)            \
    X(SetWindowMinimumSize)     \
    X(CreateRenderer)           \
    X(DestroyRenderer)          \
    X(GetRendererOutputSize)    \
    X(SetRenderDrawColor)       \
    X(RenderClear)              \
    X(RenderCopy)               \
    X(RenderPresent)            \
    X(CreateTexture)            \
    X(DestroyTexture)           \
    X(UpdateTexture)            \
    X(StartTextInput)           \
    X(StopTextInput)            \
    X(GetModState)              \
    X(RegisterEvents)           \
    X(PushEvent)                \
    X(PollEvent)                \
    X(WaitEvent)

struct SdlFunctions {
#define TEVANO_SDL_MEMBER(f) decltype(&::SDL_##f) f = nullptr;
    TEVANO_SDL_FUNCTIONS(TEVANO_SDL_MEMBER)
#undef TEVANO_SDL_MEMBER
};

// Loads the library on the first call (from any thread); later calls give the same outcome.
// False with a message that names the package to install when it is missing.
bool LoadSdl(std::string& error);
// The functions; only after LoadSdl succeeded.
const SdlFunctions& Sdl();
