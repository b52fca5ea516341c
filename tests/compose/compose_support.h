// Shared by the composition tests: a fresh headless machine per test in a directory of its own,
// key scripts, BMP files of any depth, and access to the plane.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "support/audio.h"
#include "support/bmp_file.h"
#include "support/headless.h"
#include "support/workdir.h"

// Keys 0.1 s apart from 0.1 s on; a code of 0x10000 | k means k with SHIFT held.
inline std::vector<ScriptedKey> Keys(const std::vector<uint32_t>& codes, double start = 0.1) {
    std::vector<ScriptedKey> keys;
    double t = start;
    for (uint32_t c : codes) {
        keys.push_back({t, static_cast<uint16_t>(c & 0xFFFF), (c & 0x10000) != 0});
        t += 0.1;
    }
    return keys;
}
constexpr uint32_t Shifted(uint16_t k) {
    return 0x10000u | k;
}

// Runs `f`; false when the run ended inside it (it waited for a key that never came).
inline bool Completes(const std::function<void()>& f) {
    try {
        f();
        return true;
    } catch (const MachineRunEnded&) {
        return false;
    }
}

inline uint8_t PixelAt(int x, int y) {
    return GraphicsPlaneBytes()[y * PlaneWidth + x];
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An uncompressed BMP: `bits` 1, 4, 8 or 24 (others are written as 8-bit rows with that depth in
// the header), rows bottom first with standard padding. `pixel(x, y)` (y from the top) gives the
// index, or 0xRRGGBB for 24 bits. The palette has 2, 16 or 256 entries from `palette(i)` as
// 0xRRGGBB.
inline std::string MakeBmp(int bits, int width, int height,
                           const std::function<uint32_t(int, int)>& pixel,
                           const std::function<uint32_t(int)>& palette = nullptr) {
    return BmpBytes({.bits = bits, .width = width, .height = height}, pixel, palette);
}

// Each test in a fresh directory, on a fresh headless machine started by Start().
class ComposeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = TempDir();
        cwd_.emplace(dir_);
        ASSERT_TRUE(cwd_->Ok());
    }
    void TearDown() override {
        machine_.reset();
        cwd_.reset();
    }
    void Start(const std::vector<ScriptedKey>& keys = {}, MachineOptions o = {}) {
        machine_.reset();
        machine_ = std::make_unique<HeadlessMachine>(keys, o);
    }
    std::string dir_;

  private:
    std::optional<WorkingDirectory> cwd_;
    std::unique_ptr<HeadlessMachine> machine_;
};
