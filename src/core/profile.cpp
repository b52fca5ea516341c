/*
 * Defines the one shared profile, constant-initialised and so set before any dynamic initialiser
 * runs.
 */
#include "core/profile.h"

Profile StationProfile = Profile::Standard;
