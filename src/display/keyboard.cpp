/*
 * Passes keyboard requests on to the BIOS and DOS; only ReadKey reshapes its result.
 */
#include "display/keyboard.h"

#include "platform/bios.h"
#include "platform/dos.h"

uint16_t ReadKey() {
    uint16_t raw = BiosKeyRead();
    // 0x1C0D gives 0x000D, while 0x6200 has no character byte and stays 0x6200, key::F1.
    return (raw & 0xFF) ? (raw & 0xFF) : (raw & 0xFF00);
}

int16_t KeyAvailable() {
    return static_cast<int16_t>(BiosKeySense());
}
uint16_t ShiftStatus() {
    return BiosShiftStatus();
}
uint16_t KeyGroupState(uint8_t group) {
    return BiosKeyGroupState(group);
}
void FlushKeyboard() {
    DosFlushKeyboard();
}
