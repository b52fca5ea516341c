// The text console as the system sees it: escape sequences and Shift-JIS written to standard
// output. The station's texts come from the tables of texts.h in the station's language; other
// UTF-8 literals are converted once with Sjis().
#pragma once
#include <cstdint>

#include "display/texts.h"

// The Shift-JIS form of a UTF-8 literal, converted on first use and kept for the run.
const char* Sjis(const char* utf8);

// printf to the console; the format and its strings are Shift-JIS (or plain ASCII).
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintRaw(const char* bytes);

void ClearScreen();
void MoveCursor(int column, int row);
void ClearRow(int row);
