// BMP files: the layout written, the round trip, safe replacement, and files read from anywhere.
#include "files/bmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "display/plane.h"
#include "platform/graphics.h"
#include "support/audio.h"
#include "support/bmp_file.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/profile_scope.h"
#include "support/workdir.h"

namespace {
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
void WriteAll(const std::string& path, const std::vector<uint8_t>& d) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
}
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t{d[at + 3]} << 24;
}
void Put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A file with the two headers and `body` (the palette of the depth, then the rows) after them.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, const std::vector<uint8_t>& body,
                         uint32_t compression = 0) {
    std::vector<uint8_t> d(54 + body.size(), 0);
    d[0] = 'B';
    d[1] = 'M';
    Put32(d, 10, 54 + (bits == 1 ? 8 : bits == 4 ? 64 : bits == 8 ? 1024 : 0));
    Put32(d, 14, 40);
    Put32(d, 18, static_cast<uint32_t>(w));
    Put32(d, 22, static_cast<uint32_t>(h));
    d[26] = 1;
    d[28] = static_cast<uint8_t>(bits);
    Put32(d, 30, compression);
    std::copy(body.begin(), body.end(), d.begin() + 54);
    return d;
}

uint8_t Pixel(int x, int y) {
    uint8_t v;
    ReadPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), &v);
    return v;
}

void Fill(std::function<uint8_t(int, int)> f) {
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            WritePixel(static_cast<int16_t>(x), static_cast<int16_t>(y), f(x, y));
}

uint8_t Pattern(int x, int y) {
    return static_cast<uint8_t>(x * 7 + y * 13);
}

// Runs `f`; a dialog that waits for a key ends the headless run, leaving its text on row 23.
struct Outcome {
    int result;
    std::string row23;
};
Outcome Call(const std::function<int()>& f) {
    Outcome o{99, ""};
    try {
        o.result = f();
    } catch (const MachineRunEnded&) {
    }
    o.row23 = ScreenRow(23);
    return o;
}
}  // namespace

TEST(Bmp, WrittenLayoutOfA240LinePicture) {
    HeadlessMachine m;
    ResetPalette();
    Fill(Pattern);
    std::string path = TempDir() + "/05191432.bmp";
    ASSERT_EQ(WriteBmp(path.c_str(), 160, 48, 480, 288), 0);
    std::vector<uint8_t> d = ReadAll(path);
    ASSERT_EQ(d.size(), 77878u);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    EXPECT_EQ(U32(d, 2), 77878u);
    EXPECT_EQ(U32(d, 10), 1078u);
    EXPECT_EQ(U32(d, 14), 40u);
    EXPECT_EQ(U32(d, 18), 320u);
    EXPECT_EQ(U32(d, 22), 240u);
    EXPECT_EQ(d[28], 8);
    EXPECT_EQ(U32(d, 34), 76800u);
    EXPECT_EQ(U32(d, 46), 256u);
    EXPECT_EQ(U32(d, 50), 256u);
    // Palette entry r*32 + g*4 + b holds the level tables' values.
    EXPECT_EQ(d[54 + 4 * 0xFF + 0], BlueLevels[3]);
    EXPECT_EQ(d[54 + 4 * (5 * 32 + 2 * 4 + 1) + 1], GreenLevels[2]);
    EXPECT_EQ(d[54 + 4 * (5 * 32 + 2 * 4 + 1) + 2], RedLevels[5]);
    EXPECT_EQ(d[1078], Pattern(160, 287));
    EXPECT_EQ(d.back(), Pattern(479, 48));
    // No temporary file stays behind.
    EXPECT_TRUE(ReadAll(path + ".tmp").empty());
}

TEST(Bmp, RoundTripAndReplacement) {
    HeadlessMachine m;
    ResetPalette();
    Fill(Pattern);
    std::string path = TempDir() + "/pic.bmp";
    ASSERT_EQ(WriteBmp(path.c_str(), 160, 48, 480, 304), 0);
    EXPECT_EQ(ReadAll(path).size(), 82998u);
    Fill([](int, int) { return uint8_t{0x55}; });
    BackgroundPixel = 7;
    ForegroundPixel = 9;
    ASSERT_EQ(ReadBmp(path.c_str()), 0);
    for (int y = 48; y < 304; y += 17)
        for (int x = 160; x < 480; x += 13) ASSERT_EQ(Pixel(x, y), Pattern(x, y)) << x << "," << y;
    EXPECT_EQ(Pixel(159, 100), 0x55);  // outside the picture area: untouched
    EXPECT_EQ(BackgroundPixel, 0x00);
    EXPECT_EQ(ForegroundPixel, 0xFF);

    // A second save under the same name replaces the first.
    Fill([](int, int) { return uint8_t{0x21}; });
    ASSERT_EQ(WriteBmp(path.c_str(), 160, 48, 480, 304), 0);
    EXPECT_EQ(ReadAll(path)[1078], 0x21);
}

TEST(Bmp, FailedSavesKeepTheEarlierFile) {
    HeadlessMachine m;
    ResetPalette();
    Fill(Pattern);
    std::string dir = TempDir();
    std::string path = dir + "/keep.bmp";
    ASSERT_EQ(WriteBmp(path.c_str(), 160, 48, 480, 288), 0);
    std::vector<uint8_t> before = ReadAll(path);

    // A disk that fills up during the write: message 4, the partial file removed.
    Fill([](int, int) { return uint8_t{0x33}; });
    Outcome full;
    {
        FileSizeLimit disk(20000);
        full = Call([&] { return WriteBmp(path.c_str(), 160, 48, 480, 288); });
    }
    EXPECT_NE(full.row23.find("ｴﾗｰ4 ディスクに空きがありません"), std::string::npos) << full.row23;
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(ReadAll(path + ".tmp").empty());

    // A directory that does not exist: message 0.
    Outcome missing =
        Call([&] { return WriteBmp((dir + "/no/such.bmp").c_str(), 160, 48, 480, 288); });
    EXPECT_NE(missing.row23.find("ｴﾗｰ0"), std::string::npos) << missing.row23;
}

TEST(Bmp, PixelLayoutsOfEachDepth) {
    HeadlessMachine m;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int x, y;  // plane position checked
        uint8_t value;
    };
    std::vector<uint8_t> pal2(8, 0), pal16(64, 0), pal256(1024, 0);
    auto with = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        // 24 bits, blue 255, green 128, red 200: C0h | 10h | 03h.
        {"24-bit colour", Bmp(1, 1, 24, {255, 128, 200, 0}), 160, 48, 0xD3},
        // 3 pixels of 24 bits: rows of 12 bytes (9 of pixels, 3 of padding), so the top row
        // starts at byte 12, with red E0h.
        {"24-bit row length", Bmp(3, 2, 24, {0, 0, 0,    0, 0, 0, 0, 0, 0xE0, 9, 9, 9,  //
                                             0, 0, 0xE0, 0, 0, 0, 0, 0, 0,    7, 7, 7}),
         160, 48, 0xE0},
        // 1 bit, 9 wide: the ninth pixel is the top bit of the second byte; rows of 4 bytes.
        {"1-bit ninth pixel", Bmp(9, 1, 1, with(pal2, {0x00, 0x80, 0xFF, 0xFF})), 168, 48, 1},
        {"1-bit eighth pixel", Bmp(9, 1, 1, with(pal2, {0x01, 0x00, 0xFF, 0xFF})), 167, 48, 1},
        {"1-bit padding not drawn", Bmp(9, 1, 1, with(pal2, {0x00, 0x7F, 0xFF, 0xFF})), 169, 48, 0},
        // 4 bits, 5 wide: the fifth pixel is the high nibble of the third byte.
        {"4-bit fifth pixel", Bmp(5, 1, 4, with(pal16, {0x12, 0x34, 0x5F, 0xFF})), 164, 48, 5},
        {"4-bit second pixel", Bmp(5, 1, 4, with(pal16, {0x12, 0x34, 0x5F, 0xFF})), 161, 48, 2},
        // Placement: 400 x 300 at (120, 48), 640 x 352 at (0, 23); bottom row first.
        {"400 x 300", Bmp(400, 300, 8, with(pal256, std::vector<uint8_t>(400 * 300, 0x42))), 120,
         48, 0x42},
        {"640 x 352 top", Bmp(640, 352, 8, with(pal256, std::vector<uint8_t>(640 * 352, 0x43))), 0,
         23, 0x43},
        {"640 x 400 fills the plane",
         Bmp(640, 400, 8, with(pal256, std::vector<uint8_t>(640 * 400, 0x44))), 639, 399, 0x44},
    };
    std::string dir = TempDir();
    for (Profile profile : {Profile::Standard, Profile::Original}) {
        ProfileScope scope(profile);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.what << (profile == Profile::Original ? " (original)" : ""));
            Fill([](int, int) { return uint8_t{0xAA}; });
            std::string path = dir + "/t.bmp";
            WriteAll(path, c.file);
            ASSERT_EQ(ReadBmp(path.c_str()), 0);
            EXPECT_EQ(Pixel(c.x, c.y), c.value);
        }
    }
}

TEST(Bmp, PaletteFilesAndDefinedOutcomes) {
    HeadlessMachine m;
    std::string path = TempDir() + "/p.bmp";
    // An all-black 8-bit palette: background 0, foreground stays FFh.
    WriteAll(path, Bmp(2, 2, 8, std::vector<uint8_t>(1024 + 8, 0)));
    ASSERT_EQ(ReadBmp(path.c_str()), 0);
    EXPECT_EQ(BackgroundPixel, 0);
    EXPECT_EQ(ForegroundPixel, 0xFF);
    uint8_t g, r, b;
    ReadPaletteEntry(0xFF, &g, &r, &b);
    EXPECT_EQ(r + g + b, 0);

    // The original profile: a negative height passes, the palette is loaded, nothing is drawn,
    // the result is 0.
    ProfileScope original(Profile::Original);
    std::vector<uint8_t> pal(1024, 0);
    pal[4 * 7 + 2] = 200;  // entry 7 red
    std::vector<uint8_t> body = pal;
    body.insert(body.end(), 16, 7);
    Fill([](int, int) { return uint8_t{0xAA}; });
    WriteAll(path, Bmp(4, -4, 8, body));
    ASSERT_EQ(ReadBmp(path.c_str()), 0);
    ReadPaletteEntry(7, &g, &r, &b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(Pixel(160, 48), BackgroundPixel);  // the picture area was cleared
    EXPECT_EQ(Pixel(100, 48), 0xAA);

    // Nor are the header size and the data offset consulted: the rows follow the full palette.
    std::vector<uint8_t> odd = Bmp(1, 1, 8, body);
    Put32(odd, 10, 0);
    Put32(odd, 14, 12);
    WriteAll(path, odd);
    ASSERT_EQ(ReadBmp(path.c_str()), 0);
    EXPECT_EQ(Pixel(160, 48), 7);

    // An unsupported depth: the area is cleared, nothing drawn, the result is 0.
    for (Profile profile : {Profile::Standard, Profile::Original}) {
        ProfileScope scope(profile);
        WriteAll(path, Bmp(2, 2, 16, std::vector<uint8_t>(8, 0x77)));
        Fill([](int, int) { return uint8_t{0xAA}; });
        ASSERT_EQ(ReadBmp(path.c_str()), 0);
        EXPECT_EQ(Pixel(160, 48), 0);
    }
}

// Files as other programs write them show exactly as the same picture written plainly: the
// same indexes on the whole plane, the same 256 palette colours, the same two colours.
TEST(Bmp, LegalLayoutsShowLikeThePlainFile) {
    HeadlessMachine m;
    struct Shown {
        std::vector<uint8_t> plane, palette;
        int16_t background, foreground;
        bool operator==(const Shown&) const = default;
    };
    std::string path = TempDir() + "/v.bmp";
    auto show = [&](const std::string& bytes) {
        ResetPalette();
        Fill(Pattern);
        WriteFile(path, bytes);
        EXPECT_EQ(Call([&] { return ReadBmp(path.c_str()); }).result, 0);
        Shown s{{GraphicsPlaneBytes(), GraphicsPlaneBytes() + 640 * 400},
                {},
                BackgroundPixel,
                ForegroundPixel};
        for (int i = 0; i < 256; ++i) {
            uint8_t rgb[3];
            GraphicsPaletteRgb(i, rgb);
            s.palette.insert(s.palette.end(), rgb, rgb + 3);
        }
        return s;
    };
    for (const BmpVariant& v : LegalBmpVariants()) {
        SCOPED_TRACE(v.what);
        Shown plain = show(v.plain);
        ASSERT_NE(plain.plane[48 * 640 + 160], Pattern(160, 48));  // the picture is there
        EXPECT_TRUE(show(v.file) == plain);
    }
}

TEST(Bmp, RejectedFilesLeaveThePlaneAlone) {
    HeadlessMachine m;
    std::vector<uint8_t> good = Bmp(2, 2, 24, std::vector<uint8_t>(16, 0x11));
    auto edited = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> d = good;
        Put32(d, at, v);
        return d;
    };
    std::string pal16 = BmpBytes({.bits = 8, .width = 2, .height = 2, .colours_used = 16},
                                 [](int, int) { return 1u; });
    auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    auto at_offset = [&](uint32_t offset) {
        std::vector<uint8_t> d = bytes(pal16);
        Put32(d, 10, offset);
        return d;
    };
    std::string v5 = BmpBytes({.bits = 24, .width = 2, .height = 2, .header_bytes = 124},
                              [](int, int) { return 0x808080u; });
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        BmpFault fault;
    };
    std::vector<uint8_t> not_bm = good;
    not_bm[1] = 'X';
    const Case cases[] = {
        {"empty", {}, BmpFault::NotBmp},
        {"short file header", std::vector<uint8_t>(good.begin(), good.begin() + 10),
         BmpFault::ShortHeaders},
        {"short information header", std::vector<uint8_t>(good.begin(), good.begin() + 40),
         BmpFault::ShortHeaders},
        {"cut within a 124-byte header", bytes(v5.substr(0, 100)), BmpFault::ShortHeaders},
        {"signature", not_bm, BmpFault::NotBmp},
        {"12-byte header", edited(14, 12), BmpFault::HeaderSize},
        {"width 641", edited(18, 641), BmpFault::TooLarge},
        {"height 401", edited(22, 401), BmpFault::TooLarge},
        {"top-down, 401 rows", edited(22, static_cast<uint32_t>(-401)), BmpFault::TooLarge},
        {"the most negative height", edited(22, 0x80000000u), BmpFault::TooLarge},
        {"huge width", edited(18, 0x7FFFFFFF), BmpFault::TooLarge},
        {"compression", edited(30, 1), BmpFault::Compressed},
        {"data offset 0", edited(10, 0), BmpFault::DataOffset},
        {"data offset inside the headers", edited(10, 53), BmpFault::DataOffset},
        {"data offset inside a short palette", at_offset(54 + 63), BmpFault::DataOffset},
        {"data offset past the end", at_offset(4000), BmpFault::DataPastEnd},
        {"cut within a short palette", bytes(pal16.substr(0, 54 + 40)), BmpFault::EndsEarly},
    };
    std::string path = TempDir() + "/bad.bmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetPalette();
        Fill([](int, int) { return uint8_t{0xAA}; });
        uint8_t before[3], after[3];
        GraphicsPaletteRgb(0xE0, before);
        WriteAll(path, c.file);
        BmpFault fault = BmpFault::None;
        Outcome o = Call([&] { return ReadBmp(path.c_str(), &fault); });
        EXPECT_NE(o.row23.find("ｴﾗｰ3 ファイルが異常です"), std::string::npos);
        EXPECT_EQ(fault, c.fault) << BmpFaultText(fault);
        EXPECT_EQ(Pixel(200, 100), 0xAA);
        EXPECT_EQ(ForegroundPixel, 0xFF);
        GraphicsPaletteRgb(0xE0, after);
        EXPECT_TRUE(std::equal(before, before + 3, after));  // the display palette untouched
    }
    BmpFault fault = BmpFault::None;
    Outcome missing = Call([&] { return ReadBmp((path + ".none").c_str(), &fault); });
    EXPECT_NE(missing.row23.find("ｴﾗｰ3"), std::string::npos);
    EXPECT_EQ(fault, BmpFault::CannotOpen);
}

TEST(Bmp, FileEndingEarlyShowsTheRowsReadAndSaysSo) {
    HeadlessMachine m;
    // 2 x 3, 24 bits: rows of 8 bytes; only the first (bottom) row and half the second are there.
    std::vector<uint8_t> rows = {0, 0, 0xE0, 0, 0, 0xE0, 0, 0, 0, 0, 0xE0, 0};
    std::string path = TempDir() + "/short.bmp";
    WriteAll(path, Bmp(2, 3, 24, rows));
    Fill([](int, int) { return uint8_t{0xAA}; });
    Outcome o = Call([&] { return ReadBmp(path.c_str()); });
    EXPECT_NE(o.row23.find("ｴﾗｰ3"), std::string::npos);
    EXPECT_EQ(Pixel(160, 50), 0xE0);  // the bottom row
    EXPECT_EQ(Pixel(160, 49), 0);     // the cut row: not drawn, cleared
}
