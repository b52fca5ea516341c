#include "core/clock_profile.h"

#include "platform/timer.h"

namespace {
constexpr ClockProfileRecord Clock1996800 = {1996800, {548, 867, 780, 864}, 1997, 19968, 1966000};
constexpr ClockProfileRecord Clock2457600 = {2457600, {674, 1067, 960, 1063}, 2458, 24576, 2420000};
}  // namespace

// Until start-up chooses, the 2,457,600 Hz machine is assumed.
ClockProfileRecord ClockProfile = Clock2457600;

void ChooseClockProfile() {
    ClockProfile = (InPort(port::SystemPortB) & 0x20) ? Clock1996800 : Clock2457600;
}
