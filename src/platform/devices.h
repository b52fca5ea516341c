// Inside the machine: how the device modules and the host back ends reach each other.
// System code never includes this header.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/dos.h"
#include "platform/interface_box.h"
#include "platform/machine.h"

// Time on the machine: 1 count of the timer input clock = 65536 sub-counts, so that edge
// times keep their sub-sample part while ticks stay whole counts.
constexpr int SubBits = machine_clock::sub_bits;
constexpr int64_t SubPerCount = int64_t{1} << SubBits;
constexpr int64_t Never = INT64_MAX;

// The machine's present time (machine_clock::now_sub, declared in machine.h), read at every edge
// by the timer: a variable of machine.cpp, so that reading it costs no call.
inline int64_t MachineNowSub() {
    return machine_clock::now_sub;
}

// 8253 (pit.cpp)
void PitReset(uint32_t input_clock_hz);
// The fine interface box gives an edge every quarter cycle; counter 2 in interval mode then
// counts four times as fast, so that a count between two edges still reads the cycle's hertz.
void PitCountEdgesFourTimesFaster(bool faster);
void PitOut(uint16_t port, uint8_t value);
uint8_t PitIn(uint16_t port);
// When counter 0 next reaches zero, Never when it is not running. Inline: asked at every yield.
namespace pit_state {
extern int64_t next_tick_sub;
}
inline int64_t PitNextTickSub() {
    return pit_state::next_tick_sub;
}
void PitTickDone();    // counter 0 reached zero at its scheduled time: next period
bool PitToneActive();  // counter 2 in square-wave mode with a count written
// The fine box's capture at an edge: counter 2's count now, and in interval mode a restart from
// FFFFh (what the edge handler's latch, reads and reload do, without the port traffic).
uint16_t PitCaptureCounter2();

// 8259 and vectors (pic.cpp)
void PicReset();
void PicOut(uint16_t port, uint8_t value);
uint8_t PicIn(uint16_t port);
namespace pic_state {
struct Pic {
    uint8_t mask = 0xFF;     // every IRQ masked at power-on
    uint8_t in_service = 0;  // bit per IRQ, cleared by end-of-interrupt
    bool interrupts_enabled = true;
    std::array<InterruptHandler, 256> vectors{};
};
extern Pic pic;
}  // namespace pic_state
// Whether a request of the IRQ would be taken now: interrupts enabled, the IRQ unmasked and no
// IRQ of the same or higher priority in service. Inline: asked at every edge and tick.
inline bool PicTakes(int irq) {
    const pic_state::Pic& p = pic_state::pic;
    return p.interrupts_enabled && !(p.mask & (1u << irq)) && !(p.in_service & ((2u << irq) - 1));
}
// Runs the handler of the IRQ's vector (when there is one), as the CPU takes the interrupt.
void PicDeliver(int irq);
// Raises an interrupt request; runs the handler of its vector when it is deliverable.
inline void PicRequest(int irq) {
    if (PicTakes(irq)) PicDeliver(irq);
}
void PicSetInterruptsEnabled(bool enabled);
InterruptHandler PicVector(uint8_t vector);
void PicSetVector(uint8_t vector, InterruptHandler handler);

// 8251 and system port C (serial.cpp)
void SerialReset();
void SerialOut(uint16_t port, uint8_t value);
uint8_t SerialIn(uint16_t port);
bool SerialEdgesDeliverable();  // TxEN, TxRDY interrupt enabled

// Graphics (gdc.cpp)
void GraphicsReset();
void GraphicsOut(uint16_t port, uint8_t value);
uint8_t GraphicsIn(uint16_t port);
void GraphicsMemWrite8(uint32_t address, uint8_t value);
void GraphicsMemWrite16(uint32_t address, uint16_t value);
// `count` bytes of the window from `address` on (all within it).
void GraphicsMemFill8(uint32_t address, uint8_t value, uint32_t count);
uint8_t GraphicsMemRead8(uint32_t address);
uint16_t GraphicsMemRead16(uint32_t address);
void GraphicsSetDisplay(bool on);

// Text screen (text_vram.cpp, console.cpp)
void TextReset();
void TextMemWrite8(uint32_t address, uint8_t value);
void TextMemWrite16(uint32_t address, uint16_t value);
uint8_t TextMemRead8(uint32_t address);
uint16_t TextMemRead16(uint32_t address);
void ConsoleWrite(const char* bytes, size_t count);
void ConsoleReset();  // cursor home, normal attributes, cursor and function-key row shown

// Display changes (display_marks.cpp): 25 bands of 16 plane rows, one per text row. Marked by
// the devices on the machine's thread, taken by the window's redraw on the same thread.
constexpr int DisplayBandRows = 16;
constexpr int DisplayBands = 25;
constexpr uint32_t AllDisplayBands = (uint32_t{1} << DisplayBands) - 1;
void DisplayMark(uint32_t bands);            // text, palette or mode: drawn at the next redraw
void DisplayMarkPlaneRow(int plane_row);     // plane pixels: drawn at the plane's own rate
uint32_t DisplayPendingBands(bool* urgent);  // what is marked (urgent: more than plane pixels)
uint32_t DisplayTakeBands();                 // what is marked, and clears the marks

// Keyboard (keyboard.cpp). Safe from any thread.
void KeyboardReset();
void KeyboardPush(uint16_t key);  // scan code << 8 | character code; lost when 16 keys wait
void KeyboardSetShift(bool held);
bool KeyboardEmpty();
void KeyboardFlush();
// Blocks until the next key arrives (true) or the time is up (false).
bool KeyboardWaitForArrival(int timeout_ms);

// Tone output (host/tone_writer.cpp): counter 2's square wave as audio samples.
bool ToneOutputOpen(const std::string& target, int rate_hz, std::string& error);
void ToneOutputClose();
void ToneOutputFrequency(int64_t t_sub, double hz);  // tone from t on (start or change)
void ToneOutputStop(int64_t t_sub);
void ToneOutputAdvance(int64_t t_sub);  // produce samples up to t
// After a fault: the tone ends at t and later frequencies are not heard until the unmute, which
// keying the transmitter brings.
void ToneOutputMute(int64_t t_sub);
void ToneOutputUnmute();

// Push-to-talk (host/ptt.cpp): follows RTS.
bool PttOpen(const std::string& spec, std::string& error);
void PttSet(bool keyed);
void PttClose();             // releases first
void PttEmergencyRelease();  // async-signal-safe best effort
// While keyed, asks the line now and then whether it still answers (a fault when not).
void PttPoll();
// Releases the line now, ahead of RTS, after a fault. False with the reason when it fails.
bool PttAbandon(std::string& error);
bool PttMayBeKeyed();  // a release failed and none has succeeded since

// Output faults (machine.cpp): the transmission path failed. The first report of a keying is
// kept; the tone output is muted and the line released at once.
void MachineOutputFault(const std::string& reason);
void MachineTransmitStart();  // the transmitter is being keyed: a clean slate

// Process signals (host/process_signals.cpp).
void SignalsNoteInherited();  // before any device opens: which signals the parent ignored
void SignalsInstall();        // every signal that would end the process releases push-to-talk
void SignalsRestore();
int SignalTaken();  // the signal that asked the run to end (0: none); cleared by the call

// The fine interface box's edge capture (interface_box.cpp; ports and registers in
// interface_box.h and io.h). Its reads and its edge are inline: they run at every edge and at
// every poll of the system code.
void BoxReset(bool fine);  // fine: the box has the capture; otherwise its ports are open bus
void BoxOut(uint16_t port, uint8_t value);
uint8_t BoxWidthIn();  // the width register
// The box gave an edge: captured when capturing.
inline void BoxEdge() {
    box_state::Box& b = box_state::box;
    if (!b.capturing) return;
    b.latched = PitCaptureCounter2();
    ++b.edges;
}

// Audio input and the front end (host/front_end.cpp)
// For the next InputOpen: the fine interface box (MachineOptions::fine_edges).
void InputUseFineEdges(bool fine);
bool InputOpen(const std::string& source, int raw_rate_hz, InputChannel channel,
               std::string& error);
void InputClose();
// The fine box's band centred `offset_hz` above the nominal band from the next block of input on
// (the tuning register); the other box keeps its band.
void InputTuneBand(int offset_hz);
// The fine box's wide band (or its normal one) from the next block of input on (the width
// register); the other box keeps its band.
void InputWidenBand(bool wide);
// The next edge (positive-going zero crossing) strictly before `limit_sub`; false when there is
// none before it (the audio up to the limit is consumed either way).
bool InputNextEdgeBefore(int64_t limit_sub, int64_t* edge_sub);
bool InputEnded(int64_t now_sub);
// False while the input's samples are still being read, when InputEnded cannot be true: the
// machine, which asks at every yield, then need not call it.
namespace input_state {
extern bool may_have_ended;
}
uint64_t InputLost();

// Window and renderer (host/window.cpp); headless: no-ops. The window runs on a thread of its
// own, which blocks on its events and puts keys into the keyboard buffer as they come. The
// machine's thread draws what changed into the window's frame when it calls WindowPump.
bool WindowOpen(int scale, std::string& error);
void WindowClose();
void WindowPump();  // draws the marked bands when due (called from the event loop)
// How long, at most, the machine may block without a key before WindowPump is due again (the
// next blink edge, or a plane change held back to the plane's rate); -1 without a window.
int WindowIdleMs();
bool WindowPresent();
bool DisplayAvailable();  // a display the window could open on
void WriteScreenshotPng(const std::string& path);
void WriteTextDump(const std::string& path);

// Host file paths from DOS paths (dos.cpp)
std::string HostPath(const char* dos_path);

// Event loop (machine.cpp)
// Called by the keyboard BIOS when a wait for a key begins: ends a batch run when nothing is left
// that could bring a key.
void MachineIdleCheck();
