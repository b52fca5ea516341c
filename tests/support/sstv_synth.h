// A small SSTV signal maker for tests: VIS headers, AVT 90 header words and Robot 36 pictures as
// tone spans with the durations of the mode timings (WriteTones turns them into audio).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "support/audio.h"
#include "support/picture.h"

// Leaders (1900 Hz 300 ms, the 10 ms 1200 Hz break, 1900 Hz 300 ms), the start bit, the eight
// bits of `code` from bit 7 down to bit 0 (1100 Hz for 1, 1300 Hz for 0; an extended code's
// sixteen from bit 15) and the stop bit.
std::vector<ToneSpan> VisHeader(uint16_t code, double stop_hz = 1200, bool leaders = true);

// AVT 90 header words as the transmitter sends them: 1900 Hz for 6 ms, then 16 bits of 10 ms,
// most significant first, 1600 Hz for 1 and 2200 Hz for 0.
std::vector<ToneSpan> AvtHeaderWord(uint16_t word);
// Word k of the header (0 … 31): (5Fh - k) << 8 | (A0h + k).
uint16_t AvtWord(int k);

// A Robot 36 picture (320 x 240; sync, porch, luminance, separator, porch, chrominance per line,
// R-Y on even lines and B-Y on odd ones), colours made so that the station's colour formula gives
// them back.
std::vector<ToneSpan> Robot36Picture(const RgbPicture& picture);

// Every tone moved by `hz`, every duration stretched by `scale`.
std::vector<ToneSpan> Shifted(std::vector<ToneSpan> spans, double hz, double scale = 1.0);
std::vector<ToneSpan> Join(std::initializer_list<std::vector<ToneSpan>> parts);

// A 320 x h picture from a function of (x, y) giving RGB.
RgbPicture MakePicture(int width, int height,
                       const std::function<void(int, int, uint8_t*)>& colour);
