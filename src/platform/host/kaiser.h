// Kaiser-window low-pass filters, as the front end designs them.
#pragma once

// liquid-dsp's Kaiser low-pass (liquid_firdes_kaiser with no fractional delay), tap for tap the
// same bits: n taps (odd), cut-off fc as a fraction of the sample rate, stop-band attenuation
// stop_db. Every received picture depends on these exact bits.
void KaiserLowPass(int n, float fc, float stop_db, float* h);
// The library's single-precision I0(z) (liquid_besseli0f), the same bits, quicker.
float KaiserBesselI0(float z);
