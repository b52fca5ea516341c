// Scans with fewer pixels than the picture has columns beside one that has them all: Wraase SC-2
// 30, 60 and 120 send red and blue with half the green's pixels. A natural picture's colours
// differ from its green far more smoothly than they change themselves, so each column takes its
// green plus the half-width scan's difference from the green, interpolated between the pixels'
// middles: edges keep the green's sharpness instead of the half-width pixels' blocks.
#pragma once
#include <cstdint>

// `half`: the n pixels of the narrow scan, pixel i over the columns from FirstColumnOf(i, n,
// width); `green`: the full scan's level of each of the `width` columns; `out`: each column's
// level, 0 ... 255.
void GuidedColumns(const int16_t* half, int n, const int16_t* green, int width, int16_t* out);
