#include "platform/host/kaiser.h"

#include <gtest/gtest.h>

#include <complex>
// liquid.h needs <complex> first
#include <liquid/liquid.h>

#include <cmath>
#include <cstring>
#include <limits>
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

// The window's Bessel function on its own, over the arguments windows meet (0 to a little past
// the largest beta) and the edges where the library changes its form.
TEST(KaiserLowPass, BesselI0SameBitsAsTheLibrary) {
    std::vector<float> zs = {0.0f,  -0.0f,      1e-4f, 9.99e-4f,
                             1e-3f, 1.0001e-3f, 30.0f, std::numeric_limits<float>::infinity()};
    for (float z = 0.0f; z < 16.0f; z += 0.00173f) zs.push_back(z);
    for (float z : zs) {
        const float ours = KaiserBesselI0(z), library = liquid_besseli0f(z);
        ASSERT_EQ(std::memcmp(&ours, &library, sizeof(float)), 0)
            << "z " << z << ": " << ours << " vs " << library;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(KaiserBesselI0(nan)));
}
