// The original station, kept exactly: what `--profile original` receives and sends is the same,
// byte for byte, as the first station gave for these inputs (FNV-1a of the files it wrote). A
// change in the front end, the line loop or the transmitter that moves a single bit under the
// original profile shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"

namespace {
uint64_t Fnv1a(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}
}  // namespace

TEST(OriginalProfile, ReceivesAndSendsTheSameBytes) {
    std::string signals = SignalsDir();
    if (signals.empty()) GTEST_SKIP() << "no shared signals";
    std::string dir = TempDir(), out;
    ASSERT_EQ(RunTevano("receive --profile original '" + signals +
                            "/coffee_robot36_russtv_11025.flac' -o " + dir,
                        out),
              0)
        << out;
    std::string bmp = ReadFile(dir + "/coffee_robot36_russtv_11025_001_r36.bmp");
    EXPECT_EQ(bmp.size(), 77878u);
    EXPECT_EQ(Fnv1a(bmp), 0x8a06220e1ca22ac7ull) << "the received picture changed";

    ASSERT_EQ(RunTevano("send --profile original '" + signals +
                            "/coffee_320x240.bmp' --mode r72 --call JA1ABC -o " + dir + "/s.wav",
                        out),
              0)
        << out;
    std::string wav = ReadFile(dir + "/s.wav");
    EXPECT_EQ(wav.size(), 7154774u);
    EXPECT_EQ(Fnv1a(wav), 0x4f65dc8399836951ull) << "the transmission changed";
}
