// The status line's fields and the line marker, read back from the text screen.
#include "core/status_line.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "compose/picture_directory.h"
#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "platform/io.h"
#include "platform/text_screen.h"
#include "sstv/mode_table.h"
#include "support/headless.h"

namespace {
// Columns count from 1, as on the screen. The 80 added blanks keep substr in range when ScreenRow
// returns a row without its trailing blanks. The cut is by bytes, so it matches cells only while
// the text up to the field's end is single-byte.
std::string Field(int column, int width) {
    std::string row = ScreenRow(25) + std::string(80, ' ');
    return row.substr(static_cast<size_t>(column - 1), static_cast<size_t>(width));
}
// Takes row and column from 1, while TextCellAt counts from 0. Only the code's low byte is
// compared, enough for the ASCII marker.
char MarkerCell(int row, int column) {
    return static_cast<char>(TextCellAt(row - 1, column - 1).code & 0xFF);
}
}  // namespace

TEST(StatusLine, FieldsShowModeAdjustmentAndPeriod) {
    struct Case {
        uint32_t clock;
        int16_t mode, adjust, sync;
        const char* mode_field;
        const char* adjust_field;
        const char* period_field;
    };
    // The sync switch adds an S to the mode field, as for Robot36; in AVT 90 it stays blank
    // although the switch is on.
    const Case cases[] = {
        {1996800, Robot72, 0, 0, " R72  ", "    0 ", " 300.0"},
        {2457600, ScottieS1, 0, 0, " SCT  ", "    0 ", " 428.2"},
        {2457600, Robot36, -12, 1, " R36 S", "  -12 ", " 150.0"},
        {2457600, Avt90, 0, 1, " AVT  ", "    0 ", " 375.0"},  // no line sync in AVT 90
    };
    for (const Case& c : cases) {
        MachineOptions o;
        o.input_clock_hz = c.clock;
        HeadlessMachine m({}, o);
        ChooseClockProfile();
        ReceiverState = ReceiverStateRecord{};
        ReceiverState.SyncSwitch = c.sync;
        LineAdjust[c.mode] = c.adjust;
        SelectMode(c.mode);
        DrawStatusLine();
        EXPECT_EQ(Field(5, 6), c.mode_field);
        EXPECT_EQ(Field(12, 6), c.adjust_field);
        EXPECT_EQ(Field(19, 6), c.period_field);
        // LineAdjust outlives the machine, so the -12 must not reach a later case or test.
        LineAdjust[c.mode] = 0;
    }
    // The last case leaves AVT 90 selected: the 375.0 of the field is 3750 in tenths.
    EXPECT_EQ(LinePeriodTenths(), 3750);
}

TEST(StatusLine, KeyLabelsFollowTheCallSign) {
    for (int16_t none : {0, 1}) {
        HeadlessMachine m;
        ChooseClockProfile();
        ReceiverState = ReceiverStateRecord{};
        ReceiverState.NoCallSign = none;
        // The labels depend on NoCallSign, so they are filled after it is set and before the line
        // is drawn.
        FillKeyLabels();
        DrawStatusLine();
        std::string row = ScreenRow(25);
        EXPECT_NE(row.find("掃時遅 掃時速     同期          記録"), std::string::npos) << row;
        // Comparing two truth values checks both directions: the label is there with a call sign
        // and absent without one.
        EXPECT_EQ(row.find("画編集") != std::string::npos, none == 0) << row;
        EXPECT_EQ(row.find("送信") != std::string::npos, none == 0) << row;
    }
    // The last round ran without a call sign; this puts the full labels back for later tests.
    ReceiverState.NoCallSign = 0;
    FillKeyLabels();
}

TEST(StatusLine, LineMarkerFollowsTheRow) {
    HeadlessMachine m;
    // Two bytes per cell: this plants an x in row 3, column 63, directly above the first marker,
    // to show that a move blanks the cell above.
    MemWrite8(address::TextCodes + (2 * 80 + 62) * 2, 'x');
    // A text row is 16 pixel rows high: 49 / 16 = 3 from zero, so text row 4; 64 / 16 = 4 gives
    // row 5.
    MoveLineMarker(49);
    EXPECT_EQ(MarkerCell(3, 63), ' ');
    EXPECT_EQ(MarkerCell(4, 63), '<');
    MoveLineMarker(64);
    EXPECT_EQ(MarkerCell(4, 63), ' ');
    EXPECT_EQ(MarkerCell(5, 63), '<');
    EraseLineMarker(64);
    EXPECT_EQ(MarkerCell(5, 63), ' ');
}

TEST(PictureDirectory, EndsInOneBackslash) {
    struct Case {
        const char* value;  // nullptr: not set
        const char* directory;
        int result;
    };
    std::string long_value(79, 'a');
    std::string too_long(80, 'a');
    // A variable set to an empty string differs from an unset one: it gives a lone backslash, not
    // the current directory.
    const Case cases[] = {
        {nullptr, ".\\", 0},
        {"A:\\PICS", "A:\\PICS\\", 0},
        {"A:\\PICS\\", "A:\\PICS\\", 0},
        {"", "\\", 0},
        {long_value.c_str(), nullptr, 0},  // 79 + backslash fills the 80 characters
        {too_long.c_str(), "", -1},        // would need 81: refused, nothing cut
    };
    for (const Case& c : cases) {
        if (c.value)
            setenv("TEVANO_TEST_DIR", c.value, 1);
        else
            unsetenv("TEVANO_TEST_DIR");
        char out[PictureDirectorySize + 20];
        EXPECT_EQ(PictureDirectory("TEVANO_TEST_DIR", out, sizeof out), c.result);
        // A null directory stands for the value plus one backslash, built here because the long
        // value is made at run time.
        if (c.directory)
            EXPECT_STREQ(out, c.directory);
        else
            EXPECT_EQ(std::string(out), std::string(c.value) + "\\");
    }
    unsetenv("TEVANO_TEST_DIR");
}
