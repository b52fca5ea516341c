// Console driver (to be completed): interprets what the system writes to standard output.
#include "platform/devices.h"
#include "platform/text_screen.h"

namespace {
int cursor_row = 0, cursor_column = 0;
}

void ConsoleWrite(const char*, size_t) {}
int TextCursorRow() { return cursor_row; }
int TextCursorColumn() { return cursor_column; }
bool TextCursorShown() { return true; }
bool FunctionKeyRowShown() { return true; }
std::string TextScreenUtf8() { return {}; }
