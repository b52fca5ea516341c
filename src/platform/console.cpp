// Console driver: interprets what the system writes to standard output and puts it into the
// text screen's cells, as the PC-98 console does.
//
// - Escape sequences: ESC [ with numeric parameters separated by ';' and an optional private
//   prefix ('>', '?', '=', '<'). Handled: H/f (cursor to row;column), A/B/C/D (cursor up, down,
//   right, left by n), J (erase screen; 2J also homes the cursor), K (erase in row), m
//   (attributes), s/u (save and restore the cursor), >1h/>1l (function-key guide row off/on),
//   >5h/>5l (cursor hidden/shown). Everything else is consumed and ignored; ESC followed by
//   anything but '[' drops both bytes.
// - Controls: CR to column 1; LF as the DOS C library writes it, to column 1 of the next row;
//   BS one column left; TAB to the next multiple of 8; other control codes are ignored.
// - Shift-JIS: single bytes (ASCII, half-width katakana A1h ... DFh, the other single-byte codes)
//   take one cell with the byte as the cell's code. A double-byte character takes two cells, both
//   holding its JIS code the way PC-98 text memory holds it (first byte − 20h in the low byte,
//   second byte in the high byte), the right half marked by bit 7 of the low byte. A lead byte
//   without a valid second byte is dropped; a character outside JIS X 0208 shows as "??".
// - Writing at column 80 leaves the cursor there with a pending wrap: the next character goes
//   to column 1 of the next row, so that a full row 25 does not scroll the screen. LF or a
//   wrap on row 25 scrolls the whole screen up by one row. The function-key guide row only
//   covers row 25 on the display; the program may still write there.
#include <algorithm>
#include <array>

#include "platform/devices.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace {
constexpr int MaxParameters = 16;
constexpr int MaxParameterValue = 9999;

enum class Parse { Text, Escape, Csi };

struct Console {
    int row = 0, column = 0;  // 0-based; column may be TextColumns while a wrap is pending
    int saved_row = 0, saved_column = 0;
    uint8_t attribute = attr::WhiteNormal;
    bool cursor_shown = true;
    bool function_row_shown = true;
    Parse state = Parse::Text;
    int lead = 0;  // Shift-JIS lead byte waiting for its second byte, 0 if none
    char prefix = 0;
    std::array<int, MaxParameters> parameters{};
    int parameter_count = 0;
    bool parameter_started = false;
} con;

uint32_t CodeAddress(int row, int column) {
    return address::TextCodes + static_cast<uint32_t>(row * TextColumns + column) * 2;
}
uint32_t AttributeAddress(int row, int column) {
    return address::TextAttributes + static_cast<uint32_t>(row * TextColumns + column) * 2;
}

void PutCell(int row, int column, uint16_t code, uint8_t attribute) {
    if (row < 0 || row >= TextRows || column < 0 || column >= TextColumns) return;
    TextMemWrite16(CodeAddress(row, column), code);
    TextMemWrite8(AttributeAddress(row, column), attribute);
}

void EraseCells(int row, int from, int to) {
    for (int c = from; c <= to; ++c) PutCell(row, c, 0x20, attr::WhiteNormal);
}

void ScrollUp() {
    for (int r = 1; r < TextRows; ++r)
        for (int c = 0; c < TextColumns; ++c)
            PutCell(r - 1, c, TextMemRead16(CodeAddress(r, c)),
                    TextMemRead8(AttributeAddress(r, c)));
    EraseCells(TextRows - 1, 0, TextColumns - 1);
}

void LineFeed() {
    con.column = 0;
    if (con.row < TextRows - 1)
        ++con.row;
    else
        ScrollUp();
}

// Makes room for a character `width` cells wide at the cursor, wrapping when it does not fit.
void Place(int width) {
    if (con.column + width > TextColumns) LineFeed();
}

void PutSingle(uint8_t code) {
    Place(1);
    PutCell(con.row, con.column, code, con.attribute);
    ++con.column;
}

void PutDouble(uint8_t s1, uint8_t s2) {
    // Shift-JIS to JIS X 0208.
    int j1 = ((s1 >= 0xE0 ? s1 - 0x40 : s1) - 0x81) * 2 + 0x21;
    int j2;
    if (s2 >= 0x9F) {
        ++j1;
        j2 = s2 - 0x7E;
    } else {
        j2 = s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
    }
    if (j1 > 0x7E) {  // user-defined and vendor rows that the text memory cannot hold
        PutSingle('?');
        PutSingle('?');
        return;
    }
    Place(2);
    uint16_t code = static_cast<uint16_t>((j2 << 8) | (j1 - 0x20));
    PutCell(con.row, con.column, code, con.attribute);
    PutCell(con.row, con.column + 1, code | 0x80, con.attribute);
    con.column += 2;
}

bool IsLead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool IsTrail(uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

int Parameter(int i, int fallback) {
    if (i >= con.parameter_count) return fallback;
    return con.parameters[i];
}
// Cursor movement counts: a missing or zero count moves by one.
int Count(int i) {
    return std::max(1, Parameter(i, 1));
}

void SetColour(int colour, bool reverse) {
    // ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) as G R B bits.
    uint8_t bits = 0;
    if (colour & 1) bits |= attr::Red;
    if (colour & 2) bits |= attr::Green;
    if (colour & 4) bits |= attr::Blue;
    con.attribute =
        static_cast<uint8_t>((con.attribute & ~(attr::Red | attr::Green | attr::Blue)) | bits);
    if (reverse) con.attribute |= attr::Reverse;
}

void SelectAttributes() {
    if (con.parameter_count == 0) {
        con.attribute = attr::WhiteNormal;
        return;
    }
    for (int i = 0; i < con.parameter_count; ++i) {
        int p = con.parameters[i];
        if (p == 0)
            con.attribute = attr::WhiteNormal;
        else if (p == 4)
            con.attribute |= attr::Underline;
        else if (p == 5)
            con.attribute |= attr::Blink;
        else if (p == 7)
            con.attribute |= attr::Reverse;
        else if (p == 8)
            con.attribute &= static_cast<uint8_t>(~attr::Display);
        else if (p >= 30 && p <= 37)
            SetColour(p - 30, false);
        // This console has no background colour: 40 ... 47 are the colour in reverse.
        else if (p >= 40 && p <= 47)
            SetColour(p - 40, true);
    }
}

void EraseInRow(int mode) {
    int column = std::min(con.column, TextColumns - 1);
    if (mode == 0)
        EraseCells(con.row, column, TextColumns - 1);
    else if (mode == 1)
        EraseCells(con.row, 0, column);
    else if (mode == 2)
        EraseCells(con.row, 0, TextColumns - 1);
}

void EraseInScreen(int mode) {
    int column = std::min(con.column, TextColumns - 1);
    if (mode == 0) {
        EraseCells(con.row, column, TextColumns - 1);
        for (int r = con.row + 1; r < TextRows; ++r) EraseCells(r, 0, TextColumns - 1);
    } else if (mode == 1) {
        for (int r = 0; r < con.row; ++r) EraseCells(r, 0, TextColumns - 1);
        EraseCells(con.row, 0, column);
    } else if (mode == 2) {
        for (int r = 0; r < TextRows; ++r) EraseCells(r, 0, TextColumns - 1);
        con.row = con.column = 0;
    }
}

void PrivateMode(int final) {
    bool set = final == 'h';
    for (int i = 0; i < con.parameter_count; ++i) {
        if (con.parameters[i] == 1)
            con.function_row_shown = !set;
        else if (con.parameters[i] == 5)
            con.cursor_shown = !set;
    }
}

void Dispatch(int final) {
    if (con.prefix == '>') {
        if (final == 'h' || final == 'l') PrivateMode(final);
        return;
    }
    if (con.prefix) return;
    int column = std::min(con.column, TextColumns - 1);  // a pending wrap ends with any move
    switch (final) {
        case 'H':
        case 'f':
            con.row = std::clamp(Parameter(0, 1), 1, TextRows) - 1;
            con.column = std::clamp(Parameter(1, 1), 1, TextColumns) - 1;
            break;
        case 'A':
            con.row = std::max(0, con.row - Count(0));
            con.column = column;
            break;
        case 'B':
            con.row = std::min(TextRows - 1, con.row + Count(0));
            con.column = column;
            break;
        case 'C':
            con.column = std::min(TextColumns - 1, column + Count(0));
            break;
        case 'D':
            con.column = std::max(0, column - Count(0));
            break;
        case 'J':
            EraseInScreen(Parameter(0, 0));
            break;
        case 'K':
            EraseInRow(Parameter(0, 0));
            break;
        case 'm':
            SelectAttributes();
            break;
        case 's':
            con.saved_row = con.row;
            con.saved_column = column;
            break;
        case 'u':
            con.row = con.saved_row;
            con.column = con.saved_column;
            break;
        default:
            break;
    }
}

void Text(uint8_t b) {
    if (con.lead) {
        int lead = con.lead;
        con.lead = 0;
        if (IsTrail(b)) {
            PutDouble(static_cast<uint8_t>(lead), b);
            return;
        }
        // A lone lead byte is dropped; the byte after it is taken on its own.
    }
    switch (b) {
        case 0x1B:
            con.state = Parse::Escape;
            return;
        case '\r':
            con.column = 0;
            return;
        case '\n':
            LineFeed();
            return;
        case '\b':
            con.column = std::max(0, std::min(con.column, TextColumns - 1) - 1);
            return;
        case '\t':
            Place(1);
            con.column = std::min(TextColumns, (con.column / 8 + 1) * 8);
            return;
        default:
            break;
    }
    if (b < 0x20 || b == 0x7F) return;
    if (IsLead(b)) {
        con.lead = b;
        return;
    }
    PutSingle(b);
}

void Byte(uint8_t b) {
    switch (con.state) {
        case Parse::Text:
            Text(b);
            return;
        case Parse::Escape:
            if (b == '[') {
                con.state = Parse::Csi;
                con.prefix = 0;
                con.parameter_count = 0;
                con.parameter_started = false;
                con.parameters.fill(0);
                return;
            }
            con.state = Parse::Text;
            if (b < 0x20 || b >= 0x7F) Text(b);  // not part of a sequence: take it as text
            return;
        case Parse::Csi:
            if (b >= '0' && b <= '9') {
                if (!con.parameter_started) {
                    if (con.parameter_count < MaxParameters) ++con.parameter_count;
                    con.parameter_started = true;
                }
                int& p = con.parameters[con.parameter_count - 1];
                p = std::min(MaxParameterValue, p * 10 + (b - '0'));
                return;
            }
            if (b == ';') {
                if (!con.parameter_started && con.parameter_count < MaxParameters)
                    ++con.parameter_count;  // an empty parameter counts as 0
                con.parameter_started = false;
                return;
            }
            if ((b == '>' || b == '?' || b == '=' || b == '<') && con.parameter_count == 0 &&
                !con.parameter_started && !con.prefix) {
                con.prefix = static_cast<char>(b);
                return;
            }
            if (b >= 0x20 && b <= 0x2F) return;  // intermediate bytes: none is in use
            if (b >= 0x40 && b <= 0x7E) {
                con.state = Parse::Text;
                Dispatch(b);
                return;
            }
            // Anything else breaks the sequence off and is taken as text.
            con.state = Parse::Text;
            Text(b);
            return;
    }
}
}  // namespace

void ConsoleReset() {
    con = Console{};
}

void ConsoleWrite(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Byte(static_cast<uint8_t>(bytes[i]));
}

int TextCursorRow() {
    return con.row;
}
int TextCursorColumn() {
    return std::min(con.column, TextColumns - 1);
}
bool TextCursorShown() {
    return con.cursor_shown;
}
bool FunctionKeyRowShown() {
    return con.function_row_shown;
}

std::string TextScreenUtf8() {
    std::string out;
    for (int r = 0; r < TextRows; ++r) {
        std::string sjis;
        for (int c = 0; c < TextColumns; ++c) {
            TextCell cell = TextCellAt(r, c);
            if ((cell.code & 0xFF00) == 0) {
                uint8_t b = static_cast<uint8_t>(cell.code);
                sjis += b < 0x20 || b == 0x7F || IsLead(b) ? ' ' : static_cast<char>(b);
                continue;
            }
            if (cell.code & 0x80) {  // a right half whose left half was overwritten
                sjis += ' ';
                continue;
            }
            // A left half: the character, when its right half is still beside it.
            TextCell right = TextCellAt(r, c + 1);
            if (c + 1 >= TextColumns || right.code != (cell.code | 0x80)) {
                sjis += ' ';
                continue;
            }
            int j1 = (cell.code & 0x7F) + 0x20, j2 = cell.code >> 8;
            if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) {
                sjis += "  ";
            } else {
                int s1 = (j1 + 1) / 2 + (j1 <= 0x5E ? 0x70 : 0xB0);
                int s2 = (j1 & 1) ? j2 + (j2 <= 0x5F ? 0x1F : 0x20) : j2 + 0x7E;
                sjis += static_cast<char>(s1);
                sjis += static_cast<char>(s2);
            }
            ++c;
        }
        std::string line = ShiftJisToUtf8(sjis);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}
