// Audio input from files and raw PCM on standard input. Plain WAV files are read here and native
// FLAC files decoded by our own decoder (libFLAC for what it leaves), straight into float samples:
// libsndfile's own FLAC reader copies every sample twice more, a third of a fast reception's time,
// and loading libsndfile with its codecs costs a short run more than the reading. libsndfile,
// opened when first needed, reads every other format (OGG, AIFF, compressed WAV, ...). The samples
// are those libsndfile would give, bit for bit.
#include <FLAC/stream_decoder.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/audio_source.h"
#include "platform/host/flac_frames.h"
#include "platform/host/sndfile_library.h"
#include "platform/host/wav_header.h"

namespace {
// Integer samples times a power of two (exact in float, as libsndfile scales them), in vectors
// as wide as the host has: every sample of the input passes here.
#define TEVANO_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))

TEVANO_WIDE_VECTORS
void ScaleShorts(const int16_t* in, size_t n, float scale, float* out) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]) * scale;
}

TEVANO_WIDE_VECTORS
void ScaleInts(const int32_t* in, size_t n, float scale, float* out) {
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]) * scale;
}

// The channel heard out of interleaved frames, and the warning when it is the silent one.
class ChannelPicker {
  public:
    ChannelPicker(int channels, int rate, InputChannel channel, const std::string& path)
        : channels_(channels), rate_(rate), channel_(channel), path_(path) {}

    void Pick(const float* frames, long count, float* out) {
        const size_t width = static_cast<size_t>(channels_);
        const float* f = frames;
        for (long i = 0; i < count; ++i, f += width) {
            if (channel_ == InputChannel::Mix) {
                float sum = 0;
                for (size_t c = 0; c < width; ++c) sum += f[c];
                out[i] = sum / static_cast<float>(width);
            } else {
                out[i] = f[channel_ == InputChannel::Right ? 1 : 0];
            }
            Listen(f);
        }
    }

  private:
    // Over the first seconds: the power of each channel, to say so once when the one heard is
    // silent while another carries sound (a receiver on the right channel alone).
    static constexpr double ListenSeconds = 5.0;
    void Listen(const float* f) {
        if (told_) return;
        if (power_.empty()) power_.assign(static_cast<size_t>(channels_), 0.0);
        for (size_t c = 0; c < power_.size(); ++c) power_[c] += double{f[c]} * f[c];
        if (++listened_ < static_cast<long>(ListenSeconds * rate_)) return;
        told_ = true;
        if (channel_ == InputChannel::Mix) return;
        size_t heard = channel_ == InputChannel::Right ? 1 : 0, loudest = 0;
        for (size_t c = 1; c < power_.size(); ++c)
            if (power_[c] > power_[loudest]) loudest = c;
        double mean = power_[loudest] / static_cast<double>(listened_);
        if (loudest == heard || mean < 1e-6 || power_[heard] > 1e-3 * power_[loudest]) return;
        std::fprintf(stderr,
                     "%s: the %s channel is silent while channel %zu carries sound; give "
                     "--channel %s (or mix)\n",
                     path_.c_str(), heard == 0 ? "left" : "right", loudest + 1,
                     loudest == 1 ? "right" : "left");
    }

    int channels_, rate_;
    InputChannel channel_;
    std::string path_;
    std::vector<double> power_;
    long listened_ = 0;
    bool told_ = false;
};

class SndFileSource : public AudioSource {
  public:
    SndFileSource(SNDFILE* f, const SF_INFO& info, InputChannel channel, const std::string& path)
        : file_(f), info_(info), picker_(info.channels, info.samplerate, channel, path) {}
    ~SndFileSource() override { Sndfile().sf_close(file_); }
    long Read(float* out, long count) override {
        const size_t values = static_cast<size_t>(count) * static_cast<size_t>(info_.channels);
        float* into = out;
        if (info_.channels != 1) {
            frames_.resize(values);
            into = frames_.data();
        }
        long got;
        if (pcm16_) {
            // 16-bit PCM read as it is stored and scaled here: libsndfile's own float reading
            // gives the same values (each integer times 2^-15, exact in float) at several times
            // the cost.
            shorts_.resize(values);
            got = static_cast<long>(Sndfile().sf_readf_short(file_, shorts_.data(), count));
            ScaleShorts(shorts_.data(), static_cast<size_t>(got) * info_.channels, 1.0f / 32768.0f,
                        into);
        } else {
            got = static_cast<long>(Sndfile().sf_readf_float(file_, into, count));
        }
        if (info_.channels != 1) picker_.Pick(frames_.data(), got, out);
        return got;
    }
    int RateHz() const override { return info_.samplerate; }
    bool Bounded() const override { return pcm16_; }

  private:
    SNDFILE* file_;
    SF_INFO info_;
    ChannelPicker picker_;
    const bool pcm16_ = (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    std::vector<float> frames_;
    std::vector<int16_t> shorts_;
};

// A native FLAC file, decoded by our own decoder (FlacFrames) or, for a layout it leaves alone,
// by libFLAC. The samples are those libsndfile gives, bit for bit: each integer times
// 2^-(bits - 1), in float, and no more of them than the stream's header counts. A frame that
// cannot be decoded is left out, as libsndfile does (with the silence the decoders put in its
// place, but the good frame after it whole, where libFLAC silences its start); a frame whose
// layout differs from the header's ends the input.
class FlacSource : public AudioSource {
  public:
    FlacSource(const SF_INFO& info, InputChannel channel, const std::string& path)
        : info_(info), picker_(info.channels, info.samplerate, channel, path) {}
    ~FlacSource() override {
        if (decoder_) FLAC__stream_decoder_delete(decoder_);
    }
    bool Open(const std::string& path) {
        if (OpenOwn(path)) return true;
        decoder_ = FLAC__stream_decoder_new();
        if (!decoder_) return false;
        // The samples' MD5 sum is not worked out: a damaged file is heard as far as it goes.
        FLAC__stream_decoder_set_md5_checking(decoder_, false);
        return FLAC__stream_decoder_init_file(decoder_, path.c_str(), Write, Metadata, Error,
                                              this) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    }
    // Opens a file whose layout is not known yet: the stream's header gives it. False when
    // there is none (then libsndfile is asked).
    bool OpenAndLearn(const std::string& path, InputChannel channel) {
        learning_ = true;
        if (!Open(path)) return false;
        if (own_) {
            const FlacFrames::StreamInfo& s = own_->Info();
            Learn(s.channels, s.rate_hz, s.total_samples);
        } else if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || !learned_) {
            return false;
        }
        picker_ = ChannelPicker(info_.channels, info_.samplerate, channel, path);
        return true;
    }
    const SF_INFO& Info() const { return info_; }
    long Read(float* out, long count) override {
        const auto width = static_cast<size_t>(info_.channels);
        long got = 0;
        while (got < count) {
            if (pos_ == pending_.size()) {
                pending_.clear();
                pos_ = 0;
                // A mono frame goes straight into `out`, as far as it fits.
                direct_ = width == 1 ? out + got : nullptr;
                direct_room_ = count - got;
                long before = direct_count_;
                bool more = Decode();
                got += direct_count_ - before;
                direct_ = nullptr;
                if (!more) break;
                continue;
            }
            long n =
                std::min<long>(count - got, static_cast<long>((pending_.size() - pos_) / width));
            if (width == 1)
                std::memcpy(out + got, pending_.data() + pos_,
                            static_cast<size_t>(n) * sizeof(float));
            else
                picker_.Pick(pending_.data() + pos_, n, out + got);
            pos_ += static_cast<size_t>(n) * width;
            got += n;
        }
        return got;
    }
    int RateHz() const override { return info_.samplerate; }
    bool Bounded() const override { return true; }

  private:
    bool OpenOwn(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        auto own = std::make_unique<FlacFrames>(f);
        if (!own->Open()) return false;
        own_ = std::move(own);
        return true;
    }

    // Decodes frames until one brings samples; false at the end of the stream.
    bool Decode() {
        const long before = direct_count_;
        while (!ended_ && pending_.empty() && direct_count_ == before) {
            if (own_) {
                FlacFrames::Block b;
                if (!own_->Next(b) || !Take(b.channels, b.bits, b.size, b.samples)) ended_ = true;
                continue;
            }
            if (!FLAC__stream_decoder_process_single(decoder_)) ended_ = true;
            auto state = FLAC__stream_decoder_get_state(decoder_);
            if (state == FLAC__STREAM_DECODER_END_OF_STREAM ||
                state == FLAC__STREAM_DECODER_ABORTED)
                ended_ = true;
        }
        return !pending_.empty() || direct_count_ != before;
    }

    // One decoded block; false when its layout ends the input. A decoder may give several
    // blocks at once (silence for lost frames, then the next frame): each is added after the
    // others.
    bool Take(unsigned channels, unsigned bits, uint32_t size, const int32_t* const* buffer) {
        if (channels != static_cast<unsigned>(info_.channels) || bits < 4 || bits > 32)
            return false;
        int64_t n = size;
        // No more samples than the header counts (0: not known).
        const int64_t declared = static_cast<int64_t>(info_.frames);
        if (declared > 0) n = std::clamp<int64_t>(declared - delivered_, 0, n);
        delivered_ += n;
        const float norm = static_cast<float>(std::ldexp(1.0, -static_cast<int>(bits - 1)));
        const size_t held = pending_.size();
        if (channels == 1) {
            const int32_t* s = buffer[0];
            int64_t direct = direct_ && held == 0 ? std::min<int64_t>(n, direct_room_) : 0;
            ScaleInts(s, static_cast<size_t>(direct), norm, direct_);
            if (direct_) {
                direct_ += direct;
                direct_room_ -= static_cast<long>(direct);
            }
            direct_count_ += static_cast<long>(direct);
            pending_.resize(held + static_cast<size_t>(n - direct));
            ScaleInts(s + direct, static_cast<size_t>(n - direct), norm, pending_.data() + held);
        } else {
            pending_.resize(held + static_cast<size_t>(n) * channels);
            float* p = pending_.data() + held;
            for (unsigned c = 0; c < channels; ++c)
                for (int64_t i = 0; i < n; ++i)
                    p[static_cast<size_t>(i) * channels + c] =
                        static_cast<float>(buffer[c][i]) * norm;
        }
        return true;
    }

    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* me) {
        auto* self = static_cast<FlacSource*>(me);
        return self->Take(frame->header.channels, frame->header.bits_per_sample,
                          frame->header.blocksize, buffer)
                   ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                   : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* me) {
        auto* self = static_cast<FlacSource*>(me);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO || !self->learning_ || self->learned_) return;
        const auto& s = m->data.stream_info;
        self->Learn(s.channels, s.sample_rate, s.total_samples);
    }
    // The layout from the stream's header (total 0: not known).
    void Learn(unsigned channels, unsigned rate_hz, uint64_t total) {
        info_.channels = static_cast<int>(channels);
        info_.samplerate = static_cast<int>(rate_hz);
        info_.frames = static_cast<sf_count_t>(total);
        learned_ = true;
    }
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    SF_INFO info_;
    ChannelPicker picker_;
    std::unique_ptr<FlacFrames> own_;
    FLAC__StreamDecoder* decoder_ = nullptr;
    std::vector<float> pending_;
    size_t pos_ = 0;
    // Where the next mono samples may go straight, and how many fit.
    float* direct_ = nullptr;
    long direct_room_ = 0, direct_count_ = 0;
    int64_t delivered_ = 0;
    bool ended_ = false;
    bool learning_ = false, learned_ = false;
};

// A WAV file of integer PCM or float samples, converted as libsndfile converts them: integers
// times 2^-(bits - 1) (8-bit ones less 128 first), floats as they are, doubles rounded.
class WavSource : public AudioSource {
  public:
    WavSource(std::FILE* f, const WavLayout& layout, InputChannel channel, const std::string& path)
        : file_(f),
          layout_(layout),
          picker_(layout.channels, layout.rate, channel, path),
          left_(layout.frames),
          frame_bytes_(static_cast<size_t>(layout.channels * layout.bits / 8)) {}
    ~WavSource() override { std::fclose(file_); }
    long Read(float* out, long count) override {
        const auto width = static_cast<size_t>(layout_.channels);
        const auto want =
            static_cast<size_t>(std::min<uint64_t>(left_, static_cast<uint64_t>(count)));
        float* into = out;
        if (width != 1) {
            frames_.resize(want * width);
            into = frames_.data();
        }
        size_t got;
        if (layout_.bits == 16 && !layout_.big_endian &&
            std::endian::native == std::endian::little) {
            shorts_.resize(want * width);
            got = std::fread(shorts_.data(), frame_bytes_, want, file_);
            ScaleShorts(shorts_.data(), got * width, 1.0f / 32768.0f, into);
        } else {
            bytes_.resize(want * frame_bytes_);
            got = std::fread(bytes_.data(), frame_bytes_, want, file_);
            Convert(bytes_.data(), got * width, into);
        }
        // A file cut short ends where its last whole frame does.
        left_ = got < want ? 0 : left_ - got;
        if (width != 1) picker_.Pick(frames_.data(), static_cast<long>(got), out);
        return static_cast<long>(got);
    }
    int RateHz() const override { return layout_.rate; }
    bool Bounded() const override { return !layout_.is_float; }

  private:
    // The byte at `i` of a sample `n` bytes wide, counted from the least significant one.
    static unsigned Byte(const unsigned char* s, int n, int i, bool big) {
        return s[big ? n - 1 - i : i];
    }
    void Convert(const unsigned char* in, size_t values, float* out) const {
        const int n = layout_.bits / 8;
        const bool big = layout_.big_endian;
        const float scale = std::ldexp(1.0f, 1 - layout_.bits);
        for (size_t v = 0; v < values; ++v, in += n) {
            uint64_t raw = 0;
            for (int i = 0; i < n; ++i) raw |= uint64_t{Byte(in, n, i, big)} << (8 * i);
            if (layout_.is_float && n == 4) {
                out[v] = std::bit_cast<float>(static_cast<uint32_t>(raw));
            } else if (layout_.is_float) {
                out[v] = static_cast<float>(std::bit_cast<double>(raw));
            } else if (n == 1) {
                out[v] = static_cast<float>(static_cast<int>(raw) - 128) * (1.0f / 128.0f);
            } else {
                // Sign-extended from the sample's top bit.
                const int shift = 64 - 8 * n;
                const auto value = static_cast<int64_t>(raw << shift) >> shift;
                out[v] = static_cast<float>(value) * scale;
            }
        }
    }

    std::FILE* file_;
    WavLayout layout_;
    ChannelPicker picker_;
    uint64_t left_;
    size_t frame_bytes_;
    std::vector<float> frames_;
    std::vector<int16_t> shorts_;
    std::vector<unsigned char> bytes_;
};

class RawStdinSource : public AudioSource {
  public:
    explicit RawStdinSource(int rate) : rate_(rate) {}
    long Read(float* out, long count) override {
        raw_.resize(static_cast<size_t>(count));
        size_t got = std::fread(raw_.data(), sizeof(int16_t), raw_.size(), stdin);
        for (size_t i = 0; i < got; ++i) {
            const auto* b = reinterpret_cast<const uint8_t*>(&raw_[i]);
            int16_t v = static_cast<int16_t>(b[0] | (b[1] << 8));
            out[i] = v / 32768.0f;
        }
        return static_cast<long>(got);
    }
    int RateHz() const override { return rate_; }
    bool Bounded() const override { return true; }

  private:
    int rate_;
    std::vector<int16_t> raw_;
};

bool RateOk(int rate, const std::string& what, std::string& error) {
    if (rate >= MinInputRateHz && rate <= MaxInputRateHz) return true;
    error = what + ": sample rate " + std::to_string(rate) + " Hz is outside " +
            std::to_string(MinInputRateHz) + " ... " + std::to_string(MaxInputRateHz) +
            " Hz; resample it (for example with sox) first";
    return false;
}
}  // namespace

std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, InputChannel channel,
                                           std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = path + ": cannot open it (" + std::strerror(errno) +
                "); check the name and the permissions";
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": is a directory; give an audio file";
        return nullptr;
    }
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        error = path + ": cannot open it (" + std::strerror(errno) +
                "); check the name and the permissions";
        return nullptr;
    }
    char magic[4] = {};
    const bool flac = std::fread(magic, 1, sizeof magic, probe) == sizeof magic &&
                      std::memcmp(magic, "fLaC", 4) == 0;
    WavLayout wav;
    if (flac) {
        std::fclose(probe);
        auto source = std::make_unique<FlacSource>(SF_INFO{}, channel, path);
        if (source->OpenAndLearn(path, channel)) {
            if (!RateOk(source->Info().samplerate, path, error)) return nullptr;
            return source;
        }
    } else {
        std::rewind(probe);
        if (ReadWavHeader(probe, static_cast<uint64_t>(st.st_size), wav) &&
            std::fseek(probe, static_cast<long>(wav.data_offset), SEEK_SET) == 0) {
            if (RateOk(wav.rate, path, error))
                return std::make_unique<WavSource>(probe, wav, channel, path);
            std::fclose(probe);
            return nullptr;
        }
        std::fclose(probe);
    }
    std::string missing;
    if (!LoadSndfile(missing)) {
        error = path + ": " + missing;
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* f = Sndfile().sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        probe = std::fopen(path.c_str(), "rb");
        if (!probe) {
            error = path + ": cannot open it (" + std::strerror(errno) +
                    "); check the name and the permissions";
        } else {
            std::fclose(probe);
            std::string why = Sndfile().sf_strerror(nullptr);
            while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
            error = path + ": not an audio file that can be read (" + why +
                    "); give a WAV, FLAC or OGG file, or raw 16-bit PCM on standard input as '-'";
        }
        return nullptr;
    }
    if (info.channels < 1) {
        Sndfile().sf_close(f);
        error = path + ": the file has no audio channel";
        return nullptr;
    }
    if (!RateOk(info.samplerate, path, error)) {
        Sndfile().sf_close(f);
        return nullptr;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        // libsndfile has checked the header; libFLAC decodes the frames.
        Sndfile().sf_close(f);
        auto flac = std::make_unique<FlacSource>(info, channel, path);
        if (flac->Open(path)) return flac;
        f = Sndfile().sf_open(path.c_str(), SFM_READ, &info);
        if (!f) {
            error = path + ": cannot open it again (" + std::strerror(errno) + ")";
            return nullptr;
        }
    }
    return std::make_unique<SndFileSource>(f, info, channel, path);
}

std::unique_ptr<AudioSource> OpenRawStdin(int rate_hz, std::string& error) {
    if (!RateOk(rate_hz, "standard input", error)) return nullptr;
    return std::make_unique<RawStdinSource>(rate_hz);
}
