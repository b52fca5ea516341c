#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/picture_codec.h"

namespace {
// Flat stretches (runs), left-to-right ramps (where "sub" wins) and noise (where neither helps).
std::vector<uint8_t> TestPicture(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = rgb[(static_cast<size_t>(y) * width + x) * 3 + c];
                if (y < height / 3)
                    v = static_cast<uint8_t>(40 * c);
                else if (y < 2 * height / 3)
                    v = static_cast<uint8_t>(x * (c + 1) + y);
                else
                    v = static_cast<uint8_t>(random());
            }
    return rgb;
}
}  // namespace

// What is written must read back as the same pixels, with the library's own checks of the
// chunks' CRCs and the compressed stream, for odd sizes as well as the station's.
TEST(EncodePngRgb, DecodesToTheSamePixels) {
    for (auto [w, h] : {std::pair{320, 256}, {800, 616}, {1, 1}, {7, 3}, {2, 9}}) {
        const std::vector<uint8_t> rgb = TestPicture(w, h);
        std::vector<uint8_t> png, back;
        ASSERT_TRUE(EncodePngRgb(rgb.data(), w, h, png)) << w << " x " << h;
        int bw = 0, bh = 0;
        std::string error;
        ASSERT_TRUE(DecodePngRgb(png.data(), png.size(), 4096, 4096, back, bw, bh, error))
            << w << " x " << h << ": " << error;
        EXPECT_EQ(bw, w);
        EXPECT_EQ(bh, h);
        EXPECT_EQ(back, rgb) << w << " x " << h;
    }
}

TEST(EncodePngRgb, RefusesAnEmptyPicture) {
    std::vector<uint8_t> png{1, 2, 3};
    uint8_t pixel[3] = {0, 0, 0};
    EXPECT_FALSE(EncodePngRgb(pixel, 0, 5, png));
    EXPECT_FALSE(EncodePngRgb(pixel, 5, 0, png));
    EXPECT_TRUE(png.empty());
}
