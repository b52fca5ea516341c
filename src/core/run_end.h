// What the station and the commands say when a run or a transmission ended early.
#pragma once
#include <string>

// "the transmitter was released", or in capitals that it may still be keyed (a release of the
// push-to-talk line failed), as the machine knows it now.
std::string TransmitterStateText();
// "stopped by signal 3 (SIGQUIT); the transmitter was released" for the exit status 128 + N.
std::string SignalEndText(int status);
