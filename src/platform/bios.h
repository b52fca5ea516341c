// PC-98 BIOS services: keyboard (int 18h 00h/01h/02h/04h), graphics display start/stop
// (int 18h 40h/41h), font pattern read (int 18h 14h) and the calendar clock (int 1Ch 00h).
#pragma once
#include <cstdint>

// Waits for a key and removes it: scan code in the high byte, character code in the low byte.
uint16_t BiosKeyRead();
// 1 when a key waits (it stays in the buffer), else 0.
int BiosKeySense();
uint8_t BiosShiftStatus();
uint8_t BiosKeyGroupState(uint8_t group);

void BiosGraphicsStart();
void BiosGraphicsStop();

// Writes two size bytes and the pattern: 16 bytes for an 8 x 16 character (code 80xxh for the
// half-width character xx), 32 bytes for a 16 x 16 JIS X 0208 character (code = JIS).
void BiosFontRead(uint16_t code, uint8_t* buffer);

// Six bytes: year (BCD), month * 16 + weekday, day, hour, minute, second (BCD).
void BiosCalendarRead(uint8_t buffer[6]);
