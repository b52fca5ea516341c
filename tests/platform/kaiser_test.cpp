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

// The filter's beta and the length estimate that sizes every filter of the front end, against the
// library's, over the attenuations on either side of its formula's breaks and transition widths
// from the narrowest the front end asks for to the widest the estimate takes (and out of range).
TEST(KaiserLowPass, BetaAndLengthAsTheLibraryGives) {
    for (float stop_db = 0.5f; stop_db < 120.0f; stop_db += 0.37f) {
        const float ours = KaiserBeta(stop_db), library = kaiser_beta_As(stop_db);
        ASSERT_EQ(std::memcmp(&ours, &library, sizeof(float)), 0) << "stop " << stop_db;
        for (float df : {0.001f, 0.0125f, 0.025f, 0.0417f, 0.1f, 0.1875f, 0.3f, 0.5f})
            ASSERT_EQ(KaiserLength(df, stop_db),
                      static_cast<int>(estimate_req_filter_len(df, stop_db)))
                << "df " << df << " stop " << stop_db;
    }
    EXPECT_EQ(KaiserLength(0.0f, 60.0f), 0);
    EXPECT_EQ(KaiserLength(0.6f, 60.0f), 0);
    EXPECT_EQ(KaiserLength(0.1f, 0.0f), 0);
}
