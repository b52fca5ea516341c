// A headless machine for one test: no audio, no window, an optional key script.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "display/plane.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"

struct HeadlessMachine {
    explicit HeadlessMachine(std::vector<ScriptedKey> keys = {}, MachineOptions o = {}) {
        o.headless = true;
        o.keys = std::move(keys);
        std::string error;
        EXPECT_TRUE(MachineStart(o, error)) << error;
    }
    ~HeadlessMachine() { MachineStop(); }
    HeadlessMachine(const HeadlessMachine&) = delete;
    HeadlessMachine& operator=(const HeadlessMachine&) = delete;
};

// The station's state after start-up as far as listening goes: the clock profile chosen, the
// edge capture armed and the sample clock ticking every millisecond.
inline void ListenAtMillisecondRate() {
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    StartSampleClock(ClockProfile.MillisecondDivisor);
}

// Text row `row` (1-based) of the screen as UTF-8, trailing blanks removed.
inline std::string ScreenRow(int row) {
    std::string all = TextScreenUtf8();
    size_t start = 0;
    for (int r = 1; r < row; ++r) start = all.find('\n', start) + 1;
    return all.substr(start, all.find('\n', start) - start);
}

// The cell at 1-based row and column.
inline TextCell CellAt(int row, int column) {
    return TextCellAt(row - 1, column - 1);
}

// The plane for LineToneFor: palette entry 1 set to the colour and painted over the whole plane
// (the picture area and the columns beyond it), and the mode selected.
inline void PaintPlaneOneColour(int16_t mode, int red, int green, int blue) {
    ResetPalette();
    SetPaletteEntry(1, static_cast<int16_t>(green), static_cast<int16_t>(red),
                    static_cast<int16_t>(blue));
    for (int16_t y = 0; y < 400; ++y)
        for (int16_t x = 0; x < 640; ++x) WritePixel(x, y, 1);
    SelectMode(mode);
}
