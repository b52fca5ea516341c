// A native FLAC stream decoded frame by frame, written for speed: the samples, the frames left
// out, the silence for them and the places where decoding resumes after damage are those libFLAC
// gives, so that a file is heard the same whichever of the two decodes it; but the frame after
// lost ones is given whole, where libFLAC silences its start.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The checksums of frame headers and frames.
uint8_t FlacCrc8(const uint8_t* p, size_t n);
uint16_t FlacCrc16(const uint8_t* p, size_t n);

class FlacFrames {
  public:
    struct StreamInfo {
        uint32_t min_block = 0, max_block = 0, rate_hz = 0;
        unsigned channels = 0, bits = 0;
        uint64_t total_samples = 0;  // 0: not known
    };
    // Samples of one block: `channels` buffers of `size` integers each, `bits` wide.
    struct Block {
        unsigned channels = 0, bits = 0;
        uint32_t size = 0, rate_hz = 0;
        const int32_t* const* samples = nullptr;
        uint64_t first_sample = 0;  // the stream's number of its first sample
        bool silence = false;       // made up for frames lost before the next one
    };

    explicit FlacFrames(std::FILE* file);  // owns the file
    ~FlacFrames();
    FlacFrames(const FlacFrames&) = delete;
    FlacFrames& operator=(const FlacFrames&) = delete;

    // Reads the stream's header up to its first frame. False for a layout this decoder leaves
    // to libFLAC: no "fLaC" where it belongs, no or a short STREAMINFO, a header cut short.
    bool Open();
    // The stream's first STREAMINFO.
    const StreamInfo& Info() const { return first_info_; }
    // The next block: a decoded frame, or the silence put where frames were lost. The block
    // stays valid until the next call. False at the end of the stream.
    bool Next(Block& block);

  private:
    struct Header {
        uint64_t sample_number = 0;
        uint32_t size = 0, rate_hz = 0;
        unsigned channels = 0, bits = 0, assignment = 0;
    };
    enum class Body { Good, Dropped, Fatal, Overrun };

    bool Have(uint64_t end);      // the bytes before file offset `end` are in the buffer
    int ByteAt(uint64_t offset);  // -1 past the end of the file
    bool ReadMetadata();
    bool NextFrame();  // false at the end of the stream
    // The frame header whose sync is at `sync`: 1 read (its length in `length`), 0 not a
    // header (scanning resumes at `resume`), -1 the end of the stream.
    int ReadHeader(uint64_t sync, Header& h, unsigned& length, uint64_t& resume);
    // The frame's body after its header; a good frame's length in `end`.
    Body DecodeBody(uint64_t sync, unsigned header_length, const Header& h, size_t& end);
    void Emit(const Header& h, Block& block, const int32_t* const* samples, bool silence);

    std::FILE* file_;
    std::vector<uint8_t> buf_;
    uint64_t base_ = 0;  // file offset of buf_[0]
    size_t len_ = 0;     // bytes of the file in buf_
    bool eof_ = false;
    uint64_t scan_ = 0;  // where the search for the next frame sync goes on
    uint64_t keep_ = 0;  // the buffer keeps the file from here on
    bool ended_ = false;

    StreamInfo info_, first_info_;  // the latest STREAMINFO governs the frames
    bool have_info_ = false;

    // The decoded frame, and the silence still owed before it.
    Header frame_;
    bool frame_ready_ = false;
    Header last_;  // the block given last
    bool last_set_ = false;
    Header pad_;
    uint32_t pad_left_ = 0;
    std::vector<std::vector<int32_t>> out_;
    std::vector<int64_t> side_;  // a 33-bit side channel
    std::vector<int32_t> residual_, zeros_;
    std::vector<const int32_t*> pointers_;
};
