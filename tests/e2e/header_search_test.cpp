// The header found the way a listener finds it: in noise down to a few dB, mistuned by up to
// 150 Hz either way, and only with its parity right (a header with a wrong one is passed over,
// and the picture starts later from its line syncs).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/audio.h"
#include "support/run.h"
#include "support/sstv_synth.h"

namespace {
struct HeardCase {
    const char* what;
    double shift_hz;
    double snr_db;  // 0: clean
    uint8_t code;
    bool by_header;
};
}  // namespace

TEST(HeaderSearch, FoundInNoiseAndMistunedOnlyWithItsParity) {
    const HeardCase cases[] = {
        {"clean", 0, 0, 0x11, true},
        {"150 Hz low", -150, 0, 0x11, true},
        {"150 Hz high", 150, 0, 0x11, true},
        {"5 dB SNR", 0, 5, 0x11, true},
        {"3 dB SNR, 100 Hz high", 100, 3, 0x11, true},
        {"odd parity", 0, 0, 0x10, false},
    };
    RgbPicture grey = MakePicture(320, 240, [](int, int, uint8_t* c) { c[0] = c[1] = c[2] = 128; });
    for (const HeardCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = TempDir();
        WriteTones(dir + "/rec.wav", 11025,
                   Shifted(Join({{{0, 0.5}}, VisHeader(c.code), Robot36Picture(grey)}), c.shift_hz),
                   0.5, c.snr_db, 7);
        std::string out;
        int status = RunTevano("receive --format bmp " + dir + "/rec.wav -o " + dir, out);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find("R36"), std::string::npos) << out;
        EXPECT_EQ(out.find("_002_"), std::string::npos) << out;
        // The header ends 1.41 s in; five syncs later is past 2 s.
        double start_s = std::stod(out);
        EXPECT_EQ(start_s < 1.6, c.by_header) << out;
        if (!c.by_header) continue;
        int stop = 0;
        size_t at = out.find("stop bit");
        ASSERT_NE(at, std::string::npos) << out;
        std::sscanf(out.c_str() + at, "stop bit %d", &stop);
        EXPECT_NEAR(stop, 1200 + c.shift_hz, c.snr_db > 0 ? 15 : 5) << out;
    }
}

// The extended header (MP, MR, ML: sixteen bits) the same way: its mode from the header in noise
// and mistuned; a mode byte with a bit wrong (even parity) is refused, not read as another mode,
// and the picture starts from its line syncs.
TEST(HeaderSearch, ExtendedHeaderFoundOnlyWithItsParity) {
    struct Case {
        const char* what;
        const char* mode;
        uint16_t code;
        const char* vis;  // as the receive line gives it
        double line_s, shift_hz, snr_db;
        bool by_header;
    };
    const Case cases[] = {
        {"MR 73 clean", "mr73", 0xC4A2, "VIS 4523h", 0.2863, 0, 0, true},
        {"ML 180, 100 Hz high, 5 dB SNR", "ml180", 0xC4A1, "VIS 8523h", 0.3633, 100, 5, true},
        {"MP 73, 150 Hz low", "mp73", 0xC4A4, "VIS 2523h", 0.570, -150, 0, true},
        {"MR 73, a bit of its byte wrong", "mr73", 0xC4A2 ^ 0x08, "", 0.2863, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ToneSpan> lines;
        for (int y = 0; y < 24; ++y) {
            lines.push_back({1200, 0.009});
            lines.push_back({1900, c.line_s - 0.009});
        }
        std::string dir = TempDir();
        WriteTones(dir + "/rec.wav", 11025,
                   Shifted(Join({{{0, 0.5}}, VisHeader(c.code), lines}), c.shift_hz), 0.5, c.snr_db,
                   7);
        std::string out;
        ASSERT_EQ(RunTevano("receive --format bmp " + dir + "/rec.wav -o " + dir, out), 0) << out;
        EXPECT_NE(out.find(std::string("_001_") + c.mode), std::string::npos) << out;
        // The header ends 1.65 s in; five line syncs later is past 2.5 s.
        EXPECT_EQ(std::stod(out) < 1.9, c.by_header) << out;
        if (c.by_header) {
            EXPECT_NE(out.find(c.vis), std::string::npos) << out;
        }
    }
}

// Without a picture after it, the extended header's code is reported: one of odd parity that no
// mode sends as an unknown code, one of even parity as not readable.
TEST(HeaderSearch, ExtendedHeaderWithoutPictureReported) {
    const struct {
        uint16_t code;
        const char* report;
    } cases[] = {{0xC4C2, "VIS 4323h at"}, {0xC4AA, "whose code could not be read"}};
    for (const auto& c : cases) {
        std::string dir = TempDir();
        WriteTones(dir + "/rec.wav", 11025, Join({{{0, 0.5}}, VisHeader(c.code), {{0, 2.0}}}));
        std::string out;
        RunTevano("receive " + dir + "/rec.wav -o " + dir, out);
        EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
}
