// The key commands one at a time, on a started machine: speed limits, refusals in transmit
// standby and without a call sign, mode stepping, the quit answers and the timing file save that
// survives a cancelled quit; the calendar record; the clock measurement argument.
#include "core/main_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "core/startup.h"
#include "display/keyboard.h"
#include "files/settings.h"
#include "files/timing_file.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/profile_scope.h"
#include "support/workdir.h"

namespace {
// Each test runs on its own started machine, inside a temporary working directory where the
// settings and timing files are read and written by their bare names. Tests that need scripted
// keys call Start again, which replaces the machine that SetUp started.
class CommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The directory is entered before the machine starts, and a failure here ends the set-up
        // before any test can write files elsewhere.
        cwd_.emplace(TempDir());
        ASSERT_TRUE(cwd_->Ok());
        Start({});
    }
    void TearDown() override {
        MachineStop();
        cwd_.reset();
        ResetStationSettings();  // a short stv_conf.dat read here leaves the palette levels at 0
    }
    // A fresh machine with `keys`, and the station's state as start-up leaves it.
    void Start(const std::vector<ScriptedKey>& keys) {
        // A test may call Start several times, so the machine of the call before is stopped first.
        MachineStop();
        MachineOptions o;
        o.keys = keys;
        std::string error;
        ASSERT_TRUE(MachineStart(o, error)) << error;
        ChooseClockProfile();
        ReceiverState = ReceiverStateRecord{};
        ResetStationSettings();
        // A call sign is needed for the sending keys; the tests of the refusal take it away again,
        // by flag or by settings file.
        std::strcpy(StationCallSign, "JA1ABC");
        // With no adjustment in any mode, the tests can expect ModeDivisor to equal SpeedDivisor
        // until they set one themselves.
        for (int16_t& a : LineAdjust) a = 0;
        SelectMode(Robot72);
    }
    std::optional<WorkingDirectory> cwd_;
};

TEST_F(CommandTest, SpeedKeys) {
    // F5 lowers the divisor by 1 and Shift+F5 by 10, down to 200: 205 less 10 would be 195 and
    // stops at 200. F4 and Shift+F4 raise it by the same steps, 205 to 206 or 215, and at
    // SpeedDivisorHighest it stays where it is.
    struct Case {
        uint16_t key;
        int16_t before, after;
    } cases[] = {
        {key::F5, 205, 204},      {key::ShiftF5, 205, 200},
        {key::ShiftF5, 200, 200}, {key::F5, 200, 200},
        {key::F5, 201, 200},      {key::F4, 205, 206},
        {key::ShiftF4, 205, 215}, {key::ShiftF4, SpeedDivisorHighest, SpeedDivisorHighest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << std::dec << " at " << c.before);
        // Cleared first, so that the 1 found afterwards must come from the command.
        ReceiverState.ContinueFlag = 0;
        SpeedDivisor = c.before;
        EXPECT_EQ(RunCommand(c.key), CommandEnd::AfterCommand);
        EXPECT_EQ(SpeedDivisor, c.after);
        EXPECT_EQ(ModeDivisor, c.after);  // LineAdjust 0: the divisor is the speed itself
        EXPECT_EQ(ReceiverState.ContinueFlag, 1);
    }
}

TEST_F(CommandTest, SpeedKeysKeepTheLineAdjustment) {
    // LineAdjust larger than one count per tick: every divisor follows the new speed.
    SelectMode(Robot36);
    // The adjustment is split by 547: 647 is one whole count and 100 left over. The whole count
    // makes ModeDivisor one less than the speed, and the remainder makes AlternateDivisor one less
    // again.
    LineAdjust[Robot36] = 547 + 100;  // q = 1, remainder 100
    // Writing LineAdjust directly does not change the divisors; this call derives them from the
    // new value.
    ApplyLineAdjust();
    RunCommand(key::F4);
    // F4 moves the speed by one count, and the three checks after it show that the split is kept
    // relative to the new speed, with the remainder still 100.
    EXPECT_EQ(SpeedDivisor, BaseDivisorOf(Robot36) + 1);
    EXPECT_EQ(ModeDivisor, SpeedDivisor - 1);
    EXPECT_EQ(AlternateDivisor, ModeDivisor - 1);
    EXPECT_EQ(LineRemainder, 100);
}

TEST_F(CommandTest, RefusedInTransmitStandby) {
    for (uint16_t k :
         {key::F4, key::F5, key::ShiftF4, key::ShiftF5, key::F6, key::Left, key::Right}) {
        SCOPED_TRACE(k);
        // Set again for each key, so that no key depends on what the one before it left behind.
        ReceiverState.TransmitStandby = 1;
        ReceiverState.ContinueFlag = 0;
        // One value for each group of keys: the speed for F4 and F5 with or without Shift, the
        // switch for F6, the adjustment for the arrows. All are compared after each key, so a key
        // may not change another group's value either.
        int16_t speed = SpeedDivisor, sync = ReceiverState.SyncSwitch;
        int16_t adjust = LineAdjust[SstvMode];
        EXPECT_EQ(RunCommand(k), CommandEnd::AfterCommand);
        EXPECT_EQ(SpeedDivisor, speed);
        EXPECT_EQ(ReceiverState.SyncSwitch, sync);
        EXPECT_EQ(LineAdjust[SstvMode], adjust);
        EXPECT_EQ(ReceiverState.ContinueFlag, 1);  // as a key without a command
        EXPECT_EQ(ReceiverState.TransmitStandby, 1);
    }
}

TEST_F(CommandTest, WithoutCallSignSendingKeysOnlyStartANewCycle) {
    ProfileScope original(Profile::Original);  // which shows nothing
    for (uint16_t k : {key::F9, key::ShiftF9, key::F10}) {
        SCOPED_TRACE(k);
        ReceiverState.NoCallSign = 1;
        // The flags start at the opposite of what is expected, except TransmitStandby, which must
        // stay 0 because the refusal must not enter transmit standby.
        ReceiverState.StandbyFlag = 0;
        ReceiverState.ClearPictureFlag = 1;
        ReceiverState.SendRequest = 1;
        ReceiverState.TransmitStandby = 0;
        EXPECT_EQ(RunCommand(k), CommandEnd::NewCycle);
        EXPECT_EQ(ReceiverState.StandbyFlag, 1);
        EXPECT_EQ(ReceiverState.ClearPictureFlag, 0);
        EXPECT_EQ(ReceiverState.TransmitStandby, 0);
        // F10 withdraws a pending send request, while F9 and Shift+F9 leave it as it was.
        EXPECT_EQ(ReceiverState.SendRequest, k == key::F10 ? 0 : 1);
        // The whole text screen holds nothing but blanks and line ends, so no message was shown.
        EXPECT_EQ(TextScreenUtf8().find_first_not_of(" \n"), std::string::npos);
    }
}

// Otherwise the operator is told what is missing and where it goes, until a key (row 23: see
// the first start test), and the terminal says whether the file is missing or says NOCALL.
TEST_F(CommandTest, WithoutCallSignSendingKeysSayWhereToSetIt) {
    struct Case {
        uint16_t key;
        bool file;
        const char* says;
    } cases[] = {{key::F9, false, "no stv_conf.dat"},
                 {key::ShiftF9, true, "says NOCALL"},
                 {key::F10, true, "says NOCALL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // One key is scripted at 0.5 seconds, without Shift. RunCommand has to wait for it, which
        // the time check below relies on; without a scripted key there would be nothing to end the
        // wait.
        Start({{0.5, 'x', false}});
        if (c.file)
            WriteFile("stv_conf.dat", "SSTV_CONFIG_FILE\r\nNOCALL\r\n");
        else
            std::remove("stv_conf.dat");
        // Reading returns 0 both for a missing file and for one that says NOCALL. Neither counts
        // as an error, and the difference shows up in the message on stderr.
        ASSERT_EQ(ReadStationSettings(), 0);
        testing::internal::CaptureStderr();
        double before = MachineTimeSeconds();
        EXPECT_EQ(RunCommand(c.key), CommandEnd::NewCycle);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_GE(MachineTimeSeconds() - before, 0.5);  // it waited for the key
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
        EXPECT_EQ(ReceiverState.TransmitStandby, 0);
        EXPECT_EQ(ReceiverState.StandbyFlag, 1);
    }
}

// The original profile cycles its four modes; the standard one steps on through the others in
// family order and back to Robot 36.
TEST_F(CommandTest, ModeKeys) {
    // The original cycle is Robot36, Robot72, Avt90, ScottieS1 and round again; F1 steps forward
    // and Shift+F1 back. In transmit standby the mode still changes, but the picture is kept, so
    // those rows expect clear to be 0.
    struct Case {
        Profile profile;
        uint16_t key;
        int16_t from, to;
        int16_t transmit_standby, clear;
    } cases[] = {
        {Profile::Original, key::F1, Robot36, Robot72, 0, 1},
        {Profile::Original, key::F1, ScottieS1, Robot36, 0, 1},
        {Profile::Original, key::ShiftF1, Robot36, ScottieS1, 0, 1},
        {Profile::Original, key::ShiftF1, Avt90, Robot72, 0, 1},
        {Profile::Original, key::F1, Robot72, Avt90, 1, 0},
        {Profile::Original, key::ShiftF1, Robot72, Robot36, 1, 0},
        {Profile::Standard, key::F1, ScottieS1, Scottie2, 0, 1},
        // The families in the order of their first rows: the other Robot modes follow Robot 72.
        {Profile::Standard, key::F1, Robot72, Robot12, 0, 1},
        {Profile::Standard, key::F1, Robot24Bw, Avt90, 0, 1},
        {Profile::Standard, key::ShiftF1, Avt90, Robot24Bw, 0, 1},
        {Profile::Standard, key::ShiftF1, Robot12, Robot72, 0, 1},
        {Profile::Standard, key::F1, Martin4, WraaseSc230, 0, 1},
        {Profile::Standard, key::F1, ScottieDx, Martin1, 0, 1},
        {Profile::Standard, key::F1, Pd90, Pd120, 0, 1},
        {Profile::Standard, key::F1, Pd180, Pd160, 0, 1},
        {Profile::Standard, key::F1, Pd290, PasokonP3, 0, 1},
        {Profile::Standard, key::F1, PasokonP7, Mp73, 0, 1},
        {Profile::Standard, key::F1, Mp175, Mr73, 0, 1},
        {Profile::Standard, key::F1, Mr175, Ml180, 0, 1},
        {Profile::Standard, key::F1, Ml320, Robot36, 1, 0},
        {Profile::Standard, key::ShiftF1, Robot36, Ml320, 0, 1},
        {Profile::Standard, key::ShiftF1, Scottie2, ScottieS1, 0, 1},
    };
    for (const Case& c : cases) {
        ProfileScope profile(c.profile);
        SelectMode(c.from);
        ReceiverState.TransmitStandby = c.transmit_standby;
        // Preset to the opposite of the expected value: a row expecting 1 starts at 0 and a row
        // expecting 0 starts at 1, so a flag the command does not write fails the check.
        ReceiverState.ClearPictureFlag = 1 - c.clear;
        EXPECT_EQ(RunCommand(c.key), CommandEnd::AfterCommand);
        EXPECT_EQ(SstvMode, c.to);
        EXPECT_EQ(ReceiverState.ClearPictureFlag, c.clear);
        // The step must also load the new mode's timing; with no line adjustment the divisor is
        // the base value itself.
        EXPECT_EQ(ModeDivisor, BaseDivisorOf(c.to));
    }
}

TEST_F(CommandTest, SyncSwitchActsInEveryMode) {
    // Selecting Avt90 leaves SyncActive at 0, yet F6 can turn it on. The next press must take both
    // the switch and the active state back to 0.
    SelectMode(Avt90);
    EXPECT_EQ(SyncActive, 0);
    RunCommand(key::F6);
    EXPECT_EQ(ReceiverState.SyncSwitch, 1);
    EXPECT_EQ(SyncActive, 1);
    EXPECT_EQ(ReceiverState.ContinueFlag, 1);
    RunCommand(key::F6);
    EXPECT_EQ(ReceiverState.SyncSwitch, 0);
    EXPECT_EQ(SyncActive, 0);
}

TEST_F(CommandTest, ArrowsChangeTheCurrentModesAdjustment) {
    SelectMode(Robot36);
    RunCommand(key::Left);
    RunCommand(key::Left);
    RunCommand(key::Right);
    // Left takes one off and Right adds one: two Left and one Right leave -1, in the current mode
    // alone.
    EXPECT_EQ(LineAdjust[Robot36], -1);
    EXPECT_EQ(LineAdjust[Robot72], 0);
    // A negative adjustment works the other way round: the alternate divisor is one longer, and
    // LineRemainder holds the size of the remainder without its sign, here 1 for -1.
    EXPECT_EQ(AlternateDivisor, ModeDivisor + 1);
    EXPECT_EQ(LineRemainder, 1);
    LineAdjust[Robot36] = 32767;
    RunCommand(key::Right);
    EXPECT_EQ(LineAdjust[Robot36], 32767);  // saturates instead of turning over
}

TEST_F(CommandTest, SpaceGoesToReceiveStandby) {
    ReceiverState.TransmitStandby = 1;
    ReceiverState.StandbyFlag = 0;
    // A row well inside a picture, so that the return to row 48 shows.
    CurrentRow = 120;
    EXPECT_EQ(RunCommand(key::Space), CommandEnd::NewCycle);
    EXPECT_EQ(ReceiverState.TransmitStandby, 0);
    EXPECT_EQ(ReceiverState.StandbyFlag, 1);
    EXPECT_EQ(CurrentRow, 48);
}

TEST_F(CommandTest, OtherKeysLetThePictureGoOn) {
    // The braces need one common type, so the letter is converted to uint16_t like the key
    // constants.
    for (uint16_t k : {uint16_t{'a'}, key::F3, key::F7, key::Up, key::Down}) {
        ReceiverState.ContinueFlag = 0;
        EXPECT_EQ(RunCommand(k), CommandEnd::AfterCommand) << k;
        EXPECT_EQ(ReceiverState.ContinueFlag, 1);
    }
    // f･2 opens the mode list in the standard station only.
    ProfileScope original(Profile::Original);
    ReceiverState.ContinueFlag = 0;
    EXPECT_EQ(RunCommand(key::F2), CommandEnd::AfterCommand);
    EXPECT_EQ(ReceiverState.ContinueFlag, 1);
}

TEST_F(CommandTest, QuitAnswers) {
    struct Case {
        uint16_t quit_key, answer;
        CommandEnd end;
    } cases[] = {
        {key::Esc, key::Ret, CommandEnd::Quit},     {key::Esc, 'Y', CommandEnd::Quit},
        {key::CtrlQ, 'y', CommandEnd::Quit},        {key::Esc, 'n', CommandEnd::NewCycle},
        {key::Esc, key::Esc, CommandEnd::NewCycle}, {key::CtrlQ, key::Space, CommandEnd::NewCycle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The answer is queued before the question is asked, on a fresh machine for each case. RET
        // and y in either case quit; the other answers tried here cancel.
        Start({{0.01, c.answer, false}});
        ReceiverState.StandbyFlag = 0;
        ReceiverState.ClearPictureFlag = 1;
        EXPECT_EQ(RunCommand(c.quit_key), c.end);
        if (c.end == CommandEnd::NewCycle) {
            EXPECT_EQ(ReceiverState.StandbyFlag, 1);
            EXPECT_EQ(ReceiverState.ClearPictureFlag, 0);  // the picture stays on screen
        }
        // access gives nonzero when the file does not exist.
        EXPECT_NE(access("stv_time.dat", F_OK), 0);  // without SHIFT nothing is written
    }
}

TEST_F(CommandTest, ShiftQuitSavesTheTimingFileEvenWhenTheQuitIsCancelled) {
    // SHIFT+ESC, RET to the save question, then "n" to the quit question.
    Start({{0.01, key::Esc, true}, {0.2, key::Ret, false}, {0.4, 'n', false}});
    LineAdjust[Robot36] = -7;
    LineAdjust[ScottieS1] = 25;
    // RunCommand gets the same code with or without Shift, so the shifted ESC has to be read from
    // the keyboard first; passing key::Esc alone would test the plain quit.
    ASSERT_EQ(ReadKey(), key::Esc);
    EXPECT_EQ(RunCommand(key::Esc), CommandEnd::NewCycle);
    // The table is zeroed so that -7 and 25 can come back from the file alone, not from memory.
    for (int16_t& a : LineAdjust) a = 0;
    ASSERT_EQ(ReadTimingFile(), 0);
    EXPECT_EQ(LineAdjust[Robot36], -7);
    EXPECT_EQ(LineAdjust[ScottieS1], 25);
}

TEST_F(CommandTest, ShiftQuitDeclinedWritesNothing) {
    // The same keys with the answers turned round: n declines the save, RET confirms the quit, and
    // the command ends in Quit with no file written.
    Start({{0.01, key::Esc, true}, {0.2, 'n', false}, {0.4, key::Ret, false}});
    ASSERT_EQ(ReadKey(), key::Esc);
    EXPECT_EQ(RunCommand(key::Esc), CommandEnd::Quit);
    EXPECT_NE(access("stv_time.dat", F_OK), 0);
}

TEST(DateTime, BcdCalendarToBinary) {
    // A fixed zone makes the expected hour and day independent of where the test runs; tzset makes
    // the C library take up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    MachineOptions o;
    o.calendar_start = 1747665296;  // 2025-05-19 14:34:56 UTC, a Monday
    std::string error;
    ASSERT_TRUE(MachineStart(o, error)) << error;
    DateTimeRecord r;
    GetDateTime(&r);
    MachineStop();
    // The year has two digits and Monday is 1. A field left in BCD would show here: minute 34
    // would read as 0x34, which is 52.
    EXPECT_EQ(r.Year, 25);
    EXPECT_EQ(r.Month, 5);
    EXPECT_EQ(r.Weekday, 1);
    EXPECT_EQ(r.Day, 19);
    EXPECT_EQ(r.Hour, 14);
    EXPECT_EQ(r.Minute, 34);
    EXPECT_EQ(r.Second, 56);
}

TEST(StartUp, ClockMeasurementArguments) {
    // A slash and then t in either case is enough, and what follows is ignored, so "/Tanything"
    // counts. "//T" does not, because its second character is another slash.
    struct Case {
        const char* argument;
        bool measures;
    } cases[] = {{"/t", true}, {"/T", true}, {"/tx", true}, {"/Tanything", true}, {"-t", false},
                 {"t", false}, {"/", false}, {"", false},   {"//T", false},       {"/x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsClockMeasurementArgument(c.argument), c.measures) << c.argument;
}
}  // namespace
