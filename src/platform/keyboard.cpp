// Keyboard BIOS: the key buffer, SHIFT state and key group 0Eh, and the DOS keyboard flush.
//
// Keys go into the 16-key buffer the moment they arrive: from the key script on the machine's
// thread, from the window on the window's thread (hence the lock). A 17th key while 16 wait is
// lost, as on the hardware; nothing else drops a key but a flush the system asks for.
//
// SHIFT: a key remembers whether SHIFT was held when it was pressed, and the state the system
// reads is "held now, or held for the key read last". The program reads the key before it asks
// about SHIFT, and a quick SHIFT+ESC has often let go of SHIFT by then.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/bios.h"
#include "platform/devices.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {
constexpr size_t BufferSize = 16;  // the BIOS buffer; keys beyond it are lost

struct TypedKey {
    uint16_t code;
    bool shift;
};

struct Keyboard {
    std::deque<TypedKey> buffer;
    bool shift = false;       // SHIFT held now
    bool read_shift = false;  // SHIFT was held for the key read last
    uint64_t arrivals = 0;    // keys pushed (kept or lost)
};

std::mutex lock;
std::condition_variable arrived;
Keyboard kb;
// Whether a key waits, kept with the buffer under the lock and read without it: the system asks
// at every pass of its busiest loops.
std::atomic<bool> key_waits{false};

void NoteBuffer() {
    key_waits.store(!kb.buffer.empty(), std::memory_order_release);
}

// Waiting for a key with nothing left that could bring one ends a batch run.
void WaitingForKey() {
    MachineIdleCheck();
}
}  // namespace

void KeyboardReset() {
    std::lock_guard<std::mutex> g(lock);
    kb = Keyboard{};
    NoteBuffer();
}

void KeyboardPush(uint16_t key) {
    {
        std::lock_guard<std::mutex> g(lock);
        ++kb.arrivals;
        if (kb.buffer.size() < BufferSize) kb.buffer.push_back({key, kb.shift});
        NoteBuffer();
    }
    arrived.notify_all();
}

void KeyboardSetShift(bool held) {
    std::lock_guard<std::mutex> g(lock);
    kb.shift = held;
}

bool KeyboardEmpty() {
    return !key_waits.load(std::memory_order_acquire);
}

void KeyboardFlush() {
    std::lock_guard<std::mutex> g(lock);
    kb.buffer.clear();
    NoteBuffer();
}

bool KeyboardWaitForArrival(int timeout_ms) {
    std::unique_lock<std::mutex> g(lock);
    uint64_t before = kb.arrivals;
    return arrived.wait_for(g, std::chrono::milliseconds(timeout_ms),
                            [before] { return kb.arrivals != before; });
}

uint16_t BiosKeyRead() {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (!kb.buffer.empty()) {
                TypedKey key = kb.buffer.front();
                kb.buffer.pop_front();
                NoteBuffer();
                kb.read_shift = key.shift;
                return key.code;
            }
        }
        WaitingForKey();
        MachineYield();
    }
}

int BiosKeySense() {
    if (KeyboardEmpty()) {
        WaitingForKey();
        return 0;
    }
    return 1;
}

uint8_t BiosShiftStatus() {
    std::lock_guard<std::mutex> g(lock);
    return kb.shift || kb.read_shift ? 0x01 : 0x00;
}
uint8_t BiosKeyGroupState(uint8_t group) {
    return group == 0x0E ? BiosShiftStatus() : 0x00;
}

void DosFlushKeyboard() {
    KeyboardFlush();
}
