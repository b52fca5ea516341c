// Font patterns (to be completed).
#include <cstring>

#include "platform/bios.h"

void BiosFontRead(uint16_t, uint8_t* buffer) { std::memset(buffer, 0, 18); }
