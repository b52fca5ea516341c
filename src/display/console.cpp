/*
 * Sends console text out through DosWrite. Print formats into a local buffer, and the cursor and
 * clearing calls build their escape sequences on Print and PrintRaw.
 */
#include "display/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/dos.h"
#include "platform/terminal.h"

// Pass literals only: a reused buffer would get the conversion of its earlier text back.
const char* Sjis(const char* utf8) {
    // Keyed by the literal's address: each text is converted once.
    static std::unordered_map<const char*, std::string> cache;
    auto it = cache.find(utf8);
    if (it == cache.end()) it = cache.emplace(utf8, Utf8ToShiftJis(utf8)).first;
    return it->second.c_str();
}

void Print(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so a 2000-byte text is cut to 1023 bytes here.
    DosWrite(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

void PrintRaw(const char* bytes) {
    DosWrite(bytes, std::strlen(bytes));
}

void ClearScreen() {
    PrintRaw("\x1b[2J");
}
void MoveCursor(int column, int row) {
    Print("\x1b[%d;%dH", row, column);
}
void ClearRow(int row) {
    Print("\x1b[%d;1H\x1b[2K", row);
}
