// --profile on the command line becomes the program-wide station profile.
#pragma once
#include "core/options.h"
#include "core/profile.h"

inline void ApplyProfileOption(const CommandLine& cl) {
    StationProfile = cl.profile;
}
