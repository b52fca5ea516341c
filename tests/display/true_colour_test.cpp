// The full-colour picture beside the plane: what a received pixel keeps, and how the plane's own
// writes take over.
#include "display/true_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

// A picture larger than the picture area keeps its own pixels; the plane shows every pixel at the
// middle of the part of the picture that a plane pixel stands for.
TEST(TrueColour, LargePictureKeepsItsSizeAndThePlaneShowsItScaled) {
    HeadlessMachine m;
    ProfileScope standard(Profile::Standard);
    ResetPalette();
    struct ViewCase {
        int width, height, view_width, view_height;
    };
    for (ViewCase c :
         {ViewCase{640, 496, 320, 248}, ViewCase{800, 616, 320, 246}, ViewCase{640, 800, 204, 256},
          ViewCase{320, 256, 320, 256}, ViewCase{320, 240, 320, 240}, ViewCase{160, 120, 320, 240},
          ViewCase{320, 128, 320, 256}, ViewCase{100, 80, 300, 240}}) {
        PictureView v = ViewOf(c.width, c.height);
        EXPECT_EQ(v.width, c.view_width) << c.width << " x " << c.height;
        EXPECT_EQ(v.height, c.view_height) << c.width << " x " << c.height;
    }
    BeginLargePicture(320, 256);  // fits: no large picture
    EXPECT_FALSE(LargePictureActive());

    BeginLargePicture(640, 496);
    ASSERT_TRUE(LargePictureActive());
    int16_t px, py, px1, py1;
    EXPECT_FALSE(PlanePixelsShowing(0, 0, px, py, px1, py1));
    ASSERT_TRUE(PlanePixelsShowing(3, 5, px, py, px1, py1));
    EXPECT_EQ(px, 161);
    EXPECT_EQ(py, 50);
    EXPECT_EQ(px1, 162);
    EXPECT_EQ(py1, 51);
    EXPECT_FALSE(PlanePixelsShowing(640, 5, px, py, px1, py1));
    PutPictureColour(2, 4, {1, 2, 3});
    PutPictureColour(3, 5, {200, 100, 50});
    BeginPictureView();
    PutRgbPixel(161, 50, 200, 100, 50);
    EndPictureView();
    EXPECT_TRUE(Same(PictureColourAt(2, 4), {1, 2, 3}));
    EXPECT_TRUE(Same(PictureColourAt(3, 5), {200, 100, 50}));
    // Rows counted from 48 as the line loop counts them: 496 rows show in 248.
    EXPECT_EQ(PlaneRowAfter(48 + 496), 48 + 248);
    EXPECT_EQ(PlaneRowAfter(48 + 3), 48 + 2);

    std::string path = TempDir() + "/large.png";
    SaveFailure failure;
    ASSERT_EQ(WritePicturePngSilently(path.c_str(), 48 + 496, failure), 0);
    RgbPicture p;
    ASSERT_TRUE(ReadPngRgb(path, p));
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 496);
    EXPECT_EQ(p.At(3, 5)[0], 200);
    EXPECT_EQ(p.At(2, 4)[2], 3);

    // Drawn on over the picture (a label): the plane's pixel shows in the picture's colours.
    WritePixel(161, 50, 0xFF);
    EXPECT_TRUE(Same(PictureColourAt(2, 4), {252, 252, 255}));
    EXPECT_TRUE(Same(PictureColourAt(3, 5), {252, 252, 255}));
    EXPECT_TRUE(Same(PictureColourAt(4, 4), {0, 0, 0}));

    // An enlarged picture: each pixel shows as a whole block, every plane pixel of the view is
    // some pixel's, and the PNG keeps the picture's own size.
    for (ViewCase c : {ViewCase{160, 120, 2, 2}, ViewCase{320, 128, 1, 2}}) {
        BeginLargePicture(c.width, c.height);
        ASSERT_TRUE(LargePictureActive());
        int covered = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                ASSERT_TRUE(PlanePixelsShowing(x, y, px, py, px1, py1));
                EXPECT_EQ(px, 160 + c.view_width * x);
                EXPECT_EQ(py, 48 + c.view_height * y);
                covered += (px1 - px) * (py1 - py);
                EXPECT_EQ(px1 - px, c.view_width);
                EXPECT_EQ(py1 - py, c.view_height);
            }
        EXPECT_EQ(covered, 320 * (c.height * c.view_height));
        EXPECT_EQ(PlaneRowAfter(static_cast<int16_t>(48 + c.height)),
                  48 + c.height * c.view_height);
        ASSERT_EQ(WritePicturePngSilently(path.c_str(), 48 + c.height, failure), 0);
        ASSERT_TRUE(ReadPngRgb(path, p));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }

    ForgetAllTrueColour();
    EXPECT_FALSE(LargePictureActive());
    ASSERT_EQ(WritePicturePngSilently(path.c_str(), 288, failure), 0);
    ASSERT_TRUE(ReadPngRgb(path, p));
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
}

// A row drawn at once leaves the plane and the full colours as the same pixels drawn one by one
// would: the row's palette values, its own colours with or without full range, cut at the plane's
// edge, and plane pixels over a large picture's view drawn on.
TEST(TrueColour, RowWritesAreThePixelWritesOneByOne) {
    HeadlessMachine m;
    ProfileScope standard(Profile::Standard);
    ResetPalette();
    struct Case {
        int16_t x0, y;
        int n;
        bool full, large;
    };
    for (Case c : {Case{160, 48, 320, true, false}, Case{161, 49, 7, false, false},
                   Case{630, 399, 20, true, false}, Case{150, 60, 40, false, true}}) {
        std::vector<uint8_t> values(static_cast<size_t>(c.n));
        std::vector<Rgb> shown(values.size()), full(values.size());
        for (int i = 0; i < c.n; ++i) {
            values[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 5);
            shown[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 7,
                                             static_cast<uint8_t>(2 * i)};
            full[static_cast<size_t>(i)] = {9, static_cast<uint8_t>(i), 1};
        }
        const int visible = std::min(c.n, 640 - c.x0);
        auto draw = [&](bool by_row) {
            ClearPlane();
            if (c.large) BeginLargePicture(640, 496);
            UseFullRangeColours(c.full);
            if (by_row) {
                WritePixelRow(c.x0, c.y, values.data(), visible);
                PutTrueColourRow(c.x0, c.y, c.n, shown.data(), c.full ? full.data() : nullptr);
            } else {
                for (int i = 0; i < visible; ++i)
                    WritePixel(static_cast<int16_t>(c.x0 + i), c.y, values[static_cast<size_t>(i)]);
                for (int i = 0; i < c.n; ++i) {
                    const auto x = static_cast<int16_t>(c.x0 + i);
                    if (c.full)
                        PutTrueColours(x, c.y, shown[static_cast<size_t>(i)],
                                       full[static_cast<size_t>(i)]);
                    else
                        PutTrueColour(x, c.y, shown[static_cast<size_t>(i)]);
                }
            }
            std::vector<uint8_t> out = TrueColourRect(0, static_cast<int16_t>(c.y - 1), 640,
                                                      static_cast<int16_t>(c.y + 1));
            for (int16_t x = 0; x < 640; ++x) {
                uint8_t v;
                ReadPixel(x, c.y, &v);
                out.push_back(v);
            }
            if (c.large) {
                std::vector<uint8_t> rows = LargePictureRows(40);
                out.insert(out.end(), rows.begin(), rows.end());
                EndLargePicture();
            }
            return out;
        };
        EXPECT_EQ(draw(true), draw(false)) << c.x0 << ", " << c.y;
    }
}
