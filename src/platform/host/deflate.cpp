#include "platform/host/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {
constexpr int LiteralLengthCodes = 286, EndOfBlock = 256, CodeLengthCodes = 19;
constexpr int MaxCodeBits = 15, MaxCodeLengthBits = 7;
constexpr size_t MaxRun = 258, MinRun = 3;
// Tokens per block: about as many symbols as zlib puts in one, so that the codes follow the
// picture as closely.
constexpr size_t BlockTokens = 16384;

// The length code of each copy length (3 ... 258): its symbol and extra bits.
struct LengthCode {
    uint16_t symbol;
    uint8_t extra_bits;
    uint16_t extra;
};
const std::array<LengthCode, MaxRun + 1> LengthCodes = [] {
    static const uint16_t base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<LengthCode, MaxRun + 1> t{};
    for (int c = 0; c < 29; ++c) {
        // 258 has a code of its own, though 284's extra bits could reach it.
        const int last = c == 28 ? 258 : c == 27 ? 257 : base[c + 1] - 1;
        for (int length = base[c]; length <= last; ++length)
            t[static_cast<size_t>(length)] = {static_cast<uint16_t>(257 + c), extra[c],
                                              static_cast<uint16_t>(length - base[c])};
    }
    return t;
}();

// Code lengths of at most `limit` bits for the `n` symbols' frequencies, the shorter for the more
// frequent; unused symbols get none. A lone symbol is given a partner, so that the code is
// complete as every decoder accepts.
void CodeLengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
    std::fill(lengths, lengths + n, uint8_t{0});
    std::array<int, LiteralLengthCodes> order{};
    int used = 0;
    for (int s = 0; s < n; ++s)
        if (freq[s]) order[static_cast<size_t>(used++)] = s;
    if (used == 0) return;
    if (used == 1) {
        lengths[order[0]] = 1;
        lengths[order[0] == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(order.begin(), order.begin() + used,
              [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
    // Huffman's tree from the leaves in rising frequency and a queue of the inner nodes, which
    // are made in rising weight: node k's parent is made after it.
    std::array<uint64_t, 2 * LiteralLengthCodes> weight{};
    std::array<int, 2 * LiteralLengthCodes> parent{}, depth{};
    for (int i = 0; i < used; ++i)
        weight[static_cast<size_t>(i)] = freq[order[static_cast<size_t>(i)]];
    int leaf = 0, inner = used;
    const int root = 2 * used - 2;
    for (int k = used; k <= root; ++k) {
        int pick[2];
        for (int& p : pick)
            p = leaf < used && (inner >= k || weight[static_cast<size_t>(leaf)] <=
                                                  weight[static_cast<size_t>(inner)])
                    ? leaf++
                    : inner++;
        weight[static_cast<size_t>(k)] =
            weight[static_cast<size_t>(pick[0])] + weight[static_cast<size_t>(pick[1])];
        parent[static_cast<size_t>(pick[0])] = parent[static_cast<size_t>(pick[1])] = k;
    }
    depth[static_cast<size_t>(root)] = 0;
    std::array<int, 2 * LiteralLengthCodes> count{};  // leaves per depth
    int deepest = 0;
    for (int k = root - 1; k >= 0; --k) {
        depth[static_cast<size_t>(k)] =
            depth[static_cast<size_t>(parent[static_cast<size_t>(k)])] + 1;
        if (k < used) {
            ++count[static_cast<size_t>(depth[static_cast<size_t>(k)])];
            deepest = std::max(deepest, depth[static_cast<size_t>(k)]);
        }
    }
    // Too deep: two leaves of the deepest level move up, one of them in place of a shallower
    // leaf that goes down a level beside the other; the code stays complete.
    for (int i = deepest; i > limit; --i)
        while (count[static_cast<size_t>(i)] > 0) {
            int j = i - 2;
            while (count[static_cast<size_t>(j)] == 0) --j;
            count[static_cast<size_t>(i)] -= 2;
            count[static_cast<size_t>(i - 1)] += 1;
            count[static_cast<size_t>(j + 1)] += 2;
            count[static_cast<size_t>(j)] -= 1;
        }
    int at = 0;
    for (int bits = limit; bits >= 1; --bits)
        for (int c = 0; c < count[static_cast<size_t>(bits)]; ++c)
            lengths[order[static_cast<size_t>(at++)]] = static_cast<uint8_t>(bits);
}

// The canonical codes of those lengths, bit-reversed: deflate sends a code's first bit first.
void Codes(const uint8_t* lengths, int n, uint16_t* codes) {
    std::array<int, MaxCodeBits + 1> count{}, next{};
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int code = 0;
    for (int bits = 1; bits <= MaxCodeBits; ++bits) {
        code = (code + count[static_cast<size_t>(bits - 1)]) << 1;
        next[static_cast<size_t>(bits)] = code;
    }
    for (int s = 0; s < n; ++s) {
        if (!lengths[s]) continue;
        unsigned c = static_cast<unsigned>(next[lengths[s]]++), reversed = 0;
        for (int b = 0; b < lengths[s]; ++b, c >>= 1) reversed = reversed << 1 | (c & 1);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// Bits, first bit lowest, into a buffer with room for them.
struct BitWriter {
    uint8_t* out;
    uint64_t pending = 0;
    int count = 0;
    void Put(uint32_t bits, int n) {  // n <= 32
        pending |= uint64_t{bits} << count;
        count += n;
        if (count >= 32) {
            const auto low = static_cast<uint32_t>(pending);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(out, &low, 4);
                out += 4;
            } else {
                for (int b = 0; b < 4; ++b) *out++ = static_cast<uint8_t>(low >> (8 * b));
            }
            pending >>= 32;
            count -= 32;
        }
    }
    void Flush() {
        for (; count > 0; count -= 8, pending >>= 8) *out++ = static_cast<uint8_t>(pending);
        count = 0;
    }
};

// Tokens: a byte (below 256), or 256 + the length of a copy at distance 1.
void WriteBlock(BitWriter& w, const uint16_t* tokens, size_t n, bool last) {
    std::array<uint32_t, 256 + MaxRun + 1> token_freq{};
    for (size_t i = 0; i < n; ++i) ++token_freq[tokens[i]];
    std::array<uint32_t, LiteralLengthCodes> freq{};
    std::copy(token_freq.begin(), token_freq.begin() + 256, freq.begin());
    for (size_t length = MinRun; length <= MaxRun; ++length)
        freq[LengthCodes[length].symbol] += token_freq[256 + length];
    freq[EndOfBlock] = 1;
    std::array<uint8_t, LiteralLengthCodes> lengths{};
    std::array<uint16_t, LiteralLengthCodes> codes{};
    CodeLengths(freq.data(), LiteralLengthCodes, MaxCodeBits, lengths.data());
    Codes(lengths.data(), LiteralLengthCodes, codes.data());
    int literal_codes = LiteralLengthCodes;
    while (literal_codes > 257 && lengths[static_cast<size_t>(literal_codes - 1)] == 0)
        --literal_codes;

    // The code lengths (the literal/length codes', then two distance codes of one bit: the
    // first is distance 1), zero runs coded as such.
    std::array<uint8_t, LiteralLengthCodes + 2> all{};
    std::copy(lengths.begin(), lengths.begin() + literal_codes, all.begin());
    const int total = literal_codes + 2;
    all[static_cast<size_t>(literal_codes)] = all[static_cast<size_t>(literal_codes + 1)] = 1;
    struct Item {
        uint8_t symbol, extra_bits, extra;
    };
    std::array<Item, LiteralLengthCodes + 2> items{};
    size_t item_count = 0;
    std::array<uint32_t, CodeLengthCodes> length_freq{};
    for (int i = 0; i < total;) {
        int run = 0;
        if (all[static_cast<size_t>(i)] == 0)
            while (i + run < total && run < 138 && all[static_cast<size_t>(i + run)] == 0) ++run;
        Item item{all[static_cast<size_t>(i)], 0, 0};
        if (run >= 11)
            item = {18, 7, static_cast<uint8_t>(run - 11)};
        else if (run >= 3)
            item = {17, 3, static_cast<uint8_t>(run - 3)};
        else
            run = 1;
        items[item_count++] = item;
        ++length_freq[item.symbol];
        i += run;
    }
    std::array<uint8_t, CodeLengthCodes> length_lengths{};
    std::array<uint16_t, CodeLengthCodes> length_codes{};
    CodeLengths(length_freq.data(), CodeLengthCodes, MaxCodeLengthBits, length_lengths.data());
    Codes(length_lengths.data(), CodeLengthCodes, length_codes.data());
    static const uint8_t Order[CodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
    int length_code_count = CodeLengthCodes;
    while (length_code_count > 4 && length_lengths[Order[length_code_count - 1]] == 0)
        --length_code_count;

    w.Put(last ? 1 : 0, 1);
    w.Put(2, 2);  // dynamic Huffman codes
    w.Put(static_cast<uint32_t>(literal_codes - 257), 5);
    w.Put(1, 5);  // two distance codes
    w.Put(static_cast<uint32_t>(length_code_count - 4), 4);
    for (int k = 0; k < length_code_count; ++k) w.Put(length_lengths[Order[k]], 3);
    for (size_t k = 0; k < item_count; ++k) {
        const Item& item = items[k];
        w.Put(length_codes[item.symbol], length_lengths[item.symbol]);
        if (item.extra_bits) w.Put(item.extra, item.extra_bits);
    }
    // Each token's bits and their number (top byte), looked up once per block: a literal's code;
    // a copy's length code and extra bits, then distance code 0 (one bit, 0): distance 1.
    std::array<uint32_t, 256 + MaxRun + 1> coded{};
    for (int t = 0; t < 256; ++t)
        coded[static_cast<size_t>(t)] =
            codes[static_cast<size_t>(t)] | uint32_t{lengths[static_cast<size_t>(t)]} << 24;
    for (size_t length = MinRun; length <= MaxRun; ++length) {
        const LengthCode& c = LengthCodes[length];
        coded[256 + length] = (codes[c.symbol] | uint32_t{c.extra} << lengths[c.symbol]) |
                              uint32_t(lengths[c.symbol] + c.extra_bits + 1) << 24;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = coded[tokens[i]];
        w.Put(c & 0xFFFFFF, static_cast<int>(c >> 24));
    }
    w.Put(codes[EndOfBlock], lengths[EndOfBlock]);
}
}  // namespace

void DeflateRuns(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    // Room for the worst: every byte a literal of 15 bits, and each block's header. It is
    // reserved at once, so that it stays where it is, but the bytes are made block by block:
    // making them all would write (and have the host map) three times what the code takes.
    out.reserve(start + 6 + size * 2 + (size / BlockTokens + 1) * 640 + 8);
    out.resize(start + 2);
    uint8_t* at = &out[start];
    *at++ = 0x78;  // deflate, 32 KB window
    *at++ = 0x01;  // no dictionary, fastest: the check bits make 7801h a multiple of 31
    BitWriter w{at};
    std::vector<uint16_t> tokens(BlockTokens);
    size_t i = 0;
    do {
        const size_t from = i;
        size_t n = 0;
        if (i == 0 && size > 0) tokens[n++] = data[i++];
        while (n < BlockTokens && i < size) {
            const uint8_t previous = data[i - 1];
            if (data[i] != previous) {
                tokens[n++] = data[i++];
                continue;
            }
            const size_t limit = std::min(MaxRun, size - i);
            size_t run = 1;
            while (run < limit && data[i + run] == previous) ++run;
            if (run >= MinRun) {
                tokens[n++] = static_cast<uint16_t>(256 + run);
                i += run;
            } else {
                tokens[n++] = data[i++];
            }
        }
        out.resize(static_cast<size_t>(w.out - out.data()) + (i - from) * 2 + 640);
        WriteBlock(w, tokens.data(), n, i >= size);
    } while (i < size);
    out.resize(static_cast<size_t>(w.out - out.data()) + 8 + 4);
    w.Flush();
    at = w.out;
    const uLong check = adler32_z(adler32(0, Z_NULL, 0), data, size);
    for (int b = 3; b >= 0; --b) *at++ = static_cast<uint8_t>(check >> (8 * b));
    out.resize(static_cast<size_t>(at - out.data()));
}
