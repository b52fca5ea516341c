// Keyboard BIOS: the key buffer, SHIFT state and key group 0Eh, and the DOS keyboard flush.
#include <deque>

#include "platform/bios.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {
constexpr size_t BufferSize = 16;  // the BIOS buffer; keys beyond it are lost
struct Keyboard {
    std::deque<uint16_t> buffer;
    bool shift = false;
} kb;

// Waiting for a key with nothing left that could bring one ends a batch run.
void WaitingForKey() {
    MachineIdleCheck();
}
}  // namespace

void KeyboardReset() {
    kb = Keyboard{};
}

void KeyboardPush(uint16_t key) {
    if (kb.buffer.size() < BufferSize) kb.buffer.push_back(key);
}
void KeyboardSetShift(bool held) {
    kb.shift = held;
}
bool KeyboardEmpty() {
    return kb.buffer.empty();
}
void KeyboardFlush() {
    kb.buffer.clear();
}

uint16_t BiosKeyRead() {
    while (kb.buffer.empty()) {
        WaitingForKey();
        MachineYield();
    }
    uint16_t key = kb.buffer.front();
    kb.buffer.pop_front();
    return key;
}

int BiosKeySense() {
    if (kb.buffer.empty()) {
        WaitingForKey();
        return 0;
    }
    return 1;
}

uint8_t BiosShiftStatus() {
    return kb.shift ? 0x01 : 0x00;
}
uint8_t BiosKeyGroupState(uint8_t group) {
    return group == 0x0E && kb.shift ? 0x01 : 0x00;
}

void DosFlushKeyboard() {
    KeyboardFlush();
}
