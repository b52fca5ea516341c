#include "platform/host/kaiser.h"

#include <complex>
// liquid.h needs <complex> first
#include <liquid/liquid.h>

#include <array>
#include <cmath>

// I0(z) as the library's series works it out, to the bit: the sum over k < 64 of
// exp(2k ln(z / 2) - ln k! - ln k!), in its float operations and their order, plus ln(z / 2)
// times the order 0. The library evaluates ln(z / 2) for every term and ln k! twice a term (its
// single-precision log-gamma is most of the time); they are the same each time and are worked
// out once here. Below 1e-3, at 0 and for NaN the library takes other forms: its own answer.
float KaiserBesselI0(float z) {
    if (!(z >= 1e-3f)) return liquid_besseli0f(z);
    static const std::array<float, 64> ln_factorial = [] {
        std::array<float, 64> t{};
        for (int k = 0; k < 64; ++k) t[k] = liquid_lngammaf(1.0f + static_cast<float>(k));
        return t;
    }();
    const float ln_half_z = logf(0.5f * z);
    float y = 0.0f;
    for (int k = 0; k < 64; ++k) {
        const float twice_k = static_cast<float>(k) + static_cast<float>(k);
        y = expf(ln_half_z * twice_k - ln_factorial[k] - ln_factorial[k]) + y;
    }
    const float order_term = ln_half_z * 0.0f;  // zero, or NaN for an infinite z, as there
    return expf(logf(y) + order_term);
}

// Built from the library's own functions and operations in its order, so that the taps stay its
// own: sinc(2 fc t) times I0(beta sqrt(1 - r^2)) / I0(beta). The library works out I0(beta) again
// for every tap and the window for both halves; its single-precision Bessel function is slow, and
// opening an input spent most of its time in it (KaiserBesselI0 gives its bits for less).
void KaiserLowPass(int n, float fc, float stop_db, float* h) {
    const float beta = kaiser_beta_As(stop_db);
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
        h[i] = sincf(2.0f * fc * t) * h[i];
    }
}
