// A deflate coder for pictures: repeated bytes coded as copies at distance 1 and everything else
// as literals, each block with Huffman codes of its own. That is what zlib's run strategy
// (Z_RLE) writes, for a fraction of its cost per byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Appends `data` to `out` as a zlib stream (header, deflate blocks, Adler-32).
void DeflateRuns(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
