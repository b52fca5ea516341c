// The line loop. Time passes only when the loop yields to the machine, so the loop yields only
// after a pass that found nothing new; a pass that changed something (a line end, a
// re-alignment, a step of a sync run) is followed by another pass at the same instant. A pass
// that only placed a sample yields at once: the pass after it would read the same tone at the
// same position. Every tick value is thereby seen by at least one pass, position 0 included.
#include "sstv/receive.h"

#include <algorithm>
#include <cstring>

#include "core/profile.h"
#include "core/receiver_state.h"
#include "core/status_line.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/true_colour.h"
#include "platform/machine.h"
#include "signal/band_tuning.h"
#include "signal/sample_clock.h"
#include "signal/tone.h"
#include "sstv/avt_clock.h"
#include "sstv/line_fit.h"
#include "sstv/mode_table.h"
#include "sstv/pixel_spans.h"
#include "sstv/scan_layout.h"

int16_t CurrentRow = 48;
int16_t PeriodIndex = 0;
uint16_t LinePosition = 0;
uint16_t LastPlacedPosition = 0;
int16_t NewLineLatch = 1;
int16_t SyncRun = 0;
uint16_t LastSyncPosition = 0;
uint16_t SyncStart = 0;
int16_t AlignedThisLine = 0;
uint16_t PictureStartPosition = 0;
void (*ReceptionProgressHook)() = nullptr;
bool KeysWithinLine = false;

namespace {
// Sync readings at this many positions in a row make a sync. A mode whose sync spans fewer
// ticks than half as many again (Martin 1, Wraase SC-2 180 and Scottie DX have long ticks and
// short syncs: 8 to 11 ticks) needs two thirds of its sync.
int16_t SyncRunToRecognise() {
    int16_t sync = ModeTable[SstvMode].SyncTicks;
    return sync == 0 ? 12 : std::min<int16_t>(12, static_cast<int16_t>(sync * 2 / 3));
}

// The mode's reading lag (Scottie S1's is 0: its blue ends with the line, where a later position
// would lose its last pixel).
int16_t ReadingLag() {
    return StationProfile == Profile::Standard ? ModeTable[SstvMode].ReadingLag : 0;
}

// The level a position places: with the standard profile the mean of the readings over the
// position's own span (several with the fine interface box) rather than the last one.
int16_t PlacedLevel(int16_t level) {
    return StationProfile == Profile::Standard ? TakeMeanLevel() : level;
}

// Placed: a sample was placed and nothing else moved. A pass at the same instant would read the
// same tone at the same position and find nothing new, so the loop goes on as after an idle pass.
enum class Pass { Idle, Progress, LineEnd, Placed };

// AVT 90 under the standard profile with the sync switch off keeps every level of the picture to
// measure its sender's clock by (avt_clock), and one line period more after the last row: a slow
// sender's last line reaches into it. That period places nothing.
bool FollowingAvtClock = false;
bool AvtOverrun = false;

// A key (or the end of a recording) once the picture's lines are in leaves it whole: it is drawn
// straight then too. Senders that send one line fewer than we do end in our last row.
void StraightenAvtPictureIfWhole() {
    if (FollowingAvtClock && CurrentRow >= LastLine) AvtStraighten(48);
}

void PlaceInLine(uint16_t p, int16_t level) {
    if (FollowingAvtClock) AvtClockRecord(CurrentRow - 48 + (AvtOverrun ? 1 : 0), p, level);
    if (!AvtOverrun) PlaceSample(p, CurrentRow, level);
}

// Moves the line start to the position where the sync run began. The new count stays within
// 0 … TickWrap-1: right after the count was set back to 0 it may be below SyncStart, and a
// plain 16-bit subtraction would land outside the whole lines (for modes whose line does not
// divide 65536 that moves the position into the middle of a line).
void Realign(uint16_t wrap) {
    uint16_t t = TickCount;
    TickCount = t >= SyncStart ? static_cast<uint16_t>(t - SyncStart)
                               : static_cast<uint16_t>(t + wrap - SyncStart);
}

// The divisor last written in this line period (-1: none yet). Only the line loop writes it while
// the period runs, and the same count written again changes nothing, so it is written only when
// it changes (a pass runs for every edge).
int32_t WrittenDivisor = -1;

void SetLineDivisor(uint16_t p) {
    auto divisor = static_cast<uint16_t>(p < static_cast<uint16_t>(LineRemainder) ? AlternateDivisor
                                                                                  : ModeDivisor);
    if (divisor == WrittenDivisor) return;
    WrittenDivisor = divisor;
    SetSampleDivisor(divisor);
}

// A sync reading's step in the run of them: the run's first reading, one at the position the run
// was already at, one at a new position, or the one that makes the run a sync.
enum class SyncStep { First, Same, Next, Recognised };
SyncStep StepSyncRun() {
    if (SyncRun == 0) {
        LastSyncPosition = LinePosition;
        SyncRun = 1;
        return SyncStep::First;
    }
    if (LinePosition == LastSyncPosition) return SyncStep::Same;
    LastSyncPosition = LinePosition;
    return ++SyncRun == SyncRunToRecognise() ? SyncStep::Recognised : SyncStep::Next;
}

// A reading without a usable tone ends a sync run; a run that ends is progress.
Pass EndSyncRun(Pass result) {
    if (SyncRun != 0) result = Pass::Progress;
    SyncRun = 0;
    return result;
}

// TickCount % line_ticks. Most passes are for an edge within the same tick: the remainder of
// the last tick is kept rather than divided out again.
uint16_t PositionOfTick(uint16_t tick, uint16_t line_ticks) {
    static uint16_t last_tick = 0, last_line_ticks = 0, last_position = 0;
    if (tick != last_tick || line_ticks != last_line_ticks) {
        last_tick = tick, last_line_ticks = line_ticks;
        last_position = static_cast<uint16_t>(tick % line_ticks);
    }
    return last_position;
}

Pass ScanPass() {
    const ModeRow& row = ModeTable[SstvMode];
    const bool avt = SstvMode == Avt90;
    const uint16_t line_ticks = static_cast<uint16_t>(row.LineTicks);
    Pass result = Pass::Idle;

    if (!avt && LinePosition / 10 == 15 && AlignedThisLine != 0) {
        AlignedThisLine = 0;
        result = Pass::Progress;
    }
    if (TickCount >= row.TickWrap) {
        TickCount = 0;
        result = Pass::Progress;
    }
    uint16_t previous = LinePosition;
    LinePosition = PositionOfTick(TickCount, line_ticks);
    if (LinePosition != previous) {
        result = Pass::Progress;
        // The original reloads the divisor only after a placed sample, so the first ticks of a
        // line, in its sync, keep the line's main divisor and LineRemainder is short by the sync's
        // length: lines come out up to 87 ppm long. Reloaded at every position, as the
        // transmitter does, a line lasts exactly what LineAdjust says.
        if (StationProfile == Profile::Standard) SetLineDivisor(LinePosition);
    }

    if (!avt) {
        if (LinePosition == 0 && NewLineLatch == 0) return Pass::LineEnd;
        if (LinePosition > 50) NewLineLatch = 0;
    } else {
        if (LinePosition != 0)
            NewLineLatch = 0;
        else if (NewLineLatch == 0)
            return Pass::LineEnd;
    }

    // The standard profile places the mean of a position's readings (PlacedLevel).
    int16_t level = StationProfile == Profile::Standard ? ReadToneKind() : ReadToneLevel();
    if (level == -2) return EndSyncRun(result);
    if (level == -1) {
        SyncStep step = StepSyncRun();
        if (step == SyncStep::First) SyncStart = LinePosition;
        if (step == SyncStep::Same) return result;
        if (step != SyncStep::Recognised) return Pass::Progress;
        SyncRun = 0;
        if (SyncActive) SyncBudget = 1;
        if (AlignedThisLine == 0 && SyncBudget > 0) {
            // A run that began in the later half of this line and has not passed position 0
            // belongs to the next line: moving back to it without ending this line would put
            // that line into this row and lose a row. Every line period ends exactly once.
            bool next_line = SyncStart <= LinePosition && SyncStart > line_ticks / 2;
            Realign(row.TickWrap);
            --SyncBudget;
            AlignedThisLine = 1;
            if (next_line) return Pass::LineEnd;
        }
        return Pass::Progress;
    }
    if (LinePosition == LastPlacedPosition) return result;
    PlaceInLine(LinePosition, PlacedLevel(level));
    SyncRun = 0;
    LastPlacedPosition = LinePosition;
    SetLineDivisor(LinePosition);
    return Pass::Placed;
}

// Following the sender's line period: the standard profile with the sync switch off fits every
// line's start to all the syncs so far (line_fit) instead of re-aligning on each one. The sample
// clock keeps the standard period, so the fit is in plain ticks since the picture began.
int64_t PictureTick = 0;
uint16_t LastTick = 0;
int32_t LineIndex = 0;
int64_t SyncStartTick = 0;
int64_t SyncLastTick = 0;
bool SyncRecognised = false;
int64_t FirstTrackedTick = 0;  // where the loop began: the start detection leaves it in the sync

// A position's level is the mean of the readings taken while the line stood at it, placed as the
// line leaves it (or the line ends). Placed when the line reached it, it would be the mean of the
// position before: every picture a column to the right, its first column the porch.
struct PendingPlacement {
    bool waiting = false;
    uint16_t position = 0;
    // The first position of a scan, held for its neighbour's level, and the last level placed.
    bool first_held = false;
    int16_t last_level = 0;
} pending;

// The first and last position of a scan lie within the smoothing's reach of the porch, separator
// or sync beside it, which pulls their levels far towards that tone: each takes the level of its
// neighbour within the scan.
enum class ScanEdge { None, First, Second, Last };
ScanEdge EdgeOfScan(uint16_t p) {
    constexpr int ShortestScan = 32;  // a separator read for its tone has no edges to hold
    const ComponentWindow* windows = ModeWindows(SstvMode);
    for (int k = 0; k < 4; ++k) {
        const ComponentWindow& w = windows[k];
        if (w.Length() < ShortestScan || p < w.first || p >= w.end) continue;
        return p == w.first       ? ScanEdge::First
               : p == w.first + 1 ? ScanEdge::Second
               : p == w.end - 1   ? ScanEdge::Last
                                  : ScanEdge::None;
    }
    return ScanEdge::None;
}

void PlacePending() {
    if (!pending.waiting) return;
    pending.waiting = false;
    const uint16_t p = pending.position;
    int16_t level = TakeMeanLevel();
    switch (EdgeOfScan(p)) {
        case ScanEdge::First:
            pending.first_held = true;
            return;
        case ScanEdge::Second:
            if (pending.first_held) PlaceSample(static_cast<uint16_t>(p - 1), CurrentRow, level);
            break;
        case ScanEdge::Last:
            level = pending.last_level;
            break;
        case ScanEdge::None:
            break;
    }
    pending.first_held = false;
    pending.last_level = level;
    PlaceSample(p, CurrentRow, level);
}

bool Tracking() {
    return StationProfile == Profile::Standard && ModeTable[SstvMode].LineSyncFlag != 0 &&
           SyncActive == 0;
}

void StartTracking() {
    LineFitReset(ModeTable[SstvMode].LineTicks);
    SyncRecognised = false;
    PictureTick = TickCount;  // the line count starts where the start detection put it
    FirstTrackedTick = PictureTick;
    pending = {};
    LastTick = TickCount;
    LineIndex = 0;
}

// The start of the line under way and of the next, kept while the fit stays as it is (a pass runs
// for every edge and every tick).
struct LineStarts {
    int32_t line = -1;
    uint32_t version = 0;
    int64_t start256 = 0, next256 = 0;
    double ms_per256 = 0;  // of the line period, by the fit: a reading's date multiplies by it
} starts;

int64_t TickTimeCounts = 0;  // the machine's time when PictureTick last moved on

// The time now in ticks since the picture began, within the tick by the machine's clock. It is
// asked for every reading: a multiplication by the divisor's inverse, kept while the divisor
// stands, in place of a division each time.
double TickNow() {
    static int16_t divisor = 0;
    static double per_count = 0;  // ticks per count of the machine's clock
    if (divisor != ModeDivisor) {
        divisor = ModeDivisor;
        per_count = 1.0 / ModeDivisor;
    }
    double into = static_cast<double>(MachineTimeCounts() - TickTimeCounts) * per_count;
    return static_cast<double>(PictureTick) + std::min(into, 1.0);
}

// The mode's ticks in a millisecond.
double TicksPerMs() {
    const ModeRow& row = ModeTable[SstvMode];
    return row.LineTicks / (row.PeriodNs / 1e6);
}

// Placed by positions: the latest readings with their times, to find where a sync began.
struct DatedReading {
    double at;  // ticks since the picture began
    int16_t hz;
};
constexpr int KeptReadings = 64;  // some 8 ms of the fine box's readings at the slowest
DatedReading Recent[KeptReadings];
int RecentNext = 0;
uint32_t RecentSeen = 0;

void KeepReading() {
    if (FreshReadings == RecentSeen) return;
    RecentSeen = FreshReadings;
    Recent[RecentNext] = {TickNow(), LastFrequency};
    RecentNext = (RecentNext + 1) % KeptReadings;
}

// Whether the line ends in a separator (Martin's, Pasokon's gap) rather than picture: its
// 1500 Hz is shorter than the smoothing's reach in noise, where the readings before the sync are
// the picture's before the separator.
bool SeparatorBeforeSync() {
    const ComponentWindow* windows = ModeWindows(SstvMode);
    int end = 0;
    for (int k = 0; k < 4; ++k) end = std::max<int>(end, windows[k].end);
    return end < ModeTable[SstvMode].LineTicks;
}

// Where the sync whose first reading is the latest began. The readings are smoothed by a
// symmetric filter, so they cross halfway between the level before the sync and the sync's
// 1200 Hz at the edge itself, whatever that level (the separator's tone where one comes before it):
// the first reading under the sync threshold comes the later the brighter the picture before it.
double SyncEdgeAt(double per_ms) {
    auto at = [](int back) -> const DatedReading& {
        return Recent[(RecentNext - 1 - back + 2 * KeptReadings) % KeptReadings];
    };
    const DatedReading& first = at(0);
    // Back from the sync over the smoothing's slope, as long as the readings keep rising, to
    // where they level off (or fall) for a while: the tone before the sync, however far the
    // noise has widened the smoothing. Measured on our own and pySSTV's senders, clean and at
    // 10 dB SNR: within 1 ms the slope of a noisy picture is not yet passed, beyond 2 ms a short
    // stretch of 1500 Hz before the sync (pySSTV's Scottie scans end early) is run past.
    constexpr double RiseHz = 20, LevelMs = 0.3, ReachMs = 2.0;
    int top = 1;
    for (int k = 2; k < KeptReadings && first.at - at(k).at < ReachMs * per_ms; ++k) {
        if (at(k).hz > at(top).hz + RiseHz)
            top = k;
        else if (at(top).at - at(k).at > LevelMs * per_ms)
            break;
    }
    const int16_t level = SeparatorBeforeSync() ? int16_t{1500} : at(top).hz;
    if (level < 1300) return first.at;
    const double half = (level + 1200) / 2.0;
    for (int j = 1; j <= top; ++j) {
        const DatedReading &late = at(j - 1), &early = at(j);
        if (early.hz < half) continue;
        if (late.hz >= half) return first.at;  // the readings rose again: no clean edge
        return early.at + (late.at - early.at) * (early.hz - half) / (early.hz - late.hz);
    }
    return first.at;
}

double SyncStartAt = 0;  // where the run's sync began (placed by positions)

// Where a recognised sync places its line's start. A sync is placed by the middle of its run:
// the first and the last readings under the sync threshold lie equally far inside its two edges
// whatever the smoothing, where the first alone comes later the more the noise is smoothed. A
// short sync (Martin's and Wraase's, under 6 ms) lies within the smoothing span of the pixels
// next to it, which pull its end about: it is placed by its first reading.
double SyncPointTick() {
    const ModeRow& row = ModeTable[SstvMode];
    if (!PixelPlacement) {
        // Dated within their ticks, by the published sync's length.
        const double end = TickNow();
        const double sync =
            row.Pixels.sync_ms > 0 ? row.Pixels.sync_ms * TicksPerMs() : row.SyncTicks;
        if (SyncStartTick <= FirstTrackedTick + 1 && end - SyncStartAt < sync) return end - sync;
        return SyncStartAt;
    }
    // A run shorter than the sync that the loop began inside shows only the sync's end (the
    // first line's sync, whose start went by while the header was being read): it is placed by
    // that end.
    if (SyncStartTick <= FirstTrackedTick + 1 && SyncLastTick + 1 - SyncStartTick < row.SyncTicks)
        return SyncLastTick + 1 - row.SyncTicks;
    const int64_t sync_us = int64_t{row.SyncTicks} * row.PeriodNs / 1000 / row.LineTicks;
    if (sync_us < 6000) return SyncStartTick;
    return (SyncStartTick + SyncLastTick + 1) / 2 - row.SyncTicks / 2;
}

void KeepLineStarts() {
    if (starts.line == LineIndex && starts.version == LineFitVersion()) return;
    const int64_t start256 = LineStart256(LineIndex), next256 = LineStart256(LineIndex + 1);
    starts = {LineIndex, LineFitVersion(), start256, next256,
              ModeTable[SstvMode].PeriodNs / 1e6 / static_cast<double>(next256 - start256)};
}

// Pixel placement: each picture-band reading dated within its tick by the machine's clock (the
// edge handler runs at the edge, so the time a fresh reading is taken is its edge's).
PixelSpans Spans;
PixelPhase Phase;
uint32_t SeenReadings = 0;

// The mode's terms of a reading's date, worked out once a picture.
struct DatingTerms {
    double sync_back_ms = 0;  // half the table's whole sync ticks
    double half_sync_ms = 0;  // half the published sync
} dating;

void BeginDating() {
    const ModeRow& row = ModeTable[SstvMode];
    double tick_ms = row.PeriodNs / 1e6 / row.LineTicks;
    dating = {(row.SyncTicks / 2) * tick_ms, PublishedSyncMs(SstvMode) / 2};
}

void DateReading() {
    if (FreshReadings == SeenReadings) return;
    SeenReadings = FreshReadings;
    if (LastFrequency < 1300) return;
    double at256 = TickNow() * 256 - static_cast<double>(starts.start256);
    // The fit puts the line start half the table's whole sync ticks before the sync's middle;
    // the published sync's own half puts it where the sender began it.
    double line_ms = at256 * starts.ms_per256 - dating.sync_back_ms + dating.half_sync_ms;
    Spans.Add(line_ms, LastFrequency);
}

// The tick, line and fit that the last pass worked the position out for: most passes are for an
// edge within the same tick, which moves none of them.
struct PositionKey {
    uint16_t tick = 0;
    int32_t line = -1;  // none
    uint32_t version = 0;
} position_key;

// Placed by positions, a pass stands at the position of the time now on the fitted line: a
// reading belongs to the position its edge falls in, not to the whole tick it came in, which lies
// up to half a tick either side of the position's own span.
Pass DatedPosition(Pass result) {
    const double now256 = TickNow() * 256;
    if (now256 >= static_cast<double>(starts.next256)) {
        PlacePending();
        ++LineIndex;
        position_key.line = -1;
        return Pass::LineEnd;
    }
    const double into = now256 - static_cast<double>(starts.start256);
    const uint16_t previous = LinePosition;
    LinePosition = static_cast<uint16_t>(into > 0 ? into / 256 : 0);
    if (LinePosition == previous) return result;
    PlacePending();
    return Pass::Progress;
}

Pass TrackPass() {
    Pass result = Pass::Idle;
    const uint32_t version = LineFitVersion();
    if (TickCount != position_key.tick || LineIndex != position_key.line ||
        version != position_key.version) {
        const ModeRow& row = ModeTable[SstvMode];
        if (TickCount != LastTick) TickTimeCounts = MachineTimeCounts();
        PictureTick += static_cast<uint16_t>(TickCount - LastTick);
        if (TickCount >= row.TickWrap) TickCount = static_cast<uint16_t>(TickCount - row.TickWrap);
        LastTick = TickCount;

        KeepLineStarts();
        if (!PixelPlacement) {
            SetLineDivisor(static_cast<uint16_t>(TickCount % row.LineTicks));
        } else {
            if (PictureTick * 256 + 128 >= starts.next256) {
                ++LineIndex;
                position_key.line = -1;
                return Pass::LineEnd;
            }
            // To the nearest tick: a re-alignment puts position 0 on the sync's first tick.
            int64_t into = (PictureTick - ReadingLag()) * 256 - starts.start256 + 128;
            uint16_t previous = LinePosition;
            LinePosition = static_cast<uint16_t>(into > 0 ? into / 256 : 0);
            if (LinePosition != previous) {
                result = Pass::Progress;
                SetLineDivisor(static_cast<uint16_t>(TickCount % row.LineTicks));
            }
        }
        position_key = {TickCount, LineIndex, version};
    }
    if (!PixelPlacement) {
        result = DatedPosition(result);
        if (result == Pass::LineEnd) return result;
    }

    // Tracking is the standard profile's, which places the mean of a position's readings
    // (PlacedLevel): the kind of tone is all the pass needs of this one.
    int16_t level = ReadToneKind();
    if (PixelPlacement)
        DateReading();
    else
        KeepReading();
    if (level == -1) {
        SyncStep step = StepSyncRun();
        if (step == SyncStep::First) {
            SyncStartTick = PictureTick;
            if (!PixelPlacement) SyncStartAt = SyncEdgeAt(TicksPerMs());
        }
        SyncLastTick = PictureTick;
        if (step == SyncStep::Same) return result;
        if (step == SyncStep::Recognised) SyncRecognised = true;
        return Pass::Progress;  // the run goes on counting: one sync, one point
    }
    if (SyncRecognised) {
        SyncRecognised = false;
        LineFitAdd(SyncPointTick());
    }
    if (level == -2) return EndSyncRun(result);
    SyncRun = 0;
    if (LinePosition == LastPlacedPosition) return result;
    pending.waiting = true;
    pending.position = LinePosition;
    LastPlacedPosition = LinePosition;
    // A sync ended in this pass may have moved the fit, and with it the position.
    return version == LineFitVersion() ? Pass::Placed : Pass::Progress;
}

// Robot 36 and 12 carry one colour difference a line, which the separator's tone tells (2300 Hz:
// B-Y); a row takes the other from the rows above and below it that carry it.
bool AlternateLayout() {
    return AlternatesDifferences(ModeTable[SstvMode].Layout);
}

int ChromaKindOf(int row, int shift) {
    int16_t separator;
    Phase.Levels(row, shift, 2, LastFrequency, &separator);
    return separator > 128 ? 1 : 0;
}

int16_t Levels[MaxPixelScans][MaxScanPixels];

void PlaceAlternateRow(int row, int shift) {
    const int kind = ChromaKindOf(row, shift);
    const int n = Spans.Scan(1).pixels;
    int16_t* own = Levels[1 + kind];
    int16_t* other = Levels[2 - kind];
    Phase.Levels(row, shift, 1, LastFrequency, own);
    std::fill(other, other + n, int16_t{128});  // no colour until a neighbour tells it
    int neighbours = 0;
    int32_t sum[MaxScanPixels] = {};
    for (int r : {row - 1, row + 1}) {
        if (!Phase.HasReadings(r) || ChromaKindOf(r, shift) == kind) continue;
        Phase.Levels(r, shift, 1, LastFrequency, Levels[3]);
        for (int i = 0; i < n; ++i) sum[i] += Levels[3][i];
        ++neighbours;
    }
    if (neighbours > 0)
        for (int i = 0; i < n; ++i)
            other[i] = static_cast<int16_t>((sum[i] + neighbours / 2) / neighbours);
}

void PlaceRow(int row, int shift, bool count = true) {
    if (AlternateLayout()) {
        Phase.Levels(row, shift, 0, LastFrequency, Levels[0]);
        PlaceAlternateRow(row, shift);
    } else {
        for (int scan = 0; scan < Spans.ScanCount(); ++scan)
            Phase.Levels(row, shift, scan, LastFrequency, Levels[scan]);
    }
    const int16_t* levels[MaxPixelScans] = {Levels[0], Levels[1], Levels[2], Levels[3]};
    PlacePixelRow(static_cast<int16_t>(48 + row), levels, count);
    Phase.MarkPlaced(row, shift);
}

// A line's row at the phase the picture's lines so far favour. Rows placed before the phase
// settled go again where the lines so far put them, and the colour range is counted afresh over
// the rows as they then stand: at once for the new row, and for the others when the picture
// ends or is left (CatchUpPhase).
void PlacePhaseRow() {
    const int row = CurrentRow - 48;
    if (!Phase.AddLine(row, Spans)) return;
    const int best = Phase.Best();
    bool moved = false;
    for (int r = 0; r < row; ++r)
        moved |= Phase.PlacedAt(r) != PixelPhase::Unplaced && Phase.PlacedAt(r) != best;
    if (moved) {
        ResetColourRange();
        Phase.MoveTo(best, row);
    }
    PlaceRow(row, best);
    // The row above takes its missing difference from this one too.
    if (!moved && AlternateLayout() && row > 0 && Phase.PlacedAt(row - 1) == best)
        PlaceRow(row - 1, best);
}

// The rows a move of the phase left to be drawn, and the colour range settled over them all.
void CatchUpPhase() {
    if (!PixelPlacement) return;
    Phase.CatchUp([](int row, int shift, bool count) { PlaceRow(row, shift, count); });
    SettleColourRange();
}

// A line period ends after this many lines' worth of ticks at the latest. With the sync switch
// on, a sync tone that does not stop (a carrier, or a recording that ends in one, whose last
// reading then holds) re-aligns the line once per line for ever: each time the position goes
// back before it reaches the end, the line never ends and no key is ever read.
constexpr int32_t LongestLinePeriod = 4;

// A line period left for a key within it: Resume goes on with the same period.
bool LeftWithinLine = false;

// False when it stopped for a key within the line (KeysWithinLine).
bool ScanLinePeriod() {
    const int32_t longest = LongestLinePeriod * ModeTable[SstvMode].LineTicks;
    int32_t ticks_seen = 0;
    const bool tracking = Tracking();
    WrittenDivisor = -1;  // others (a progress hook, a key's screen) may have written it since
    position_key.line = -1;
    for (;;) {
        uint16_t before = LinePosition;
        Pass p = tracking ? TrackPass() : ScanPass();
        if (p == Pass::LineEnd) return true;
        if (LinePosition != before && ++ticks_seen > longest) return true;
        if (p == Pass::Idle || p == Pass::Placed) {
            if (KeysWithinLine && KeyAvailable()) return false;
            MachineYield();
        }
    }
}

void ClearLineStoreForNextRow() {
    switch (SstvMode) {
        case Robot36:
            std::memset(LineStore, 0, 399);
            break;  // keeps Robot 36's chrominance
        case Robot72:
        case ScottieS1:
            std::fill(LineStore, LineStore + 500, int16_t{0});
            break;
        default:
            break;
    }
}

// Measured on Robot 72 from four senders, clean and at 10 dB SNR: 0.15 ... 0.25 gain alike.
constexpr double RobotLumaSharpening = 0.2;
}  // namespace

void PrepareReception() {
    PixelPlacement = false;  // a picture left within its lines does not carry over
    std::fill(LineStore, LineStore + 500, int16_t{0});
    CurrentRow = 48;
    SpeedDivisor = BaseDivisorOf(SstvMode);
    ApplyLineAdjust();
    StartSampleClock(static_cast<uint16_t>(ModeDivisor));
    NewLineLatch = 1;
    FrequencyOffset = 0;
    TuneBandToOffset(0);
    WidenBand(false);
    SyncBudget = SstvMode == Avt90 ? 0 : 3;
    PictureStartPosition = 0;
}

ReceiveResult ReceiveLines(ReceiveEntry entry) {
    const int16_t periods = ModeTable[SstvMode].PeriodsPerRow;
    if (entry == ReceiveEntry::Begin) {
        TickCount = PictureStartPosition % static_cast<uint16_t>(ModeTable[SstvMode].LineTicks);
        // Without syncs to fit, the lag is taken off the start; a start that is not that far
        // into its line waits for it, so that the first row is not cut short.
        uint16_t lag = static_cast<uint16_t>(ReadingLag());
        if (!Tracking() && lag > 0) {
            if (TickCount >= lag) {
                TickCount = static_cast<uint16_t>(TickCount - lag);
            } else {
                WaitTicksSince(TickCount, static_cast<uint16_t>(lag - TickCount));
                TickCount = 0;
            }
        }
        PictureStartPosition = 0;
        StartTracking();
        FollowingAvtClock =
            StationProfile == Profile::Standard && SstvMode == Avt90 && SyncActive == 0;
        AvtOverrun = false;
        if (FollowingAvtClock) AvtClockReset(LastLine - 48 + 1, ModeTable[SstvMode].LineTicks);
        PixelScan scans[MaxPixelScans];
        int scan_count = PixelScansOfMode(SstvMode, scans);
        PixelPlacement = Tracking() && scan_count > 0;
        if (PixelPlacement) {
            Spans.Begin(scans, scan_count, PublishedSyncMs(SstvMode));
            BeginDating();
            if (HasDifferenceSeparators(ModeTable[SstvMode].Layout))
                Spans.HoldEdges(RobotLumaSharpening);
            Phase.Reset(ModeTable[SstvMode].LineCount,
                        ModeTable[SstvMode].Layout == ColourLayout::Robot36);
        }
        SeenReadings = FreshReadings;
        TickTimeCounts = MachineTimeCounts();
        ResetColourRange();
        BeginScanLayout();
        // A picture larger than the picture area is kept at its own size beside the plane.
        const ModeRow& mode_row = ModeTable[SstvMode];
        if (StationProfile == Profile::Standard && ModeHasOwnSizePicture(SstvMode))
            BeginLargePicture(mode_row.Width, mode_row.LineCount);
        else
            EndLargePicture();
        PeriodIndex = 0;
    } else if (!LeftWithinLine) {
        ++PeriodIndex;
    }
    LeftWithinLine = false;
    for (;;) {
        if (PeriodIndex >= periods) {
            if (CurrentRow >= LastLine && (!FollowingAvtClock || AvtOverrun)) break;
            if (CurrentRow >= LastLine) {
                AvtOverrun = true;
                PeriodIndex = 0;
                continue;
            }
            CurrentRow = static_cast<int16_t>(CurrentRow + ModeTable[SstvMode].RowsPerPeriod);
            MoveLineMarker(ShownRow(CurrentRow));
            ClearLineStoreForNextRow();
            PeriodIndex = 0;
        }
        bool line_end = ScanLinePeriod();
        NewLineLatch = 1;
        if (!line_end) {
            LeftWithinLine = true;
            CatchUpPhase();
            StraightenAvtPictureIfWhole();
            return ReceiveResult::KeyAtLineEnd;
        }
        if (PixelPlacement) {
            PlacePhaseRow();
            Spans.Clear();
        } else {
            FinishPositionRow(CurrentRow);
        }
        if (StationProfile == Profile::Standard) SettleColourRange();
        if (ReceptionProgressHook) ReceptionProgressHook();
        if (KeyAvailable()) {
            CatchUpPhase();
            StraightenAvtPictureIfWhole();
            return ReceiveResult::KeyAtLineEnd;
        }
        ++PeriodIndex;
    }
    CatchUpPhase();
    PixelPlacement = false;
    FinishScanLayout();
    if (FollowingAvtClock) AvtStraighten(48);
    FollowingAvtClock = AvtOverrun = false;
    ClearRow(24);
    EraseLineMarker(ShownRow(CurrentRow));
    ReceiverState.StandbyFlag = 0;
    return ReceiveResult::PictureDone;
}
