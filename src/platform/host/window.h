// The SDL window's key mapping, kept apart from SDL's types so that it can be tested on its own.
#pragma once
#include <cstdint>
#include <vector>

// The key as the PC-98 keyboard BIOS delivers it (scan code << 8 | character code) for a key
// press with SDL key code `sdl_key` and modifier bits `sdl_mod`; -1 for keys that arrive as
// text (printable characters, SPACE) or that this keyboard does not have.
int Pc98KeyForSdl(int32_t sdl_key, uint16_t sdl_mod);

// The keys for text typed in the window: one per Shift-JIS byte, so a double-byte character
// arrives as its lead byte and then its second byte. Characters without a Shift-JIS code and
// control characters are dropped.
std::vector<uint16_t> Pc98KeysForText(const char* utf8);
