// `tevano send` from the outside: what it refuses and how it says so, and that a refused run
// leaves no recording behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"

namespace {
int Send(const std::string& args, std::string& out) {
    return RunTevano("send " + args, out);
}

void WriteGreyBmp(const std::string& path, int rows_present) {
    unsigned char h[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(2, 54 + 16 * 48), put32(10, 54), put32(14, 40), put32(18, 16), put32(22, 16);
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
    std::string out_wav = dir + "/out.wav";
    struct Case {
        std::string args;
        std::string says;
    };
    const Case cases[] = {
        {"--mode r36 -o " + out_wav, "give one picture"},
        {good + " -o " + out_wav, "give the mode"},
        {good + " --mode r24 -o " + out_wav, "unknown mode 'r24'"},
        {good + " --mode r36", "give the output with -o"},
        {dir + "/missing.bmp --mode r36 -o " + out_wav, "cannot open it"},
        {text + " --mode r36 -o " + out_wav, "not a picture that can be sent"},
        {truncated + " --mode r36 -o " + out_wav, "the file ends early"},
        {good + " --mode r36 -o " + dir + "/out.xyz", "unknown audio file type"},
        {good + " --mode r36 -o " + out_wav + " --ptt rts:" + dir + "/ttyNone", "nothing was sent"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Send(c.args, out), 2) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
        EXPECT_FALSE(Exists(out_wav)) << c.args;
        EXPECT_FALSE(Exists(out_wav + ".partial")) << c.args;
    }
    std::string out;
    EXPECT_EQ(Send(good + " --mode sct -o " + out_wav + " --out-rate 8000", out), 0) << out;
    EXPECT_NE(out.find("Scottie S1, 112.27 s"), std::string::npos) << out;
    EXPECT_TRUE(Exists(out_wav));
}
