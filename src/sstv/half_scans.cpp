/*
 * Widens a narrow colour scan to the picture's width in two passes: the first stores how far each
 * pixel lies from the mean green of its columns, the second adds that difference, interpolated, to
 * each column's green.
 */
#include "sstv/half_scans.h"

#include <algorithm>
#include <cmath>

#include "display/true_colour.h"
#include "sstv/mode_table.h"

void GuidedColumns(const int16_t* half, int n, const int16_t* green, int width, int16_t* out) {
    n = std::clamp(n, 1, LargestPictureWidth);
    // Each pixel's difference from the green over its own columns.
    double difference[LargestPictureWidth];
    for (int i = 0; i < n; ++i) {
        const int first = FirstColumnOf(i, n, width);
        const int end = std::min(width, std::max(first + 1, FirstColumnOf(i + 1, n, width)));
        double sum = 0;
        for (int x = first; x < end; ++x) sum += green[x];
        difference[i] = half[i] - sum / std::max(1, end - first);
    }
    for (int x = 0; x < width; ++x) {
        // The column's middle in pixels, from the first pixel's middle.
        const double at = (x + 0.5) * n / width - 0.5;
        double d;
        if (at <= 0) {
            d = difference[0];
        } else if (at >= n - 1) {
            d = difference[n - 1];
        } else {
            const int i = static_cast<int>(at);
            const double frac = at - i;
            // With n = 160 and width = 320, column 1 lies at 0.25 and takes three quarters of
            // pixel 0's difference and one quarter of pixel 1's.
            d = difference[i] * (1 - frac) + difference[i + 1] * frac;
        }
        out[x] = static_cast<int16_t>(std::clamp(std::lround(green[x] + d), 0L, 255L));
    }
}
