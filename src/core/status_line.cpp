#include "core/status_line.h"

#include <cstdio>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/console.h"
#include "display/texts.h"
#include "platform/io.h"
#include "platform/text_screen.h"
#include "sstv/mode_table.h"

namespace {
constexpr int FieldColumn[10] = {5, 12, 19, 26, 33, 43, 50, 57, 64, 71};
constexpr int StatusRow = 25;
constexpr int MarkerColumn = 63;

// The label of each field. Fields 1 to 3 show values and f･7 has no command: they are blank in
// every language.
constexpr TextId NoLabel = TextId::Count;
constexpr TextId FieldLabel[10] = {
    NoLabel,           NoLabel, NoLabel,           TextId::LabelSlower,  TextId::LabelFaster,
    TextId::LabelSync, NoLabel, TextId::LabelSave, TextId::LabelCompose, TextId::LabelSend};
constexpr char Blank[] = "      ";
const char* Labels[10] = {};
char Note[7] = "";

void EnsureLabels() {
    if (!Labels[0]) FillKeyLabels();
}

// Low byte of the character code of the cell at 1-based (row, column); rows outside the screen
// are left alone (the marker is only ever asked for rows of the picture area).
void PutCellCode(int row, int column, char c) {
    if (row < 1 || row > TextRows) return;
    uint32_t offset = static_cast<uint32_t>(((row - 1) * TextColumns + (column - 1)) * 2);
    MemWrite8(address::TextCodes + offset, static_cast<uint8_t>(c));
}
}  // namespace

void FillKeyLabels() {
    for (int i = 0; i < 10; ++i)
        Labels[i] = FieldLabel[i] == NoLabel ? Blank : ScreenText(FieldLabel[i]);
    if (ReceiverState.NoCallSign == 1) Labels[8] = Labels[9] = Labels[0];
}

const char* KeyLabel(int field) {
    EnsureLabels();
    return Labels[field - 1];
}

int32_t LinePeriodTenths() {
    int32_t product = int32_t{ModeDivisor} * int32_t{ModeTable[SstvMode].LineTicks} * 100;
    // The divisor is unsigned but small, so it converts to a positive signed value.
    return product / static_cast<int32_t>(ClockProfile.TimerClock100Hz);
}

void ShowModeField() {
    MoveCursor(FieldColumn[0], StatusRow);
    Print("\x1b[7m %3s %c", ModeTable[SstvMode].ShortName, SyncActive ? 'S' : ' ');
}

void ShowLineAdjustField() {
    MoveCursor(FieldColumn[1], StatusRow);
    Print(ScreenText(TextId::LineAdjustField), LineAdjust[SstvMode]);
}

void ShowLinePeriodField() {
    int32_t t = LinePeriodTenths();
    MoveCursor(FieldColumn[2], StatusRow);
    // Both parts are shown as unsigned values, as the field has always done.
    Print(ScreenText(TextId::LinePeriodField),
          static_cast<unsigned long>(static_cast<uint32_t>(t / 10)),
          static_cast<unsigned long>(static_cast<uint32_t>(t % 10)));
}

void DrawStatusLine() {
    EnsureLabels();
    ShowModeField();
    ShowLineAdjustField();
    ShowLinePeriodField();
    for (int field = 4; field <= 10; ++field) {
        MoveCursor(FieldColumn[field - 1], StatusRow);
        Print("\x1b[7m%-6.6s\x1b[m", field == 7 && Note[0] ? Note : Labels[field - 1]);
    }
    PrintRaw("\x1b[m");
}

void ShowNoteField(const char* text) {
    std::snprintf(Note, sizeof Note, "%s", text);
    // Between two steps of whatever runs: its cursor is put back where it was.
    PrintRaw("\x1b[s");
    MoveCursor(FieldColumn[6], StatusRow);
    Print("\x1b[7m%-6.6s\x1b[m", Note[0] ? Note : Blank);
    PrintRaw("\x1b[u");
}

void MoveLineMarker(int16_t y) {
    int t = y / 16;
    PutCellCode(t, MarkerColumn, ' ');
    PutCellCode(t + 1, MarkerColumn, '<');
}

void EraseLineMarker(int16_t y) {
    PutCellCode(y / 16 + 1, MarkerColumn, ' ');
}
