// Screenshot and text dump at the end of a run.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "display/console.h"
#include "display/plane.h"
#include "platform/host/png.h"
#include "platform/host/renderer.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "support/audio.h"

// Runs a machine with a screenshot and a text dump requested, then checks what MachineStop leaves
// behind. The reference frame and text are taken just before the stop and compared with the files
// read back after it. A second run names paths that cannot be written: the machine must still
// start, and the stop must report both on stderr.
TEST(Snapshot, WrittenWhenTheMachineStops) {
    std::string dir = TempDir();
    MachineOptions o;
    o.screenshot_png = dir + "/screen.png";
    o.text_dump = dir + "/screen.txt";
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    PrintRaw("\x1b[>5h\x1b[>1h");
    ResetPalette();
    SetGraphicsDisplay(1);
    for (int16_t x = 0; x < 640; ++x) WritePixel(x, 399, static_cast<int16_t>(x));
    MoveCursor(3, 2);
    PrintRaw(Sjis("\x1b[5;7;36m送信中\x1b[m ｶﾅ"));
    std::vector<uint8_t> expected(FrameBytes);
    RenderFrame(expected.data());  // blinking text in its visible phase, as the file has it
    std::string text = TextScreenUtf8();
    MachineStop();

    std::vector<uint8_t> png;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPngRgb(o.screenshot_png, png, w, h, error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    EXPECT_TRUE(png == expected);

    std::ifstream in(o.text_dump, std::ios::binary);
    std::stringstream dump;
    dump << in.rdbuf();
    EXPECT_EQ(dump.str(), text);
    // Writing began at column 3 of row 2, so the dump is an empty row, two blanks and the text,
    // then 23 empty rows: 25 line ends, with trailing blanks dropped.
    EXPECT_EQ(dump.str(), "\n  送信中 ｶﾅ\n" + std::string(23, '\n'));
}

TEST(Snapshot, UnwritablePathIsReportedNotFatal) {
    MachineOptions o;
    o.screenshot_png = "/nonexistent-dir/screen.png";
    o.text_dump = "/nonexistent-dir/screen.txt";
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    testing::internal::CaptureStderr();
    MachineStop();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent-dir/screen.png"), std::string::npos) << err;
    EXPECT_NE(err.find("/nonexistent-dir/screen.txt"), std::string::npos) << err;
}
