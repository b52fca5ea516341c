#include "core/clock_profile.h"

#include "platform/timer.h"

namespace {
// Standard adjustments, LineTicks x BaseDivisor - period x clock:
//   1,996,800 Hz: 547 x 548 - 299,520 = 236; 691 x 867 - 599,040 = 57; 960 x 780 - 748,800 = 0;
//                 990 x 864 - 855,069.7 = 290.3, so 290 (+0.35 ppm).
//   2,457,600 Hz: 547 x 674 - 368,640 = 38; 691 x 1067 - 737,280 = 17; 960 x 960 - 921,600 = 0;
//                 990 x 1063 - 1,052,393.5 = -23.5, so -23 (-0.45 ppm).
constexpr ClockProfileRecord Clock1996800 = {
    1996800, {548, 867, 780, 864}, {236, 57, 0, 290}, 1997, 19968, 1966000};
constexpr ClockProfileRecord Clock2457600 = {
    2457600, {674, 1067, 960, 1063}, {38, 17, 0, -23}, 2458, 24576, 2420000};
}  // namespace

// Until start-up chooses, the 2,457,600 Hz machine is assumed.
ClockProfileRecord ClockProfile = Clock2457600;

const ClockProfileRecord& ClockProfileOfType(int16_t clock_type) {
    return clock_type == 0 ? Clock1996800 : Clock2457600;
}

const ClockProfileRecord& MachineClockProfile() {
    return ClockProfileOfType((InPort(port::SystemPortB) & 0x20) ? 0 : 1);
}

void ChooseClockProfile() {
    ClockProfile = MachineClockProfile();
}
