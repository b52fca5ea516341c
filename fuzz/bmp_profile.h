// The BMP fuzz targets read both layouts from one corpus: the low bit of byte 6, a reserved
// header field that no profile reads, selects the original profile.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/profile.h"

inline Profile FuzzProfile(const uint8_t* data, size_t size) {
    return size > 6 && (data[6] & 1) ? Profile::Original : Profile::Standard;
}
