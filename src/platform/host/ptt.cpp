// Push-to-talk (to be completed).
#include "platform/devices.h"

bool PttOpen(const std::string& spec, std::string& error) {
    if (spec.empty()) return true;
    error = spec + ": push-to-talk is not available yet";
    return false;
}
void PttSet(bool) {}
void PttClose() {}
void PttEmergencyRelease() {}
