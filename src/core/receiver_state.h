// The station's flags that steer the main loop.
#pragma once
#include <cstdint>

struct ReceiverStateRecord {
    int16_t StandbyFlag = 1;
    int16_t TransmitStandby = 0;
    int16_t ClearPictureFlag = 1;
    int16_t ManualStartFlag = 0;
    int16_t ContinueFlag = 0;
    uint16_t PendingKey = 0;
    int16_t SyncSwitch = 0;
    int16_t NoCallSign = 0;
    int16_t SendRequest = 0;
};

extern ReceiverStateRecord ReceiverState;
