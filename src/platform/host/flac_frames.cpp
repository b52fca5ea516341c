// A native FLAC decoder. The file is read in large blocks into one buffer that keeps everything
// from the frame being decoded on; a frame is decoded from there optimistically, as if the
// buffer held all of it, and decoded again when it turns out to run past the data read so far.
// Damage is met as libFLAC meets it: a frame header that does not check out is passed over, a
// frame whose body does not is left out and the search for the next frame resumes just after
// its sync code, and silence stands in for frames lost between good ones.
#include "platform/host/flac_frames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Read 64 KB at a time: a frame is a few KB, and a bigger buffer costs a short run more in pages
// newly mapped than in reads saved.
constexpr size_t ReadBytes = 1 << 16;
// Zeros after the data: the bit reader loads 8 bytes at a time and may run a little past it.
constexpr size_t PadBytes = 32;

struct CrcTables {
    uint8_t crc8[256];
    uint16_t crc16[8][256];
};

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned c8 = b, c16 = b << 8;
        for (int i = 0; i < 8; ++i) {
            c8 = (c8 << 1) ^ (c8 & 0x80 ? 0x07 : 0);
            c16 = (c16 << 1) ^ (c16 & 0x8000 ? 0x8005 : 0);
        }
        t.crc8[b] = static_cast<uint8_t>(c8);
        t.crc16[0][b] = static_cast<uint16_t>(c16);
    }
    // crc16[k][b]: byte b followed by k zero bytes, for eight bytes a step.
    for (int k = 1; k < 8; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            unsigned prev = t.crc16[k - 1][b];
            t.crc16[k][b] = static_cast<uint16_t>((prev << 8) ^ t.crc16[0][prev >> 8]);
        }
    return t;
}
constexpr CrcTables Crc = MakeCrcTables();
}  // namespace

uint8_t FlacCrc8(const uint8_t* p, size_t n) {
    unsigned c = 0;
    for (size_t i = 0; i < n; ++i) c = Crc.crc8[c ^ p[i]];
    return static_cast<uint8_t>(c);
}

uint16_t FlacCrc16(const uint8_t* p, size_t n) {
    unsigned c = 0;
    for (; n >= 8; n -= 8, p += 8)
        c = Crc.crc16[7][p[0] ^ (c >> 8)] ^ Crc.crc16[6][p[1] ^ (c & 0xFF)] ^ Crc.crc16[5][p[2]] ^
            Crc.crc16[4][p[3]] ^ Crc.crc16[3][p[4]] ^ Crc.crc16[2][p[5]] ^ Crc.crc16[1][p[6]] ^
            Crc.crc16[0][p[7]];
    for (; n > 0; --n, ++p) c = ((c << 8) & 0xFFFF) ^ Crc.crc16[0][(c >> 8) ^ *p];
    return static_cast<uint16_t>(c);
}

namespace {
// Where the host has them: shifts by a variable count and a leading-zero count that take no
// extra moves.
#define TEVANO_FLAC_WIDE __attribute__((target_clones("arch=x86-64-v3", "default")))

uint64_t LoadBigEndian(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// Rice codes' values, sign in the lowest bit, to two's complement.
TEVANO_FLAC_WIDE
void Unfold(int32_t* v, uint32_t n) {
    auto* u = reinterpret_cast<uint32_t*>(v);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = static_cast<int32_t>(u[i] >> 1) ^ -static_cast<int32_t>(u[i] & 1);
}

// Bits of a frame, most significant first, through a 64-bit cache refilled 8 bytes at a time.
// Reading past the data gives zeros and is noticed by Overran().
class BitReader {
  public:
    struct Mark {
        uint64_t cache;
        unsigned count;
        size_t next;
    };

    BitReader(const uint8_t* data, size_t size, size_t start) : p_(data), end_(size), next_(start) {
        Refill();
    }

    // At least 56 bits in the cache afterwards.
    void Refill() {
        if (next_ > end_ + 8) [[unlikely]] {
            over_ = true;
            next_ = end_ + 8;
        }
        cache_ |= LoadBigEndian(p_ + next_) >> count_;
        next_ += (63 - count_) >> 3;
        count_ |= 56;
    }
    // 1 ... 56 bits.
    uint64_t Get(unsigned n) {
        if (count_ < n) Refill();
        uint64_t v = cache_ >> (64 - n);
        cache_ <<= n;
        count_ -= n;
        return v;
    }
    // A two's complement value of 1 ... 56 bits.
    int64_t GetSigned(unsigned n) {
        if (count_ < n) Refill();
        int64_t v = static_cast<int64_t>(cache_) >> (64 - n);
        cache_ <<= n;
        count_ -= n;
        return v;
    }
    // The zeros before the next one bit, that bit consumed too.
    uint32_t Unary() {
        uint32_t zeros = 0;
        for (;;) {
            if (count_ < 56) Refill();
            if (cache_ != 0) {
                unsigned z = static_cast<unsigned>(std::countl_zero(cache_));
                if (z < count_) {
                    zeros += z;
                    cache_ <<= z + 1;
                    count_ -= z + 1;
                    return zeros;
                }
            }
            zeros += count_;
            cache_ = 0;
            count_ = 0;
            if (over_) return zeros;
        }
    }
    // `n` signed Rice codes with parameter `k`; false on a code too large for 32 bits.
    [[gnu::always_inline]] bool Rice(int32_t* out, uint32_t n, unsigned k) {
        if (k == 0) {
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t u = Unary();
                out[i] = static_cast<int32_t>(u >> 1) ^ -static_cast<int32_t>(u & 1);
            }
            return true;
        }
        const bool ok = k > 26 ? RiceWide(out, n, k) : RiceRun(out, n, k);
        Unfold(out, n);
        return ok;
    }
    // Rice codes with a parameter above 26, whose codes can pass 32 bits: rare (white noise at
    // 24 bits or more), so one code at a time.
    bool RiceWide(int32_t* out, uint32_t n, unsigned k) {
        const uint32_t limit = UINT32_MAX >> k;
        auto* folded = reinterpret_cast<uint32_t*>(out);
        for (uint32_t i = 0; i < n && !over_; ++i) {
            const uint32_t high = Unary();
            const auto low = static_cast<uint32_t>(Get(k));
            if (high > limit) return false;
            folded[i] = (high << k) | low;
        }
        return true;
    }
    // Rice codes with parameter `k` of 1 ... 26, folded (the sign in the lowest bit). The
    // reader's state is kept in locals: the stores of codes could otherwise alias it. A code
    // read within the cache fits 32 bits (its zeros are fewer than 64 - k).
    [[gnu::always_inline]] bool RiceRun(int32_t* out, uint32_t n, unsigned k) {
        const uint32_t limit = UINT32_MAX >> k;
        // After the unary part the cache starts with the stop bit and the k low bits: shifted
        // down by `down` they read 2^k + low, so (zeros - 1) * 2^k plus them is the value.
        const unsigned down = 63 - k, taken = k + 1;
        auto* folded = reinterpret_cast<uint32_t*>(out);
        const uint8_t* const p = p_;
        const size_t last = end_ + 8;
        uint64_t cache = cache_;
        unsigned count = count_;
        size_t next = next_;
        bool ok = true;
        for (uint32_t i = 0; i < n; ++i) {
            // The unary part's zeros; the cache is refilled only when a code runs past it.
            uint64_t c = cache;
            // (64 for an empty cache, which then fails the test below)
            auto z = static_cast<unsigned>(std::countl_zero(c));
            uint32_t high, low;
            if (z + taken > count) [[unlikely]] {
                if (next > last) [[unlikely]]
                    break;
                cache |= LoadBigEndian(p + next) >> count;
                next += (63 - count) >> 3;
                count |= 56;
                c = cache;
                z = static_cast<unsigned>(std::countl_zero(c));
                if (z + taken > count) {
                    // A long unary part, or zeros to the cache's end.
                    cache_ = cache;
                    count_ = count;
                    next_ = next;
                    high = Unary();
                    low = static_cast<uint32_t>(Get(k));
                    cache = cache_;
                    count = count_;
                    next = next_;
                    if (high > limit) {
                        ok = false;
                        break;
                    }
                    folded[i] = (high << k) | low;
                    continue;
                }
            }
            const uint64_t from_stop = c << z;
            cache = from_stop << taken;
            count -= z + taken;
            folded[i] = ((z - 1) << k) + static_cast<uint32_t>(from_stop >> down);
        }
        cache_ = cache;
        count_ = count;
        next_ = next;
        if (next_ > last) over_ = true;
        return ok;
    }
    // Bits to the next byte boundary.
    unsigned ToByte() const { return static_cast<unsigned>((count_ - next_ * 8) & 7); }
    size_t BytePosition() const { return (next_ * 8 - count_) / 8; }
    bool Overran() const { return over_ || next_ * 8 - count_ > end_ * 8; }
    Mark Save() const { return {cache_, count_, next_}; }
    void Restore(const Mark& m) {
        cache_ = m.cache;
        count_ = m.count;
        next_ = m.next;
    }

  private:
    const uint8_t* p_;
    size_t end_, next_;
    uint64_t cache_ = 0;
    unsigned count_ = 0;
    bool over_ = false;
};

// The prediction filters, over `d` whose first `order` values are the warm-up samples and whose
// others hold the residuals on entry. 32-bit arithmetic wraps as libFLAC's does.
void RestoreFixed(int32_t* d, uint32_t size, unsigned order) {
    auto u = [&](uint32_t i) { return static_cast<uint32_t>(d[i]); };
    switch (order) {
        case 1:
            for (uint32_t i = 1; i < size; ++i) d[i] = static_cast<int32_t>(u(i) + u(i - 1));
            break;
        case 2:
            for (uint32_t i = 2; i < size; ++i)
                d[i] = static_cast<int32_t>(u(i) + 2 * u(i - 1) - u(i - 2));
            break;
        case 3:
            for (uint32_t i = 3; i < size; ++i)
                d[i] = static_cast<int32_t>(u(i) + 3 * u(i - 1) - 3 * u(i - 2) + u(i - 3));
            break;
        case 4:
            for (uint32_t i = 4; i < size; ++i)
                d[i] = static_cast<int32_t>(u(i) + 4 * u(i - 1) - 6 * u(i - 2) + 4 * u(i - 3) -
                                            u(i - 4));
            break;
        default:
            break;
    }
}

void RestoreFixedWide(int64_t* d, const int32_t* residual, uint32_t size, unsigned order) {
    auto u = [&](uint32_t i) { return static_cast<uint64_t>(d[i]); };
    static constexpr int64_t weights[5][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 0}, {2, -1, 0, 0}, {3, -3, 1, 0}, {4, -6, 4, -1}};
    for (uint32_t i = order; i < size; ++i) {
        uint64_t sum = static_cast<uint64_t>(int64_t{residual[i - order]});
        for (unsigned j = 0; j < order; ++j)
            sum += static_cast<uint64_t>(weights[order][j]) * u(i - 1 - j);
        d[i] = static_cast<int64_t>(sum);
    }
}

// 32-bit sums, for filters whose sums cannot overflow; unrolled for the orders in use. The oldest
// sample's product comes first in every filter here: the newest one, just restored, is then a
// single multiply and add away from the next sample.
template <unsigned Order>
void RestoreLpc32(int32_t* d, uint32_t from, uint32_t size, const int32_t* c, int shift) {
    uint32_t k[Order];
    for (unsigned j = 0; j < Order; ++j) k[j] = static_cast<uint32_t>(c[j]);
    for (uint32_t i = from; i < size; ++i) {
        uint32_t sum = 0;
        for (unsigned j = Order; j-- > 0;) sum += k[j] * static_cast<uint32_t>(d[i - 1 - j]);
        d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) +
                                    static_cast<uint32_t>(static_cast<int32_t>(sum) >> shift));
    }
}

void RestoreLpc32Any(int32_t* d, uint32_t from, uint32_t size, const int32_t* c, unsigned order,
                     int shift) {
    for (uint32_t i = from; i < size; ++i) {
        uint32_t sum = 0;
        for (unsigned j = order; j-- > 0;)
            sum += static_cast<uint32_t>(c[j]) * static_cast<uint32_t>(d[i - 1 - j]);
        d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) +
                                    static_cast<uint32_t>(static_cast<int32_t>(sum) >> shift));
    }
}

template <unsigned... Orders>
bool RestoreLpc32Unrolled(int32_t* d, uint32_t from, uint32_t size, const int32_t* c,
                          unsigned order, int shift, std::integer_sequence<unsigned, Orders...>) {
    return (
        (order == Orders + 1 ? (RestoreLpc32<Orders + 1>(d, from, size, c, shift), true) : false) ||
        ...);
}

bool Fits16(int32_t v) {
    return static_cast<uint32_t>(v + 32768) <= 0xFFFF;
}

// Up to 17 taps over samples that fit 16 bits, eight multiplies an instruction. The newest
// sample's tap is multiplied apart, so that the vector sums of the older ones have two samples'
// time. The sums are the 32-bit ones exactly (coefficients have at most 15 bits). Returns where
// it stopped: after the first sample beyond 16 bits.
uint32_t RestoreLpc16(int32_t* d, uint32_t size, const int32_t* c, unsigned order, int shift) {
#if defined(__SSE2__)
    if (order < 2 || order > 17) return order;
    // Lane m of the pair (low, high) holds the sample 17 - m before the one being restored,
    // with the tap for it; the newest sample is `newest`.
    alignas(16) int16_t w[16] = {}, h[16] = {};
    for (unsigned i = 0; i < order; ++i)
        if (!Fits16(d[i])) return order;
    for (unsigned j = 1; j < order; ++j) {
        w[16 - j] = static_cast<int16_t>(c[j]);
        h[16 - j] = static_cast<int16_t>(d[order - 1 - j]);
    }
    const __m128i w_low = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w_high = _mm_load_si128(reinterpret_cast<const __m128i*>(w + 8));
    __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(h));
    __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(h + 8));
    const auto c0 = static_cast<uint32_t>(c[0]);
    int32_t newest = d[order - 1];
    auto sum = [](__m128i products) {
        products = _mm_add_epi32(products, _mm_shuffle_epi32(products, 0x4E));
        products = _mm_add_epi32(products, _mm_shuffle_epi32(products, 0xB1));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(products));
    };
    auto next = [&](uint32_t i, uint32_t older) {
        const uint32_t total = older + c0 * static_cast<uint32_t>(newest);
        const auto v =
            static_cast<int32_t>(static_cast<uint32_t>(d[i]) +
                                 static_cast<uint32_t>(static_cast<int32_t>(total) >> shift));
        d[i] = v;
        return v;
    };
    if (order <= 9) {
        for (uint32_t i = order; i < size; ++i) {
            const int32_t v = next(i, sum(_mm_madd_epi16(high, w_high)));
            high = _mm_insert_epi16(_mm_srli_si128(high, 2), newest, 7);
            newest = v;
            if (!Fits16(v)) return i + 1;
        }
    } else {
        for (uint32_t i = order; i < size; ++i) {
            const int32_t v = next(
                i, sum(_mm_add_epi32(_mm_madd_epi16(low, w_low), _mm_madd_epi16(high, w_high))));
            low = _mm_or_si128(_mm_srli_si128(low, 2), _mm_slli_si128(high, 14));
            high = _mm_insert_epi16(_mm_srli_si128(high, 2), newest, 7);
            newest = v;
            if (!Fits16(v)) return i + 1;
        }
    }
    return size;
#else
    (void)d, (void)size, (void)c, (void)shift;
    return order;
#endif
}

template <unsigned Order>
void RestoreLpc64(int32_t* d, uint32_t size, const int32_t* c, int shift) {
    int64_t k[Order];
    for (unsigned j = 0; j < Order; ++j) k[j] = c[j];
    for (uint32_t i = Order; i < size; ++i) {
        int64_t sum = 0;
        for (unsigned j = Order; j-- > 0;) sum += k[j] * d[i - 1 - j];
        d[i] = static_cast<int32_t>(int64_t{d[i]} + (sum >> shift));
    }
}

void RestoreLpc64Any(int32_t* d, uint32_t size, const int32_t* c, unsigned order, int shift) {
    for (uint32_t i = order; i < size; ++i) {
        int64_t sum = 0;
        for (unsigned j = order; j-- > 0;) sum += int64_t{c[j]} * d[i - 1 - j];
        d[i] = static_cast<int32_t>(int64_t{d[i]} + (sum >> shift));
    }
}

template <unsigned... Orders>
void RestoreLpc64Unrolled(int32_t* d, uint32_t size, const int32_t* c, unsigned order, int shift,
                          std::integer_sequence<unsigned, Orders...>) {
    if (!((order == Orders + 1 ? (RestoreLpc64<Orders + 1>(d, size, c, shift), true) : false) ||
          ...))
        RestoreLpc64Any(d, size, c, order, shift);
}

void RestoreLpcWide(int64_t* d, const int32_t* residual, uint32_t size, const int32_t* c,
                    unsigned order, int shift) {
    for (uint32_t i = order; i < size; ++i) {
        uint64_t sum = 0;
        for (unsigned j = 0; j < order; ++j)
            sum += static_cast<uint64_t>(int64_t{c[j]}) * static_cast<uint64_t>(d[i - 1 - j]);
        d[i] = static_cast<int64_t>(static_cast<uint64_t>(int64_t{residual[i - order]}) +
                                    static_cast<uint64_t>(static_cast<int64_t>(sum) >> shift));
    }
}

void RestoreLpc(int32_t* d, uint32_t size, const int32_t* c, unsigned order, int shift,
                unsigned bits) {
    // The filter's sums fit 32 bits when the samples' width plus the coefficients' does.
    int32_t abs_sum = 0;
    for (unsigned j = 0; j < order; ++j) abs_sum += c[j] < 0 ? -c[j] : c[j];
    if (abs_sum == 0) abs_sum = 1;
    const int before_shift =
        static_cast<int>(bits) + std::bit_width(static_cast<uint32_t>(abs_sum)) + 1;
    const int residual_bits = std::max(static_cast<int>(bits), before_shift - shift) + 1;
    if (residual_bits > 32 || before_shift > 32) {
        RestoreLpc64Unrolled(d, size, c, order, shift, std::make_integer_sequence<unsigned, 12>{});
        return;
    }
    const uint32_t from = RestoreLpc16(d, size, c, order, shift);
    if (from < size && !RestoreLpc32Unrolled(d, from, size, c, order, shift,
                                             std::make_integer_sequence<unsigned, 12>{}))
        RestoreLpc32Any(d, from, size, c, order, shift);
}

constexpr uint32_t RateCodes[12] = {0,     88200, 176400, 192000, 8000,  16000,
                                    22050, 24000, 32000,  44100,  48000, 96000};
constexpr unsigned BitsCodes[8] = {0, 8, 12, 0, 16, 20, 24, 32};
enum Assignment : unsigned { Independent, LeftSide, RightSide, MidSide };

// How one subframe ended: read through (perhaps with a fault noted), or a fault that ends the
// stream.
enum class Sub { Read, Fatal };

struct SubframeContext {
    BitReader& in;
    uint32_t size;
    bool& faulty;  // a fault seen in this frame: it is left out
};

// The residuals of `size - order` samples into `r`; the Rice codes are most of the decoding.
TEVANO_FLAC_WIDE
Sub ReadResidual(SubframeContext& s, unsigned order, int32_t* r) {
    const uint64_t method = s.in.Get(2);
    if (method >= 2) {
        s.faulty = true;
        return Sub::Read;
    }
    const unsigned parameter_bits = method == 1 ? 5 : 4, escape = method == 1 ? 31 : 15;
    const unsigned partition_order = static_cast<unsigned>(s.in.Get(4));
    if ((s.size >> partition_order) < order || s.size % (1u << partition_order) != 0) {
        s.faulty = true;
        return Sub::Read;
    }
    const uint32_t per = s.size >> partition_order;
    for (uint32_t p = 0; p < (1u << partition_order); ++p) {
        const unsigned k = static_cast<unsigned>(s.in.Get(parameter_bits));
        const uint32_t n = p == 0 ? per - order : per;
        if (k < escape) {
            const BitReader::Mark start = s.in.Save();
            if (!s.in.Rice(r, n, k)) {
                if (s.in.Overran()) return Sub::Read;
                // A bad code ends a damaged frame's reading where that partition began; met
                // again after an earlier fault, it ends the stream.
                if (s.faulty) return Sub::Fatal;
                s.faulty = true;
                s.in.Restore(start);
                return Sub::Read;
            }
        } else {
            const unsigned raw = static_cast<unsigned>(s.in.Get(5));
            if (raw == 0)
                std::fill(r, r + n, 0);
            else
                for (uint32_t i = 0; i < n; ++i) r[i] = static_cast<int32_t>(s.in.GetSigned(raw));
        }
        r += n;
        if (s.in.Overran()) return Sub::Read;
    }
    return Sub::Read;
}

void ReadWarmUp(BitReader& in, unsigned bits, unsigned order, int32_t* d, int64_t* wide) {
    for (unsigned i = 0; i < order; ++i) {
        int64_t v = in.GetSigned(bits);
        if (wide)
            wide[i] = v;
        else
            d[i] = static_cast<int32_t>(v);
    }
}

// One subframe of `bits` bits into `d`, or into `wide` for a 33-bit side channel.
Sub ReadSubframe(SubframeContext& s, unsigned bits, int32_t* d, int64_t* wide,
                 std::vector<int32_t>& residual) {
    BitReader& in = s.in;
    const unsigned head = static_cast<unsigned>(in.Get(8));
    unsigned wasted = 0;
    if (head & 1) {
        wasted = in.Unary() + 1;
        if (in.Overran()) return Sub::Read;
        if (wasted >= bits) return Sub::Fatal;
        bits -= wasted;
    }
    int64_t* const side = wide;
    if (bits < 33) wide = nullptr;
    const unsigned type = head & 0xFE;
    if (type & 0x80) {
        s.faulty = true;
        return Sub::Read;
    }
    if (type == 0) {
        const int64_t v = in.GetSigned(bits);
        if (wide)
            std::fill(wide, wide + s.size, v);
        else
            std::fill(d, d + s.size, static_cast<int32_t>(v));
    } else if (type == 2) {
        for (uint32_t i = 0; i < s.size; ++i) {
            const int64_t v = in.GetSigned(bits);
            if (wide)
                wide[i] = v;
            else
                d[i] = static_cast<int32_t>(v);
        }
    } else if (type >= 16 && type <= 24) {
        const unsigned order = (type >> 1) & 7;
        if (s.size <= order) {
            s.faulty = true;
            return Sub::Read;
        }
        ReadWarmUp(in, bits, order, d, wide);
        if (wide) residual.resize(s.size);
        int32_t* r = wide ? residual.data() : d + order;
        if (ReadResidual(s, order, r) == Sub::Fatal) return Sub::Fatal;
        if (s.faulty || in.Overran()) return Sub::Read;
        if (wide)
            RestoreFixedWide(wide, r, s.size, order);
        else
            RestoreFixed(d, s.size, order);
    } else if (type >= 64) {
        const unsigned order = ((type >> 1) & 31) + 1;
        if (s.size <= order) {
            s.faulty = true;
            return Sub::Read;
        }
        ReadWarmUp(in, bits, order, d, wide);
        const unsigned precision = static_cast<unsigned>(in.Get(4));
        if (precision == 15) {
            s.faulty = true;
            return Sub::Read;
        }
        const int shift = static_cast<int>(in.GetSigned(5));
        if (shift < 0) {
            s.faulty = true;
            return Sub::Read;
        }
        int32_t coefficients[32];
        for (unsigned j = 0; j < order; ++j)
            coefficients[j] = static_cast<int32_t>(in.GetSigned(precision + 1));
        if (wide) residual.resize(s.size);
        int32_t* r = wide ? residual.data() : d + order;
        if (ReadResidual(s, order, r) == Sub::Fatal) return Sub::Fatal;
        if (s.faulty || in.Overran()) return Sub::Read;
        if (wide)
            RestoreLpcWide(wide, r, s.size, coefficients, order, shift);
        else
            RestoreLpc(d, s.size, coefficients, order, shift, bits);
    } else {
        s.faulty = true;
        return Sub::Read;
    }
    if (wasted) {
        if (bits + wasted < 33) {
            for (uint32_t i = 0; i < s.size; ++i)
                d[i] = static_cast<int32_t>(static_cast<uint32_t>(d[i]) << wasted);
        } else {
            // Only a 32-bit stream's side channel gets here.
            for (uint32_t i = 0; i < s.size; ++i)
                side[i] = static_cast<int64_t>(static_cast<uint64_t>(int64_t{d[i]}) << wasted);
        }
    }
    return Sub::Read;
}

// Left and right back from the stereo decorrelation; `side` holds a 33-bit side channel.
void UndoStereo(unsigned assignment, int32_t* a, int32_t* b, const int64_t* side, uint32_t n) {
    auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
    switch (assignment) {
        case LeftSide:
            for (uint32_t i = 0; i < n; ++i)
                b[i] = static_cast<int32_t>(u(a[i]) - (side ? u(side[i]) : u(b[i])));
            break;
        case RightSide:
            for (uint32_t i = 0; i < n; ++i)
                a[i] = static_cast<int32_t>(u(b[i]) + (side ? u(side[i]) : u(a[i])));
            break;
        case MidSide:
            if (!side) {
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t mid = (u(a[i]) << 1) | (u(b[i]) & 1);
                    a[i] = static_cast<int32_t>(mid + u(b[i])) >> 1;
                    b[i] = static_cast<int32_t>(mid - u(b[i])) >> 1;
                }
            } else {
                for (uint32_t i = 0; i < n; ++i) {
                    const uint64_t mid =
                        (static_cast<uint64_t>(int64_t{a[i]}) << 1) | (side[i] & 1);
                    const auto s = static_cast<uint64_t>(side[i]);
                    a[i] = static_cast<int32_t>(static_cast<int64_t>(mid + s) >> 1);
                    b[i] = static_cast<int32_t>(static_cast<int64_t>(mid - s) >> 1);
                }
            }
            break;
        default:
            break;
    }
}

TEVANO_FLAC_WIDE
bool FitsBits(const int32_t* d, uint32_t n, unsigned bits) {
    if (bits >= 32) return true;
    const uint32_t low = static_cast<uint32_t>(INT32_MIN >> (32 - bits)), range = ~low << 1 | 1;
    uint32_t outside = 0;
    for (uint32_t i = 0; i < n; ++i) outside |= static_cast<uint32_t>(d[i]) - low > range;
    return !outside;
}
}  // namespace

FlacFrames::FlacFrames(std::FILE* file) : file_(file) {}

FlacFrames::~FlacFrames() {
    if (file_) std::fclose(file_);
}

bool FlacFrames::Have(uint64_t end) {
    while (base_ + len_ < end) {
        if (eof_) return false;
        // Nothing before `keep_` is looked at again.
        const uint64_t drop = std::min<uint64_t>(keep_ - std::min(keep_, base_), len_);
        if (drop > 0) {
            std::memmove(buf_.data(), buf_.data() + drop, len_ - static_cast<size_t>(drop));
            base_ += drop;
            len_ -= static_cast<size_t>(drop);
        }
        buf_.resize(len_ + ReadBytes + PadBytes);
        const size_t got = std::fread(buf_.data() + len_, 1, ReadBytes, file_);
        len_ += got;
        if (got < ReadBytes) eof_ = true;
        std::fill(buf_.begin() + static_cast<std::ptrdiff_t>(len_), buf_.end(), uint8_t{0});
    }
    return true;
}

int FlacFrames::ByteAt(uint64_t offset) {
    if (!Have(offset + 1)) return -1;
    return buf_[static_cast<size_t>(offset - base_)];
}

bool FlacFrames::Open() {
    if (!file_) return false;
    return ReadMetadata();
}

bool FlacFrames::ReadMetadata() {
    uint64_t at = 0;
    auto bytes = [&](uint64_t from, unsigned n, uint8_t* out) {
        for (unsigned i = 0; i < n; ++i) {
            const int b = ByteAt(from + i);
            if (b < 0) return false;
            out[i] = static_cast<uint8_t>(b);
        }
        return true;
    };
    uint8_t head[10];
    if (!bytes(0, 4, head)) return false;
    if (std::memcmp(head, "ID3", 3) == 0) {
        // A tag in front, as some taggers write: its length is in 7-bit bytes.
        if (!bytes(0, 10, head)) return false;
        uint32_t skip = 0;
        for (int i = 6; i < 10; ++i) skip = (skip << 7) | (head[i] & 0x7F);
        at = 10 + uint64_t{skip};
        keep_ = at;
        if (!bytes(at, 4, head)) return false;
    }
    if (std::memcmp(head, "fLaC", 4) != 0) return false;
    at += 4;
    for (;;) {
        keep_ = at;
        if (!bytes(at, 4, head)) return false;
        const bool last = head[0] & 0x80;
        const unsigned type = head[0] & 0x7F;
        const uint32_t length = uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
        at += 4;
        if (type == 0) {
            uint8_t s[34];
            if (length < 34 || !bytes(at, 34, s)) return false;
            info_.min_block = uint32_t{s[0]} << 8 | s[1];
            info_.max_block = uint32_t{s[2]} << 8 | s[3];
            info_.rate_hz = uint32_t{s[10]} << 12 | uint32_t{s[11]} << 4 | s[12] >> 4;
            info_.channels = ((s[12] >> 1) & 7) + 1;
            info_.bits = ((s[12] & 1) << 4 | s[13] >> 4) + 1;
            info_.total_samples = uint64_t{s[13] & 0x0Fu} << 32 | uint64_t{s[14]} << 24 |
                                  uint64_t{s[15]} << 16 | uint64_t{s[16]} << 8 | s[17];
            if (!have_info_) first_info_ = info_;
            have_info_ = true;
        } else if (type == 2 && length < 4) {
            return false;  // an application block too short for its id
        }
        at += length;
        keep_ = at;
        if (!Have(at)) return false;
        if (last) break;
    }
    if (!have_info_) return false;
    scan_ = at;
    return true;
}

int FlacFrames::ReadHeader(uint64_t sync, Header& h, unsigned& length, uint64_t& resume) {
    uint8_t raw[16];
    unsigned n = 0;
    auto next = [&]() {
        const int b = ByteAt(sync + n);
        if (b >= 0) raw[n++] = static_cast<uint8_t>(b);
        return b;
    };
    next();
    next();
    bool unparseable = false;
    for (int i = 0; i < 2; ++i) {
        const int b = next();
        if (b < 0) return -1;
        // A sync code cannot stand in a header: the one found was not one.
        if (b == 0xFF) {
            resume = sync + n - 1;
            return 0;
        }
    }
    unsigned block_code = raw[2] >> 4, rate_code = raw[2] & 0x0F;
    if (block_code == 0)
        unparseable = true;
    else if (block_code == 1)
        h.size = 192;
    else if (block_code <= 5)
        h.size = 576u << (block_code - 2);
    else if (block_code >= 8)
        h.size = 256u << (block_code - 8);
    if (rate_code == 15) {
        resume = sync + n;
        return 0;
    }
    h.rate_hz = rate_code == 0 ? info_.rate_hz : rate_code < 12 ? RateCodes[rate_code] : 0;
    const unsigned channel_code = raw[3] >> 4;
    if (channel_code & 8) {
        h.channels = 2;
        h.assignment = LeftSide + (channel_code & 7);
        if ((channel_code & 7) > 2) unparseable = true;
    } else {
        h.channels = channel_code + 1;
        h.assignment = Independent;
    }
    const unsigned bits_code = (raw[3] >> 1) & 7;
    h.bits = bits_code == 0 ? info_.bits : BitsCodes[bits_code];
    if (bits_code == 3 || (raw[3] & 1)) unparseable = true;

    // The frame's number, or its first sample's, in an extended UTF-8 code.
    const bool variable = (raw[1] & 1) || info_.min_block != info_.max_block;
    int b = next();
    if (b < 0) return -1;
    uint64_t number;
    unsigned more;
    if (!(b & 0x80)) {
        number = static_cast<unsigned>(b);
        more = 0;
    } else {
        more = 1;
        while (more <= (variable ? 6u : 5u) && (b & (0x20 >> (more - 1)))) ++more;
        if (more > (variable ? 6u : 5u)) {
            resume = sync + n - 1;
            return 0;
        }
        number = static_cast<unsigned>(b) & (0x3Fu >> more);
    }
    for (; more > 0; --more) {
        b = next();
        if (b < 0) return -1;
        if ((b & 0xC0) != 0x80) {
            resume = sync + n - 1;
            return 0;
        }
        number = number << 6 | (static_cast<unsigned>(b) & 0x3F);
    }
    if (block_code == 6 || block_code == 7) {
        uint32_t x = 0;
        for (unsigned i = 0; i < block_code - 5; ++i) {
            if ((b = next()) < 0) return -1;
            x = x << 8 | static_cast<unsigned>(b);
        }
        h.size = x + 1;
    }
    if (rate_code >= 12) {
        uint32_t x = 0;
        for (unsigned i = 0; i < (rate_code == 12 ? 1u : 2u); ++i) {
            if ((b = next()) < 0) return -1;
            x = x << 8 | static_cast<unsigned>(b);
        }
        h.rate_hz = rate_code == 12 ? x * 1000 : rate_code == 13 ? x : x * 10;
    }
    if ((b = next()) < 0) return -1;
    resume = sync + n;
    if (FlacCrc8(raw, n - 1) != raw[n - 1] || unparseable) return 0;
    h.sample_number = variable ? number : uint64_t{info_.min_block} * number;
    length = n;
    return 1;
}

FlacFrames::Body FlacFrames::DecodeBody(uint64_t sync, unsigned header_length, const Header& h,
                                        size_t& end) {
    const size_t start = static_cast<size_t>(sync - base_);
    const uint8_t* data = buf_.data() + start;
    BitReader in(data, len_ - start, header_length);
    if (out_.size() < h.channels) out_.resize(h.channels);
    for (unsigned c = 0; c < h.channels; ++c)
        if (out_[c].size() < h.size) out_[c].resize(h.size);
    const bool wide_side = h.bits == 32 && h.assignment != Independent;
    if (wide_side && side_.size() < h.size) side_.resize(h.size);
    bool faulty = false;
    SubframeContext s{in, h.size, faulty};
    const unsigned side_channel = h.assignment == RightSide ? 0 : 1;
    for (unsigned c = 0; c < h.channels; ++c) {
        const bool side = h.assignment != Independent && c == side_channel;
        const Sub r = ReadSubframe(s, h.bits + (side ? 1 : 0), out_[c].data(),
                                   side && wide_side ? side_.data() : nullptr, residual_);
        if (in.Overran()) return Body::Overrun;
        if (r == Sub::Fatal) return Body::Fatal;
    }
    const unsigned pad = in.ToByte();
    if (pad && in.Get(pad) != 0) faulty = true;
    if (faulty) return in.Overran() ? Body::Overrun : Body::Dropped;
    const size_t crc_end = in.BytePosition();
    const auto crc = static_cast<uint16_t>(in.Get(16));
    if (in.Overran()) return Body::Overrun;
    if (FlacCrc16(data, crc_end) != crc) return Body::Dropped;
    end = crc_end + 2;
    if (h.channels == 2)
        UndoStereo(h.assignment, out_[0].data(), out_[1].data(), wide_side ? side_.data() : nullptr,
                   h.size);
    // Samples wider than the frame says: damage the checksum missed.
    for (unsigned c = 0; c < h.channels; ++c)
        if (!FitsBits(out_[c].data(), h.size, h.bits)) return Body::Dropped;
    return Body::Good;
}

bool FlacFrames::NextFrame() {
    for (;;) {
        // The next sync code: 0xFF, then 0xF8 or 0xF9.
        uint64_t sync;
        for (;;) {
            keep_ = scan_;
            if (!Have(scan_ + 2)) return false;
            const uint8_t* from = buf_.data() + (scan_ - base_);
            const auto* ff =
                static_cast<const uint8_t*>(std::memchr(from, 0xFF, len_ - (scan_ - base_) - 1));
            if (!ff) {
                scan_ = keep_ = base_ + len_ - 1;
                if (!Have(base_ + len_ + 1)) return false;
                continue;
            }
            sync = base_ + static_cast<uint64_t>(ff - buf_.data());
            if ((ff[1] & 0xFE) == 0xF8) break;
            scan_ = sync + 1;
        }
        keep_ = sync;
        Header h;
        unsigned length = 0;
        uint64_t resume = 0;
        const int header = ReadHeader(sync, h, length, resume);
        if (header < 0) return false;
        if (header == 0) {
            scan_ = resume;
            continue;
        }
        Body body;
        size_t end = 0;
        while ((body = DecodeBody(sync, length, h, end)) == Body::Overrun) {
            // The frame runs past what was read: read on, or it is cut off by the file's end.
            if (!Have(base_ + len_ + 1)) {
                body = Body::Dropped;
                break;
            }
        }
        if (body == Body::Fatal) return false;
        if (body == Body::Dropped) {
            scan_ = sync + 2;
            continue;
        }
        scan_ = sync + end;
        frame_ = h;
        return true;
    }
}

void FlacFrames::Emit(const Header& h, Block& block, const int32_t* const* samples, bool silence) {
    last_ = h;
    last_set_ = true;
    block.silence = silence;
    block.first_sample = h.sample_number;
    block.channels = h.channels;
    block.bits = h.bits;
    block.size = h.size;
    block.rate_hz = h.rate_hz;
    block.samples = samples;
}

bool FlacFrames::Next(Block& block) {
    for (;;) {
        if (pad_left_ > 0) {
            pad_.sample_number += pad_.size;
            pad_.size = std::min(pad_.size, pad_left_);
            pad_left_ -= pad_.size;
            if (zeros_.size() < pad_.size) zeros_.assign(pad_.size, 0);
            pointers_.assign(pad_.channels, zeros_.data());
            Emit(pad_, block, pointers_.data(), true);
            return true;
        }
        if (frame_ready_) {
            frame_ready_ = false;
            pointers_.resize(frame_.channels);
            for (unsigned c = 0; c < frame_.channels; ++c) pointers_[c] = out_[c].data();
            Emit(frame_, block, pointers_.data(), false);
            return true;
        }
        if (ended_ || !NextFrame()) {
            ended_ = true;
            return false;
        }
        frame_ready_ = true;
        // Frames lost before this one are made up with silence, up to 5 s or 50 blocks, where
        // the two agree in layout.
        if (last_set_ && last_.sample_number + last_.size < frame_.sample_number &&
            last_.rate_hz == frame_.rate_hz && last_.channels == frame_.channels &&
            last_.bits == frame_.bits && last_.size >= 16) {
            auto missing =
                static_cast<uint32_t>(frame_.sample_number - (last_.sample_number + last_.size));
            missing = std::min({missing, 5 * last_.rate_hz, 50 * last_.size});
            // libFLAC 1.4 makes the silence in the buffers that hold this frame already, and so
            // silences as much of its start as a block of silence: here the frame stays whole.
            pad_ = last_;
            pad_left_ = missing;
        }
    }
}
