#include "compose/file_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/keyboard.h"
#include "display/messages.h"
#include "platform/dos.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

int16_t FileListTitle = 0;

namespace {
constexpr size_t DisplaySlot = ListNameWidth + 1;  // 12 columns of Shift-JIS and the NUL

// The name list, one block kept for the run and resized for each selection: the offsets of the
// sorted names, their display forms (one 13-byte slot each), then the host names themselves.
struct NameList {
    void* block = nullptr;
    size_t bytes = 0;
    int32_t count = 0;
    uint32_t* offsets = nullptr;
    char* display = nullptr;
    char* names = nullptr;
} list;

// The window's save buffer, also kept and resized.
uint8_t* window_buffer = nullptr;

// Resizes a kept block; when resizing fails, a fresh block is tried instead. nullptr (and the
// old block released) when neither can be had.
void* Resize(void* block, size_t bytes) {
    if (bytes == 0) bytes = 1;
    void* grown = std::realloc(block, bytes);
    if (grown) return grown;
    std::free(block);
    return std::malloc(bytes);
}

bool Lead(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The length of the UTF-8 character at `p`, or 0 when the bytes there are not one.
size_t Utf8Length(const uint8_t* p) {
    size_t n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

// A host name in the console's Shift-JIS, one "?" for each character it cannot show: control
// characters (they would act on the console), characters without a code, bytes not UTF-8.
std::string NameToShiftJis(const char* name) {
    std::string out;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(name);
    while (*p) {
        if (*p < 0x80) {
            out += *p < 0x20 || *p == 0x7F ? '?' : static_cast<char>(*p);
            ++p;
            continue;
        }
        size_t n = Utf8Length(p);
        if (n == 0) {
            out += '?';
            ++p;
            continue;
        }
        std::string sjis = Utf8ToShiftJis(std::string(reinterpret_cast<const char*>(p), n));
        out += sjis.empty() || sjis.find('?') != std::string::npos ? "?" : sjis;
        p += n;
    }
    return out;
}

uint32_t CodeAddress(int16_t column, int16_t row) {
    return address::TextCodes + static_cast<uint32_t>((row - 1) * TextColumns + (column - 1)) * 2;
}
uint32_t AttributeAddress(int16_t column, int16_t row) {
    return address::TextAttributes +
           static_cast<uint32_t>((row - 1) * TextColumns + (column - 1)) * 2;
}
bool OnScreen(int16_t column, int16_t row) {
    return column >= 1 && column <= TextColumns && row >= 1 && row <= TextRows;
}
void PutCell(int16_t column, int16_t row, uint16_t code, uint8_t attribute) {
    if (!OnScreen(column, row)) return;
    MemWrite16(CodeAddress(column, row), code);
    MemWrite8(AttributeAddress(column, row), attribute);
}

// The search of one directory for each of its patterns.
using Searches = std::vector<std::string>;

// Counts the matches and the bytes their names need.
bool CountMatches(const Searches& searches, int32_t& count, size_t& name_bytes) {
    count = 0;
    name_bytes = 0;
    for (const std::string& search : searches) {
        DosFindData found;
        if (DosFindFirst(search.c_str(), &found) != 0) continue;
        do {
            if (count == ListMaxNames) {
                DosFindClose(&found);
                return false;
            }
            ++count;
            name_bytes += std::strlen(found.name) + 1;
        } while (DosFindNext(&found) == 0);
        DosFindClose(&found);
    }
    return true;
}

// Copies the names of the second search into the list, no more than the first one counted
// (files that appeared in between are left for the next selection). Returns the names copied.
int32_t FillNames(const Searches& searches, int32_t count, size_t name_bytes) {
    int32_t filled = 0;
    size_t used = 0;
    for (const std::string& search : searches) {
        DosFindData found;
        if (filled == count || DosFindFirst(search.c_str(), &found) != 0) continue;
        do {
            size_t n = std::strlen(found.name) + 1;
            if (used + n > name_bytes) continue;  // longer than counted: the directory changed
            std::memcpy(list.names + used, found.name, n);
            list.offsets[filled++] = static_cast<uint32_t>(used);
            used += n;
        } while (filled < count && DosFindNext(&found) == 0);
        DosFindClose(&found);
    }
    return filled;
}

bool BuildList(const Searches& search, int32_t count, size_t name_bytes) {
    size_t bytes = static_cast<size_t>(count) * (sizeof(uint32_t) + DisplaySlot) + name_bytes;
    list.block = Resize(list.block, bytes);
    if (!list.block) {
        list = NameList{};
        return false;
    }
    list.bytes = bytes;
    list.offsets = static_cast<uint32_t*>(list.block);
    list.display = reinterpret_cast<char*>(list.offsets + count);
    list.names = list.display + static_cast<size_t>(count) * DisplaySlot;
    list.count = FillNames(search, count, name_bytes);
    const char* names = list.names;
    std::sort(list.offsets, list.offsets + list.count,
              [names](uint32_t a, uint32_t b) { return std::strcmp(names + a, names + b) < 0; });
    for (int32_t k = 0; k < list.count; ++k)
        ListDisplayName(list.names + list.offsets[k], list.display + k * DisplaySlot);
    return true;
}

void DrawPage(int32_t i, int32_t top) {
    static const char blank[DisplaySlot] = "            ";
    int32_t k = top;
    for (int16_t r = 0; r < ListRows; ++r) {
        for (int16_t j = 0; j < ListColumns; ++j, ++k) {
            MoveCursor(ListLeft + j * (ListNameWidth + 1), ListTop + r);
            if (k == i) PrintRaw("\x1b[37;7m");
            PrintRaw(k < list.count ? list.display + k * DisplaySlot : blank);
            // The separating space; the last column's would land on the window's frame.
            PrintRaw(j < ListColumns - 1 ? "\x1b[m " : "\x1b[m");
        }
    }
}

// The page loop: returns the chosen index, or -1 for ESC.
int32_t RunPage(int32_t i) {
    int32_t top, end;
    ListPageFor(i, top, end);
    for (;;) {
        DrawPage(i, top);
        FlushKeyboard();
        uint16_t k = ReadKey();
        if (k == key::Ret) return i;
        if (k == key::Esc) return -1;
        ListMove(k, list.count, i, top, end);
    }
}
}  // namespace

void ListPageFor(int32_t position, int32_t& top, int32_t& end) {
    top = 0;
    end = ListPage;
    if (position >= ListPage) {
        top = (position - 1) / ListColumns * ListColumns;
        end = top + ListPage;
    }
}

void ListMove(uint16_t key, int32_t count, int32_t& i, int32_t& top, int32_t& end) {
    int32_t row_end = ((count - 1) / ListColumns + 1) * ListColumns;
    switch (key) {
        case key::Right:
            if (++i >= count) i = count < ListPage ? 0 : count - 1;
            break;
        case key::Left:
            if (--i < 0) i = count < ListPage ? count - 1 : 0;
            break;
        case key::Up:
            if (i - ListColumns >= 0) i -= ListColumns;
            break;
        case key::Down:
            if (i + ListColumns < row_end) {
                i += ListColumns;
                if (i >= count) i = count - 1;
            }
            break;
        default:
            return;
    }
    if (i >= end) {
        top += ListColumns;
        end += ListColumns;
    } else if (i < top) {
        top -= ListColumns;
        end -= ListColumns;
    }
}

void ListDisplayName(const char* host_name, char out[ListNameWidth + 1]) {
    std::string sjis = NameToShiftJis(host_name);
    size_t n = 0;
    int columns = 0;
    for (size_t p = 0; p < sjis.size() && columns < ListNameWidth;) {
        uint8_t c = static_cast<uint8_t>(sjis[p]);
        bool pair = Lead(c) && p + 1 < sjis.size();
        int width = pair ? 2 : 1;
        if (columns + width > ListNameWidth) break;
        if (pair) {
            out[n++] = sjis[p];
            out[n++] = sjis[p + 1];
        } else {
            out[n++] = Lead(c) ? '?' : static_cast<char>(c);  // a lead byte without its partner
        }
        p += static_cast<size_t>(width);
        columns += width;
    }
    while (columns < ListNameWidth) {
        out[n++] = ' ';
        ++columns;
    }
    out[n] = 0;
}

void SaveTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* buffer) {
    for (int16_t row = top; row <= bottom; ++row)
        for (int16_t column = left; column <= right; ++column) {
            uint16_t code = OnScreen(column, row) ? MemRead16(CodeAddress(column, row)) : 0x20;
            uint8_t a =
                OnScreen(column, row) ? MemRead8(AttributeAddress(column, row)) : attr::WhiteNormal;
            *buffer++ = static_cast<uint8_t>(code);
            *buffer++ = static_cast<uint8_t>(code >> 8);
            *buffer++ = a;
        }
}

void RestoreTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom,
                     const uint8_t* buffer) {
    for (int16_t row = top; row <= bottom; ++row)
        for (int16_t column = left; column <= right; ++column, buffer += 3)
            PutCell(column, row, static_cast<uint16_t>(buffer[0] | buffer[1] << 8), buffer[2]);
}

void FillTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t attribute) {
    for (int16_t row = top; row <= bottom; ++row)
        for (int16_t column = left; column <= right; ++column) PutCell(column, row, 0, attribute);
}

void FrameTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t attribute) {
    for (int16_t column = left - 1; column <= right + 1; ++column) {
        PutCell(column, top - 1, 0x20, attribute);
        PutCell(column, bottom + 1, 0x20, attribute);
    }
    for (int16_t row = top; row <= bottom; ++row) {
        PutCell(left - 1, row, 0x20, attribute);
        PutCell(right + 1, row, 0x20, attribute);
    }
}

FileChoice SelectPictureFile(const char* directory, const char* pattern, int16_t& position) {
    return SelectPictureFile(directory, {pattern}, position);
}

FileChoice SelectPictureFile(const char* directory, std::initializer_list<const char*> patterns,
                             int16_t& position) {
    // A directory too long for the station's buffers comes as "": nothing can be listed there.
    size_t dn = std::strlen(directory);
    Searches search;
    for (const char* pattern : patterns) {
        if (dn == 0 || dn + 1 + std::strlen(pattern) >= PicturePathRoom) {
            ShowMessage(1, 1);
            ClearScreen();
            return {FileOutcome::NoFiles, nullptr};
        }
        search.emplace_back(directory);
        if (directory[dn - 1] != '\\') search.back() += '\\';
        search.back() += pattern;
    }

    int32_t count;
    size_t name_bytes;
    bool fits = CountMatches(search, count, name_bytes);
    if (fits && count == 0) {
        ShowMessage(1, 1);
        ClearScreen();
        return {FileOutcome::NoFiles, nullptr};
    }
    if (!fits || !BuildList(search, count, name_bytes)) {
        ShowMessage(2, 1);
        return {FileOutcome::NoMemory, nullptr};
    }
    if (list.count == 0) {  // every file went away between the two searches
        ShowMessage(1, 1);
        ClearScreen();
        return {FileOutcome::NoFiles, nullptr};
    }

    constexpr int16_t right = ListLeft + ListColumns * (ListNameWidth + 1) - 1;  // 56
    constexpr int16_t bottom = ListTop + ListRows - 1;                           // 9
    constexpr int16_t save_left = ListLeft - 2, save_top = ListTop - 1;
    constexpr int16_t save_right = right + 2, save_bottom = bottom + 1;
    constexpr size_t save_bytes =
        size_t{3} * (save_right - save_left + 1) * (save_bottom - save_top + 1);
    window_buffer = static_cast<uint8_t*>(Resize(window_buffer, save_bytes));
    if (!window_buffer) {
        ShowMessage(2, 1);
        return {FileOutcome::NoMemory, nullptr};
    }
    SaveTextArea(save_left, save_top, save_right, save_bottom, window_buffer);
    FillTextArea(save_left, save_top, save_right, save_bottom, attr::WhiteNormal);
    FrameTextArea(ListLeft, ListTop, right, bottom, 0x84);
    MoveCursor(ListLeft + 8, ListTop - 1);
    Print(ScreenText(TextId::FileListHeading),
          ScreenText(FileListTitle ? TextId::FileListSend : TextId::FileListView));

    // The last file may have gone since the position was remembered.
    int32_t start = position;
    if (start >= list.count) start = list.count - 1;
    if (start < 0) start = 0;
    int32_t chosen = RunPage(start);
    RestoreTextArea(save_left, save_top, save_right, save_bottom, window_buffer);
    if (chosen < 0) return {FileOutcome::Cancelled, nullptr};
    position = static_cast<int16_t>(chosen);
    return {FileOutcome::Chosen, list.names + list.offsets[chosen]};
}
