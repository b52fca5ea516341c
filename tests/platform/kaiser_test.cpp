#include "platform/host/kaiser.h"

#include <gtest/gtest.h>

#include <complex>
// liquid.h needs <complex> first
#include <liquid/liquid.h>

#include <cstring>
#include <vector>

// Every received pixel depends on the filter taps: they must be the library design's own bits,
// for the lengths and cut-offs that the front end's rates give (odd lengths from 3 to a few
// hundred, both attenuations it asks for), not merely close to them.
TEST(KaiserLowPass, SameBitsAsTheLibraryDesign) {
    for (float stop_db : {40.0f, 60.0f})
        for (int n = 3; n < 420; n += 26)
            for (float fc : {0.0125f, 0.0291f, 0.0708f, 0.125f, 0.1667f, 0.25f, 0.4f}) {
                std::vector<float> ours(n), library(n);
                KaiserLowPass(n, fc, stop_db, ours.data());
                liquid_firdes_kaiser(n, fc, stop_db, 0.0f, library.data());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(std::memcmp(&ours[i], &library[i], sizeof(float)), 0)
                        << "n " << n << " fc " << fc << " stop " << stop_db << " tap " << i << ": "
                        << ours[i] << " vs " << library[i];
            }
}
