/*
 * Sends the interface box its band offset and width through two ports.
 */
#include "signal/band_tuning.h"

#include "platform/interface_box.h"
#include "platform/io.h"

void TuneBandToOffset(int16_t frequency_offset) {
    // An offset of 50 goes out as FFCEh.
    auto hz = static_cast<uint16_t>(-frequency_offset);
    OutPort(port::BandOffset, static_cast<uint8_t>(hz & 0xFF));
    OutPort(port::BandOffset, static_cast<uint8_t>(hz >> 8));
}

void WidenBand(bool wide) {
    OutPort(port::BandWidth, wide ? 0x01 : 0x00);
}
