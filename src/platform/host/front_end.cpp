// The interface box: audio samples at any rate in, one edge per signal cycle out, as times on
// the virtual clock. Counter 2 and the edge handler (with the fine box, its own capture: see
// interface_box.h) turn those into cycle lengths.
//
// How the edges are found:
//  1. A low-pass FIR decimates the input to about 12 kHz (skipped at low rates).
//  2. A complex band-pass FIR (a low-pass prototype shifted to the centre of the SSTV band) gives
//     the analytic signal of the band 1050 ... 2350 Hz, again decimated, to 5 ... 10 kHz. The
//     fine box's band (650 ... 2750 Hz, or 200 ... 3800 Hz wide) moves with its tuning register
//     and widens with its width register (see interface_box.h). The wide band is not decimated
//     again: its pixels last about one analytic sample at 5 ... 10 kHz, too few for the phase's
//     straight course between samples to place their level steps well.
//  3. The phase of that signal is followed from sample to sample. The real part of the analytic
//     signal crosses zero upwards exactly where its phase passes -90 degrees, so each time the
//     unwrapped phase passes the next such point is one positive-going zero crossing of the
//     band-limited signal. Between two samples the phase of a tone grows linearly, so
//     interpolating the phase (not the waveform) places the crossing exactly at any sample rate.
//     The phase only counts forwards: noise that turns it back and forth never gives two edges
//     for one cycle. The phase steps are smoothed a little first (see SmoothCutoffHz).
//     The fine box (MachineOptions::fine_edges) notes an edge every quarter cycle instead, and
//     chooses the smoothing from the SNR it measures (see FineCutoffs).
//  4. All filters are linear-phase; their delay is a whole number of input samples and is taken
//     off, so an edge carries the time at which the crossing happened in the recording.
// Below a floor of amplitude (digital silence, the end of the input) no phase is counted and no
// edges come. The filters are liquid-dsp's Kaiser window design (see kaiser.h).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/devices.h"
#include "platform/host/audio_source.h"
#include "platform/host/kaiser.h"
#include "platform/host/sdl_audio.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace {
constexpr long BlockSamples = 8192;
constexpr double StopDb = 60.0;
// First stage: pass up to here untouched, leave the aliases above the band.
constexpr double DecimatedRateHz = 12000.0;
constexpr double KeepBelowHz = 2800.0;
// Second stage: centre, flat half-width and the half-width where the stop band begins.
constexpr double CentreHz = 1700.0;
constexpr double PassHalfHz = 600.0;
constexpr double StopHalfHz = 900.0;
// The fine box's band is wider: a picture's sharpest level steps spread well past the tones
// themselves, and its smoothing, not the band's edges, holds the noise back. Its wide band (the
// width register) keeps the sidebands of pixels shorter than a fifth of a millisecond, which the
// normal one blurs; centred higher, it stops short of 0 Hz, so that a recording's DC offset and
// mains hum stay out. Both have the same edges' width and so the same length and delay: a switch
// between them keeps every reading's time.
struct BandShape {
    double centre_hz, pass_half_hz, stop_half_hz;
};
constexpr BandShape FineBands[] = {{CentreHz, 750.0, 1050.0},
                                   {2000.0, 1500.0, 1800.0}};  // normal, wide
static_assert(FineBands[0].stop_half_hz - FineBands[0].pass_half_hz ==
              FineBands[1].stop_half_hz - FineBands[1].pass_half_hz);
// Third stage: the phase steps are smoothed over about 1.8 ms, -6 dB at 850 Hz. This takes out
// the fast phase noise that the band's edges let in, which at 10 dB SNR moves single readings
// by tens of hertz, and keeps the frequency changes that a picture line carries (a level step
// still settles within about one signal cycle, which is what a reading spans anyway).
constexpr double SmoothCutoffHz = 850.0;
constexpr double SmoothSpanSeconds = 0.0018;
// The fine box: an edge every quarter cycle, and smoothing that follows the noise. A clean
// signal keeps its level steps within a pixel of the fastest modes (about 0.3 ms); in noise the
// phase clicks and jitter that a wide filter lets through cost far more than the blur of a narrow
// one, so the cut-off falls with the SNR, as far as the best decoders' windows grow. Cut-offs for
// the SNR in the band (dB, measured as below), between which the cut-off is interpolated.
struct CutoffAt {
    double snr_db, cutoff_hz;
};
constexpr CutoffAt FineCutoffs[] = {{8, 250}, {13, 350}, {18, 600}, {23, 750}, {30, 1500}};
constexpr int FineBankSize = 16;  // filters from the lowest cut-off to the highest
// The SNR comes from the analytic signal's envelope (the second and fourth moments: a tone's
// envelope is constant, noise's is Rayleigh), over blocks of 10 ms, averaged over about 0.3 s.
constexpr double SnrBlockSeconds = 0.010;
constexpr double SnrAverageBlocks = 30;
constexpr double MinOutputRateHz = 5000.0;
// Amplitude of the analytic signal (half the amplitude of a real tone) below which the phase is
// not followed: about -80 dB of full scale.
constexpr float AmplitudeFloor = 5e-5f;
constexpr double TwoPi = 2.0 * M_PI;

bool fine_edges = false;  // for the next InputOpen

// Samples (or steps) with the history the filters need. A block is written straight into the room
// at its end, which is not cleared first, and the front no longer needed is dropped once a block:
// no sample is copied or cleared more than once.
template <typename T>
class History {
  public:
    T* data() { return buf_.get(); }
    size_t size() const { return size_; }
    // Room for n more at the end, for Grow once written.
    T* Room(size_t n) {
        if (size_ + n > capacity_) {
            size_t capacity = std::max(size_ + n, 2 * capacity_);
            std::unique_ptr<T[]> bigger(new T[capacity]);
            std::copy(buf_.get(), buf_.get() + size_, bigger.get());
            buf_ = std::move(bigger);
            capacity_ = capacity;
        }
        return buf_.get() + size_;
    }
    void Grow(size_t n) { size_ += n; }
    T* Append(size_t n) {
        T* at = Room(n);
        size_ += n;
        return at;
    }
    void Assign(size_t n, T value) {
        size_ = 0;
        std::fill_n(Append(n), n, value);
    }
    void DropFront(size_t n) {
        std::copy(buf_.get() + n, buf_.get() + size_, buf_.get());
        size_ -= n;
    }

  private:
    std::unique_ptr<T[]> buf_;
    size_t size_ = 0, capacity_ = 0;
};

struct FrontEnd {
    std::unique_ptr<AudioSource> source;
    bool bounded = false;  // its samples need no check (AudioSource::Bounded)
    int rate = 0;
    int d1 = 1, d2 = 1;  // decimation of the two stages
    int n1 = 0, n2 = 0;  // filter lengths (odd)
    // Taps, oldest sample first, zero-padded in front to whole vectors (w1, w2 taps long).
    std::vector<float> lowpass, band_re, band_im;
    int w1 = 1, w2 = 1;
    // The band-pass's prototypes (gain 1, n2 taps; the fine box's normal and wide band) and the
    // power white noise keeps through each; the rates after the first stage and the second; the
    // offset and width of the band in use and those asked for (the fine box's tuning).
    std::vector<double> band_prototype[2];
    double band_noise[2] = {1.0, 1.0}, band_centre[2] = {CentreHz, CentreHz};
    double rate2 = 1.0, rate_out = 1.0;
    int band_offset = 0, wanted_offset = 0;
    bool wide = false, wanted_wide = false;
    // Stage inputs with the history the filters need; in_base / mid_base is the sample index
    // of element 0.
    History<float> in, mid;
    int64_t in_base = 0, in_count = 0;  // input samples taken so far (real ones and padding)
    int64_t mid_base = 0, mid_count = 0;
    int64_t next_mid = 0;  // the mid sample that ends the next analytic sample's window
    int64_t delay = 0;     // input samples from an analytic sample back to its time
    // End of the input: how many real samples there were, and how much padding pushes the last
    // of them through the filters.
    bool source_done = false, finished = false;
    int64_t total = 0, padding_left = 0;
    // Phase since the last edge (cycles are counted at 2 pi), and the last sample's phase.
    double psi = 0.0, prev_theta = 0.0;
    bool have_prev = false;
    int64_t prev_sub = 0;
    // The smoothing filter in use (n3 taps: its own, or one of the bank's) and the taps of it that
    // are not zero; the last n3 - 1 steps, then those of the block under way.
    std::vector<double> plain_smooth;
    const double* smooth = nullptr;
    size_t n3 = 1, smooth_from = 0, smooth_to = 0;
    History<double> steps;
    // The fine box: a cycle is counted every cycle_phase of phase; the smoothing filters of the
    // bank (all of one length and centre, so that switching keeps every delay), the one in use,
    // and the envelope moments of the block under way and their running averages.
    bool fine = false;
    double cycle_phase = TwoPi;
    // A filter of the bank is designed when first chosen: most runs use two or three of them.
    std::vector<std::vector<double>> bank;
    int bank_index = 0, bank_length = 1;
    double bank_rate = 1.0;
    double m2 = 0, m4 = 0, avg_m2 = 0, avg_m4 = 0;
    int block_count = 0, block_len = 1;
    bool have_average = false;
    int c3 = 0;      // the smoothing filter's delay in analytic samples
    int c3_mid = 0;  // and in mid samples, the same at either analytic rate
    // The fine box's analytic rate not in use (the wide band's is the first stage's; the normal
    // band's is decimated by d2_normal), with its smoothing bank: it takes over at a switch.
    struct AnalyticRate {
        int d2 = 1;
        double rate_out = 1.0;
        int bank_length = 1, block_len = 1;
        std::vector<std::vector<double>> bank;
    } other_rate;
    int d2_normal = 1;
    double centre_step = 0.0;  // phase step of the band centre per analytic sample
    // The edges found and not yet taken: next_edge ... edges_end, within `edges` (set again
    // after each block, the only time it grows; it is emptied when all are taken).
    std::vector<int64_t> edges;
    const int64_t *next_edge = nullptr, *edges_end = nullptr;
    // The analytic samples of one block and their phases (the fine box's).
    std::vector<float> re, im;
    std::vector<double> theta, power, smoothed;
    std::vector<int64_t> subs;
    // Where in the block the smoothing filter changed: from that step on, those taps.
    struct SmoothRun {
        size_t start;
        const double* taps;
        size_t from, to;
    };
    std::vector<SmoothRun> runs;
    double inverse_rate = 1.0;
    // KnownUntilSub for the analytic samples before next_mid_known (asked at every yield).
    int64_t next_mid_known = -1, known_until = 0;
} fe;

// Time of input sample i on the virtual clock, exact over any length (no rounded steps summed).
// Whole seconds and the rest apart, so that 64 bits hold every product (a 128-bit division per
// sample was a tenth of the reception's time).
// Both divisions are by the rate: estimated by a multiplication with its inverse and then made
// exact, which costs a fraction of two divisions (this runs for every analytic sample).
int64_t QuotientByRate(int64_t num) {
    auto q = static_cast<int64_t>(static_cast<double>(num) * fe.inverse_rate);
    while (q > 0 && q * fe.rate > num) --q;
    while ((q + 1) * fe.rate <= num) ++q;
    return q;
}

int64_t SampleSub(int64_t i) {
    if (i < 0) return -SampleSub(-i);  // rounded towards zero, as one division would
    const int64_t per_second = int64_t{TimerInputClockHz()} * SubPerCount;
    const int64_t seconds = QuotientByRate(i);
    return seconds * per_second + QuotientByRate((i - seconds * fe.rate) * per_second);
}

// The input sample whose time the analytic sample whose window ends at mid sample j stands for.
int64_t MidInputIndex(int64_t j) {
    return j * fe.d1 - fe.delay;
}

// Dot products in groups of 8 taps, one vector of 8 floats: AVX where the host has it (chosen at
// run time), two SSE halves elsewhere. The lanes and the order of the final sum are the same
// either way, so every host gets the same bits.
using Vec8 = float __attribute__((vector_size(32)));
constexpr int VecLen = 8;

int Padded(int n) {
    return (n + VecLen - 1) / VecLen * VecLen;
}

#define TEVANO_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))

// The lanes of one sum, in the same order everywhere:
// ((a0 + a4) + (a1 + a5)) + ((a2 + a6) + (a3 + a7)), the first two rounds in vectors.
using Vec4 = float __attribute__((vector_size(16)));
__attribute__((always_inline)) inline float Sum8(Vec8 acc) {
    Vec4 b = __builtin_shufflevector(acc, acc, 0, 1, 2, 3) +
             __builtin_shufflevector(acc, acc, 4, 5, 6, 7);
    Vec4 c = b + __builtin_shufflevector(b, b, 1, 0, 3, 2);
    return c[0] + c[2];
}

// Sum8 of four sums at once: every lane sees the same additions (a + b is b + a to the bit),
// packed so that each round is one vector addition for two or four of the sums.
__attribute__((always_inline)) inline Vec4 Sum8x4(Vec8 a0, Vec8 a1, Vec8 a2, Vec8 a3) {
    // The low and high halves of two sums side by side: b of a0 | b of a1.
    Vec8 b01 = __builtin_shufflevector(a0, a1, 0, 1, 2, 3, 8, 9, 10, 11) +
               __builtin_shufflevector(a0, a1, 4, 5, 6, 7, 12, 13, 14, 15);
    Vec8 b23 = __builtin_shufflevector(a2, a3, 0, 1, 2, 3, 8, 9, 10, 11) +
               __builtin_shufflevector(a2, a3, 4, 5, 6, 7, 12, 13, 14, 15);
    // c0 = b0 + b1 and c2 = b2 + b3 of each: {a0 c0, a0 c2, a2 c0, a2 c2, a1 ..., a3 ...}.
    Vec8 c = __builtin_shufflevector(b01, b23, 0, 2, 8, 10, 4, 6, 12, 14) +
             __builtin_shufflevector(b01, b23, 1, 3, 9, 11, 5, 7, 13, 15);
    return __builtin_shufflevector(c, c, 0, 4, 2, 6) + __builtin_shufflevector(c, c, 1, 5, 3, 7);
}

// The dot products of `Sets` tap sets with `Windows` windows `stride` apart, into
// y[set][window]: each sum in lanes of eight taps, several side by side, which keeps the adders
// busy where one sum waits for its own last addition. The taps of a step are loaded once for
// every window, and each window's samples once for every set.
template <int Sets, int Windows>
__attribute__((always_inline)) inline void DotKernel(const float* const* taps, const float* x,
                                                     ptrdiff_t stride, int n, float* const* y) {
    Vec8 acc[Sets][Windows] = {};
    for (int i = 0; i < n; i += VecLen) {
        Vec8 hv[Sets];
#pragma GCC unroll 2
        for (int s = 0; s < Sets; ++s) std::memcpy(&hv[s], taps[s] + i, sizeof(Vec8));
#pragma GCC unroll 12
        for (int w = 0; w < Windows; ++w) {
            Vec8 xv;
            std::memcpy(&xv, x + w * stride + i, sizeof xv);
#pragma GCC unroll 2
            for (int s = 0; s < Sets; ++s) acc[s][w] += hv[s] * xv;
        }
    }
    for (int s = 0; s < Sets; ++s) {
        int w = 0;
        for (; w + 4 <= Windows; w += 4) {
            Vec4 sums = Sum8x4(acc[s][w], acc[s][w + 1], acc[s][w + 2], acc[s][w + 3]);
            std::memcpy(y[s] + w, &sums, sizeof sums);
        }
        for (; w < Windows; ++w) y[s][w] = Sum8(acc[s][w]);
    }
}

// `count` windows `stride` apart: groups of `Windows` side by side, the rest one by one (each
// sum is the same whichever way it is grouped).
template <int Sets, int Windows>
__attribute__((always_inline)) inline void DotBlock(const float* const* taps, const float* x,
                                                    ptrdiff_t stride, int n, size_t count,
                                                    float* const* y) {
    size_t j = 0;
    for (; j + Windows <= count; j += Windows) {
        float* out[Sets];
        for (int s = 0; s < Sets; ++s) out[s] = y[s] + j;
        DotKernel<Sets, Windows>(taps, x + static_cast<ptrdiff_t>(j) * stride, stride, n, out);
    }
    for (; j < count; ++j) {
        float* out[Sets];
        for (int s = 0; s < Sets; ++s) out[s] = y[s] + j;
        DotKernel<Sets, 1>(taps, x + static_cast<ptrdiff_t>(j) * stride, stride, n, out);
    }
}

// The low-pass over `count` windows.
TEVANO_WIDE_VECTORS
void LowPassBlock(const float* h, const float* x, ptrdiff_t stride, int n, size_t count, float* y) {
    DotBlock<1, 12>(&h, x, stride, n, count, &y);
}

// The complex band-pass over `count` windows, into re and im.
TEVANO_WIDE_VECTORS
void BandBlock(const float* h_re, const float* h_im, const float* x, ptrdiff_t stride, int n,
               size_t count, float* re, float* im) {
    const float* taps[] = {h_re, h_im};
    float* out[] = {re, im};
    DotBlock<2, 6>(taps, x, stride, n, count, out);
}

int OddLength(double df) {
    return KaiserLength(static_cast<float>(df), static_cast<float>(StopDb)) | 1;
}

// The band `wide` from now on, as the SNR estimate hears it: the averaged envelope moments carry
// over to the new band's noise, so that the SNR (and the smoothing it chooses) reads on without a
// jump, and the block under way, heard through the old band, starts again.
void TakeBandNoise(bool wide) {
    double s2 = 2 * fe.avg_m2 * fe.avg_m2 - fe.avg_m4;
    double tone = s2 > 0 ? std::sqrt(s2) : 0;
    double noise = std::max(0.0, fe.avg_m2 - tone) * fe.band_noise[wide] / fe.band_noise[fe.wide];
    fe.avg_m2 = tone + noise;
    fe.avg_m4 = tone * tone + 4 * tone * noise + 2 * noise * noise;
    fe.m2 = fe.m4 = 0;
    fe.block_count = 0;
    fe.wide = wide;
}

void UseBankFilter(int index);

// The analytic rate not in use from now on (between blocks, as the band changes). The phase
// steps kept for the smoothing are split evenly into the finer rate's or summed into the coarser
// one's, ending at the last analytic sample made; the next one's window ends one of the new
// rate's steps after it. The smoothing's delay is the same in mid samples at both rates, so the
// smoothed steps go on at the times they would have had: no edge moves across the switch.
void TakeAnalyticRate() {
    FrontEnd::AnalyticRate& other = fe.other_rate;
    const int from = fe.d2, to = other.d2;
    const double* old = fe.steps.data();
    const size_t old_size = fe.steps.size();
    std::vector<double> steps;
    if (to < from) {
        const int q = from / to;
        for (size_t k = 0; k < old_size; ++k) steps.insert(steps.end(), q, old[k] / q);
    } else {
        const size_t q = static_cast<size_t>(to / from);
        for (size_t k = 0; k + q <= old_size; k += q) {
            double sum = 0;
            for (size_t j = 0; j < q; ++j) sum += old[k + j];
            steps.push_back(sum);
        }
    }
    fe.steps.Assign(steps.size(), 0.0);
    std::copy(steps.begin(), steps.end(), fe.steps.data());
    fe.next_mid = std::max<int64_t>(0, fe.next_mid + to - from);  // none made yet: from 0
    std::swap(fe.d2, other.d2);
    std::swap(fe.rate_out, other.rate_out);
    std::swap(fe.bank_length, other.bank_length);
    std::swap(fe.block_len, other.block_len);
    std::swap(fe.bank, other.bank);
    fe.bank_rate = fe.rate_out;
    fe.c3 = (fe.bank_length - 1) / 2;
    UseBankFilter(fe.bank_index);
}

// The band-pass: the prototype shifted to CentreHz + offset_hz with zero phase at its middle
// tap, so that the output's phase is the input's phase at the middle of the window whatever the
// centre (a re-centred band keeps the delay and the readings of every tone it passes). Taps are
// stored reversed for the dot product over the window, oldest sample first.
void CentreBand(int offset_hz) {
    std::vector<float>& re = fe.band_re;
    std::vector<float>& im = fe.band_im;
    re.assign(fe.w2, 0.0f);
    im.assign(fe.w2, 0.0f);
    int pad = fe.w2 - fe.n2;
    double centre = fe.band_centre[fe.wanted_wide] + offset_hz;
    double w0 = TwoPi * centre / fe.rate2;
    int c2 = (fe.n2 - 1) / 2;
    const std::vector<double>& prototype = fe.band_prototype[fe.wanted_wide];
    for (int k = 0; k < fe.n2; ++k) {
        double g = prototype[k];
        re[pad + fe.n2 - 1 - k] = static_cast<float>(g * std::cos(w0 * (k - c2)));
        im[pad + fe.n2 - 1 - k] = static_cast<float>(g * std::sin(w0 * (k - c2)));
    }
    if (fe.wide != fe.wanted_wide && fe.d2_normal > 1) TakeAnalyticRate();
    fe.centre_step = TwoPi * centre / fe.rate_out;
    fe.band_offset = fe.wanted_offset = offset_hz;
    if (fe.wide != fe.wanted_wide) TakeBandNoise(fe.wanted_wide);
}

// The filter stays where it is (fe.plain_smooth or the bank) for as long as it is used.
void UseSmoothing(const std::vector<double>& taps) {
    fe.smooth = taps.data();
    fe.n3 = taps.size();
    fe.smooth_from = 0;
    fe.smooth_to = taps.size();
    while (fe.smooth_from < fe.smooth_to && taps[fe.smooth_from] == 0.0) ++fe.smooth_from;
    while (fe.smooth_to > fe.smooth_from && taps[fe.smooth_to - 1] == 0.0) --fe.smooth_to;
}

// Odd, long enough for the cut-off.
int SmoothLength(double cutoff_hz, double rate) {
    double span = std::max(SmoothSpanSeconds, 1.5 / cutoff_hz);
    return static_cast<int>(std::lround(span * rate)) | 1;
}

// A low-pass of its own natural length, centred in `n` taps (zeros around it), gain 1.
std::vector<double> SmoothTaps(double cutoff_hz, double rate, int n) {
    int own = std::min(n, SmoothLength(cutoff_hz, rate));
    std::vector<float> h(own);
    KaiserLowPass(own, static_cast<float>(cutoff_hz / rate), 40.0f, h.data());
    float sum = 0;  // in float, as the first box's taps always were: the same bits
    for (float v : h) sum += v;
    std::vector<double> taps(n, 0.0);
    for (int k = 0; k < own; ++k) taps[(n - own) / 2 + k] = h[k] / sum;
    return taps;
}

void UseBankFilter(int index) {
    std::vector<double>& taps = fe.bank[static_cast<size_t>(index)];
    if (taps.empty()) {
        double low = FineCutoffs[0].cutoff_hz, high = std::end(FineCutoffs)[-1].cutoff_hz;
        taps = SmoothTaps(low * std::pow(high / low, index / (FineBankSize - 1.0)), fe.bank_rate,
                          fe.bank_length);
    }
    fe.bank_index = index;
    UseSmoothing(taps);
}

// The cut-off for an SNR in the band.
double FineCutoff(double snr_db) {
    const CutoffAt* t = FineCutoffs;
    const int n = static_cast<int>(std::size(FineCutoffs));
    if (snr_db <= t[0].snr_db) return t[0].cutoff_hz;
    for (int i = 1; i < n; ++i)
        if (snr_db < t[i].snr_db)
            return t[i - 1].cutoff_hz + (t[i].cutoff_hz - t[i - 1].cutoff_hz) *
                                            (snr_db - t[i - 1].snr_db) /
                                            (t[i].snr_db - t[i - 1].snr_db);
    return t[n - 1].cutoff_hz;
}

// The end of a block of the SNR estimate (the sums of `count` samples' envelope moments): the
// smoothing filter for the SNR so far.
void NoiseBlockEnd(double m2_sum, double m4_sum, int count) {
    double m2 = m2_sum / count, m4 = m4_sum / count;
    if (!fe.have_average) {
        fe.avg_m2 = m2;
        fe.avg_m4 = m4;
        fe.have_average = true;
    } else {
        fe.avg_m2 += (m2 - fe.avg_m2) / SnrAverageBlocks;
        fe.avg_m4 += (m4 - fe.avg_m4) / SnrAverageBlocks;
    }
    // Tone power S and noise power N: m2 = S + N, m4 = S^2 + 4 S N + 2 N^2.
    double s2 = 2 * fe.avg_m2 * fe.avg_m2 - fe.avg_m4;
    double tone = s2 > 0 ? std::sqrt(s2) : 0;
    // As the normal band would hear it, which the cut-offs are measured for.
    double noise = fe.avg_m2 - tone;
    if (fe.wide) noise *= fe.band_noise[0] / fe.band_noise[1];
    double snr_db = tone <= 0 ? -99 : noise <= tone * 1e-6 ? 60 : 10 * std::log10(tone / noise);
    double low = FineCutoffs[0].cutoff_hz, high = std::end(FineCutoffs)[-1].cutoff_hz;
    int index = static_cast<int>(std::lround(
        (FineBankSize - 1) * std::log(FineCutoff(snr_db) / low) / std::log(high / low)));
    index = std::clamp(index, 0, FineBankSize - 1);
    if (index != fe.bank_index) UseBankFilter(index);
}

void Design() {
    fe.d1 = std::max(1, static_cast<int>(std::lround(fe.rate / DecimatedRateHz)));
    double rate2 = static_cast<double>(fe.rate) / fe.d1;
    fe.d2 = std::max(1, static_cast<int>(rate2 / MinOutputRateHz));
    double rate_out = rate2 / fe.d2;

    std::vector<float> h;
    if (fe.d1 > 1) {
        fe.n1 = OddLength((rate2 - 2 * KeepBelowHz) / fe.rate);
        h.resize(fe.n1);
        KaiserLowPass(fe.n1, static_cast<float>(0.5 / fe.d1), static_cast<float>(StopDb), h.data());
        float sum = 0;
        for (float v : h) sum += v;
        for (float& v : h) v /= sum;
        fe.w1 = Padded(fe.n1);
        fe.lowpass.assign(fe.w1 - fe.n1, 0.0f);  // symmetric: no reversal needed
        fe.lowpass.insert(fe.lowpass.end(), h.begin(), h.end());
    } else {
        fe.n1 = fe.w1 = 1;
    }

    // Band-pass: a low-pass prototype, shifted to the band (CentreBand); the fine box has two.
    const BandShape plain{CentreHz, PassHalfHz, StopHalfHz};
    const int shapes = fe.fine ? 2 : 1;
    for (int i = 0; i < shapes; ++i) {
        const BandShape& shape = fe.fine ? FineBands[i] : plain;
        fe.band_centre[i] = shape.centre_hz;
        fe.n2 = OddLength((shape.stop_half_hz - shape.pass_half_hz) / rate2);
        h.resize(fe.n2);
        float fc = static_cast<float>((shape.pass_half_hz + shape.stop_half_hz) / 2 / rate2);
        KaiserLowPass(fe.n2, fc, static_cast<float>(StopDb), h.data());
        float sum = 0;
        for (float v : h) sum += v;
        fe.band_prototype[i].resize(fe.n2);
        double power = 0;
        for (int k = 0; k < fe.n2; ++k) {
            fe.band_prototype[i][k] = h[k] / sum;
            power += fe.band_prototype[i][k] * fe.band_prototype[i][k];
        }
        fe.band_noise[i] = power;
    }
    fe.w2 = Padded(fe.n2);
    fe.rate2 = rate2;
    fe.rate_out = rate_out;
    CentreBand(0);
    int c2 = (fe.n2 - 1) / 2;

    int n3 = SmoothLength(SmoothCutoffHz, rate_out);
    if (fe.fine) {
        n3 = SmoothLength(FineCutoffs[0].cutoff_hz, rate_out);
        fe.bank.assign(FineBankSize, {});
        fe.bank_rate = rate_out;
        fe.bank_length = n3;
        UseBankFilter(FineBankSize - 1);
        fe.block_len = std::max(1, static_cast<int>(SnrBlockSeconds * rate_out));
        // The wide band's rate: a bank as long in time, its delay the same in mid samples.
        fe.other_rate = {1, rate2, (n3 - 1) * fe.d2 + 1,
                         std::max(1, static_cast<int>(SnrBlockSeconds * rate2)),
                         std::vector<std::vector<double>>(FineBankSize)};
    } else {
        fe.plain_smooth = SmoothTaps(SmoothCutoffHz, rate_out, n3);
        UseSmoothing(fe.plain_smooth);
    }
    fe.steps.Assign(static_cast<size_t>(n3 - 1), 0.0);
    fe.c3 = (n3 - 1) / 2;
    fe.c3_mid = fe.c3 * fe.d2;
    fe.d2_normal = fe.d2;

    fe.delay = int64_t{c2} * fe.d1 + (fe.n1 - 1) / 2;
    // Silence before the first sample fills the histories.
    fe.in.Assign(fe.w1 - 1, 0.0f);
    fe.in_base = -(fe.w1 - 1);
    fe.mid.Assign(fe.w2 - 1, 0.0f);
    fe.mid_base = -(fe.w2 - 1);
}

// The block's smoothed phase steps, each standing for the time in `subs`: an edge is noted
// whenever the phase passes the next cycle. The state stays in locals for the loop.
void Phases(const double* steps, const int64_t* subs, size_t n) {
    double psi = fe.psi;
    int64_t prev_sub = fe.prev_sub;
    const double cycle = fe.cycle_phase;
    // Crossings that only the padding after the last sample shows are not signal.
    const int64_t end_sub = fe.source_done ? SampleSub(fe.total) : Never;
    for (size_t k = 0; k < n; ++k) {
        const double step = steps[k];
        const int64_t t_sub = subs[k];
        double before = psi;
        psi += step;
        // A quarter cycle may be shorter than an analytic sample: every one that passed is noted.
        while (psi >= cycle && step > 0) {
            double frac = (cycle - before) / step;
            int64_t edge =
                prev_sub + static_cast<int64_t>(frac * static_cast<double>(t_sub - prev_sub));
            if (edge >= 0 && edge < end_sub) fe.edges.push_back(edge);
            psi -= cycle;
            before -= cycle;
        }
        // A phase that noise turned back a long way does not pile up owed cycles.
        if (psi < -TwoPi) psi = -TwoPi;
        prev_sub = t_sub;
    }
    fe.psi = psi;
    fe.prev_sub = prev_sub;
}

// atan2 to within 2e-8 rad (a minimax polynomial on the octant), for the fine box, whose budget a
// library atan2 per sample would take a fifth of: a reading's error stays far below 0.01 Hz.
// Four at a time, every lane through both sides of each choice (the choices then pick), so that a
// block of samples runs in vectors; each lane's operations and their order are those of one
// scalar evaluation, so the results are the same bits on every host.
using Vec4d = double __attribute__((vector_size(32)));
using Vec4i = int64_t __attribute__((vector_size(32)));

TEVANO_WIDE_VECTORS
void FastAtan2Block(const float* ys, const float* xs, double* out, double* power, size_t n) {
    const Vec4i sign = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
    const Vec4d zero = {}, half_pi = zero + M_PI / 2, pi = zero + M_PI;
    for (size_t i = 0; i < n; i += 4) {
        Vec4d y, x;
        for (int k = 0; k < 4; ++k) {
            y[k] = ys[i + static_cast<size_t>(k)];
            x[k] = xs[i + static_cast<size_t>(k)];
        }
        // The envelope's power for the SNR, alongside: x x + y y in double, as one sample's.
        Vec4d p = x * x + y * y;
        std::memcpy(power + i, &p, sizeof p);
        Vec4d ax = reinterpret_cast<Vec4d>(reinterpret_cast<Vec4i>(x) & ~sign);
        Vec4d ay = reinterpret_cast<Vec4d>(reinterpret_cast<Vec4i>(y) & ~sign);
        Vec4i swap = ay > ax;
        Vec4d t = (swap ? ax : ay) / (swap ? ay : ax);  // 0 ... 1
        Vec4d t2 = t * t;
        Vec4d a =
            t * (1.0 +
                 t2 * (-0.3333314528 +
                       t2 * (0.1999355085 +
                             t2 * (-0.1420889944 +
                                   t2 * (0.1065626393 +
                                         t2 * (-0.0752896400 +
                                               t2 * (0.0429096138 + t2 * (-0.0161657367 +
                                                                          t2 * 0.0028662257))))))));
        a = swap ? half_pi - a : a;
        a = x < zero ? pi - a : a;
        a = y < zero ? -a : a;
        std::memcpy(out + i, &a, sizeof a);
    }
}

// The phase steps (0 in silence) of the block's n analytic samples, after the history in
// fe.steps, and the runs of the smoothing filters they take: the fine box follows the noise with
// each sample's envelope, and the filter it chooses at the end of an SNR block smooths that
// sample's step already. The fine box's phases are worked out already (the other's here). The
// state stays in locals for the loop, and each box has a loop of its own.
template <bool Fine>
void Steps(size_t n) {
    double* steps = fe.steps.Append(n);  // after the last n3 - 1
    const float* res = fe.re.data();
    const float* ims = fe.im.data();
    const double* thetas = fe.theta.data();
    const double* powers = fe.power.data();
    const double centre_step = fe.centre_step;
    bool have_prev = fe.have_prev;
    double prev_theta = fe.prev_theta;
    double m2 = fe.m2, m4 = fe.m4;
    int block_count = fe.block_count;
    const int block_len = fe.block_len;
    fe.runs.clear();
    fe.runs.push_back({0, fe.smooth, fe.smooth_from, fe.smooth_to});
    for (size_t k = 0; k < n; ++k) {
        const float re = res[k], im = ims[k];
        if constexpr (Fine) {
            const double power = powers[k];
            m2 += power;
            m4 += power * power;
            if (++block_count == block_len) {
                NoiseBlockEnd(m2, m4, block_count);
                m2 = m4 = 0;
                block_count = 0;
                FrontEnd::SmoothRun& last = fe.runs.back();
                if (last.taps != fe.smooth || last.from != fe.smooth_from ||
                    last.to != fe.smooth_to) {
                    if (last.start == k)
                        last = {k, fe.smooth, fe.smooth_from, fe.smooth_to};
                    else
                        fe.runs.push_back({k, fe.smooth, fe.smooth_from, fe.smooth_to});
                }
            }
        }
        double step = 0;
        if (re * re + im * im < AmplitudeFloor * AmplitudeFloor) {
            have_prev = false;  // after silence the phase starts afresh
        } else {
            const double theta = Fine ? thetas[k] : std::atan2(im, re);
            if (have_prev) {
                // The step lies within half a turn of the band centre's step.
                step = theta - prev_theta - centre_step;
                // Mostly within half a turn already, where the division would take off nothing.
                double half_turns = step + M_PI;
                // Where the phase wrapped between the two samples (the common case left),
                // half_turns lies in [-2 pi, 0), the quotient in [-1, 0) and its floor is -1:
                // one turn added, as the division would (a sum near pi is never so small that
                // the quotient rounds to zero).
                if (half_turns < 0 && half_turns >= -TwoPi)
                    step += TwoPi;
                else if (half_turns < 0 || half_turns >= TwoPi)
                    step -= TwoPi * std::floor(half_turns / TwoPi);
                step += centre_step;
            }
            have_prev = true;
            prev_theta = theta;
        }
        steps[k] = step;
    }
    fe.have_prev = have_prev;
    fe.prev_theta = prev_theta;
    fe.m2 = m2;
    fe.m4 = m4;
    fe.block_count = block_count;
}

// The smoothed steps of block steps [start, end): each the sum over the window of n3 steps that
// ends with it, the smoothed step standing for the middle of the window. Only the taps that are
// not zero (a narrow filter of the bank lies in the middle of the longest one's span); each sum
// has the terms and order of one sample's, four samples side by side.
TEVANO_WIDE_VECTORS
void Smooth(const double* taps, size_t from, size_t to, const double* steps, size_t start,
            size_t end, double* out) {
    size_t k = start;
    for (; k + 8 <= end; k += 8) {  // each tap taken once for eight samples
        Vec4d acc0 = {}, acc1 = {};
        for (size_t j = from; j < to; ++j) {
            Vec4d w0, w1;
            std::memcpy(&w0, steps + k + j, sizeof w0);
            std::memcpy(&w1, steps + k + 4 + j, sizeof w1);
            acc0 += taps[j] * w0;
            acc1 += taps[j] * w1;
        }
        std::memcpy(out + k, &acc0, sizeof acc0);
        std::memcpy(out + k + 4, &acc1, sizeof acc1);
    }
    for (; k + 4 <= end; k += 4) {
        Vec4d acc = {};
        for (size_t j = from; j < to; ++j) {
            Vec4d w;
            std::memcpy(&w, steps + k + j, sizeof w);
            acc += taps[j] * w;
        }
        std::memcpy(out + k, &acc, sizeof acc);
    }
    for (; k < end; ++k) {
        double sum = 0;
        for (size_t j = from; j < to; ++j) sum += taps[j] * steps[k + j];
        out[k] = sum;
    }
}

// The times of `count` input samples `step` apart from `first`: SampleSub of each, the quotients
// carried from one to the next instead of divided out again (step is below the rate).
void SampleSubs(int64_t first, int64_t step, size_t count, int64_t* out) {
    size_t k = 0;
    for (; k < count && first + static_cast<int64_t>(k) * step < 0; ++k)
        out[k] = SampleSub(first + static_cast<int64_t>(k) * step);
    if (k == count) return;
    const int64_t rate = fe.rate, per_second = int64_t{TimerInputClockHz()} * SubPerCount;
    const int64_t i = first + static_cast<int64_t>(k) * step;
    // For i >= 0, SampleSub(i) is the floor of i * per_second / rate (the whole seconds apart
    // only keep the products within 64 bits): carried as that quotient and its remainder.
    const int64_t seconds = i / rate, rest = i % rate;
    int64_t q = seconds * per_second + rest * per_second / rate, r = rest * per_second % rate;
    const int64_t add_q = step * per_second / rate, add_r = step * per_second % rate;
    for (;;) {
        out[k] = q;
        if (++k == count) return;
        q += add_q;
        r += add_r;
        if (r >= rate) {
            r -= rate;
            ++q;
        }
    }
}

void StageTwo() {
    // The analytic sample whose window ends at mid sample j covers j - n2 + 1 ... j; the next
    // ends at next_mid, the following ones d2 apart. All that the block allows
    // first, their phases together, then their steps one by one, the smoothing of the steps
    // side by side, and then one by one through the phase.
    const int64_t first_last = fe.next_mid;
    const size_t n = fe.mid_count > first_last
                         ? static_cast<size_t>((fe.mid_count - 1 - first_last) / fe.d2 + 1)
                         : 0;
    if (fe.re.size() < n + 4) {  // whole vectors of four for the phase
        fe.re.resize(n + 4);
        fe.im.resize(n + 4);
        fe.theta.resize(n + 4);
        fe.power.resize(n + 4);
    }
    BandBlock(fe.band_re.data(), fe.band_im.data(),
              fe.mid.data() + (first_last - fe.w2 + 1 - fe.mid_base), fe.d2, fe.w2, n, fe.re.data(),
              fe.im.data());
    if (n > 0) {
        if (fe.fine)
            FastAtan2Block(fe.im.data(), fe.re.data(), fe.theta.data(), fe.power.data(), n);
        fe.fine ? Steps<true>(n) : Steps<false>(n);
        fe.smoothed.resize(n);
        for (size_t r = 0; r < fe.runs.size(); ++r) {
            const auto& run = fe.runs[r];
            size_t end = r + 1 < fe.runs.size() ? fe.runs[r + 1].start : n;
            Smooth(run.taps, run.from, run.to, fe.steps.data(), run.start, end, fe.smoothed.data());
        }
        fe.subs.resize(n);
        SampleSubs(MidInputIndex(first_last - fe.c3_mid), int64_t{fe.d1} * fe.d2, n,
                   fe.subs.data());
        fe.next_mid += static_cast<int64_t>(n) * fe.d2;
        Phases(fe.smoothed.data(), fe.subs.data(), n);
        fe.steps.DropFront(n);
    }
    // A switch to the wide band's rate puts the next window's end back to one mid sample after
    // the last one's: as many more are kept.
    int64_t keep_from = fe.next_mid - (fe.d2_normal - 1) - fe.w2 + 1;
    if (keep_from > fe.mid_base) {
        fe.mid.DropFront(static_cast<size_t>(keep_from - fe.mid_base));
        fe.mid_base = keep_from;
    }
}

// Where the next block of input goes: room for `count` samples after the first stage's history
// (or the second's, when there is no first).
float* InputRoom(long count) {
    return (fe.d1 == 1 ? fe.mid : fe.in).Room(static_cast<size_t>(count));
}

// The `count` samples written at InputRoom through the filters.
void Process(long count) {
    if (fe.d1 == 1) {
        fe.mid.Grow(static_cast<size_t>(count));
        fe.mid_count += count;
    } else {
        fe.in.Grow(static_cast<size_t>(count));
        fe.in_count += count;
        // Decimated sample j covers input samples j*d1 - n1 + 1 ... j*d1.
        const int64_t first_last = fe.mid_count * fe.d1;
        const int64_t made =
            fe.in_count > first_last ? (fe.in_count - 1 - first_last) / fe.d1 + 1 : 0;
        float* out = fe.mid.Append(static_cast<size_t>(made));
        LowPassBlock(fe.lowpass.data(), fe.in.data() + (first_last - fe.w1 + 1 - fe.in_base), fe.d1,
                     fe.w1, static_cast<size_t>(made), out);
        fe.mid_count += made;
        int64_t keep_from = fe.mid_count * fe.d1 - fe.w1 + 1;
        fe.in.DropFront(static_cast<size_t>(keep_from - fe.in_base));
        fe.in_base = keep_from;
    }
    StageTwo();
}

// Non-finite samples become silence, the others are clipped to full scale; eight at a time.
TEVANO_WIDE_VECTORS
void HearAsSamples(float* x, long count) {
    using Vec8i = int32_t __attribute__((vector_size(32)));
    const Vec8i exponent = Vec8i{} + 0x7F800000;
    const Vec8 one = Vec8{} + 1.0f, zero = {};
    long i = 0;
    for (; i + VecLen <= count; i += VecLen) {
        Vec8 v;
        std::memcpy(&v, x + i, sizeof v);
        Vec8i finite = (reinterpret_cast<Vec8i>(v) & exponent) != exponent;
        v = v < -one ? -one : (one < v ? one : v);
        v = finite ? v : zero;
        std::memcpy(x + i, &v, sizeof v);
    }
    for (; i < count; ++i) x[i] = std::isfinite(x[i]) ? std::clamp(x[i], -1.0f, 1.0f) : 0.0f;
}

// Takes the next block of input (or of the padding after it); false when all is done.
bool Advance() {
    if (fe.finished) return false;
    // Between blocks: the filter's history stays, so only the samples near the change feel it.
    if (fe.wanted_offset != fe.band_offset || fe.wanted_wide != fe.wide)
        CentreBand(fe.wanted_offset);
    if (!fe.source_done) {
        float* x = InputRoom(BlockSamples);
        long got = fe.source->Read(x, BlockSamples);
        if (got > 0) {
            // A float recording may hold NaN, infinities or huge values (a broken writer): one
            // of them would stay in the phase for good and end every edge after it. They are
            // heard as silence or clipped to full scale, which keeps the zero crossings.
            // Integer samples are always in range.
            if (!fe.bounded) HearAsSamples(x, got);
            fe.total += got;
            Process(got);
            return true;
        }
        fe.source_done = true;
        // Enough silence that the analytic sample standing for the last real one is made.
        fe.padding_left = fe.delay + (int64_t{fe.c3_mid} + fe.d2_normal) * fe.d1;
    }
    long n = static_cast<long>(std::min<int64_t>(fe.padding_left, BlockSamples));
    if (n <= 0) {
        fe.finished = true;
        input_state::may_have_ended = true;
        return false;
    }
    std::fill_n(InputRoom(n), n, 0.0f);
    fe.padding_left -= n;
    Process(n);
    return true;
}

// Every edge before this time is already in the queue.
int64_t KnownUntilSub() {
    if (fe.next_mid_known != fe.next_mid) {
        fe.next_mid_known = fe.next_mid;
        fe.known_until = SampleSub(MidInputIndex(fe.next_mid - fe.d2 - fe.c3_mid));
    }
    return fe.known_until;
}
}  // namespace

bool InputOpen(const std::string& source, int raw_rate_hz, InputChannel channel,
               std::string& error) {
    InputClose();
    if (source.empty()) return true;
    if (source == "-")
        fe.source = OpenRawStdin(raw_rate_hz, error);
    else if (NamesCaptureDevice(source))
        fe.source = OpenCaptureDevice(source, error);
    else
        fe.source = OpenAudioFile(source, channel, error);
    if (!fe.source) return false;
    fe.rate = fe.source->RateHz();
    fe.bounded = fe.source->Bounded();
    fe.inverse_rate = 1.0 / fe.rate;
    fe.fine = fine_edges;
    fe.cycle_phase = fine_edges ? TwoPi / FineEdgesPerCycle : TwoPi;
    Design();
    input_state::may_have_ended = false;
    return true;
}

void InputClose() {
    fe = FrontEnd{};
    input_state::may_have_ended = true;
}

void InputUseFineEdges(bool fine) {
    fine_edges = fine;
}

void InputTuneBand(int offset_hz) {
    if (fe.source && fe.fine) fe.wanted_offset = offset_hz;
}

void InputWidenBand(bool wide) {
    if (fe.source && fe.fine) fe.wanted_wide = wide;
}

namespace {
// The first queued edge, when it lies before the limit.
bool TakeQueuedEdge(int64_t limit_sub, int64_t* edge_sub) {
    if (*fe.next_edge >= limit_sub) return false;
    *edge_sub = *fe.next_edge++;
    return true;
}

// The input read on until an edge is queued, the limit is known to lie before the next one, or
// the input is over. Apart from the common case, where an edge waits already and nothing is
// called.
[[gnu::noinline]] bool ReadOnToEdge(int64_t limit_sub, int64_t* edge_sub) {
    for (;;) {
        if (fe.next_edge != fe.edges_end) return TakeQueuedEdge(limit_sub, edge_sub);
        if (!fe.source) return false;
        // Read no further than the limit needs (a capture device delivers in real time).
        if (limit_sub != Never && fe.next_mid > fe.c3_mid && KnownUntilSub() >= limit_sub)
            return false;
        fe.edges.clear();
        const bool more = Advance();
        fe.next_edge = fe.edges.data();
        fe.edges_end = fe.edges.data() + fe.edges.size();
        if (!more) return false;
    }
}
}  // namespace

bool InputNextEdgeBefore(int64_t limit_sub, int64_t* edge_sub) {
    // Edges are queued only while a source is open.
    if (fe.next_edge != fe.edges_end) return TakeQueuedEdge(limit_sub, edge_sub);
    return ReadOnToEdge(limit_sub, edge_sub);
}

namespace input_state {
bool may_have_ended = true;
}

bool InputEnded(int64_t now_sub) {
    if (!fe.source) return true;
    if (!fe.finished || fe.next_edge != fe.edges_end) return false;
    return now_sub >= SampleSub(fe.total);
}

uint64_t InputLost() {
    return fe.source ? fe.source->Lost() : 0;
}
