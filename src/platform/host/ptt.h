// The push-to-talk line behind devices.h's PttOpen/PttSet/PttClose: a small interface so that
// tests can put a line of their own in place of a serial port or a rig.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

class PttLine {
  public:
    virtual ~PttLine() = default;
    // Keys or releases the transmitter. False with a reason in `error`.
    virtual bool Set(bool keyed, std::string& error) = 0;
    // Reads back what the device reports. False when it cannot tell.
    virtual bool Query(bool& keyed) {
        (void)keyed;
        return false;
    }
    // Whether the device still answers; false with the reason when it has gone.
    virtual bool Check(std::string& error) {
        (void)error;
        return true;
    }
    // From a signal handler: only async-signal-safe calls, no locks, no allocation.
    virtual void EmergencyRelease() noexcept {}
};

// "rts:/dev/ttyUSB0" or "dtr:/dev/ttyUSB0": both lines are dropped at once after opening (Linux
// raises them on open) and stay down until keyed; the port hangs up (drops them) when closed,
// also when the process dies.
std::unique_ptr<PttLine> OpenSerialPtt(const std::string& device, bool use_dtr, std::string& error);
// A hamlib rig (model number, port; an empty port for the rig's default) or, with
// `rigctld_address` "HOST:PORT", a rigctld. The transmitter is released once after opening.
std::unique_ptr<PttLine> OpenHamlibPtt(int model, const std::string& port, std::string& error);
std::unique_ptr<PttLine> OpenRigctldPtt(const std::string& address, std::string& error);

// Tests: puts `line` in place of whatever PttOpen opened (nullptr: none).
void PttUseLine(std::unique_ptr<PttLine> line);
// Tests: called after every change of the line with the state asked for and, when the device can
// tell, the state it reports (otherwise the state asked for).
using PttObserver = void (*)(bool keyed, bool reported);
void PttSetObserver(PttObserver observer);
// The state last asked for.
bool PttKeyed();
