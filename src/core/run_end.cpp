/*
 * Words the report of an early end, asking the machine for the transmitter's state at the moment
 * of the call.
 */
#include "core/run_end.h"

#include <cstring>

#include "platform/machine.h"

std::string TransmitterStateText() {
    return MachineTransmitterMayBeKeyed() ? "THE TRANSMITTER MAY STILL BE KEYED"
                                          : "the transmitter was released";
}

std::string SignalEndText(int status) {
    int sig = status - 128;
    // Null when the number has no known signal name; the text then gives the number alone.
    const char* name = sigabbrev_np(sig);
    return "stopped by signal " + std::to_string(sig) +
           (name ? " (SIG" + std::string(name) + ")" : std::string()) + "; " +
           TransmitterStateText();
}
