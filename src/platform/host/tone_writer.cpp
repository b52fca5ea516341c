// Tone output (to be completed).
#include "platform/devices.h"

bool ToneOutputOpen(const std::string& target, int, std::string& error) {
    if (target.empty()) return true;
    error = target + ": audio output is not available yet";
    return false;
}
void ToneOutputClose() {}
void ToneOutputFrequency(int64_t, double) {}
void ToneOutputStop(int64_t) {}
void ToneOutputAdvance(int64_t) {}
