// The sample clock (counter 0, IRQ0) and the edge capture (counter 2, IRQ4), and the two
// interrupt handlers that are the program's only other activity.
#pragma once
#include <cstdint>

#include "platform/interface_box.h"
#include "platform/io.h"

// Sample-clock ticks; differences are taken modulo 2^16. Line loops also set and subtract it.
extern uint16_t TickCount;

struct EdgeCaptureRecord {
    uint16_t LatchedCount;  // counter 2 at the last edge; the cycle lasted NOT LatchedCount counts
    uint8_t EdgeFlag;       // incremented per edge; consumers clear it when they take a reading
};
extern EdgeCaptureRecord EdgeCapture;

// True while the fine interface box's capture, rather than the edge interrupt, gives the edges
// (ArmEdgeCapture chooses it under the standard profile when the box has one): they then reach
// EdgeCapture when the reading loop collects them.
extern bool EdgesPolled;
// Inline: the reading loops poll it at every pass.
inline void TakeCapturedEdges() {
    uint8_t edges = InPort(port::CaptureControl);
    if (edges == 0) return;
    EdgeCapture.LatchedCount = InPortWord(port::CaptureData);
    EdgeCapture.EdgeFlag = static_cast<uint8_t>(EdgeCapture.EdgeFlag + edges);
}
// Brings the edges captured since the last look into EdgeCapture, as the handler would have.
inline void CollectEdges() {
    if (EdgesPolled) TakeCapturedEdges();
}
// An edge is waiting to be read.
inline bool EdgeWaiting() {
    CollectEdges();
    return EdgeCapture.EdgeFlag != 0;
}

void StartSampleClock(uint16_t divisor);
void SetSampleDivisor(uint16_t divisor);
void MaskSampleClock();
void UnmaskSampleClock();

void ResetSerialController();
void ArmEdgeCapture();
void MaskEdgeCapture();
void DisarmEdgeCapture();

// Shut-down: vectors 08h and 0Ch get back the handlers they held before the first take-over.
void RestoreCaptureVectors();

// Ticks since `start`, the unsigned 16-bit difference.
inline uint16_t TicksSince(uint16_t start) {
    return static_cast<uint16_t>(TickCount - start);
}
// Busy-wait until `ticks` ticks have passed since `start` (unsigned 16-bit difference).
void WaitTicksSince(uint16_t start, uint16_t ticks);
