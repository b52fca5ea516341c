// The fine interface box's band follows the signal: once the header (or a train of syncs) shows
// how far the signal is mistuned, the band is centred on it, so that a picture's sidebands are
// not cut at one edge of the band; back to the nominal band when the station waits again.
#pragma once
#include <cstdint>

// `frequency_offset` as FrequencyOffset holds it: added to a reading to give the nominal tone, so
// the signal lies that far below the nominal band. The box without a tuning register ignores it.
void TuneBandToOffset(int16_t frequency_offset);
