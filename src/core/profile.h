// Which station runs, program-wide. Standard (the default) is the station as other stations
// expect it on the air today: their level scale and colour matrix, standard line periods and
// headers, the Scottie frame they send, and legal files read the way other programs write them.
// Original keeps the first station exactly: its arithmetic, timing and layout, for pictures,
// settings and recordings that rely on them. The commands set it from --profile before anything
// is sent, received or read.
#pragma once
#include <cstdint>

enum class Profile : uint8_t { Standard, Original };

extern Profile StationProfile;
