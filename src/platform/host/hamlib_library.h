// hamlib, loaded when a rig or a rigctld is first opened for push-to-talk. Its header gives the
// types; the functions come through this table, so that nothing else links the library.
#pragma once
#include <hamlib/rig.h>

#include <string>

// Every hamlib function the push-to-talk line calls.
#define TEVANO_HAMLIB_FUNCTIONS(X) \
    X(rig_set_debug)               \
    X(rig_init)                    \
    X(rig_token_lookup)            \
    X(rig_set_conf)                \
    X(rig_open)                    \
    X(rig_close)                   \
    X(rig_cleanup)                 \
    X(rig_set_ptt)                 \
    X(rig_get_ptt)                 \
    X(rigerror2)

struct HamlibFunctions {
#define TEVANO_HAMLIB_MEMBER(f) decltype(&::f) f = nullptr;
    TEVANO_HAMLIB_FUNCTIONS(TEVANO_HAMLIB_MEMBER)
#undef TEVANO_HAMLIB_MEMBER
};

// Loads the library on the first call; later calls give the same outcome. False with a message
// that names the package to install when it is missing.
bool LoadHamlib(std::string& error);
// The functions; only after LoadHamlib succeeded.
const HamlibFunctions& Hamlib();
