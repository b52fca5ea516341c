// Transmit picture creation: the dashed outline and its exact restore, the range keys and their
// limits, and the range copy from files of every depth, good, odd and broken.
#include "compose/transmit_picture.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <vector>

#include "compose/picture_file.h"
#include "compose_support.h"
#include "core/receiver_state.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "files/bmp.h"
#include "platform/dos.h"
#include "sstv/mode_table.h"
#include "support/picture.h"
#include "support/profile_scope.h"

namespace {
// A plane where every pixel differs from its neighbours.
void PaintPattern() {
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x) WritePixel(x, y, static_cast<int16_t>(x * 7 + y * 13));
}

std::vector<uint8_t> Plane() {
    const uint8_t* p = GraphicsPlaneBytes();
    return std::vector<uint8_t>(p, p + 640 * 400);
}

uint8_t Dash(int v) {
    return (v / 4) % 4 == 0 ? 0x00 : 0xFF;
}

// The test picture's pixel at picture column x, row y (from the top).
uint32_t Index(int x, int y) {
    return static_cast<uint32_t>((x * 3 + y * 5) & 0xFF);
}

// Every pixel of the plane outside the transmit area equals `v`.
bool OutsideIs(uint8_t v) {
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if ((x < 160 || x > 479 || y < 48 || y > 287) && PixelAt(x, y) != v) return false;
    return true;
}
int OpenFiles() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}
}  // namespace

using TransmitPictureTest = ComposeTest;

TEST_F(TransmitPictureTest, OutlineIsDashedOnThePlaneAndErasedPixelForPixel) {
    Start();
    ResetPalette();
    struct Case {
        int16_t xa, ya, xb, yb;
    } cases[] = {{160, 48, 479, 287},
                 {0, 0, 319, 239},
                 {320, 160, 639, 399},
                 {479, 287, 160, 48},
                 {5, 3, 324, 242}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xa << "," << c.ya);
        PaintPattern();
        std::vector<uint8_t> before = Plane();
        DrawRangeOutline(c.xa, c.ya, c.xb, c.yb);
        int l = std::min(c.xa, c.xb), r = std::max(c.xa, c.xb);
        int t = std::min(c.ya, c.yb), b = std::max(c.ya, c.yb);
        int wrong = 0;
        // (l, t) belongs to the top edge and the left edge; the left edge is drawn last.
        for (int x = l + 1; x < r; ++x) wrong += PixelAt(x, t) != Dash(x);
        for (int x = l; x < r; ++x) wrong += PixelAt(x, b) != Dash(x);
        for (int y = t; y < b; ++y) wrong += PixelAt(l, y) != Dash(y) || PixelAt(r, y) != Dash(y);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(PixelAt(r, b), before[b * 640 + r]);  // the corner is not part of it
        EXPECT_EQ(PixelAt(l + 1, t + 1), before[(t + 1) * 640 + l + 1]);
        EraseRangeOutline(c.xa, c.ya, c.xb, c.yb);
        EXPECT_TRUE(Plane() == before);
    }
}

TEST_F(TransmitPictureTest, RangeKeysStopAtTheLimits) {
    struct Case {
        const char* what;
        std::vector<uint32_t> keys;
        int16_t x, y;
    };
    auto times = [](int n, uint32_t k) { return std::vector<uint32_t>(n, k); };
    auto then = [](std::vector<uint32_t> v, uint32_t k) {
        v.push_back(k);
        return v;
    };
    const Case cases[] = {
        {"RET at once", {}, 160, 48},
        {"one step right and down", {key::Right, key::Down}, 161, 49},
        {"SHIFT+right 16 times reaches 320", times(16, Shifted(key::Right)), 320, 48},
        {"and no further", times(17, Shifted(key::Right)), 320, 48},
        {"SHIFT+down 11 times gives 158", times(11, Shifted(key::Down)), 160, 158},
        {"and stops at 160 on the 12th", times(12, Shifted(key::Down)), 160, 160},
        {"left stops at 0", then(times(17, Shifted(key::Left)), key::Left), 0, 48},
        {"up stops at 0", times(5, Shifted(key::Up)), 160, 0},
        {"other keys do nothing", {'a', key::F1, key::HomeClr}, 160, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(Keys(then(c.keys, key::Ret), 0.01));
        ResetPalette();
        PaintPattern();
        std::vector<uint8_t> before = Plane();
        int16_t x = -5, y = -5;
        ASSERT_EQ(ChooseSendRange(&x, &y), 1);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_TRUE(Plane() == before);  // the outline is gone
    }
    Start(Keys({key::Right, key::Esc}));
    int16_t x, y;
    EXPECT_EQ(ChooseSendRange(&x, &y), 0);
}

TEST_F(TransmitPictureTest, ExactPictureUnderTheStartingOutlineIsCopiedExactly) {
    WriteBytes("p.bmp", MakeBmp(8, 320, 240, Index));
    Start();
    ResetPalette();
    PaintPattern();
    ASSERT_EQ(LoadSendRange("p.bmp", 160, 48, 479, 287), 0);
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) wrong += PixelAt(160 + x, 48 + y) != Index(x, y);
    EXPECT_EQ(wrong, 0);
    // The grey ramp palette: darkest entry 0, brightest 255.
    EXPECT_EQ(BackgroundPixel, 0);
    EXPECT_EQ(ForegroundPixel, 255);
    EXPECT_TRUE(OutsideIs(0));
}

// A 24-bit picture copied into the transmit area keeps each pixel's own colour there, and the
// outline drawn over it and erased gives the colours back; an 8-bit picture has none.
TEST_F(TransmitPictureTest, FullColourRangeKeepsItsColoursUnderTheOutline) {
    auto colour = [](int x, int y) {
        return static_cast<uint32_t>((x * 3 + 1) & 0xFF) << 16 |
               static_cast<uint32_t>((y * 7 + 2) & 0xFF) << 8 |
               static_cast<uint32_t>((x + y) & 0xFF);
    };
    WriteBytes("full.bmp", MakeBmp(24, 330, 250, colour));
    WriteBytes("eight.bmp", MakeBmp(8, 320, 240, Index));
    Start();
    ResetPalette();
    ASSERT_EQ(LoadSendRange("full.bmp", 165, 50, 484, 289), 0);
    auto wrong = [&] {
        int n = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                auto px = static_cast<int16_t>(160 + x), py = static_cast<int16_t>(48 + y);
                uint32_t want = colour(x + 5, y + 2);
                Rgb c = TrueColourAt(px, py);
                n += !HasTrueColour(px, py) || c.r != want >> 16 || c.g != ((want >> 8) & 0xFF) ||
                     c.b != (want & 0xFF) ||
                     PixelAt(px, py) != TruncatedPixelValue({c.r, c.g, c.b});
            }
        return n;
    };
    EXPECT_EQ(wrong(), 0);
    for (auto [x, y] : {std::pair{160, 48}, {200, 100}, {320, 160}}) {
        auto x1 = static_cast<int16_t>(x + 319), y1 = static_cast<int16_t>(y + 239);
        DrawRangeOutline(static_cast<int16_t>(x), static_cast<int16_t>(y), x1, y1);
        EraseRangeOutline(static_cast<int16_t>(x), static_cast<int16_t>(y), x1, y1);
    }
    EXPECT_EQ(wrong(), 0) << "after the outline";

    ASSERT_EQ(LoadSendRange("eight.bmp", 160, 48, 479, 287), 0);
    int own = 0;
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x) own += HasTrueColour(x, y);
    EXPECT_EQ(own, 0);
}

// The original station takes the block one pixel above and left of the outline and puts it on
// rows 49 to 288: RET at once over a 320 x 240 picture leaves column 160 and rows 48 and 49 in
// the background colour and drops the picture's last column and row.
TEST_F(TransmitPictureTest, OriginalProfileTakesTheBlockAboveAndLeftOntoRows49To288) {
    ProfileScope original(Profile::Original);
    WriteBytes("p.bmp", MakeBmp(8, 320, 240, [](int x, int y) { return Index(x, y) | 1; }));
    Start(Keys({key::Ret}, 0.01));
    ResetPalette();
    int16_t x = 0, y = 0;
    ASSERT_EQ(ChooseSendRange(&x, &y), 1);
    EXPECT_EQ(x, 159);
    EXPECT_EQ(y, 47);
    ASSERT_EQ(
        LoadSendRange("p.bmp", x, y, static_cast<int16_t>(x + 319), static_cast<int16_t>(y + 239)),
        0);
    int wrong = 0;
    for (int r = 0; r < 239; ++r)
        for (int k = 0; k < 319; ++k) wrong += PixelAt(161 + k, 50 + r) != (Index(k, r) | 1);
    EXPECT_EQ(wrong, 0);
    for (int k = 160; k < 480; ++k) {
        EXPECT_EQ(PixelAt(k, 48), 0) << k;
        EXPECT_EQ(PixelAt(k, 49), 0) << k;
    }
    for (int r = 48; r <= 288; ++r) EXPECT_EQ(PixelAt(160, r), 0) << r;
}

TEST_F(TransmitPictureTest, LargePictureAtTheOutlinesLimitKeepsItsLastColumnAndRow) {
    WriteBytes("big.bmp", MakeBmp(24, 640, 400, [](int x, int y) {
                   return static_cast<uint32_t>((x == 639 || y == 399) ? 0xFFFFFF : 0x204080);
               }));
    Start();
    ResetPalette();
    BackgroundPixel = 0x11;  // the plane is cleared with the colour in force before the load
    ASSERT_EQ(LoadSendRange("big.bmp", 320, 160, 639, 399), 0);
    EXPECT_EQ(PixelAt(479, 200), 0xFF);  // picture column 639
    EXPECT_EQ(PixelAt(300, 287), 0xFF);  // picture row 399
    EXPECT_EQ(PixelAt(478, 286), 0x2A);  // red 20h, green 40h, blue 80h
    EXPECT_EQ(BackgroundPixel, 0);
    EXPECT_EQ(ForegroundPixel, 0xFF);
    EXPECT_TRUE(OutsideIs(0x11));
}

TEST_F(TransmitPictureTest, EveryDepthTakesItsPixelsAndColours) {
    struct Case {
        const char* what;
        int bits, width, height;
        int16_t left, top;  // the range corner
        int16_t fg_before, bg_before, fg_after, bg_after;
    } cases[] = {
        {"1 bit keeps the colours", 1, 9, 5, 160, 48, 0x12, 0x34, 0x12, 0x34},
        {"4 bits, odd corner", 4, 5, 5, 161, 48, 0x12, 0x34, 0xFF, 0x00},
        {"8 bits picks darkest and brightest", 8, 7, 3, 160, 48, 0x12, 0x34, 0xFF, 0x00},
        {"24 bits", 24, 3, 4, 160, 48, 0x12, 0x34, 0xFF, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pixel = [&](int x, int y) -> uint32_t {
            if (c.bits == 24) return 0x400000u * (x + 1) + 0x80 + 0x1000u * y;  // red, green, blue
            int range = 1 << (c.bits < 8 ? c.bits : 8);
            return static_cast<uint32_t>((x + 2 * y + 1) % range);
        };
        WriteBytes("d.bmp", MakeBmp(c.bits, c.width, c.height, pixel, [&](int i) {
                       return static_cast<uint32_t>(c.bits == 8 ? 0x010101 * i : 0x010203 * i);
                   }));
        Start();
        ResetPalette();
        ForegroundPixel = c.fg_before;
        BackgroundPixel = c.bg_before;
        ASSERT_EQ(LoadSendRange("d.bmp", c.left, c.top, c.left + 319, c.top + 239), 0);
        EXPECT_EQ(ForegroundPixel, c.fg_after);
        EXPECT_EQ(BackgroundPixel, c.bg_after);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                int px = 160 + x, py = 48 + y;  // natural placement
                if (px < c.left) continue;
                uint32_t v = pixel(x, y);
                uint8_t want = c.bits == 24 ? static_cast<uint8_t>(((v >> 16) & 0xE0) |
                                                                   (((v >> 8) & 0xFF) >> 5) << 2 |
                                                                   ((v & 0xFF) >> 6))
                                            : static_cast<uint8_t>(v);
                EXPECT_EQ(PixelAt(160 + px - c.left, 48 + py - c.top), want) << x << "," << y;
            }
        // Nothing beside the picture: no padding nibble or bit, nothing past the area.
        EXPECT_TRUE(OutsideIs(static_cast<uint8_t>(c.bg_before)));
        EXPECT_EQ(PixelAt(160 + c.width - (c.left - 160), 48), c.bg_before);
        if (c.bits == 1) {
            uint8_t rgb[3];
            GraphicsPaletteRgb(1, rgb);
            EXPECT_EQ(rgb[0], 1);  // entry 1 of the file: red 1, green 2, blue 3
            EXPECT_EQ(rgb[2], 3);
        }
    }
}

TEST_F(TransmitPictureTest, TwentyFourBitPixelConversion) {
    WriteBytes("c.bmp", MakeBmp(24, 1, 1, [](int, int) { return 0x4080FFu; }));
    Start();
    ASSERT_EQ(LoadSendRange("c.bmp", 160, 48, 479, 287), 0);
    EXPECT_EQ(PixelAt(160, 48), 0x53);
}

TEST_F(TransmitPictureTest, BadFilesAreRefusedAndTheFileAlwaysClosed) {
    std::string good = MakeBmp(8, 320, 240, Index);
    struct Case {
        const char* what;
        std::string bytes;
        int16_t result;
        bool plane_kept;  // refused before the plane is touched
    } cases[] = {
        {"empty", "", -1, true},
        {"not BM", "XY" + good.substr(2), -1, true},
        {"short header", good.substr(0, 30), -1, true},
        {"too wide", MakeBmp(8, 641, 1, Index), -1, true},
        {"compressed",
         [&] {
             std::string s = good;
             s[30] = 1;
             return s;
         }(),
         -1, true},
        {"palette cut", good.substr(0, 54 + 500), -1, true},
        {"rows cut", good.substr(0, good.size() - 1000), -1, false},
        {"16 bits: cleared, nothing drawn", MakeBmp(16, 10, 10, Index), 0, false},
        {"16 colours, data offset inside the palette",
         [&] {
             std::string s =
                 BmpBytes({.bits = 8, .width = 4, .height = 4, .colours_used = 16}, Index);
             PutField32(s, 10, 54 + 32);
             return s;
         }(),
         -1, true},
        {"data offset past the end",
         [&] {
             std::string s = good;
             PutField32(s, 10, static_cast<uint32_t>(s.size() + 1));
             return s;
         }(),
         -1, true},
    };
    int files_before = OpenFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("bad.bmp", c.bytes);
        Start(Keys(std::vector<uint32_t>(1, key::Space)));  // answers message 3
        ResetPalette();
        PaintPattern();
        std::vector<uint8_t> before = Plane();
        EXPECT_EQ(LoadSendRange("bad.bmp", 160, 48, 479, 287), c.result);
        if (c.plane_kept) {
            EXPECT_TRUE(Plane() == before);
        } else if (c.result == 0) {
            EXPECT_TRUE(OutsideIs(0));
            EXPECT_EQ(PixelAt(200, 100), 0);
        }
    }
    // The original profile reads a negative height as no rows at all.
    {
        ProfileScope original(Profile::Original);
        std::string s = MakeBmp(8, 4, 4, Index);
        PutField32(s, 22, static_cast<uint32_t>(-4));
        WriteBytes("bad.bmp", s);
        Start();
        ResetPalette();
        PaintPattern();
        EXPECT_EQ(LoadSendRange("bad.bmp", 160, 48, 479, 287), 0);
        EXPECT_TRUE(OutsideIs(0));
        EXPECT_EQ(PixelAt(160, 48), 0);
    }
    // A file that cannot be opened at all.
    Start(Keys({key::Space}));
    EXPECT_EQ(LoadSendRange("missing.bmp", 160, 48, 479, 287), -1);
    EXPECT_EQ(OpenFiles(), files_before);  // every way out closed the file
}

// Files as other programs write them give the range exactly as the same picture written
// plainly: the same plane, the same palette, the same two colours.
TEST_F(TransmitPictureTest, LegalLayoutsCopyLikeThePlainFile) {
    Start();
    auto load = [&](const std::string& bytes) {
        WriteBytes("v.bmp", bytes);
        ResetPalette();
        PaintPattern();
        EXPECT_EQ(LoadSendRange("v.bmp", 160, 48, 479, 287), 0);
        std::vector<uint8_t> shown = Plane();
        for (int i = 0; i < 256; ++i) {
            uint8_t rgb[3];
            GraphicsPaletteRgb(i, rgb);
            shown.insert(shown.end(), rgb, rgb + 3);
        }
        shown.push_back(static_cast<uint8_t>(BackgroundPixel));
        shown.push_back(static_cast<uint8_t>(ForegroundPixel));
        return shown;
    };
    for (const BmpVariant& v : LegalBmpVariants()) {
        SCOPED_TRACE(v.what);
        std::vector<uint8_t> plain = load(v.plain);
        EXPECT_TRUE(load(v.file) == plain);
    }
}

// A PNG range copies exactly as the BMP of the same pixels does; a picture fitted to a mode takes
// each pixel from its own place (the nearest where the sizes differ), at full size beside the
// plane for a large mode and in the transmit area for the others.
TEST_F(TransmitPictureTest, PngRangesAndPicturesFittedToTheMode) {
    auto colour = [](int x, int y) {
        return static_cast<uint32_t>((x * 3 + 1) & 0xFF) << 16 |
               static_cast<uint32_t>((y * 7 + 2) & 0xFF) << 8 |
               static_cast<uint32_t>((x + y) & 0xFF);
    };
    auto picture = [&](int w, int h) {
        RgbPicture p;
        p.width = w, p.height = h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t c = colour(x, y);
                p.rgb.insert(p.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
            }
        return p;
    };
    auto same = [&](Rgb c, int x, int y) {
        uint32_t want = colour(x, y);
        return c.r == (want >> 16) && c.g == ((want >> 8) & 0xFF) && c.b == (want & 0xFF);
    };
    WriteBytes("range.bmp", MakeBmp(24, 330, 250, colour));
    ASSERT_TRUE(WritePngRgb(dir_ + "/range.PNG", picture(330, 250)));
    ASSERT_TRUE(WritePngRgb(dir_ + "/big.png", picture(640, 496)));
    WriteBytes("big.bmp", MakeBmp(24, 640, 496, colour));
    WriteBytes("small.bmp", MakeBmp(24, 320, 240, colour));
    Start();

    std::vector<uint8_t> from_bmp;
    for (const char* file : {"range.bmp", "range.PNG"}) {
        ResetPalette();
        ASSERT_EQ(LoadSendRange(file, 165, 50, 484, 289), 0) << file;
        if (from_bmp.empty()) from_bmp = Plane();
        EXPECT_EQ(Plane(), from_bmp) << file;
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                wrong += !same(TrueColourAt(int16_t(160 + x), int16_t(48 + y)), x + 5, y + 2);
        EXPECT_EQ(wrong, 0) << file;
    }

    struct Case {
        const char* file;
        int16_t mode;
        int width, height;  // the file's
    } cases[] = {
        {"big.png", Pd120, 640, 496},
        {"big.bmp", Pd120, 640, 496},
        {"small.bmp", Pd120, 320, 240},
        {"big.png", ScottieS1, 640, 496},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + ModeTable[c.mode].Name);
        RgbPicture24 p;
        std::string why;
        ASSERT_TRUE(ReadSendPicture(c.file, p, why)) << why;
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        PlacePictureForMode(p, c.mode);
        const int w = ModeTable[c.mode].Width, h = ModeTable[c.mode].LineCount;
        EXPECT_EQ(LargePictureActive(), ModeHasLargePicture(c.mode));
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Rgb got = LargePictureActive() ? PictureColourAt(x, y)
                                               : TrueColourAt(int16_t(160 + x), int16_t(48 + y));
                wrong += !same(got, x * c.width / w, y * c.height / h);
            }
        EXPECT_EQ(wrong, 0);
    }
    EndLargePicture();

    WriteBytes("bad.png", "not a picture");
    RgbPicture24 p;
    std::string why;
    EXPECT_FALSE(ReadSendPicture("bad.png", p, why));
    EXPECT_FALSE(why.empty());
    WriteBytes("huge.bmp", MakeBmp(24, 801, 10, colour));
    EXPECT_FALSE(ReadSendPicture("huge.bmp", p, why));
}
