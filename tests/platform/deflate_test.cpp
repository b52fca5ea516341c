#include "platform/host/deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& stream, size_t expected) {
    std::vector<uint8_t> out(expected + 16);
    uLongf size = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK)
        return {0xDE, 0xAD};
    out.resize(size);
    return out;
}

std::vector<uint8_t> Runs() {  // every copy length, either side of the longest copy
    std::vector<uint8_t> d;
    for (int length = 1; length <= 600; ++length) d.insert(d.end(), length, uint8_t(length % 7));
    return d;
}

std::vector<uint8_t> Random(size_t n) {  // long codes, several blocks
    std::vector<uint8_t> d(n);
    std::mt19937 random(3);
    for (uint8_t& b : d) b = static_cast<uint8_t>(random());
    return d;
}

// Byte k occurs as often as the (k + 2)-th Fibonacci number (with the end code: a chain), within
// one block and never twice in a row (no copies): Huffman's own code would be 18 bits deep, past
// what deflate allows.
std::vector<uint8_t> Skewed() {
    std::vector<uint8_t> grouped;
    uint32_t a = 1, b = 2;
    for (int k = 0; k < 18; ++k, b = a + b, a = b - a)
        grouped.insert(grouped.begin(), a, static_cast<uint8_t>(2 * k));  // most frequent first
    // The largest group is under half: laid on the even places, then the odd ones, no byte
    // meets its like.
    std::vector<uint8_t> d(grouped.size());
    size_t at = 0;
    for (size_t place = 0; place < d.size(); place += 2) d[place] = grouped[at++];
    for (size_t place = 1; place < d.size(); place += 2) d[place] = grouped[at++];
    return d;
}
}  // namespace

// Whatever is coded must come back through zlib's own decoder as it was (which also checks
// the codes' completeness, the block structure and the Adler-32).
TEST(DeflateRuns, InflatesToTheSameBytes) {
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {42}},
        {"one byte repeated", std::vector<uint8_t>(100000, 0)},
        {"runs of every length", Runs()},
        {"noise", Random(300000)},
        {"skewed", Skewed()},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> stream = {1, 2, 3};  // appended to what is there
        DeflateRuns(c.data.data(), c.data.size(), stream);
        ASSERT_GE(stream.size(), size_t{3}) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 3),
                  (std::vector<uint8_t>{1, 2, 3}))
            << c.what;
        stream.erase(stream.begin(), stream.begin() + 3);
        EXPECT_EQ(Inflated(stream, c.data.size()), c.data) << c.what;
    }
}

// Runs are coded as copies: a flat picture shrinks to almost nothing.
TEST(DeflateRuns, RunsCostAlmostNothing) {
    const std::vector<uint8_t> flat(245000, 0x80);
    std::vector<uint8_t> stream;
    DeflateRuns(flat.data(), flat.size(), stream);
    EXPECT_LT(stream.size(), size_t{1000});
}
