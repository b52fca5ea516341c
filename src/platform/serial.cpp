// 8251 serial controller and system port C. The interface box drives CTS from the audio, so
// with the transmitter enabled and the TxRDY interrupt enabled every signal cycle raises IRQ4.
// RTS is the push-to-talk line.
#include "platform/serial.h"

#include "platform/devices.h"

namespace {
struct Serial {
    int zeros = 0;            // dummy zero bytes seen (reset sequence)
    bool expect_mode = true;  // after reset the next byte is the mode word
    uint8_t mode = 0;
    uint8_t command = 0;
    uint8_t port_c = 0;
} serial;

void Command(uint8_t value) {
    if (value & 0x40) {  // internal reset
        serial.expect_mode = true;
        serial.command = 0;
        PttSet(false);
        return;
    }
    bool was_rts = serial.command & 0x20;
    serial.command = value;
    bool rts = value & 0x20;
    if (rts != was_rts) PttSet(rts);
}
}  // namespace

void SerialReset() {
    serial = Serial{};
}

void SerialOut(uint16_t p, uint8_t value) {
    if (p == port::SystemPortC) {
        serial.port_c = value;
        return;
    }
    if (serial.expect_mode) {
        // Before the mode word, the three dummy zeros of the reset sequence and the reset
        // command itself are accepted as such.
        if (value == 0x00 || value == 0x40) return;
        serial.mode = value;
        serial.expect_mode = false;
        return;
    }
    Command(value);
}

uint8_t SerialIn(uint16_t p) {
    if (p == port::SystemPortC) return serial.port_c;
    return 0x85;  // status: TxRDY, TxEMPTY, DSR
}

bool SerialEdgesDeliverable() {
    return !serial.expect_mode && (serial.command & 0x01) && (serial.port_c & 0x04);
}

bool SerialRtsRaised() {
    return serial.command & 0x20;
}
