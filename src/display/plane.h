// The 640 x 400 graphics plane of palette indexes and its palette.
#pragma once
#include <cstdint>

extern int16_t RedLevels[8];
extern int16_t GreenLevels[8];
extern int16_t BlueLevels[4];
extern int16_t BackgroundPixel;
extern int16_t ForegroundPixel;

// For each level 0 ... 255, the step of the standard palette whose level (as the palette holds
// it: the low 8 bits of the level tables) lies nearest; rebuilt by ResetPalette.
extern uint8_t NearestRedStep[256];
extern uint8_t NearestGreenStep[256];
extern uint8_t NearestBlueStep[256];

int16_t ResetPalette();
void LeaveColourMode();
void SetGraphicsDisplay(int16_t on);
void WritePixel(int16_t x, int16_t y, int16_t value);
// WritePixel(x0 + i, y, values[i]) for i = 0 ... n - 1, the row within the plane.
void WritePixelRow(int16_t x0, int16_t y, const uint8_t* values, int n);
void ReadPixel(int16_t x, int16_t y, uint8_t* value);
void SetPaletteEntry(int16_t index, int16_t green, int16_t red, int16_t blue);
void ReadPaletteEntry(int16_t index, uint8_t* green, uint8_t* red, uint8_t* blue);
void ClearPictureArea();
void ClearPlane();
void DrawOutline(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t value);
