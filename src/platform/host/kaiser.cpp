#include "platform/host/kaiser.h"

#include <complex>
// liquid.h needs <complex> first
#include <liquid/liquid.h>

#include <cmath>

// Built from the library's own functions and operations in its order, so that the taps stay its
// own: sinc(2 fc t) times I0(beta sqrt(1 - r^2)) / I0(beta). The library works out I0(beta) again
// for every tap and the window for both halves; its single-precision Bessel function is slow, and
// opening an input spent most of its time in it.
void KaiserLowPass(int n, float fc, float stop_db, float* h) {
    const float beta = kaiser_beta_As(stop_db);
    const float i0_beta = liquid_besseli0f(beta);
    const int middle = (n - 1) / 2;
    for (int i = 0; i <= middle; ++i) {
        float t = static_cast<float>(i) - static_cast<float>(n - 1) / 2;
        float r = n > 1 ? 2.0f * t / static_cast<float>(n - 1) : 0.0f;
        h[i] = liquid_besseli0f(beta * std::sqrt(1 - r * r)) / i0_beta;
    }
    for (int i = middle + 1; i < n; ++i) h[i] = h[n - 1 - i];  // symmetric, to the bit
    for (int i = 0; i < n; ++i) {
        float t = static_cast<float>(i) - static_cast<float>(n - 1) / 2;
        h[i] = sincf(2.0f * fc * t) * h[i];
    }
}
