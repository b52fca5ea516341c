// Kaiser-window low-pass filters, as the front end designs them.
#pragma once

// liquid-dsp's Kaiser low-pass (liquid_firdes_kaiser with no fractional delay), tap for tap the
// same bits: n taps (odd), cut-off fc as a fraction of the sample rate, stop-band attenuation
// stop_db. Every received picture depends on these exact bits.
void KaiserLowPass(int n, float fc, float stop_db, float* h);
// The library's single-precision I0(z) (liquid_besseli0f), the same bits, quicker.
float KaiserBesselI0(float z);
// The library's Kaiser beta for a stop-band attenuation (kaiser_beta_As), and its estimate of the
// length a transition width df (a fraction of the rate) needs (estimate_req_filter_len): 0 for a
// width or attenuation out of range.
float KaiserBeta(float stop_db);
int KaiserLength(float df, float stop_db);
