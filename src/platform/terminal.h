// The operator's own terminal (stdout/stderr of the process), for the batch commands, and the
// conversion of the system's UTF-8 texts to the console's Shift-JIS.
#pragma once
#include <string>

void TerminalOut(const std::string& text);  // standard output
void TerminalErr(const std::string& text);  // standard error
bool TerminalIsInteractive();               // standard error is a terminal (for progress)

// UTF-8 to Shift-JIS (CP932). Characters that have no Shift-JIS code become "?".
std::string Utf8ToShiftJis(const std::string& utf8);
// Shift-JIS (CP932, with the PC-98 box-drawing codes 86A3h ... 86BDh) to UTF-8.
std::string ShiftJisToUtf8(const std::string& sjis);
