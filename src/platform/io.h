// The machine's I/O bus and physical memory, as the system code sees them.
// Ports and addresses are those of the PC-98; each device module decodes its own.
#pragma once
#include <cstdint>

void OutPort(uint16_t port, uint8_t value);
inline uint8_t InPort(uint16_t port);
// A word read (IN AX,DX): a device's 16-bit register where it has one, otherwise the port's byte
// and the next port's.
inline uint16_t InPortWord(uint16_t port);

// Physical memory: text VRAM (A0000h, A2000h), the 32 KB graphics window (A8000h),
// the graphics bank register (E0004h) and the packed-pixel switch (E0100h).
void MemWrite8(uint32_t address, uint8_t value);
void MemWrite16(uint32_t address, uint16_t value);
uint8_t MemRead8(uint32_t address);
uint16_t MemRead16(uint32_t address);
// REP STOSB: `count` bytes from `address` on set to `value`, as that many byte writes would.
void MemFill8(uint32_t address, uint8_t value, uint32_t count);

// CLI / STI. Interrupts are only ever taken while the system code yields, so these
// only decide whether a yield may dispatch them.
void DisableInterrupts();
void EnableInterrupts();

// Inside the machine. The reading loops poll the fine interface box's capture ports at every
// pass: those reads are decoded here, in line, and every other port by bus.cpp.
namespace box_state {
constexpr uint16_t ControlPort = 0xD0, DataPort = 0xD2;  // port::CaptureControl, CaptureData
struct Box {
    bool fine = false;
    bool capturing = false;
    uint8_t edges = 0;       // captured since the count was last read, modulo 256
    uint16_t latched = 0;    // counter 2 at the last captured edge
    bool read_high = false;  // the next data read gives the high byte
    uint8_t offset_low = 0;  // the tuning register's low byte, until its high byte comes
    bool offset_high = false;
    bool wide = false;  // the width register
};
extern Box box;
}  // namespace box_state
inline uint8_t BoxIn(uint16_t p) {
    box_state::Box& b = box_state::box;
    if (!b.fine) return 0xFF;
    if (p == box_state::ControlPort) return b.edges;
    if (!b.read_high) {
        b.read_high = true;
        return b.latched & 0xFF;
    }
    b.read_high = false;
    b.edges = 0;
    return static_cast<uint8_t>(b.latched >> 8);
}
// The data port as a word.
inline uint16_t BoxInWord() {
    box_state::Box& b = box_state::box;
    if (!b.fine) return 0xFFFF;
    b.read_high = false;
    b.edges = 0;
    return b.latched;
}
uint8_t BusIn(uint16_t port);
uint16_t BusInWord(uint16_t port);

inline uint8_t InPort(uint16_t port) {
    if (port == box_state::ControlPort || port == box_state::DataPort) return BoxIn(port);
    return BusIn(port);
}
inline uint16_t InPortWord(uint16_t port) {
    if (port == box_state::DataPort) return BoxInWord();
    return BusInWord(port);
}
