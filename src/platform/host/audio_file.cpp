// Audio input from files (libsndfile: WAV, FLAC, OGG, ...) and raw PCM on standard input.
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/audio_source.h"

namespace {
class SndFileSource : public AudioSource {
  public:
    SndFileSource(SNDFILE* f, const SF_INFO& info) : file_(f), info_(info) {}
    ~SndFileSource() override { sf_close(file_); }
    long Read(float* out, long count) override {
        if (info_.channels == 1) return static_cast<long>(sf_readf_float(file_, out, count));
        frames_.resize(static_cast<size_t>(count) * info_.channels);
        long got = static_cast<long>(sf_readf_float(file_, frames_.data(), count));
        for (long i = 0; i < got; ++i) out[i] = frames_[static_cast<size_t>(i) * info_.channels];
        return got;
    }
    int RateHz() const override { return info_.samplerate; }

  private:
    SNDFILE* file_;
    SF_INFO info_;
    std::vector<float> frames_;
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

std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path, std::string& error) {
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
    return std::make_unique<SndFileSource>(f, info);
}

std::unique_ptr<AudioSource> OpenRawStdin(int rate_hz, std::string& error) {
    if (!RateOk(rate_hz, "standard input", error)) return nullptr;
    return std::make_unique<RawStdinSource>(rate_hz);
}
