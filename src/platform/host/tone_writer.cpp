// Counter 2's square-wave mode as audio: a phase-continuous tone at the input clock / divisor,
// written as samples in step with the virtual clock. Sample n of a stretch of output lies at
// origin + n / rate exactly (from the 64-bit index, never a sum of rounded steps), and a
// frequency set at time t governs every sample at or after t, so each tone lasts exactly the
// time it was given, to the sample. Files record only while the transmitter is keyed
// (transmissions back to back, their own silences kept); devices play silence in between. A sink
// that refuses samples (a full disk, a playback device that has gone) is an output fault: nothing
// more is written to it, and every later tone reports the fault again, so that each transmission
// ends instead of pretending to go out.
#include "platform/host/tone_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/devices.h"
#include "platform/host/audio_names.h"
#include "platform/machine.h"
#include "platform/serial.h"
#include "platform/timer.h"

namespace {
constexpr float Amplitude = 0.7f;  // about -3 dBFS: headroom for a square wave's edges
constexpr size_t FileFlushSamples = 16384;

struct Writer {
    std::unique_ptr<AudioSink> sink;
    bool device = false;
    bool square = false;
    bool failed = false;
    std::string failure;  // why, for the fault reports
    bool muted = false;
    int rate = 48000;
    int64_t sub_per_second = 0;
    uint64_t next_index = 0;  // the next sample to produce
    // Sample n lies at origin_sub + (n - origin_index) / rate.
    int64_t origin_sub = 0;
    uint64_t origin_index = 0;
    int64_t advanced_sub = 0;  // every sample before this time has been produced
    // The tone in force: phase (in cycles) of sample n is base_phase + step * (n - base_index).
    bool active = false;
    bool toned_while_keyed = false;  // a tone sounded since the transmitter was keyed
    double hz = 0;
    double change_s = 0;      // time of the last change, seconds after the origin
    double change_phase = 0;  // phase at that time, 0 ... 1
    uint64_t base_index = 0;
    double base_phase = 0;
    double step = 0;  // cycles per sample
    std::vector<float> buf;
} w;

double SecondsAfterOrigin(int64_t t_sub) {
    return static_cast<double>(t_sub - w.origin_sub) / static_cast<double>(w.sub_per_second);
}

// The first sample that lies at or after t.
uint64_t FirstIndexAtOrAfter(int64_t t_sub) {
    if (t_sub <= w.origin_sub) return w.origin_index;
    __int128 num = static_cast<__int128>(t_sub - w.origin_sub) * w.rate;
    __int128 q = (num + w.sub_per_second - 1) / w.sub_per_second;
    return w.origin_index + static_cast<uint64_t>(q);
}

double PhaseAt(int64_t t_sub) {
    return w.change_phase + w.hz * (SecondsAfterOrigin(t_sub) - w.change_s);
}

double Fraction(double phase) {
    return phase - static_cast<double>(static_cast<int64_t>(phase));
}

// sin(2 pi phase) without branches, so that blocks of samples vectorise: u = phase rounded to
// the nearest whole cycle (the 1.5 * 2^52 trick, exact for the phases that occur) lies in
// [-0.5, 0.5]; the quarter wave m = min(|u|, 0.5 - |u|) carries the value and u its sign. Odd
// Taylor series to x^11 in single precision: error below 1e-6, under 16-bit resolution.
inline float Sine(double phase) {
    constexpr double Round = 6755399441055744.0;
    double u = phase - ((phase + Round) - Round);
    float a = static_cast<float>(std::fabs(u));
    float m = std::min(a, 0.5f - a);
    float x = static_cast<float>(2 * M_PI) * m, x2 = x * x;
    float y =
        x *
        (1 + x2 * (-1.0f / 6 +
                   x2 * (1.0f / 120 + x2 * (-1.0f / 5040 + x2 * (1.0f / 362880 - x2 / 39916800)))));
    return u < 0 ? -y : y;
}

// Band-limited step correction (polynomial BLEP) at phase t of an edge, dt cycles per sample.
inline double Blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

inline float Square(double phase, double dt) {
    double u = Fraction(phase);
    double v = u < 0.5 ? 1.0 : -1.0;
    v += Blep(u, dt) - Blep(Fraction(u + 0.5), dt);
    return static_cast<float>(v);
}

void Produce(uint64_t end) {
    if (end <= w.next_index) return;
    size_t at = w.buf.size();
    w.buf.resize(at + static_cast<size_t>(end - w.next_index));
    float* out = w.buf.data() + at;
    if (!w.active) {
        for (uint64_t n = w.next_index; n < end; ++n) *out++ = 0.0f;
    } else if (w.square) {
        for (uint64_t n = w.next_index; n < end; ++n)
            *out++ = Amplitude *
                     Square(w.base_phase + w.step * static_cast<double>(n - w.base_index), w.step);
    } else {
        // Blocks of a fixed length, which the compiler turns into vector code.
        constexpr int Block = 8;
        double first = w.base_phase + w.step * static_cast<double>(w.next_index - w.base_index);
        uint64_t total = end - w.next_index, k = 0;
        for (; k + Block <= total; k += Block) {
            for (int i = 0; i < Block; ++i)
                out[k + i] = Amplitude * Sine(first + w.step * static_cast<double>(k + i));
        }
        for (; k < total; ++k) out[k] = Amplitude * Sine(first + w.step * static_cast<double>(k));
    }
    w.next_index = end;
}

// Hands the samples to the sink; its first refusal is reported as an output fault.
void Flush() {
    if (w.buf.empty() || !w.sink || w.failed) {
        w.buf.clear();
        return;
    }
    bool ok = w.sink->Write(w.buf.data(), static_cast<long>(w.buf.size()));
    w.buf.clear();
    if (ok) return;
    w.failed = true;
    w.failure = w.sink->LastError();
    if (w.failure.empty()) w.failure = "the audio output failed";
    MachineOutputFault(w.failure);
}

// The tone sounds on from `t_sub` with `hz`, its phase `phase` there.
void SetTone(int64_t t_sub, double hz, double phase) {
    w.hz = hz;
    w.change_s = SecondsAfterOrigin(t_sub);
    w.change_phase = phase;
    w.step = hz / w.rate;
    w.base_index = w.next_index;
    double t0 = static_cast<double>(w.next_index - w.origin_index) / w.rate - w.change_s;
    w.base_phase = phase + hz * t0;
}

// Ends the tone at `t_sub`, running it on to its next zero crossing so that it stops without a
// step (at most half a cycle).
void FinishTone(int64_t t_sub) {
    if (!w.active) return;
    double p = PhaseAt(t_sub);
    double stop = std::floor(p * 2) / 2 + 0.5;
    if (p * 2 == std::floor(p * 2)) stop = p;
    uint64_t n = w.next_index;
    while (w.base_phase + w.step * static_cast<double>(n - w.base_index) < stop) ++n;
    Produce(n);
    w.active = false;
}
}  // namespace

bool ToneOutputOpen(const std::string& target, int rate_hz, std::string& error) {
    ToneOutputClose();
    std::unique_ptr<AudioSink> sink;
    switch (ClassifyAudioName(target, true)) {
        case AudioNameKind::None:
            return true;
        case AudioNameKind::StandardInput:
            error =
                "--audio-out -: standard input is for --audio-in; name a file (OUT.wav) or a "
                "playback device";
            return false;
        case AudioNameKind::File:
            sink = OpenAudioFileSink(target, rate_hz, error);
            break;
        case AudioNameKind::Device:
            sink = OpenAudioDeviceSink(target, rate_hz, error);
            break;
    }
    if (!sink) return false;
    ToneOutputUseSink(std::move(sink));
    return true;
}

void ToneOutputUseSink(std::unique_ptr<AudioSink> sink) {
    w = Writer{};
    w.sink = std::move(sink);
    if (!w.sink) return;
    w.device = w.sink->IsDevice();
    w.square = MachineConfig().waveform == Waveform::Square;
    w.rate = w.sink->RateHz();
    w.sub_per_second = int64_t{TimerInputClockHz()} * SubPerCount;
    w.origin_sub = w.advanced_sub = MachineNowSub();
    w.buf.reserve(FileFlushSamples * 2);
}

void ToneOutputClose() {
    if (w.sink) {
        FinishTone(w.advanced_sub);
        Flush();
        w.sink->Drain();
    }
    w = Writer{};
}

void ToneOutputAdvance(int64_t t_sub) {
    if (!w.sink || t_sub <= w.advanced_sub) return;
    w.advanced_sub = t_sub;
    // A file records the silences within a transmission (the gaps of a Morse identification)
    // but not the time between transmissions, when the transmitter is not keyed.
    if (!SerialRtsRaised()) w.toned_while_keyed = false;
    // A transmission silenced after a fault has ended, though its line may still be raised.
    if (!w.active && !w.device && (!w.toned_while_keyed || w.muted)) return;
    Produce(FirstIndexAtOrAfter(t_sub));
    if (w.device || w.buf.size() >= FileFlushSamples) Flush();
}

void ToneOutputFrequency(int64_t t_sub, double hz) {
    if (!w.sink) return;
    ToneOutputAdvance(t_sub);
    if (w.failed) {
        MachineOutputFault(w.failure);
        return;
    }
    if (w.muted) return;
    if (w.active) {
        SetTone(t_sub, hz, Fraction(PhaseAt(t_sub)));
        return;
    }
    if (!w.device) {
        // A file goes on where the last transmission ended.
        w.origin_sub = t_sub;
        w.origin_index = w.next_index;
    }
    w.active = true;
    w.toned_while_keyed = SerialRtsRaised();
    SetTone(t_sub, hz, 0.0);
}

void ToneOutputStop(int64_t t_sub) {
    if (!w.sink) return;
    ToneOutputAdvance(t_sub);
    FinishTone(t_sub);
    // The end of a transmission: a file that cannot take it says so now, not after the sender
    // has reported success.
    Flush();
}

void ToneOutputMute(int64_t t_sub) {
    if (!w.sink) return;
    ToneOutputAdvance(t_sub);
    FinishTone(t_sub);
    w.muted = true;
}

void ToneOutputUnmute() {
    w.muted = false;
}

uint64_t ToneOutputSamplesWritten() {
    return w.next_index;
}

void ToneOutputDrain() {
    if (!w.sink) return;
    Flush();
    w.sink->Drain();
}
