#include "platform/host/kaiser.h"

#include <cmath>

// The design is the DSP library's Kaiser low-pass, worked out here to its bits so that the station
// need not load the library (and the FFT library it brings) to design a filter: the tests hold
// every function below against the library's own.

namespace {
// ln k! for k < 64 as the library's single-precision log-gamma gives them (its series sums them
// for every term of I0; that log-gamma is not exact in the last bits, and the taps carry its
// bits).
constexpr float LnFactorial[64] = {
    0x1p-21f,       0x1p-21f,       0x1.62e44p-1f,  0x1.cab0c8p+0f, 0x1.96ca7cp+1f, 0x1.326646p+2f,
    0x1.a51276p+2f, 0x1.10ce2p+3f,  0x1.5358e8p+3f, 0x1.99a892p+3f, 0x1.e35756p+3f, 0x1.180976p+4f,
    0x1.3fcbap+4f,  0x1.68d5aap+4f, 0x1.930f3ep+4f, 0x1.be636ap+4f, 0x1.eabffp+4f,  0x1.0c0a62p+5f,
    0x1.2329dep+5f, 0x1.3ab818p+5f, 0x1.52af58p+5f, 0x1.6b0a86p+5f, 0x1.83c4fcp+5f, 0x1.9cda78p+5f,
    0x1.b6472p+5f,  0x1.d00762p+5f, 0x1.ea17f6p+5f, 0x1.023aecp+6f, 0x1.0f8f18p+6f, 0x1.1d0734p+6f,
    0x1.2aa208p+6f, 0x1.385e7p+6f,  0x1.463b5ap+6f, 0x1.5437c8p+6f, 0x1.6252c4p+6f, 0x1.708b74p+6f,
    0x1.7ee0f8p+6f, 0x1.8d528cp+6f, 0x1.9bdf7p+6f,  0x1.aa86ecp+6f, 0x1.b94854p+6f, 0x1.c82308p+6f,
    0x1.d71668p+6f, 0x1.e621dep+6f, 0x1.f544e2p+6f, 0x1.023f74p+7f, 0x1.09e7b8p+7f, 0x1.119bp+7f,
    0x1.19590cp+7f, 0x1.2121aap+7f, 0x1.28f49cp+7f, 0x1.30d1b6p+7f, 0x1.38b8cp+7f,  0x1.40a98cp+7f,
    0x1.48a3e6p+7f, 0x1.50a7a6p+7f, 0x1.58b4a2p+7f, 0x1.60caacp+7f, 0x1.68e9ap+7f,  0x1.71115p+7f,
    0x1.79419ep+7f, 0x1.817a66p+7f, 0x1.89bb7ap+7f, 0x1.9204c6p+7f,
};
// The library's I0 below 1e-3: (z / 2)^0 over its single-precision gamma(1), a little under 1.
constexpr float SmallArgumentI0 = 0x1.fffffp-1f;

// sin(pi x) / (pi x), with the library's product of cosines near 0; pi x in double, as there.
float Sinc(float x) {
    if (std::fabs(x) < 0.01f)
        return cosf(static_cast<float>(M_PI * x / 2.0f)) *
               cosf(static_cast<float>(M_PI * x / 4.0f)) *
               cosf(static_cast<float>(M_PI * x / 8.0f));
    return static_cast<float>(sinf(static_cast<float>(M_PI * x)) / (M_PI * x));
}
}  // namespace

float KaiserBeta(float stop_db) {
    const float as = std::fabs(stop_db);
    if (as > 50.0f) return 0.1102f * (as - 8.7f);
    if (as > 21.0f) return static_cast<float>(0.5842 * powf(as - 21, 0.4f) + 0.07886f * (as - 21));
    return 0.0f;
}

int KaiserLength(float df, float stop_db) {
    if (!(df > 0.0f && df <= 0.5f) || !(stop_db > 0.0f)) return 0;
    return static_cast<int>(static_cast<unsigned>((stop_db - 7.95f) / (14.26f * df)));
}

// I0(z): the sum over k < 64 of exp(2k ln(z / 2) - ln k! - ln k!), in the library's float
// operations and their order, plus ln(z / 2) times the order 0. The library evaluates ln(z / 2)
// for every term and ln k! twice a term; they are the same each time and are taken once here.
float KaiserBesselI0(float z) {
    if (z == 0.0f) return 1.0f;
    if (std::isnan(z)) return z;
    if (z < 1e-3f) return SmallArgumentI0;
    const float ln_half_z = logf(0.5f * z);
    float y = 0.0f;
    for (int k = 0; k < 64; ++k) {
        const float twice_k = static_cast<float>(k) + static_cast<float>(k);
        y = expf(ln_half_z * twice_k - LnFactorial[k] - LnFactorial[k]) + y;
    }
    const float order_term = ln_half_z * 0.0f;  // zero, or NaN for an infinite z, as there
    return expf(logf(y) + order_term);
}

// sinc(2 fc t) times I0(beta sqrt(1 - r^2)) / I0(beta), in the library's order. It works out
// I0(beta) again for every tap and the window for both halves; once each here.
void KaiserLowPass(int n, float fc, float stop_db, float* h) {
    const float beta = KaiserBeta(stop_db);
    const float i0_beta = KaiserBesselI0(beta);
    const int middle = (n - 1) / 2;
    for (int i = 0; i <= middle; ++i) {
        float t = static_cast<float>(i) - static_cast<float>(n - 1) / 2;
        float r = n > 1 ? 2.0f * t / static_cast<float>(n - 1) : 0.0f;
        h[i] = KaiserBesselI0(beta * std::sqrt(1 - r * r)) / i0_beta;
    }
    for (int i = middle + 1; i < n; ++i) h[i] = h[n - 1 - i];  // symmetric, to the bit
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) - static_cast<float>(n - 1) / 2;
        h[i] = Sinc(2.0f * fc * t) * h[i];
    }
}
