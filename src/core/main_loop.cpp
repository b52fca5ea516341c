#include "core/main_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compose/mode_list.h"
#include "compose/picture_directory.h"
#include "compose/station_label.h"
#include "compose/text_writing.h"
#include "compose/transmit_picture.h"
#include "compose/viewer.h"
#include "core/auto_save.h"
#include "core/profile.h"
#include "core/receiver_state.h"
#include "core/run_end.h"
#include "core/status_line.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/messages.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "files/bmp.h"
#include "files/png_file.h"
#include "files/settings.h"
#include "files/timing_file.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/fsk_id.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/start_detect.h"
#include "sstv/transmit.h"
#include "sstv/vis.h"

namespace {
constexpr char ClearRow22[] = "\x1b[22;1H\x1b[2K";
constexpr char ClearRow23[] = "\x1b[23;1H\x1b[2K";
constexpr char ClearRow25[] = "\x1b[25;1H\x1b[2K";

ReceiverStateRecord& S = ReceiverState;

uint8_t FromBcd(uint8_t v) {
    return static_cast<uint8_t>((v >> 4) * 10 + (v & 0x0F));
}

// ---- Devices that failed ----------------------------------------------------------------

// The capture device went away: the machine goes on with silence. A picture under way ends at
// its next line end, as if complete, so that what was received stays on the plane for f･8 and
// the rows below are not painted with the last tone the silence leaves standing. The operator is
// told once on the terminal, and on row 23 whenever the screen has been drawn anew.
struct InputLossNotice {
    bool told = false;
    bool on_screen = false;
} input_loss;
bool receiving = false;  // ReceiveLines is running

void NoticeInputLoss() {
    std::string reason;
    if (input_loss.on_screen || !MachineInputGone(&reason)) return;
    if (!input_loss.told) {
        TerminalErr("tevano: " + reason + " (--audio-in " + MachineConfig().audio_in +
                    "); going on with silence\n");
        input_loss.told = true;
    }
    input_loss.on_screen = true;
    // Between two steps of whatever runs: its cursor is put back where it was.
    PrintRaw("\x1b[s\x1b[23;1H\x1b[2K");
    Print("%s", ScreenText(TextId::InputLostNotice));
    PrintRaw("\x1b[u");
}

// The SNR, the sender's FSK ID, the saving and logging of each picture: the standard station,
// and any station that asks for the unattended work.
bool Watching() {
    return StationProfile == Profile::Standard || Unattended.Active();
}
DateTimeRecord picture_start{};
bool unconfirmed = false;  // the picture under way was dropped: no picture, back to standby

// The SNR in field 7 every so many rows of a picture.
constexpr int16_t SnrShownEveryRows = 16;

// At every line end and every round of the start wait.
void OnReceptionProgress() {
    NoticeInputLoss();
    if (receiving && LastLine > CurrentRow && MachineInputGone(nullptr)) LastLine = CurrentRow;
    if (!Watching()) return;
    CollectPicturePrograms();
    if (!receiving) return;
    PictureWatchLineEnd();
    if ((CurrentRow - 48) % SnrShownEveryRows == SnrShownEveryRows - 1) {
        double snr = WatchedSnrDb();
        char note[16] = "";
        if (snr >= 0) std::snprintf(note, sizeof note, "%2.0fdB", snr);
        ShowNoteField(note);
    }
    // Unattended, a picture whose sender stopped ends here and is saved as far as it came. One
    // that its line syncs did not confirm (a header that music or noise imitated) ends too and is
    // dropped, attended or not: the operator is not shown a picture of nothing.
    if (Unattended.auto_save && LastLine > CurrentRow && WatchedSignalGone()) LastLine = CurrentRow;
    if (StationProfile == Profile::Standard && !unconfirmed && WatchedStartUnconfirmed()) {
        unconfirmed = true;
        LastLine = CurrentRow;
    }
}

// A picture has ended: the sender's FSK ID is read, and the picture saved, logged and handed to
// the operator's program as asked; unattended, the station goes back to receive standby.
void FinishPicture() {
    PictureReport report = WatchedPicture();
    EndPictureWatch();
    if (unconfirmed) {
        unconfirmed = false;
        S.StandbyFlag = 1;
        return;
    }
    report.fsk_id = ListenForFskId();
    ShowNoteField(report.fsk_id.c_str());
    if (!Unattended.Active()) return;
    FinishUnattendedPicture(report, picture_start);
    if (Unattended.auto_save) S.StandbyFlag = 1;
}

// ReceiveLines, with the picture's last row given back afterwards (f･8 saves all of it).
ReceiveResult Receive(ReceiveEntry entry) {
    int16_t last_line = LastLine;
    if (entry == ReceiveEntry::Begin && Watching()) {
        GetDateTime(&picture_start);
        BeginPictureWatch(S.ManualStartFlag ? 0 : 1200 - FrequencyOffset, !S.ManualStartFlag);
        unconfirmed = false;
        ShowNoteField("");
    }
    receiving = true;
    ReceiveResult r = ReceiveLines(entry);
    receiving = false;
    LastLine = last_line;
    if (r == ReceiveResult::PictureDone && Watching()) FinishPicture();
    return r;
}

// The transmission ended because the push-to-talk line or the audio output failed: the
// operator sees it on row 23 until a key, and the terminal gets the machine's reason.
void ReportTransmitFault(const std::string& reason) {
    bool keyed = MachineTransmitterMayBeKeyed();
    TerminalErr("tevano: the transmission was stopped: " + reason + "; " + TransmitterStateText() +
                "\n");
    ShowNotice(ScreenText(keyed ? TextId::SendStoppedKeyed : TextId::SendStoppedLost), 1);
}

// ---- Commands ---------------------------------------------------------------------------

// Keys without a command of their own let the picture under way go on.
CommandEnd Unassigned() {
    S.ContinueFlag = 1;
    return CommandEnd::AfterCommand;
}

void RedrawLiveFields() {
    ShowModeField();
    ShowLinePeriodField();
    ShowLineAdjustField();
}

CommandEnd ChangeMode(int16_t mode) {
    SelectMode(mode);
    // A prepared picture to send is kept; a received one makes way for the new mode.
    S.ClearPictureFlag = S.TransmitStandby ? 0 : 1;
    RedrawLiveFields();
    return CommandEnd::AfterCommand;
}

CommandEnd StepMode(int16_t step) {
    return ChangeMode(ModeAfter(SstvMode, step));
}

// f･2: the mode list; ESC there leaves the mode and the picture under way as they were.
CommandEnd ChooseMode() {
    int16_t mode = ChooseModeFromList(SstvMode);
    return mode < 0 ? Unassigned() : ChangeMode(mode);
}

// The speed keys re-derive every divisor from the new SpeedDivisor with ApplyLineAdjust, so a
// line lasts LineTicks x SpeedDivisor - LineAdjust counts from its first tick on, whatever the
// adjustment.
CommandEnd ChangeSpeed(int16_t delta) {
    int32_t d = int32_t{SpeedDivisor} + delta;
    if (d < SpeedDivisorLowest) d = SpeedDivisorLowest;
    if (d > SpeedDivisorHighest) d = SpeedDivisorHighest;
    SpeedDivisor = static_cast<int16_t>(d);
    ApplyLineAdjust();
    SetSampleDivisor(static_cast<uint16_t>(ModeDivisor));
    S.ContinueFlag = 1;
    ShowLinePeriodField();
    ShowLineAdjustField();
    return CommandEnd::AfterCommand;
}

CommandEnd ToggleSync() {
    S.SyncSwitch = static_cast<int16_t>(1 - S.SyncSwitch);
    SyncActive = S.SyncSwitch;
    S.ContinueFlag = 1;
    RedrawLiveFields();
    return CommandEnd::AfterCommand;
}

CommandEnd ChangeLineAdjust(int16_t delta) {
    int32_t a = int32_t{LineAdjust[SstvMode]} + delta;
    if (a < -32768) a = -32768;
    if (a > 32767) a = 32767;
    LineAdjust[SstvMode] = static_cast<int16_t>(a);
    ApplyLineAdjust();
    SetSampleDivisor(static_cast<uint16_t>(ModeDivisor));
    S.ContinueFlag = 1;
    ShowLineAdjustField();
    return CommandEnd::AfterCommand;
}

CommandEnd Save() {
    SavePicture();
    return CommandEnd::AfterCommand;
}

// f･10, and f･9 or SHIFT+f･9 when the operator asked to send from there.
CommandEnd Send() {
    S.TransmitStandby = 1;
    // The label stays in the picture whatever the answer.
    StampStationLabel(StationCallSign);
    PrintRaw(ClearRow23);
    MoveCursor(1, 23);
    Print(MessageText(10), ModeTable[SstvMode].ShortName);
    FlushKeyboard();
    uint16_t k = ReadKey();
    FlushKeyboard();
    PrintRaw(ClearRow23);
    if (k == key::Ret) {
        MoveCursor(1, 23);
        Print("%s", ScreenText(TextId::SendingNotice));
        StationIds.call = StationCallSign;
        TransmitPicture();
        MoveCursor(1, 23);
        Print("%30s", "");
        std::string reason;
        if (MachineTransmitFault(&reason)) ReportTransmitFault(reason);
    }
    S.StandbyFlag = 1;
    S.ClearPictureFlag = 0;
    S.SendRequest = 0;
    return CommandEnd::NewCycle;
}

// After composing or writing text: send at once when the operator asked for it there,
// otherwise wait in transmit standby with the picture kept.
CommandEnd AfterComposing() {
    if (S.SendRequest == 1) return Send();
    S.StandbyFlag = 1;
    S.ClearPictureFlag = 0;
    return CommandEnd::NewCycle;
}

CommandEnd Compose() {
    S.TransmitStandby = 1;
    ComposeTransmitPicture();
    PrintRaw(ClearRow25);
    DrawStatusLine();
    return AfterComposing();
}

CommandEnd WriteText() {
    S.TransmitStandby = 1;
    WriteTextOnPicture();
    PrintRaw(ClearRow25);
    return AfterComposing();
}

CommandEnd ViewPictures() {
    S.TransmitStandby = 0;
    ResetPalette();
    ClearPlane();
    ClearScreen();
    ViewReceivedPictures();
    S.PendingKey = 0;
    ResetPalette();
    ClearPlane();
    S.StandbyFlag = 1;
    return CommandEnd::NewCycle;
}

CommandEnd ReceiveStandby() {
    S.TransmitStandby = 0;
    CurrentRow = 48;
    S.PendingKey = 0;
    S.StandbyFlag = 1;
    return CommandEnd::NewCycle;
}

CommandEnd Quit() {
    SetGraphicsDisplay(0);
    if (KeyGroupState(0x0E) & 0x01) {
        if (ShowMessage(9, 0) == key::Ret) WriteTimingFile(LineAdjust);
        PrintRaw(ClearRow23);
    }
    uint16_t k = ShowMessage(6, 0);
    if (k == key::Ret || k == key::UpperY || k == key::LowerY) {
        PrintRaw(ClearRow23);
        return CommandEnd::Quit;
    }
    SetGraphicsDisplay(1);
    S.PendingKey = 0;
    S.ClearPictureFlag = 0;
    S.StandbyFlag = 1;
    return CommandEnd::NewCycle;
}

// f･9, SHIFT+f･9 and f･10 without a call sign: what is missing and where it goes, on row 23
// until a key, and on the terminal for runs without a screen to read.
void TellNoCallSign() {
    bool no_file = StationCallSignSource() == CallSignSource::NoFile;
    TerminalErr(std::string("tevano: sending (F9, F10) needs the station's call sign: ") +
                (no_file ? "there is no stv_conf.dat in the current directory; write one with "
                           "the call sign on line 2"
                         : "line 2 of stv_conf.dat says NOCALL; put the call sign there") +
                " and start again (the file's format: man tevano, or the README; an example: "
                "examples/stv_conf.dat)\n");
    ShowNotice(ScreenText(TextId::NoCallSignNotice), 1);
}

enum Condition : uint8_t {
    Always = 0,
    NotInTransmitStandby = 1,  // acts as a key without a command while a picture waits to be sent
    NeedsCallSign = 2,         // does nothing but start a new cycle without a call sign
    StandardOnly = 4,          // acts as a key without a command in the original station
};

struct CommandRow {
    uint16_t key;
    uint8_t condition;
    CommandEnd (*run)();
};

const CommandRow Commands[] = {
    {key::F1, Always, [] { return StepMode(1); }},
    {key::ShiftF1, Always, [] { return StepMode(-1); }},
    {key::F2, StandardOnly, ChooseMode},
    {key::F4, NotInTransmitStandby, [] { return ChangeSpeed(1); }},
    {key::F5, NotInTransmitStandby, [] { return ChangeSpeed(-1); }},
    {key::ShiftF4, NotInTransmitStandby, [] { return ChangeSpeed(10); }},
    {key::ShiftF5, NotInTransmitStandby, [] { return ChangeSpeed(-10); }},
    {key::F6, NotInTransmitStandby, ToggleSync},
    {key::Left, NotInTransmitStandby, [] { return ChangeLineAdjust(-1); }},
    {key::Right, NotInTransmitStandby, [] { return ChangeLineAdjust(1); }},
    {key::F8, Always, Save},
    {key::F9, NeedsCallSign, Compose},
    {key::ShiftF9, NeedsCallSign, WriteText},
    {key::F10, NeedsCallSign, Send},
    {key::HomeClr, Always, ViewPictures},
    {key::Space, Always, ReceiveStandby},
    {key::CtrlQ, Always, Quit},
    {key::Esc, Always, Quit},
};

// ---- The cycle --------------------------------------------------------------------------

enum class Step { Cycle, Redisplay, Dispatch, AfterCommand, Quit };

Step AfterReception(ReceiveResult r) {
    return r == ReceiveResult::PictureDone ? Step::Cycle : Step::Dispatch;
}

// Cycle steps 1 to 5; Redisplay continues.
Step BeginCycle() {
    FlushKeyboard();
    PrintRaw("\x1b[>5h");
    PrepareReception();
    if (S.StandbyFlag == 0) {
        MoveCursor(1, 22);
        Print("%s", ScreenText(TextId::StoppedPrompt));
        FlushKeyboard();
        uint16_t k = ReadKey();
        FlushKeyboard();
        PrintRaw(ClearRow22);
        if (k != key::Space) {
            S.PendingKey = k;
            return Step::Dispatch;
        }
        S.PendingKey = 0;
        S.StandbyFlag = 1;
        AlignedThisLine = 0;
    }
    if (S.ClearPictureFlag == 1) ClearPictureArea();
    S.ClearPictureFlag = 1;
    ClearScreen();
    return Step::Redisplay;
}

// Cycle steps 6 to 9.
Step Redisplay() {
    DrawPictureFrame(SstvMode);
    DrawStatusLine();
    input_loss.on_screen = false;
    NoticeInputLoss();
    if (S.TransmitStandby == 1) {
        MoveCursor(1, 22);
        Print("%s", ScreenText(TextId::TransmitStandbyPrompt));
        FlushKeyboard();
        uint16_t k = ReadKey();
        FlushKeyboard();
        PrintRaw(ClearRow22);
        S.PendingKey = k;
        if (k == key::Space) S.TransmitStandby = 0;
        return Step::Dispatch;
    }
    ResetPalette();
    S.ManualStartFlag = WaitForStartSignal() == 0 ? 1 : 0;
    if (S.PendingKey != 0) return Step::Dispatch;
    return AfterReception(Receive(ReceiveEntry::Begin));
}

Step Dispatch() {
    if (S.PendingKey == 0) {
        S.PendingKey = ReadKey();
        FlushKeyboard();
    }
    switch (RunCommand(S.PendingKey)) {
        case CommandEnd::NewCycle:
            return Step::Cycle;
        case CommandEnd::Quit:
            return Step::Quit;
        case CommandEnd::AfterCommand:
            break;
    }
    return Step::AfterCommand;
}

Step AfterCommand() {
    if (S.TransmitStandby == 1) {
        S.PendingKey = 0;  // ContinueFlag stays as it is on this path
        return Step::Redisplay;
    }
    if (S.ManualStartFlag == 1) {
        S.ContinueFlag = 0;
        S.ClearPictureFlag = 0;
    }
    if (S.ContinueFlag == 0) {
        S.PendingKey = 0;
        return Step::Cycle;
    }
    S.ContinueFlag = 0;
    S.PendingKey = 0;
    return AfterReception(Receive(ReceiveEntry::Resume));
}
}  // namespace

CommandEnd RunCommand(uint16_t k) {
    for (const CommandRow& c : Commands) {
        if (c.key != k) continue;
        if ((c.condition & NotInTransmitStandby) && S.TransmitStandby == 1) return Unassigned();
        if ((c.condition & StandardOnly) && StationProfile != Profile::Standard)
            return Unassigned();
        if ((c.condition & NeedsCallSign) && S.NoCallSign == 1) {
            if (StationProfile != Profile::Original) TellNoCallSign();
            S.StandbyFlag = 1;
            S.ClearPictureFlag = 0;
            if (k == key::F10) S.SendRequest = 0;
            return CommandEnd::NewCycle;
        }
        return c.run();
    }
    return Unassigned();
}

void RunMainLoop() {
    input_loss = InputLossNotice{};
    receiving = false;
    // Line ends and the rounds of the start wait are where a lost input is first noticed.
    void (*hook_before)() = ReceptionProgressHook;
    ReceptionProgressHook = OnReceptionProgress;
    // Keys are answered within a line too, not only at its end (the original looks only there).
    KeysWithinLine = StationProfile == Profile::Standard;
    struct PutBack {
        void (*hook)();
        ~PutBack() {
            ReceptionProgressHook = hook;
            KeysWithinLine = false;
        }
    } put_back{hook_before};
    struct Observer {
        Observer() {
            if (Watching()) InstallReadingObserver();
        }
        ~Observer() { RemoveReadingObserver(); }
    } observer;
    Step step = Step::Cycle;
    for (;;) {
        switch (step) {
            case Step::Cycle:
                step = BeginCycle();
                break;
            case Step::Redisplay:
                step = Redisplay();
                break;
            case Step::Dispatch:
                step = Dispatch();
                break;
            case Step::AfterCommand:
                step = AfterCommand();
                break;
            case Step::Quit:
                return;
        }
    }
}

void GetDateTime(DateTimeRecord* record) {
    uint8_t b[6];
    BiosCalendarRead(b);
    record->Year = FromBcd(b[0]);
    record->Month = static_cast<uint8_t>(b[1] >> 4);
    record->Weekday = static_cast<uint8_t>(b[1] & 0x0F);
    record->Day = FromBcd(b[2]);
    record->Hour = FromBcd(b[3]);
    record->Minute = FromBcd(b[4]);
    record->Second = FromBcd(b[5]);
}

namespace {
// MMDDHHMM.png of the same picture: message 4 when the disk was full, 0 when it could not be made.
void SaveTrueColourBeside(const char* bmp_path) {
    char png_path[PicturePathSize];
    std::snprintf(png_path, sizeof png_path, "%s", bmp_path);
    size_t n = std::strlen(png_path);
    if (n >= 4) std::memcpy(png_path + n - 4, ".png", 4);
    SaveFailure failure;
    if (WritePicturePngSilently(png_path, LastLine, failure) != 0)
        ShowMessage(failure.step == SaveStep::Write ? 4 : 0, 1);
}
}  // namespace

void SavePicture() {
    S.TransmitStandby = 0;
    MaskSampleClock();
    uint16_t k = ShowMessage(5, 0);
    if (k != key::Ret) {
        PrintRaw(ClearRow23);
    } else {
        char path[PicturePathSize];
        if (PictureDirectory("RECV_STV", path, PictureDirectorySize) != 0) {
            // A directory that does not fit would be cut into another one: refuse the save.
            ShowMessage(0, 1);
        } else {
            DateTimeRecord now;
            GetDateTime(&now);
            char name[24];
            std::snprintf(name, sizeof name, "%02d%02d%02d%02d.bmp", now.Month, now.Day, now.Hour,
                          now.Minute);
            size_t used = 0;
            while (path[used]) ++used;
            // The original replaces a picture saved earlier in the same minute; the standard
            // station keeps both, the later one as MMDDHHMM_2.bmp and so on.
            if (StationProfile == Profile::Standard) {
                std::string free_path = FreePicturePath(path, std::string(name, 8));
                std::snprintf(name, sizeof name, "%s.bmp", free_path.c_str() + used);
            }
            std::snprintf(path + used, sizeof path - used, "%s", name);
            MoveCursor(1, 23);
            Print(ScreenText(TextId::SavingNotice), name);
            // Beside the 8-bit picture the screen shows, the picture in full colour.
            bool saved = WriteBmp(path, 160, 48, 480, PlaneRowAfter(LastLine)) == 0;
            if (saved && StationProfile == Profile::Standard) SaveTrueColourBeside(path);
            MoveCursor(1, 23);
            // Wiped, or in some languages left standing with the file's name.
            Print(ScreenText(saved ? TextId::SavedNotice : TextId::SaveNoticeEnd), name);
        }
    }
    UnmaskSampleClock();
}
