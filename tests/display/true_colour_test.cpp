// The full-colour picture beside the plane: what a received pixel keeps, and how the plane's own
// writes take over.
#include "display/true_colour.h"

#include <gtest/gtest.h>

#include "display/plane.h"
#include "files/png_file.h"
#include "sstv/receive.h"
#include "support/audio.h"
#include "support/headless.h"
#include "support/picture.h"
#include "support/profile_scope.h"

namespace {
bool Same(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
}  // namespace

TEST(TrueColour, ReceivedPixelKeepsItsLevelsUntilThePlaneIsWrittenOver) {
    HeadlessMachine m;
    ProfileScope standard(Profile::Standard);
    ResetPalette();
    PutRgbPixel(200, 60, 123, 45, 210);
    uint8_t value;
    ReadPixel(200, 60, &value);
    EXPECT_EQ(value, NearestRedStep[123] * 32 + NearestGreenStep[45] * 4 + NearestBlueStep[210]);
    EXPECT_TRUE(Same(TrueColourAt(200, 60), {123, 45, 210}));
    // Levels outside 0 ... 255 are kept clamped, as the plane shows them.
    PutRgbPixel(201, 60, -40, 300, 128);
    EXPECT_TRUE(Same(TrueColourAt(201, 60), {0, 255, 128}));

    // Text, outlines and clears write the plane only: the pixel is then what the palette shows.
    WritePixel(200, 60, 0xFF);
    EXPECT_FALSE(HasTrueColour(200, 60));
    EXPECT_TRUE(Same(TrueColourAt(200, 60), {252, 252, 255}));
    ClearPictureArea();
    EXPECT_TRUE(Same(TrueColourAt(201, 60), {0, 0, 0}));
}

TEST(TrueColour, PngHoldsTheOwnColoursAndThePaletteColoursElsewhere) {
    HeadlessMachine m;
    ProfileScope standard(Profile::Standard);
    ResetPalette();
    ClearPictureArea();
    PutRgbPixel(160, 48, 10, 20, 30);
    WritePixel(161, 48, 0xFF);
    std::string path = TempDir() + "/p.png";
    SaveFailure failure;
    ASSERT_EQ(WritePngSilently(path.c_str(), 160, 48, 480, 288, failure), 0);
    RgbPicture p;
    ASSERT_TRUE(ReadPngRgb(path, p));
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 240);
    EXPECT_EQ(p.At(0, 0)[0], 10);
    EXPECT_EQ(p.At(0, 0)[2], 30);
    EXPECT_EQ(p.At(1, 0)[0], 252);
    EXPECT_EQ(p.At(2, 0)[1], 0);
    // A directory that does not exist: the step and the host's reason.
    EXPECT_EQ(WritePngSilently("/nonexistent-dir/p.png", 160, 48, 480, 288, failure), -1);
    EXPECT_EQ(failure.step, SaveStep::Create);
    EXPECT_NE(failure.error, 0);
}
