// libsndfile, loaded when a run first reads an audio file that is neither a plain WAV nor a
// native FLAC file, or writes one: its codecs pull in a dozen libraries that a reception of the
// common files never needs. Its header gives the types; the functions come through this table.
#pragma once
#include <sndfile.h>

#include <string>

// Every libsndfile function the station calls.
#define TEVANO_SNDFILE_FUNCTIONS(X) \
    X(sf_open)                      \
    X(sf_close)                     \
    X(sf_strerror)                  \
    X(sf_readf_short)               \
    X(sf_readf_float)               \
    X(sf_writef_float)              \
    X(sf_format_check)              \
    X(sf_command)

struct SndfileFunctions {
#define TEVANO_SNDFILE_MEMBER(f) decltype(&::f) f = nullptr;
    TEVANO_SNDFILE_FUNCTIONS(TEVANO_SNDFILE_MEMBER)
#undef TEVANO_SNDFILE_MEMBER
};

// Loads the library on the first call; later calls give the same outcome. False with a message
// that names the package to install when it is missing.
bool LoadSndfile(std::string& error);
// The functions; only after LoadSndfile succeeded.
const SndfileFunctions& Sndfile();
