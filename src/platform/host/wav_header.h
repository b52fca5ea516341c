// The layout of a WAV file whose samples the station reads itself: RIFF (little-endian) or RIFX
// (big-endian) WAVE with integer PCM of 8, 16, 24 or 32 bits or IEEE float of 32 or 64 bits, in
// the plain or the extensible format chunk, any number of channels. Anything else in a WAV file
// (compressed codecs, other sample widths, a damaged header) is left to libsndfile.
#pragma once
#include <cstdint>
#include <cstdio>

struct WavLayout {
    bool big_endian = false;
    bool is_float = false;
    int bits = 0;  // of one sample: 8 (unsigned), 16, 24, 32; or 32, 64 for float
    int channels = 0;
    int rate = 0;
    uint64_t data_offset = 0;  // where the first frame starts
    uint64_t frames = 0;       // the whole frames the file holds
};

// Reads the header from the start of `file`, `file_size` bytes long. True with the layout when
// the file is such a WAV file; false (the file's position then undefined) otherwise.
bool ReadWavHeader(std::FILE* file, uint64_t file_size, WavLayout& layout);
