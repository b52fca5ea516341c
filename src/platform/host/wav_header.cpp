/*
 * Walks a WAV file's chunks from the start and fills in the layout needed to read its samples
 * directly. The RIFF or RIFX mark fixes the byte order for every later number, which Fields
 * decodes. The format chunk must come before the data chunk, since the frame count is worked out
 * from the frame size that ReadFormat has checked. The walk ends with success at the first data
 * chunk, without reading its samples.
 */
#include "platform/host/wav_header.h"

#include <cstring>

namespace {
constexpr uint16_t FormatPcm = 1, FormatFloat = 3, FormatExtensible = 0xFFFE;
// The tail shared by the extensible format's sub-format GUIDs of PCM and IEEE float.
constexpr unsigned char GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Reads numbers byte by byte, so neither alignment nor the host's byte order matters. It holds no
// length: the caller must keep every offset inside the buffer.
class Fields {
  public:
    Fields(const unsigned char* bytes, bool big_endian) : b_(bytes), big_(big_endian) {}
    uint16_t U16(size_t at) const {
        return static_cast<uint16_t>(big_ ? b_[at] << 8 | b_[at + 1] : b_[at + 1] << 8 | b_[at]);
    }
    uint32_t U32(size_t at) const {
        uint32_t hi = U16(at), lo = U16(at + 2);
        return big_ ? hi << 16 | lo : lo << 16 | hi;
    }

  private:
    const unsigned char* b_;
    bool big_;
};

bool Printable(const unsigned char* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// The format chunk's sample layout, when it is one read here.
bool ReadFormat(const unsigned char* fmt, uint32_t size, bool big_endian, WavLayout& layout) {
    if (size < 16) return false;
    Fields f(fmt, big_endian);
    uint16_t tag = f.U16(0);
    layout.channels = f.U16(2);
    // Clearing the top bit keeps the int from going negative; a rate of 80000000h becomes 0 and is
    // refused below.
    layout.rate = static_cast<int>(f.U32(4) & 0x7FFFFFFF);
    const unsigned block_align = f.U16(12);
    layout.bits = f.U16(14);
    if (tag == FormatExtensible) {
        // The GUID's byte order in a big-endian file is not settled among writers.
        if (big_endian || size < 40 || f.U16(16) < 22) return false;
        // Zero counts as not given. Otherwise the valid bits must fill the sample, so 24 valid
        // bits in a 32-bit one are refused.
        const unsigned valid = f.U16(18);
        if (valid != 0 && valid != static_cast<unsigned>(layout.bits)) return false;
        if (std::memcmp(fmt + 26, GuidTail, sizeof GuidTail) != 0) return false;
        tag = f.U16(24);
    }
    if (tag == FormatPcm)
        layout.is_float = false;
    else if (tag == FormatFloat)
        layout.is_float = true;
    else
        return false;
    const bool width_ok = layout.is_float ? layout.bits == 32 || layout.bits == 64
                                          : layout.bits == 8 || layout.bits == 16 ||
                                                layout.bits == 24 || layout.bits == 32;
    // Frames must be packed without padding: 2 channels of 24 bits need a block of 6 bytes.
    // Passing this also makes the frame size nonzero, so the later division is sound.
    return width_ok && layout.channels > 0 && layout.rate > 0 &&
           block_align == static_cast<unsigned>(layout.channels * layout.bits / 8);
}
}  // namespace

bool ReadWavHeader(std::FILE* file, uint64_t file_size, WavLayout& layout) {
    unsigned char head[12];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
    if (std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    if (std::memcmp(head, "RIFF", 4) == 0)
        layout.big_endian = false;
    else if (std::memcmp(head, "RIFX", 4) == 0)
        layout.big_endian = true;
    else
        return false;
    const uint32_t riff_size = Fields(head, layout.big_endian).U32(4);
    bool have_format = false;
    // Kept in step with the file position by hand; every read and seek below must be added to it.
    uint64_t at = sizeof head;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, sizeof chunk, file) != sizeof chunk || !Printable(chunk))
            return false;
        at += sizeof chunk;
        uint64_t size = Fields(chunk, layout.big_endian).U32(4);
        const uint64_t rest = file_size - at;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return false;
            // Streaming writers leave the sizes open: 0 in a RIFF size of 8, or one larger than
            // the file. The data then runs to the end of the file.
            if ((size == 0 && riff_size == 8) || size > rest) size = rest;
            layout.data_offset = at;
            // The division drops an incomplete last frame: 10 bytes of 4-byte frames give 2.
            layout.frames = size / static_cast<uint64_t>(layout.channels * layout.bits / 8);
            return true;
        }
        if (size > rest) return false;
        // Chunks of odd size are padded to an even one.
        uint64_t skip = size + (size & 1);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (have_format) return false;
            unsigned char fmt[40] = {};
            // Only the first 40 bytes are needed. A chunk of 18 is read whole; one of 50 leaves 10
            // to skip.
            const size_t take = size < sizeof fmt ? static_cast<size_t>(size) : sizeof fmt;
            if (std::fread(fmt, 1, take, file) != take) return false;
            if (!ReadFormat(fmt, static_cast<uint32_t>(size), layout.big_endian, layout))
                return false;
            have_format = true;
            skip -= take;
            at += take;
        }
        // The pad byte counts here, so an odd chunk ending the file without one fails.
        if (skip > file_size - at || std::fseek(file, static_cast<long>(skip), SEEK_CUR) != 0)
            return false;
        at += skip;
    }
}
