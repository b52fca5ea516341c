// Every column of a scan takes the mean level over its own pixel's time span, from the mode's
// published scan timing, rather than the readings of whole line positions stretched onto the
// columns. A position is a tick of the sample clock, whose grid slides against the sender's
// pixels across the line, so a position straddles two pixels unevenly; readings dated within
// their tick do not.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/true_colour.h"
#include "sstv/mode_table.h"

constexpr int MaxScanPixels = LargestPictureWidth;

// The scans of a mode that are placed by pixel spans (its mode row's published pixel timing), or
// 0 when the mode is placed by positions (then `scans` is left alone).
int PixelScansOfMode(int16_t mode, PixelScan scans[MaxPixelScans]);
// The mode's published line sync, in milliseconds (0 for a mode without pixel timing).
double PublishedSyncMs(int16_t mode);

// A line sent a pixel a tick: the transmitter sets each tick's length, so that every pixel of
// the mode's published scans lasts its published time; the parts between the scans (sync,
// porches, separators) share the ticks the line has left in proportion to their time.
struct PlannedTick {
    int scan = -1;                    // the published scan, or -1 between the scans
    int index = 0;                    // the pixel of the scan (the tick of a part between)
    double start_ms = 0, end_ms = 0;  // within the published line
    // Between the scans: the scan that follows (-1 after the last), and whether the tick is of
    // the separator before a Robot mode's colour difference (else of a sync or porch).
    int next = -1;
    bool separator = false;
};
// Tick p (0 ... the mode's LineTicks - 1) of the mode's line; false for a mode not sent so.
bool PlannedTickOf(int16_t mode, int p, PlannedTick& tick);

// A line's picture-band readings, dated in milliseconds after the line start and scaled to the
// sender's line period.
class PixelSpans {
  public:
    // The scans, and the published sync before the first (which bounds the porch's room).
    void Begin(const PixelScan* scans, int count, double sync_ms = 0);
    void Clear() { readings_.clear(); }
    const PixelScan& Scan(int k) const { return scans_[k]; }
    int ScanCount() const { return count_; }
    // Readings come in time order; an earlier one than the last is not kept.
    void Add(double line_ms, int16_t hz) {
        if (readings_.size() == MaxReadings) return;
        if (!readings_.empty() && line_ms < readings_.back().ms) return;
        readings_.push_back({static_cast<float>(line_ms), hz});
    }
    // The level of each pixel of a scan (the standard scale), its spans moved `shift_ms` later:
    // the mean over the pixel's span of the frequency that runs straight from reading to reading
    // (held before the first and after the last), so that a pixel without a reading of its own
    // takes its neighbours' course, and a reading near a pixel's edge counts as much as its time
    // within the pixel. A line without any reading gives `fallback_hz` throughout.
    void Levels(int scan, double shift_ms, int16_t fallback_hz, int16_t* out) const;
    bool Empty() const { return readings_.empty(); }
    // How much later than published the scan's first (`start`) or last pixel edge lies in this
    // line, from the step between the tone outside the scan (porch or separator) and the
    // scan's own pixel next to it. False where the two differ too little to tell.
    bool EdgeOffset(int scan, bool start, double& offset_ms) const;
    // For a mode whose scans are bordered by other tones (the Robot modes' porches, separators
    // and the next line's sync, which follows the last scan at once): the smoothing's slope into
    // such a tone pulls a scan's first and last pixel far towards it, so each takes its
    // neighbour's level, and the last scan's pixels within LineEndGuardMs of the line's end take
    // the level of the last pixel before them. And the luminance (scan 0)
    // takes back `sharpen` of the blur between neighbouring pixels that the front end's band and
    // smoothing leave on pixels of well under a millisecond (each level plus `sharpen` times
    // its difference from its neighbours' mean, twice): in noise the smoothing widens and the
    // same small amount neither gains nor loses.
    void HoldEdges(double sharpen = 0);
    // Adds, for each shift of the luminance scan's spans by -steps ... steps steps of 1 / steps
    // pixel, how much neighbouring pixels differ (the sum of the squared steps between their
    // mean frequencies): the most where each span lies on the sender's own pixel, the least
    // where every span straddles two.
    // `scratch` is kept by the caller, to spare every line its allocation.
    void AddSharpness(int steps, double* by_shift, std::vector<double>& scratch) const;
    // Measured on Robot 12, 36 and 72, clean and at 10 dB SNR (where the smoothing reaches
    // furthest): from 1 ms on, the pictures' right edge gains alike.
    static constexpr double LineEndGuardMs = 1.2;

  private:
    // Packed, 6 bytes: every row's readings are kept for the picture (2 MB of Robot 36's).
    struct [[gnu::packed]] Reading {
        float ms;
        int16_t hz;
    };
    // The integral of the frequency up to each time asked for, the times in ascending order,
    // from an origin of its own: only the differences between two times mean anything.
    class Integral {
      public:
        explicit Integral(const std::vector<Reading>& r) : r_(r.data()), n_(r.size()) {
            if (n_ > 0) Load();
        }
        double To(double t);
        // The integral at `time(j)` for j = 0 ... n - 1, in ascending order, into `out`: To for
        // each, without asking again for every time whether it is the first. It ends the walk:
        // To is not asked after it.
        template <typename Time>
        void Each(int n, Time time, double* out);

      private:
        // Reading k_ and the stretch to the next, kept at hand: a row's levels ask for hundreds
        // of times within a few thousand readings.
        void Load();
        const Reading* r_;
        size_t n_;
        size_t k_ = 0;
        double to_k_ = 0;  // from the reading the first time asked for lies in to reading k_
        double at_ms_ = 0, hz_ = 0, next_ms_ = 0, next_hz_ = 0, slope_ = 0;
        bool sloped_ = false;  // slope_ is the stretch's from reading k_
        bool started_ = false;
    };
    double Mean(double from_ms, double to_ms) const;
    double Room(int scan, bool start) const;
    PixelScan scans_[MaxPixelScans];
    int count_ = 0;
    double sync_ms_ = 0;
    bool hold_edges_ = false;
    double sharpen_ = 0;
    int line_end_scan_ = -1;  // the scan that the next line's sync follows
    std::vector<Reading> readings_;
    // Far more than a line holds (four readings a cycle, 2300 Hz, a 300 ms line).
    static constexpr size_t MaxReadings = 16384;
};

// Where the sender's pixels lie against the published timing: senders differ by a fraction of
// a pixel (their porch or sync a little longer or shorter), which moves the whole picture off
// the columns. The luminance scan's edges against the porch and the separator tell it, line by
// line; the picture is placed at the median of all its lines' edges so far. Every row's
// readings are kept, so that rows placed before the evidence settled can be placed again.
class PixelPhase {
  public:
    // Shifts of a ninth of a pixel, up to a pixel either way.
    static constexpr int Steps = 9;
    // `by_sharpness`: the edges only narrow the shift to within half a pixel, and the shift
    // there at which neighbouring pixels differ most is taken. Robot 36's senders put their
    // pixels up to half a pixel off the published scan edges, and its pixels of 0.275 ms show
    // it clearly; in Robot 12 and 72 the edges place better (measured on four senders).
    void Reset(int rows, bool by_sharpness = false);
    // Takes a line's edges and keeps its readings; false for a row outside the picture.
    bool AddLine(int row, const PixelSpans& spans);
    // The shift the lines so far favour, in ninths of a pixel.
    int Best() const;
    // Row `row`'s levels of scan `scan` (PixelSpans::Levels) with its spans `shift` ninths of a
    // pixel later.
    void Levels(int row, int shift, int scan, int16_t fallback_hz, int16_t* out) const;
    // The shift a row was placed at; Unplaced before it was.
    static constexpr int Unplaced = -128;
    void MarkPlaced(int row, int shift) {
        placed_[static_cast<size_t>(row)] = drawn_[static_cast<size_t>(row)] = shift;
    }
    int PlacedAt(int row) const { return placed_[static_cast<size_t>(row)]; }
    // When the shift moves, the rows placed so far belong at the new one, but are drawn there
    // (and their luminance counted for the colour range afresh) only by Catch up: a move comes
    // every few dozen lines at first, and each would draw the whole picture so far again.
    void MoveTo(int shift, int below_row);
    // The rows the last move left behind: drawn and counted (Count) where `place` is called.
    template <typename Place>
    void CatchUp(Place place) {
        for (size_t r = 0; r < placed_.size(); ++r) {
            if (placed_[r] == Unplaced || (drawn_[r] == placed_[r] && !uncounted_[r])) continue;
            place(static_cast<int>(r), placed_[r], static_cast<bool>(uncounted_[r]));
            drawn_[r] = placed_[r];
            uncounted_[r] = false;
        }
    }
    // Whether row `row` lies in the picture and has readings kept.
    bool HasReadings(int row) const {
        return row >= 0 && row < static_cast<int>(rows_.size()) &&
               !rows_[static_cast<size_t>(row)].Empty();
    }

  private:
    std::vector<double> offsets_;
    std::vector<double> sharpness_;  // by shift, from -Steps; empty when not measured
    std::vector<double> sharpness_scratch_;
    std::vector<PixelSpans> rows_;
    std::vector<int> placed_;
    std::vector<int> drawn_;       // the shift a row is drawn at on the plane
    std::vector<bool> uncounted_;  // moved, and not counted in the colour range since
    // The last few rows' scans at the shift last asked for: a row is placed again with its
    // neighbours, which ask for its levels too, and its readings do not change once kept. Rows
    // are asked for near each other (the line's own and the two beside it, or in order when
    // the shift moved), so a slot per row modulo CachedRows serves; a cache of every row would
    // have a big picture's run make and map as much again as its readings.
    struct CachedLevels {
        int row = -1;
        int shift = Unplaced;
        std::vector<int16_t> levels;
    };
    static constexpr size_t CachedRows = 8;
    mutable std::vector<CachedLevels> cached_;  // CachedRows slots, MaxPixelScans a slot
    CachedLevels& CacheSlot(int row, int scan) const {
        return cached_[static_cast<size_t>(row) % CachedRows * MaxPixelScans +
                       static_cast<size_t>(scan)];
    }
};
