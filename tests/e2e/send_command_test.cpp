// `tevano send` from the outside: what it refuses and how it says so, and that a refused run
// leaves no recording behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

#include "support/audio.h"
#include "support/bmp_file.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run.h"

namespace {
// The tests here write small or deliberately odd pictures into a temporary directory, run the real
// program through Send, and judge it by exit status, printed text and the files it leaves. Send
// puts the subcommand in front of the arguments, returns the exit status and fills `out` with what
// was printed. Refusals are checked by message and by missing recordings, accepted layouts by
// comparing whole recordings byte for byte.
int Send(const std::string& args, std::string& out) {
    return RunTevano("send " + args, out);
}

// The header describes a full 16 x 16 picture whatever `rows_present` says, so a smaller count
// gives a file that ends early: 5 rows make 54 + 5 * 48 = 294 bytes where the header announces
// 822. A row is 16 * 3 = 48 bytes, already a multiple of four, so it needs no padding.
void WriteGreyBmp(const std::string& path, int rows_present) {
    unsigned char h[54] = {'B', 'M'};
    // BMP numbers are stored low byte first, whatever the host's order: 822 (0x336) becomes 36 03
    // 00 00.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, 54 + 16 * 48), put32(10, 54), put32(14, 40), put32(18, 16), put32(22, 16);
    // Planes and bits per pixel are 16-bit fields; their high bytes stay zero from the array's
    // initialisation.
    h[26] = 1, h[28] = 24;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<char*>(h), 54);
    std::string rows(static_cast<size_t>(rows_present) * 48, static_cast<char>(0x60));
    f.write(rows.data(), static_cast<std::streamsize>(rows.size()));
}
}  // namespace

TEST(SendCommand, RefusesWithAClearMessage) {
    std::string dir = TempDir();
    std::string good = dir + "/good.bmp", truncated = dir + "/short.bmp", text = dir + "/x.bmp";
    WriteGreyBmp(good, 16);
    WriteGreyBmp(truncated, 5);
    std::ofstream(text) << "not a picture";
    // Files that other programs could write, each refused for a reason of its own.
    auto odd = [&](const std::string& name, BmpLayout l, size_t field, uint32_t value) {
        std::string s = BmpBytes(l, [](int x, int y) { return static_cast<uint32_t>(x + y); });
        // Field 0 means "leave the file as built"; the offset is free for that because the
        // signature stands there.
        if (field) PutField32(s, field, value);
        WriteFile(dir + "/" + name, s);
        return dir + "/" + name;
    };
    // Sixteen palette entries of four bytes follow the 54 header bytes and end at 118. A pixel
    // offset of 60 therefore falls inside the palette, while 5000 is beyond the whole file.
    BmpLayout small{.bits = 8, .width = 16, .height = 16, .colours_used = 16};
    std::string old_header = odd("os2.bmp", small, 14, 12);
    std::string past_end = odd("past.bmp", small, 10, 5000);
    std::string inside = odd("inside.bmp", small, 10, 60);
    std::string sixteen = odd("16.bmp", {.bits = 16, .width = 16, .height = 16}, 0, 0);
    std::string top_down =
        odd("td.bmp", {.bits = 24, .width = 16, .height = 16, .top_down = true}, 0, 0);
    // Larger than the plane: up to 800 x 616.
    std::string too_large = odd("801.bmp", {.bits = 24, .width = 801, .height = 616}, 0, 0);
    std::string large_short =
        odd("large_short.bmp", {.bits = 24, .width = 640, .height = 496}, 0, 0);
    // A row takes 640 * 3 = 1920 bytes, so the cut keeps the headers and 300 of the 496 rows.
    WriteFile(large_short, ReadFile(large_short).substr(0, 54 + 1920 * 300));
    std::string out_wav = dir + "/out.wav";
    struct Case {
        std::string args;
        std::string says;
    };
    // Each entry has one fault, so the expected text can be traced to it. Top row first is refused
    // under the original profile; the next test sends such a file without that option.
    const Case cases[] = {
        {"--mode r36 -o " + out_wav, "give one picture"},
        {good + " -o " + out_wav, "give the mode"},
        {good + " --mode r48 -o " + out_wav, "unknown mode 'r48'"},
        {good + " --mode r36", "give the output with -o"},
        {dir + "/missing.bmp --mode r36 -o " + out_wav, "cannot open it"},
        {text + " --mode r36 -o " + out_wav, "not a picture that can be sent"},
        {truncated + " --mode r36 -o " + out_wav, "the file ends early"},
        {old_header + " --mode r36 -o " + out_wav, "header is shorter than 40 bytes"},
        {past_end + " --mode r36 -o " + out_wav, "offset lies past the end of the file"},
        {inside + " --mode r36 -o " + out_wav, "offset points inside the headers or the palette"},
        {sixteen + " --mode r36 -o " + out_wav, "16 bits per pixel"},
        {top_down + " --profile original --mode r36 -o " + out_wav, "stored top row first"},
        {too_large + " --mode p290 -o " + out_wav, "larger than 800 x 616 pixels"},
        {large_short + " --mode p120 -o " + out_wav, "the file ends early"},
        {good + " --mode r36 -o " + dir + "/out.xyz", "unknown audio file type"},
        {good + " --mode r36 -o " + out_wav + " --ptt rts:" + dir + "/ttyNone", "nothing was sent"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Status 2 stands for a refusal, as distinct from 3 for a transmission that failed under
        // way.
        EXPECT_EQ(Send(c.args, out), 2) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
        EXPECT_FALSE(Exists(out_wav)) << c.args;
        EXPECT_FALSE(Exists(out_wav + ".partial")) << c.args;
    }
    std::string out;
    // The same picture and output path now succeed, which shows that the refusals above came from
    // their arguments.
    EXPECT_EQ(Send(good + " --mode sct -o " + out_wav + " --out-rate 8000", out), 0) << out;
    EXPECT_NE(out.find("Scottie S1, 112.27 s"), std::string::npos) << out;
    EXPECT_TRUE(Exists(out_wav));
}

// A picture whose pixels lie past a gap, with a 16-colour palette and rows top row first, goes
// out sample for sample as the same picture written plainly.
TEST(SendCommand, UnusualLayoutSendsLikeThePlainFile) {
    std::string dir = TempDir();
    // Tiles of 20 x 15 pixels use the indices 0 to 15 only, so both palettes cover them: (45, 31)
    // gives 2 + 2 = 4.
    auto pixel = [](int x, int y) { return static_cast<uint32_t>((x / 20 + y / 15) % 16); };
    auto colour = [](int i) { return static_cast<uint32_t>(i * 0x0F1D2B) & 0xFFFFFF; };
    WriteFile(dir + "/plain.bmp", BmpBytes({.bits = 8, .width = 320, .height = 240}, pixel,
                                           [&](int i) { return i < 16 ? colour(i) : 0u; }));
    WriteFile(dir + "/odd.bmp", BmpBytes({.bits = 8,
                                          .width = 320,
                                          .height = 240,
                                          .top_down = true,
                                          .colours_used = 16,
                                          .gap = 10},
                                         pixel, colour));
    std::string out;
    for (const char* name : {"plain", "odd"}) {
        std::string args = dir + "/" + name + ".bmp --mode r36 --call JA1ABC --out-rate 8000 -o " +
                           dir + "/" + name + ".wav";
        ASSERT_EQ(Send(args, out), 0) << out;
    }
    std::string plain = ReadFile(dir + "/plain.wav");
    // 480000 bytes are 30 s at 8000 two-byte samples a second; without this floor, two empty reads
    // would compare equal.
    ASSERT_GT(plain.size(), 8000u * 2 * 30);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both recordings.
    EXPECT_TRUE(ReadFile(dir + "/odd.wav") == plain);
}

// A 24-bit BMP of a large mode's size goes out sample for sample as the PNG of the same pixels:
// 512 x 400 (which the plane could hold, but not the picture area) and 800 x 616.
TEST(SendCommand, LargeBmpSendsLikeThePng) {
    std::string dir = TempDir();
    // Red and green wrap at 256: (100, 50) gives 244, 150, 150.
    auto colour = [](int x, int y) {
        return static_cast<uint32_t>(((x * 5) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 |
                                     ((x + y) & 0xFF));
    };
    for (auto [mode, width, height] :
         {std::tuple{"p160", 512, 400}, std::tuple{"p290", 800, 616}}) {
        SCOPED_TRACE(mode);
        WriteFile(dir + "/pic.bmp",
                  BmpBytes({.bits = 24, .width = width, .height = height}, colour));
        RgbPicture png{width, height, {}};
        // Bytes are appended top row first, and shifts of 16, 8 and 0 put them in red, green, blue
        // order.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 2; k >= 0; --k)
                    png.rgb.push_back(static_cast<uint8_t>(colour(x, y) >> (8 * k)));
        ASSERT_TRUE(WritePngRgb(dir + "/pic.png", png));
        std::string out;
        for (const char* ext : {"bmp", "png"}) {
            std::string args = dir + "/pic." + ext + " --mode " + mode +
                               " --call JA1ABC --out-rate 8000 -o " + dir + "/" + ext + ".wav";
            ASSERT_EQ(Send(args, out), 0) << out;
        }
        std::string from_png = ReadFile(dir + "/png.wav");
        ASSERT_GT(from_png.size(), 8000u * 2 * 100);
        EXPECT_TRUE(ReadFile(dir + "/bmp.wav") == from_png);
    }
}

// A recording that cannot be written to its end (the file size limit here, a full disk alike) is
// a failed transmission: said so, exit status 3, and no file left behind, not a success.
TEST(SendCommand, ARecordingThatCannotBeWrittenFails) {
    std::string dir = TempDir();
    WriteGreyBmp(dir + "/p.bmp", 16);
    std::string out_wav = dir + "/out.wav", out;
    // 200 KiB: the picture needs about 3.5 MB at 48 kHz.
    int status = RunShell("ulimit -f 200; exec " + std::string(TEVANO_BINARY) + " send " + dir +
                              "/p.bmp --mode r36 --call JA1ABC -o " + out_wav + " 2>&1",
                          out);
    // Passing the file size limit raises SIGXFSZ, which by default kills a process, so status 3
    // also shows that the program lived to report the error.
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("the transmission failed"), std::string::npos) << out;
    EXPECT_NE(out.find("writing failed"), std::string::npos) << out;
    EXPECT_FALSE(Exists(out_wav));
    EXPECT_FALSE(Exists(out_wav + ".partial"));
}
