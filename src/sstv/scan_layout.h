// Where a sender's colour scans really lie within the line. Some senders end each scan early and
// fill the rest of the mode's scan time with the separator tone, so their pictures come out
// narrow over the mode's windows. The levels of a whole picture show it: the separator is a fixed
// tone on every line, the picture varies. When the evidence is clear the picture is placed again
// over the measured spans at its end; otherwise the mode's windows stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sstv/mode_table.h"

// A scan's span in line positions, end exclusive; fractional where the edge falls within one.
struct ScanSpan {
    double first = 0, end = 0;
};

// The levels of a picture by line period and position; NoLevel where none was placed.
struct PictureLevels {
    static constexpr int16_t NoLevel = -32768;
    int periods = 0, line_ticks = 0;
    std::vector<int16_t> levels;
    int16_t At(int period, int p) const {
        return levels[static_cast<size_t>(period) * static_cast<size_t>(line_ticks) +
                      static_cast<size_t>(p)];
    }
};

// The spans of the three scans in `windows` as the levels show them. False (and `spans` left
// as the windows) when the evidence is weak: few lines, a uniform picture, noise at the scans'
// edges, or edges that disagree between the scans.
bool MeasureScanSpans(const PictureLevels& picture, const ComponentWindow* windows,
                      ScanSpan spans[3]);

// The reception side, for the red-green-blue frame of Scottie S1 and its kin (standard profile):
// every placed level is kept from BeginScanLayout on; FinishScanLayout places the picture again
// when its scans lie elsewhere than the mode's windows, and says whether it did.
void BeginScanLayout();
void RecordScanLevel(uint16_t p, int16_t y, int16_t level);
bool FinishScanLayout();
