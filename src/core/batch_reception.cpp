/*
 * Brings clock, capture, display and receiver to a known starting state, in one call made before a
 * recording is received.
 */
#include "core/batch_reception.h"

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/plane.h"
#include "platform/machine.h"
#include "signal/sample_clock.h"
#include "sstv/mode_table.h"

void PrepareBatchReception(int16_t sync_switch, uint16_t end_key) {
    ChooseClockProfile();
    ResetSerialController();
    ArmEdgeCapture();
    ResetPalette();
    ClearPlane();
    // The whole record is reset first; done later, this would wipe the SyncSwitch set next.
    ReceiverState = ReceiverStateRecord{};
    ReceiverState.SyncSwitch = sync_switch;
    SetDefaultLineAdjust();  // recordings keep their sample rate exactly
    SelectMode(Robot72);
    MachineKeyAtInputEnd(end_key);
}
