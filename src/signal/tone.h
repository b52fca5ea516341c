// Tone frequency measurement: the length of the last signal cycle becomes hertz and a level.
#pragma once
#include <cstdint>

extern int16_t FrequencyOffset;  // hertz added to every measurement (learnt from the VIS stop bit)
extern int16_t LastFrequency;    // the most recent result
// Called with every fresh measurement, when set (the unattended station's SNR estimate and FSK ID
// reader listen here).
extern void (*ReadingObserver)(int16_t hz);
// Counts every fresh measurement (modulo 2^32), so that a caller can tell a new one from
// LastFrequency held.
extern uint32_t FreshReadings;

// wait != 0: a fresh measurement, or 0 when none arrives within 11 ticks.
// wait == 0: a fresh measurement if one is present, otherwise LastFrequency at once.
int16_t ReadToneFrequency(int16_t wait);
// -2 no usable tone, -1 sync tone, 0 ... 255 picture level on the scale of StationProfile.
// Never waits.
int16_t ReadToneLevel();
// The same reading told apart only as ReadToneLevel's -2, -1, or 0 for any picture tone (for a
// loop that places the mean of the readings, not the level of the last one).
int16_t ReadToneKind();
// The level of the mean of the picture-band readings since the last call (the span of one
// position of a line), or of LastFrequency when none came; the standard scale.
int16_t TakeMeanLevel();
