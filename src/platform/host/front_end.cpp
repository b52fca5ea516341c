// The interface box: audio samples at any rate -> band-pass around the SSTV band -> one edge per
// signal cycle at the positive-going zero crossings, with sub-sample timing by linear
// interpolation -> edge times on the virtual clock. Counter 2 and the edge handler do the rest.
#include <complex>
// liquid.h needs <complex> first
#include <liquid/liquid.h>

#include <cmath>
#include <vector>

#include "platform/devices.h"
#include "platform/host/audio_source.h"
#include "platform/timer.h"

namespace {
constexpr long BlockSamples = 4096;
constexpr double BandLowHz = 1000.0;
constexpr double BandHighHz = 2500.0;
// A crossing counts only after the signal has swung below -h and then above +h, so that digital
// silence and the filter's tail give no edges. h follows the signal's envelope.
constexpr float HysteresisFloor = 1e-4f;
constexpr float HysteresisShare = 0.125f;

struct FrontEnd {
    std::unique_ptr<AudioSource> source;
    iirfilt_rrrf filter = nullptr;
    int rate = 0;
    std::vector<float> raw, filtered;
    long block_len = 0, block_pos = 0;
    int64_t next_index = 0;  // index of the next sample to process
    bool source_done = true;
    float prev = 0.0f;
    bool armed = false;  // the signal has been below -h since the last edge
    float envelope = 0.0f;
    float envelope_decay = 0.0f;
    bool have_edge = false;
    int64_t edge_sub = 0;
} fe;

// Time of sample i on the virtual clock, exact over any length (no rounded steps are summed).
int64_t SampleSub(int64_t i) {
    return static_cast<int64_t>(static_cast<__int128>(i) * TimerInputClockHz() * SubPerCount /
                                fe.rate);
}

bool FillBlock() {
    if (fe.source_done) return false;
    long got = fe.source->Read(fe.raw.data(), BlockSamples);
    if (got <= 0) {
        fe.source_done = true;
        return false;
    }
    iirfilt_rrrf_execute_block(fe.filter, fe.raw.data(), static_cast<unsigned>(got),
                               fe.filtered.data());
    fe.block_len = got;
    fe.block_pos = 0;
    return true;
}

// Processes sample `next_index`; may find an edge between it and the one before.
void ProcessSample() {
    float x = fe.filtered[fe.block_pos++];
    float ax = std::fabs(x);
    fe.envelope = ax > fe.envelope ? ax : fe.envelope * fe.envelope_decay;
    float h = std::max(HysteresisFloor, HysteresisShare * fe.envelope);
    if (x < -h) fe.armed = true;
    if (fe.armed && fe.prev < 0.0f && x >= 0.0f) {
        // The crossing lies between sample i-1 and i: interpolate linearly.
        double frac = fe.prev / (fe.prev - x);
        int64_t i = fe.next_index;
        int64_t t0 = SampleSub(i - 1), t1 = SampleSub(i);
        fe.edge_sub = t0 + static_cast<int64_t>(frac * static_cast<double>(t1 - t0));
        fe.have_edge = true;
        fe.armed = false;
    }
    fe.prev = x;
    ++fe.next_index;
}
}  // namespace

bool InputOpen(const std::string& source, int raw_rate_hz, std::string& error) {
    InputClose();
    if (source.empty()) return true;
    if (source == "-") fe.source = OpenRawStdin(raw_rate_hz, error);
    else fe.source = OpenAudioFile(source, error);
    if (!fe.source) return false;
    fe.rate = fe.source->RateHz();
    double fl = BandLowHz / fe.rate, fu = std::min(BandHighHz / fe.rate, 0.45);
    double f0 = std::acos(std::cos(M_PI * (fl + fu)) / std::cos(M_PI * (fu - fl))) / (2 * M_PI);
    fe.filter = iirfilt_rrrf_create_prototype(LIQUID_IIRDES_BUTTER, LIQUID_IIRDES_BANDPASS,
                                              LIQUID_IIRDES_SOS, 2, static_cast<float>(fl),
                                              static_cast<float>(f0), 1.0f, 60.0f);
    fe.raw.assign(BlockSamples, 0.0f);
    fe.filtered.assign(BlockSamples, 0.0f);
    fe.source_done = false;
    // The envelope falls to a tenth in about 20 ms.
    fe.envelope_decay = static_cast<float>(std::exp(std::log(0.1) / (0.020 * fe.rate)));
    return true;
}

void InputClose() {
    if (fe.filter) iirfilt_rrrf_destroy(fe.filter);
    fe = FrontEnd{};
}

bool InputNextEdgeBefore(int64_t limit_sub, int64_t* edge_sub) {
    for (;;) {
        if (fe.have_edge) {
            if (fe.edge_sub >= limit_sub) return false;
            fe.have_edge = false;
            *edge_sub = fe.edge_sub;
            return true;
        }
        // Do not read ahead of the limit (a capture device delivers in real time), but look one
        // sample past it: a crossing just before the limit shows only in the sample after it.
        if (limit_sub != Never && SampleSub(fe.next_index - 1) >= limit_sub) return false;
        if (fe.block_pos >= fe.block_len && !FillBlock()) return false;
        ProcessSample();
    }
}

bool InputEnded(int64_t now_sub) {
    if (!fe.source) return true;
    if (!fe.source_done || fe.block_pos < fe.block_len || fe.have_edge) return false;
    return now_sub >= SampleSub(fe.next_index);
}

uint64_t InputLost() { return fe.source ? fe.source->Lost() : 0; }
