// The fine interface box's band follows the signal: once the header (or a train of syncs) shows
// how far the signal is mistuned, the band is centred on it, so that a picture's sidebands are
// not cut at one edge of the band; back to the nominal band when the station waits again. The
// same holds for its width: wide for the modes that need it once the mode is known.
#pragma once
#include <cstdint>

// `frequency_offset` as FrequencyOffset holds it: added to a reading to give the nominal tone, so
// the signal lies that far below the nominal band. The box without a tuning register ignores it.
void TuneBandToOffset(int16_t frequency_offset);
// The box's wide band for the picture under way (pixels too short for the normal band), or the
// normal band; the box without a width register ignores it.
void WidenBand(bool wide);
