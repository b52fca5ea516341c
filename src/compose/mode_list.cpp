/*
 * Shows the modes as a scrolling list over the text screen and returns the one picked.
 * ChooseModeFromList keeps two list places, the cursor and the first row shown: a key moves the
 * cursor, ModeListTopFor pulls the view after it, and DrawRows repaints the rows. ModeAt turns
 * places into mode numbers. The covered cells are saved before anything is drawn and put back on
 * both ways out.
 */
#include "compose/mode_list.h"

#include <cstdio>
#include <cstring>

#include "compose/file_list.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/texts.h"
#include "platform/text_screen.h"
#include "sstv/mode_table.h"
#include "sstv/start_detect.h"

namespace {
constexpr int16_t Right = ModeListLeft + ModeListWidth - 1;

int16_t Bottom(int16_t count) {
    return static_cast<int16_t>(ModeListTop + (count < ModeListRows ? count : ModeListRows) - 1);
}

// The list runs in the order f･1 steps through the modes: families together.
int16_t ModeAt(int16_t place) {
    return ModeAfter(Robot36, place);
}

void DrawRows(int16_t cursor, int16_t top, int16_t count) {
    char text[ModeListWidth + 1];
    for (int16_t r = 0; r < ModeListRows && top + r < count; ++r) {
        int16_t m = static_cast<int16_t>(top + r);
        ModeListRow(ModeAt(m), text);
        MoveCursor(ModeListLeft, ModeListTop + r);
        if (m == cursor) PrintRaw("\x1b[37;7m");
        PrintRaw(text);
        PrintRaw("\x1b[m");
    }
}

// A jump past an end lands on that end: place 15 plus 12 in a list of 20 gives 19.
int16_t Clamp(int32_t v, int16_t count) {
    return static_cast<int16_t>(v < 0 ? 0 : v >= count ? count - 1 : v);
}
}  // namespace

double ModeFrameSeconds(int16_t mode) {
    const ModeRow& row = ModeTable[mode];
    // A period can carry several rows: 256 lines at two rows a period make 128 periods.
    int periods = row.LineCount / row.RowsPerPeriod;
    // The original four send 241 lines (Scottie S1 257); AVT 90 adds its digital header's 5.3 s.
    if (mode < OriginalModeCount) periods = mode == ScottieS1 ? 257 : 241;
    return periods * (row.PeriodNs * 1e-9) + (mode == Avt90 ? 5.312 : 0);
}

void ModeListRow(int16_t mode, char out[ModeListWidth + 1]) {
    const ModeRow& row = ModeTable[mode];
    char size[32], line[128];
    std::snprintf(size, sizeof size, "%d x %d", row.Width, row.LineCount);
    // The closing empty field adds ModeListWidth spaces, so the copy below finds 46 written
    // characters however short the columns come out.
    std::snprintf(line, sizeof line, " %-15.15s VIS %s %-9s %6.1f s%*s", row.Name,
                  VisLabelOf(row.VisCodeByte).text, size, ModeFrameSeconds(mode), ModeListWidth,
                  "");
    std::memcpy(out, line, ModeListWidth);
    out[ModeListWidth] = 0;
}

int16_t ModeListTopFor(int16_t cursor, int16_t count, int16_t top) {
    int16_t shown = count < ModeListRows ? count : ModeListRows;
    if (cursor < top) top = cursor;
    // Scrolls just far enough: with 12 rows shown from top 0, cursor 12 gives top 1.
    if (cursor >= top + shown) top = static_cast<int16_t>(cursor - shown + 1);
    // Keeps the window full at the end of the list: with 20 modes, top goes no higher than 8.
    if (top > count - shown) top = static_cast<int16_t>(count - shown);
    return top < 0 ? 0 : top;
}

int16_t ChooseModeFromList(int16_t current) {
    const int16_t count = ModesOfProfile();
    const int16_t bottom = Bottom(count);
    const int16_t save_left = ModeListLeft - 2, save_top = ModeListTop - 1;
    const int16_t save_right = Right + 2, save_bottom = static_cast<int16_t>(bottom + 1);
    // Room for the tallest window with its border, two columns at each side and a row above and
    // below: 3 x 50 x 14 = 2100 bytes.
    static uint8_t saved[3 * (ModeListWidth + 4) * (ModeListRows + 2)];
    SaveTextArea(save_left, save_top, save_right, save_bottom, saved);
    // The picture is hidden behind the window, as the file list hides it, so the rows read clearly.
    SetGraphicsDisplay(0);
    FillTextArea(save_left, save_top, save_right, save_bottom, attr::WhiteNormal);
    FrameTextArea(ModeListLeft, ModeListTop, Right, bottom, 0x84);
    MoveCursor(ModeListLeft + 2, ModeListTop - 1);
    PrintRaw(ScreenText(TextId::ModeListHeading));

    // A current mode that is not in the list leaves the cursor on the last entry, where the search
    // stops.
    int16_t cursor = 0;
    while (cursor + 1 < count && ModeAt(cursor) != current) ++cursor;
    int16_t top = ModeListTopFor(cursor, count, 0);
    int16_t chosen = -1;
    for (;;) {
        DrawRows(cursor, top, count);
        FlushKeyboard();
        uint16_t k = ReadKey();
        if (k == key::Ret) {
            chosen = ModeAt(cursor);
            break;
        }
        if (k == key::Esc) break;
        if (k == key::Up) cursor = Clamp(cursor - 1, count);
        if (k == key::Down) cursor = Clamp(cursor + 1, count);
        if (k == key::Left) cursor = Clamp(cursor - ModeListRows, count);
        if (k == key::Right) cursor = Clamp(cursor + ModeListRows, count);
        top = ModeListTopFor(cursor, count, top);
    }
    FlushKeyboard();
    RestoreTextArea(save_left, save_top, save_right, save_bottom, saved);
    SetGraphicsDisplay(1);
    return chosen;
}
