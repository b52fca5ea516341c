// Audio input from files (libsndfile: WAV, FLAC, OGG, ...) and raw PCM on standard input.
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/audio_source.h"

namespace {
class SndFileSource : public AudioSource {
  public:
    SndFileSource(SNDFILE* f, const SF_INFO& info, InputChannel channel, const std::string& path)
        : file_(f), info_(info), channel_(channel), path_(path) {}
    ~SndFileSource() override { sf_close(file_); }
    long Read(float* out, long count) override {
        if (info_.channels == 1) return static_cast<long>(sf_readf_float(file_, out, count));
        const size_t width = static_cast<size_t>(info_.channels);
        frames_.resize(static_cast<size_t>(count) * width);
        long got = static_cast<long>(sf_readf_float(file_, frames_.data(), count));
        const float* f = frames_.data();
        for (long i = 0; i < got; ++i, f += width) {
            if (channel_ == InputChannel::Mix) {
                float sum = 0;
                for (size_t c = 0; c < width; ++c) sum += f[c];
                out[i] = sum / static_cast<float>(width);
            } else {
                out[i] = f[channel_ == InputChannel::Right ? 1 : 0];
            }
            Listen(f);
        }
        return got;
    }
    int RateHz() const override { return info_.samplerate; }

  private:
    // Over the first seconds: the power of each channel, to say so once when the one heard is
    // silent while another carries sound (a receiver on the right channel alone).
    static constexpr double ListenSeconds = 5.0;
    void Listen(const float* f) {
        if (told_) return;
        if (power_.empty()) power_.assign(static_cast<size_t>(info_.channels), 0.0);
        for (size_t c = 0; c < power_.size(); ++c) power_[c] += double{f[c]} * f[c];
        if (++listened_ < static_cast<long>(ListenSeconds * info_.samplerate)) return;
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

    SNDFILE* file_;
    SF_INFO info_;
    InputChannel channel_;
    std::string path_;
    std::vector<float> frames_;
    std::vector<double> power_;
    long listened_ = 0;
    bool told_ = false;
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
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe) {
            error = path + ": cannot open it (" + std::strerror(errno) +
                    "); check the name and the permissions";
        } else {
            std::fclose(probe);
            std::string why = sf_strerror(nullptr);
            while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
            error = path + ": not an audio file that can be read (" + why +
                    "); give a WAV, FLAC or OGG file, or raw 16-bit PCM on standard input as '-'";
        }
        return nullptr;
    }
    if (info.channels < 1) {
        sf_close(f);
        error = path + ": the file has no audio channel";
        return nullptr;
    }
    if (!RateOk(info.samplerate, path, error)) {
        sf_close(f);
        return nullptr;
    }
    return std::make_unique<SndFileSource>(f, info, channel, path);
}

std::unique_ptr<AudioSource> OpenRawStdin(int rate_hz, std::string& error) {
    if (!RateOk(rate_hz, "standard input", error)) return nullptr;
    return std::make_unique<RawStdinSource>(rate_hz);
}
