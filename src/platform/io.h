// The machine's I/O bus and physical memory, as the system code sees them.
// Ports and addresses are those of the PC-98; each device module decodes its own.
#pragma once
#include <cstdint>

void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);
// A word read (IN AX,DX): a device's 16-bit register where it has one, otherwise the port's byte
// and the next port's.
uint16_t InPortWord(uint16_t port);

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
