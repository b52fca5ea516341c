// The keyboard buffer (16 keys, SHIFT kept with each key), the display marks the window draws
// from, and a file input held back until the program first listens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/console.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "platform/devices.h"
#include "platform/graphics.h"
#include "platform/host/renderer.h"
#include "platform/io.h"
#include "signal/sample_clock.h"
#include "support/audio.h"
#include "support/headless.h"

TEST(KeyBuffer, SixteenKeysWaitAndTheSeventeenthIsLost) {
    MachineOptions o;
    o.end_when_idle = false;  // an empty buffer looked at does not end the run
    HeadlessMachine machine({}, o);
    for (uint16_t k = 1; k <= 17; ++k) KeyboardPush(static_cast<uint16_t>((0x61 + k) << 8));
    std::vector<uint16_t> read;
    while (KeyAvailable()) read.push_back(ReadKey());
    ASSERT_EQ(read.size(), 16u);
    EXPECT_EQ(read.front(), 0x6200);
    EXPECT_EQ(read.back(), 0x7100);
    // Room again: the next key is kept.
    KeyboardPush(0x001B);
    EXPECT_EQ(ReadKey(), 0x001B);
}

TEST(KeyBuffer, ShiftIsTheOneOfTheKeyRead) {
    HeadlessMachine machine;
    // SHIFT+ESC typed quickly: SHIFT is let go before the program reads ESC.
    KeyboardSetShift(true);
    KeyboardPush(0x001B);
    KeyboardSetShift(false);
    EXPECT_EQ(ReadKey(), 0x001B);
    EXPECT_EQ(KeyGroupState(0x0E) & 1, 1);
    EXPECT_EQ(ShiftStatus() & 1, 1);
    KeyboardPush(0x000D);
    EXPECT_EQ(ReadKey(), 0x000D);
    EXPECT_EQ(KeyGroupState(0x0E) & 1, 0);
    // Held now counts whatever the last key was.
    KeyboardSetShift(true);
    EXPECT_EQ(ShiftStatus() & 1, 1);
}

TEST(DisplayMarks, DevicesMarkWhatTheyChange) {
    HeadlessMachine machine;
    ResetPalette();
    DisplayTakeBands();
    bool urgent = true;
    WritePixel(200, 100, 7);
    EXPECT_EQ(DisplayPendingBands(&urgent), uint32_t{1} << 6);
    EXPECT_FALSE(urgent);  // plane pixels wait for the plane's rate
    DisplayTakeBands();
    WritePixel(200, 100, 7);  // the same value: nothing changed
    EXPECT_EQ(DisplayPendingBands(nullptr), 0u);
    SetPaletteEntry(7, 1, 2, 3);
    EXPECT_EQ(DisplayPendingBands(&urgent), AllDisplayBands);
    EXPECT_TRUE(urgent);
    DisplayTakeBands();
    MoveCursor(5, 3);
    PrintRaw("x");
    EXPECT_EQ(DisplayPendingBands(&urgent), uint32_t{1} << 2);
    EXPECT_TRUE(urgent);
}

TEST(DisplayMarks, BandsDrawnAgainMatchAWholeFrame) {
    HeadlessMachine machine;
    ResetPalette();
    ClearScreen();
    PrintRaw("\x1b[>5h\x1b[5mblinking\x1b[m");
    std::vector<uint8_t> frame(FrameBytes), whole(FrameBytes);
    RenderFrame(frame.data());
    DisplayTakeBands();
    for (int16_t x = 0; x < 640; ++x) WritePixel(x, 399, 0x1C);
    MoveCursor(1, 12);
    PrintRaw("\x1b[7mreversed\x1b[m");
    uint32_t bands = DisplayTakeBands();
    EXPECT_EQ(bands, (uint32_t{1} << 24) | (uint32_t{1} << 11));
    RenderBands(frame.data(), {}, bands);
    RenderFrame(whole.data());
    EXPECT_EQ(std::memcmp(frame.data(), whole.data(), FrameBytes), 0);
    EXPECT_EQ(PhaseBands(), 1u);  // the blinking text on row 1
}

TEST(HeldInput, AFileStartsWhenTheProgramFirstListens) {
    std::string dir = TempDir();
    std::string file = dir + "/tone.wav";
    WriteTones(file, 11025, {{0, 0.3}, {1500, 0.5}});
    MachineOptions o;
    o.audio_in = file;
    o.hold_file_input = true;
    HeadlessMachine machine({}, o);
    ListenAtMillisecondRate();
    EdgeCapture.EdgeFlag = 0;
    WaitTicksSince(TickCount, 2000);  // two seconds: the tone would have come and gone
    EXPECT_EQ(EdgeCapture.EdgeFlag, 0);
    EXPECT_FALSE(MachineInputEnded());

    MachineStartInput();
    double start = MachineTimeSeconds();
    while (EdgeCapture.EdgeFlag == 0) MachineYield();
    // The recording's first edge, 0.3 s into it (less the band filter's rise), from the start.
    EXPECT_NEAR(MachineTimeSeconds() - start, 0.3, 0.01);
    MachineStartInput();  // once only: the origin stays
    while (!MachineInputEnded()) MachineYield();
    EXPECT_NEAR(MachineTimeSeconds() - start, 0.8, 0.01);
    MaskSampleClock();
    DisarmEdgeCapture();
    RestoreCaptureVectors();
}

// A string fill of the graphics window is that many byte writes: the same plane bytes (clipped
// where the last bank ends), the same bands marked (only where a byte changed), the same bank.
TEST(DisplayMarks, WindowFillIsItsByteWrites) {
    struct Case {
        uint16_t bank;
        uint32_t offset, count;
        uint8_t value;
    } cases[] = {
        {1, 0x1234, 3000, 0x5A},    // across rows and bands
        {7, 0x6700, 0x100, 0x11},   // up to the plane's last byte
        {7, 0x6780, 0x880, 0x22},   // past it
        {0, 0x7F00, 0x100, 0x00},   // the value already there: nothing marked
        {3, 0x0000, 0x8000, 0x33},  // a whole bank
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> plane;
        uint32_t bands[2];
        for (int fill = 0; fill < 2; ++fill) {
            HeadlessMachine machine;
            ResetPalette();
            MemWrite16(address::GraphicsBank, c.bank);
            DisplayTakeBands();
            if (fill)
                MemFill8(address::GraphicsWindow + c.offset, c.value, c.count);
            else
                for (uint32_t i = 0; i < c.count; ++i)
                    MemWrite8(address::GraphicsWindow + c.offset + i, c.value);
            bands[fill] = DisplayTakeBands();
            EXPECT_EQ(MemRead16(address::GraphicsBank), c.bank);
            const uint8_t* p = GraphicsPlaneBytes();
            if (!fill)
                plane.assign(p, p + 640 * 400);
            else
                EXPECT_EQ(0, std::memcmp(plane.data(), p, plane.size())) << c.offset;
        }
        EXPECT_EQ(bands[0], bands[1]) << c.bank << " " << c.offset;
    }
}

// A machine started again begins with a plane of zeros, whatever the last one left on it, and a
// zero fill then still clears what was written since.
TEST(DisplayMarks, AStartClearsThePlaneWrittenBefore) {
    const uint8_t* p = GraphicsPlaneBytes();
    {
        HeadlessMachine machine;
        MemWrite16(address::GraphicsBank, 2);
        MemFill8(address::GraphicsWindow + 0x100, 0x44, 0x2000);
    }
    HeadlessMachine machine;
    EXPECT_EQ(std::count(p, p + 640 * 400, 0), 640 * 400);
    MemWrite16(address::GraphicsBank, 0);
    MemWrite8(address::GraphicsWindow + 5, 0x77);
    MemFill8(address::GraphicsWindow, 0x00, 0x8000);
    EXPECT_EQ(std::count(p, p + 640 * 400, 0), 640 * 400);
}
