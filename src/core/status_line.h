// Row 25 of the text screen: the live fields (mode and sync indicator, line-length adjustment,
// line period) under f･1 … f･3, the key labels under f･4 … f･10, and the line marker "<" that
// follows the row being received or sent.
#pragma once
#include <cstdint>

// Chooses the labels of f･9 and f･10 from ReceiverState.NoCallSign; run once after the station
// settings have been read (before that the labels are those of a station with a call sign).
void FillKeyLabels();
// The label of field 1 … 10 as Shift-JIS (the first three are blank: they show values).
const char* KeyLabel(int field);

void DrawStatusLine();
void ShowModeField();
void ShowLineAdjustField();
void ShowLinePeriodField();

// Field 7 (f･7 has no command) as a note of the unattended station: the SNR while receiving,
// the sender's FSK ID after a picture; "" gives the blank field back.
void ShowNoteField(const char* text);

// The current mode's line period in tenths of a millisecond.
int32_t LinePeriodTenths();

// y is a graphics row; the marker stands in text column 63 on the text row over it.
void MoveLineMarker(int16_t y);
void EraseLineMarker(int16_t y);
