/*
 * Takes the station from freshly reset globals to its main loop and back out. RunStationProgram
 * resets the state, stores the line-sync switch and then calls StartUp, RunMainLoop and ShutDown
 * in that order. StartUp reads the settings and the timing file before it hooks the STOP vector,
 * so a failure there only has to restore the capture vectors, and ShutDown is not run. The two
 * file-local variables carry the old STOP handler from StartUp to ShutDown.
 */
#include "core/startup.h"

#include <cstring>

#include "core/clock_profile.h"
#include "core/main_loop.h"
#include "core/receiver_state.h"
#include "core/status_line.h"
#include "display/console.h"
#include "display/help_screen.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "files/clock_error.h"
#include "files/settings.h"
#include "files/timing_file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/start_detect.h"
#include "sstv/vis.h"

namespace {
InterruptHandler previous_stop_handler = nullptr;
// True only between the hook in StartUp and its undoing in ShutDown; it keeps ShutDown from
// installing a null or stale handler.
bool stop_key_taken = false;

// The program's globals as the program is loaded, so that a second run in the same process (the
// tests) starts where a fresh one does.
void ResetProgramState() {
    ReceiverState = ReceiverStateRecord{};
    ResetStationSettings();
    for (int16_t& a : LineAdjust) a = 0;
    SstvMode = Robot72;
    LastLine = 288;
    SpeedDivisor = AlternateDivisor = LineRemainder = SyncActive = SyncBudget = 0;
    ModeDivisor = 1067;
    CurrentRow = 48;
    PeriodIndex = 0;
    LinePosition = LastPlacedPosition = LastSyncPosition = SyncStart = PictureStartPosition = 0;
    NewLineLatch = 1;
    SyncRun = AlignedThisLine = 0;
    FrequencyOffset = LastFrequency = 0;
    ForcedMode = -1;
    HeardWithoutPicture = StartReport{};
    BackgroundPixel = 0;
    ForegroundPixel = 0xFF;
    ForgetAllTrueColour();
    UseFullRangeColours(false);
}

void MeasureClockErrors(int argc, const char* const argv[]) {
    // Goes from the last argument to the first and measures once per match, so two such arguments
    // give two measurements.
    for (int i = argc - 1; i >= 0; --i) {
        if (IsClockMeasurementArgument(argv[i])) MeasureClockError();
    }
}
}  // namespace

void IgnoreStopKey() {}

bool IsClockMeasurementArgument(const char* a) {
    return a && a[0] == '/' && (a[1] == 'T' || a[1] == 't');
}

int16_t StartUp(int argc, const char* const argv[]) {
    ClearScreen();
    MeasureClockErrors(argc, argv);
    if (ReadStationSettings() != 0 || ReadTimingFile() != 0) {
        // The measurement may have taken the timer vector (and left it masked): give it back.
        RestoreCaptureVectors();
        return -1;
    }
    PrintRaw("\x1b[>5h");
    PrintRaw("\x1b[>1h");
    previous_stop_handler = DosGetVector(VectorStop);
    stop_key_taken = true;
    DosSetVector(VectorStop, IgnoreStopKey);
    ResetSerialController();
    ChooseClockProfile();
    // Replaces the 1067 set by ResetProgramState; DrawStatusLine below computes the line period
    // from this divisor and the clock profile just chosen.
    ModeDivisor = BaseDivisorOf(Robot72);
    ArmEdgeCapture();
    ResetPalette();
    ClearScreen();
    ShowHelpScreen();
    // The key stays in the buffer: the first cycle of the main loop flushes it.
    while (!KeyAvailable()) MachineYield();
    ClearPlane();
    // Needed on every run: the labels outlive a run and DrawStatusLine fills them only while they
    // are empty, so a second run would keep the first one's call-sign choice.
    FillKeyLabels();
    DrawStatusLine();
    ReceiverState.StandbyFlag = 1;
    ClearScreen();
    SetGraphicsDisplay(1);
    return 0;
}

void ShutDown() {
    ResetPalette();
    ClearPlane();
    SetGraphicsDisplay(0);
    LeaveColourMode();
    MaskSampleClock();
    DisarmEdgeCapture();
    RestoreCaptureVectors();
    if (stop_key_taken) DosSetVector(VectorStop, previous_stop_handler);
    stop_key_taken = false;
    PrintRaw("\x1b[m");
    PrintRaw("\x1b[>5l");
    PrintRaw("\x1b[>1l");
    ClearScreen();
}

int RunStationProgram(int argc, const char* const argv[], int16_t syncSwitch) {
    ResetProgramState();
    // Must follow the reset, which overwrites the whole ReceiverState record.
    ReceiverState.SyncSwitch = syncSwitch;
    if (StartUp(argc, argv) != 0) return 255;
    RunMainLoop();
    ShutDown();
    return 0;
}
