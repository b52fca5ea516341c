/*
 * Shows one-line dialogs on row 23 and draws the text frame around the picture. ShowMessage looks
 * up a numbered text and leaves the dialog to ShowNotice, which blocks until a key is read.
 */
#include "display/messages.h"

#include <string>

#include "display/console.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/texts.h"
#include "sstv/mode_table.h"

namespace {
// MessageText adds the number to Message0, so the message ids must stay consecutive and in order;
// this checks only the distance between the first and the last.
static_assert(static_cast<int>(TextId::Message10) - static_cast<int>(TextId::Message0) + 1 ==
              MessageCount);

// PC-98 box-drawing codes (two columns each); CP932 has no codes for them.
constexpr char BoxHorizontal[] = "\x86\xA3";
constexpr char BoxVertical[] = "\x86\xA5";

std::string Repeat(const char* s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}  // namespace

// The number is not checked: it must be 0 to 10.
const char* MessageText(int16_t number) {
    return ScreenText(static_cast<TextId>(static_cast<int>(TextId::Message0) + number));
}

const char* FrameTopLine() {
    static const std::string line = "\x1b[m\x86\xB1" + Repeat(BoxHorizontal, 20) + "\x86\xB5";
    return line.c_str();
}
const char* FrameSideLine() {
    static const std::string line = BoxVertical + std::string(40, ' ') + BoxVertical;
    return line.c_str();
}
const char* FrameBottomLine() {
    static const std::string line = "\x86\xB9" + Repeat(BoxHorizontal, 20) + "\x86\xBD";
    return line.c_str();
}

uint16_t ShowNotice(const char* text, int16_t hitAnyKey) {
    PrintRaw("\x1b[23;1H\x1b[2K");
    MoveCursor(1, 23);
    Print("%s  \x1b[m", text);
    if (hitAnyKey) Print("\x1b[5m%s\x1b[m", ScreenText(TextId::HitAnyKey));
    // Drops keys typed ahead, which would otherwise dismiss the notice unread; the second flush
    // keeps leftover keys from the caller.
    FlushKeyboard();
    uint16_t k = ReadKey();
    FlushKeyboard();
    PrintRaw("\x1b[23;1H\x1b[2K");
    return k;
}

uint16_t ShowMessage(int16_t number, int16_t hitAnyKey) {
    uint16_t k = ShowNotice(MessageText(number), hitAnyKey);
    SetGraphicsDisplay(1);
    return k;
}

void DrawPictureFrame(int16_t mode) {
    // Text rows are 16 pixels high: rows 4 to 19 inside the frame hold 256 pixel rows, rows 4 to
    // 18 hold 240.
    int last = ModeTable[mode].LineCount > 240 ? 20 : 19;  // a 256-row picture
    // A taller frame drawn earlier has its bottom line on row 20, which the shorter frame would
    // not cover.
    PrintRaw("\x1b[20;1H\x1b[2K");
    MoveCursor(19, 3);
    PrintRaw(FrameTopLine());
    for (int row = 4; row <= last - 1; ++row) {
        MoveCursor(19, row);
        PrintRaw(FrameSideLine());
    }
    MoveCursor(19, last);
    PrintRaw(FrameBottomLine());
}
