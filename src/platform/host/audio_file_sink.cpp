// Audio output to files through libsndfile; the container comes from the file name.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/host/audio_sink.h"
#include "platform/host/sndfile_library.h"

namespace {
struct FileFormat {
    const char* extension;
    int format;
};
// 16-bit PCM wherever the container has it; the compressed containers use their own codec.
constexpr FileFormat Formats[] = {
    {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {".oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {".opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    {".aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {".aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {".au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    {".caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
    {".w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
    {".rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
};

const FileFormat* FormatOf(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FileFormat& f : Formats) {
        size_t n = std::strlen(f.extension);
        if (lower.size() > n && lower.compare(lower.size() - n, n, f.extension) == 0) return &f;
    }
    return nullptr;
}

// The recording is made under a temporary name beside the target and takes the target's name
// only when it holds a transmission, so an earlier file of that name survives a run that sent
// nothing (a push-to-talk line that would not open, a bad picture) or whose writing failed.
class SndFileSink : public AudioSink {
  public:
    SndFileSink(SNDFILE* f, int rate, std::string path, std::string temporary)
        : file_(f), rate_(rate), path_(std::move(path)), temporary_(std::move(temporary)) {}
    ~SndFileSink() override {
        bool closed = Sndfile().sf_close(file_) == 0;
        if (written_ && !failed_ && closed && std::rename(temporary_.c_str(), path_.c_str()) == 0)
            return;
        std::remove(temporary_.c_str());
    }
    bool Write(const float* samples, long count) override {
        sf_count_t done = Sndfile().sf_writef_float(file_, samples, count);
        written_ = true;
        if (done == count) return true;
        failed_ = true;
        error_ = path_ + ": writing failed (" + Sndfile().sf_strerror(file_) +
                 "); the recording is not kept";
        return false;
    }
    int RateHz() const override { return rate_; }
    std::string LastError() const override { return error_; }

  private:
    SNDFILE* file_;
    int rate_;
    std::string path_;
    std::string temporary_;
    std::string error_;
    bool written_ = false;
    bool failed_ = false;
};
}  // namespace

bool IsAudioFileName(const std::string& path) {
    return FormatOf(path) != nullptr;
}

std::unique_ptr<AudioSink> OpenAudioFileSink(const std::string& path, int rate_hz,
                                             std::string& error) {
    const FileFormat* f = FormatOf(path);
    if (!f) {
        error = path + ": unknown audio file type; name it .wav, .flac, .ogg, .aiff, ...";
        return nullptr;
    }
    std::string missing;
    if (!LoadSndfile(missing)) {
        error = path + ": " + missing;
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 1;
    info.format = f->format;
    if (!Sndfile().sf_format_check(&info)) {
        error = path + ": this file type cannot be written at " + std::to_string(rate_hz) + " Hz";
        return nullptr;
    }
    std::string temporary = path + ".partial";
    SNDFILE* file = Sndfile().sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (!file) {
        error = path + ": cannot create the file (" + Sndfile().sf_strerror(nullptr) + ")";
        return nullptr;
    }
    // Tones stay within -1 ... 1, but a square wave's band-limited edges overshoot a little.
    Sndfile().sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::make_unique<SndFileSink>(file, rate_hz, path, temporary);
}
