/*
 * Builds SSTV signals as lists of tones, each a frequency in Hz with a duration in seconds.
 * Headers and pictures are made separately, then Join puts them in sending order and Shifted
 * imitates mistuning or a clock that runs off speed. MakePicture supplies the pixels that
 * Robot36Picture encodes.
 */
#include "support/sstv_synth.h"

#include <algorithm>
#include <cmath>

namespace {
// Level 0 is 1500 Hz, 255 is 2300 Hz; clamping keeps levels outside that range within the band.
double LevelHz(double level) {
    return 1500 + std::clamp(level, 0.0, 255.0) * 800 / 255;
}
}  // namespace

std::vector<ToneSpan> VisHeader(uint16_t code, double stop_hz, bool leaders) {
    std::vector<ToneSpan> s;
    if (leaders) s = {{1900, 0.300}, {1200, 0.010}, {1900, 0.300}};
    s.push_back({1200, 0.030});
    // Bits go out exactly as given and no parity is worked out, so code must already contain it.
    for (int i = code > 0xFF ? 15 : 7; i >= 0; --i)
        s.push_back({(code >> i) & 1 ? 1100.0 : 1300.0, 0.030});
    s.push_back({stop_hz, 0.030});
    return s;
}

// For k = 0 this is 5FA0h and for k = 31 it is 40BFh; the two bytes always add up to FFh, so one
// is the complement of the other.
uint16_t AvtWord(int k) {
    return static_cast<uint16_t>((0x5F - k) << 8 | (0xA0 + k));
}

std::vector<ToneSpan> AvtHeaderWord(uint16_t word) {
    std::vector<ToneSpan> s{{1900, 0.006}};
    for (int i = 15; i >= 0; --i) s.push_back({(word >> i) & 1 ? 1600.0 : 2200.0, 0.010});
    return s;
}

// Needs a picture of at least 320 x 240. A line lasts 9 + 3 + 88 + 4.5 + 1.5 + 44 = 150 ms, so 240
// lines take 36 s.
std::vector<ToneSpan> Robot36Picture(const RgbPicture& p) {
    std::vector<ToneSpan> s;
    const double y_px = 0.088 / 320, c_px = 0.044 / 160;
    for (int y = 0; y < 240; ++y) {
        s.push_back({1200, 0.009});
        s.push_back({1500, 0.003});
        std::vector<double> luma(320), diff(320);
        for (int x = 0; x < 320; ++x) {
            const uint8_t* c = p.At(x, y);
            // The inverse of R = Y + V, B = Y + U, G = Y - V/2 - U/5 (levels; V, U = 2 (level -
            // 128)).
            double Y = (c[1] + c[0] / 2.0 + c[2] / 5.0) / 1.7;
            luma[x] = Y;
            // Pure red (255, 0, 0) has Y = 127.5 / 1.7 = 75, so an even line carries (255 - 75) /
            // 2 + 128 = 218.
            diff[x] = (y % 2 == 0 ? c[0] - Y : c[2] - Y) / 2 + 128;
        }
        for (int x = 0; x < 320; ++x) s.push_back({LevelHz(luma[x]), y_px});
        // The separator's frequency tells which colour difference follows: 1500 Hz for red, 2300
        // Hz for blue.
        s.push_back({y % 2 == 0 ? 1500.0 : 2300.0, 0.0045});
        s.push_back({1900, 0.0015});
        for (int i = 0; i < 160; ++i)
            s.push_back({LevelHz((diff[2 * i] + diff[2 * i + 1]) / 2), c_px});
    }
    return s;
}

std::vector<ToneSpan> Shifted(std::vector<ToneSpan> spans, double hz, double scale) {
    for (ToneSpan& t : spans) {
        // Spans at 0 Hz keep that frequency, but their duration is still scaled.
        if (t.hz > 0) t.hz += hz;
        t.seconds *= scale;
    }
    return spans;
}

std::vector<ToneSpan> Join(std::initializer_list<std::vector<ToneSpan>> parts) {
    std::vector<ToneSpan> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

RgbPicture MakePicture(int width, int height,
                       const std::function<void(int, int, uint8_t*)>& colour) {
    RgbPicture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colour(x, y, &p.rgb[(static_cast<size_t>(y) * width + x) * 3]);
    return p;
}
