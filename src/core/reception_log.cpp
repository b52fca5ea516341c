#include "core/reception_log.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/clock_profile.h"
#include "core/profile.h"
#include "platform/process.h"
#include "signal/snr_estimate.h"
#include "signal/tone.h"
#include "sstv/fsk_id.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"

namespace {
// Lines in a row without a signal after which a picture's sender is taken to have stopped.
constexpr int SilentLinesForGone = 8;
// A picture that started by itself is confirmed by its line syncs within its first lines: of
// these, so many must show one. A header read from music or noise is followed by none.
constexpr int ConfirmLines = 16, ConfirmSyncedLines = 6;
// A sync shows as 1200 Hz in its place and not in the rest of the line: a tone held there
// (music) is at 1200 Hz all along. The share of the rest's readings near 1200 Hz it may have.
constexpr int SyncToneHz = 100, RestNearSyncPercent = 40;

struct Watch {
    bool active = false;
    PictureReport report;
    uint16_t sync_from = 0, sync_to = 0;        // positions of the sync's middle
    uint16_t sync_length = 0, rest_length = 0;  // of the two spans, for Observe
    ReadingSpread line;
    double variance_sum = 0, variance_weight = 0;  // of the lines with a signal
    int silent_lines = 0;
    int16_t last_signal_row = 0;
    uint16_t rest_from = 0, rest_to = 0;  // the line away from its sync
    int64_t rest = 0, rest_near_sync = 0;
    bool confirm = false;  // the start is still to be confirmed
    int lines_seen = 0, synced_lines = 0;
} watch;

// The length of from ... to, 0 when empty: a position p lies within when p - from, unsigned,
// is less (one comparison at every reading instead of two).
uint16_t SpanLength(uint16_t from, uint16_t to) {
    return to > from ? static_cast<uint16_t>(to - from) : 0;
}

// Called at every reading (four a signal cycle).
void Observe(int16_t hz) {
    RecordReading(hz);
    if (!watch.active) return;
    const uint16_t p = LinePosition;
    if (static_cast<uint16_t>(p - watch.rest_from) < watch.rest_length) {
        ++watch.rest;
        watch.rest_near_sync += hz > 1200 - SyncToneHz && hz < 1200 + SyncToneHz;
    }
    if (static_cast<uint16_t>(p - watch.sync_from) < watch.sync_length) watch.line.Add(hz, 1200);
}

void AppendEscaped(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}
}  // namespace

void InstallReadingObserver() {
    ReadingObserver = Observe;
}

void RemoveReadingObserver() {
    ReadingObserver = nullptr;
    watch.active = false;
}

void BeginPictureWatch(int stop_hz, bool confirm_start) {
    watch = Watch{};
    watch.active = true;
    PictureReport& r = watch.report;
    r.start_utc = MachineCalendarSeconds();
    r.mode = SstvMode;
    r.vis = stop_hz > 0 ? VisNumberOf(ModeTable[SstvMode].VisCodeByte) : -1;
    r.offset_known = stop_hz > 0;
    r.offset_hz = stop_hz > 0 ? stop_hz - 1200 : 0;
    r.lines_expected = ModeTable[SstvMode].LineCount;
    if (ModeTable[SstvMode].LineSyncFlag) {
        // The middle of the mode's own sync, in positions of the line: its first and last
        // quarter are left to the edges (Martin's sync is under 5 ms, PD's 20 ms).
        int16_t sync = ModeTable[SstvMode].SyncTicks;
        watch.sync_from = static_cast<uint16_t>((sync + 3) / 4);
        watch.sync_to = static_cast<uint16_t>(sync - sync / 4);
        // A sync's width clear of it on either side: its edges are smoothed into the line.
        watch.rest_from = static_cast<uint16_t>(2 * sync);
        watch.rest_to = static_cast<uint16_t>(ModeTable[SstvMode].LineTicks - sync);
        watch.sync_length = SpanLength(watch.sync_from, watch.sync_to);
        watch.rest_length = SpanLength(watch.rest_from, watch.rest_to);
        watch.confirm = confirm_start && StationProfile == Profile::Standard;
    }
    watch.last_signal_row = 47;
}

void PictureWatchLineEnd() {
    if (!watch.active) return;
    if (watch.sync_to > watch.sync_from) {
        // A sync at 1200 Hz (a sender off tune by up to 150 Hz): other tones there, such as the
        // FSK ID in the period after the picture, are no line of it.
        const ReadingSpread& l = watch.line;
        bool sync = l.count > 0 && std::fabs(l.sum / static_cast<double>(l.count)) < 150;
        bool shown = sync && SpreadShowsSignal(l);
        if (watch.confirm && watch.lines_seen < ConfirmLines) {
            ++watch.lines_seen;
            bool apart = watch.rest_near_sync * 100 < RestNearSyncPercent * watch.rest;
            if (shown && apart) ++watch.synced_lines;
        }
        if (shown) {
            watch.silent_lines = 0;
            watch.last_signal_row = CurrentRow + ModeTable[SstvMode].RowsPerPeriod - 1;
            // Each line's own spread: the tuning is taken out line by line.
            watch.variance_sum += l.Variance() * static_cast<double>(l.count);
            watch.variance_weight += static_cast<double>(l.count);
        } else {
            ++watch.silent_lines;
        }
    } else {
        watch.last_signal_row = CurrentRow + ModeTable[SstvMode].RowsPerPeriod - 1;
    }
    watch.line = ReadingSpread{};
    watch.rest = watch.rest_near_sync = 0;
}

bool WatchedStartUnconfirmed() {
    return watch.active && watch.confirm && watch.lines_seen >= ConfirmLines &&
           watch.synced_lines < ConfirmSyncedLines;
}

double WatchedSnrDb() {
    if (watch.variance_weight <= 0) return -1;
    return SnrFromVariance(watch.variance_sum / watch.variance_weight);
}

PictureReport WatchedPicture() {
    PictureReport r = watch.report;
    r.snr_db = WatchedSnrDb();
    r.lines = watch.last_signal_row - 47;
    if (r.lines > r.lines_expected) r.lines = r.lines_expected;
    if (r.lines < 0) r.lines = 0;
    return r;
}

bool WatchedSignalGone() {
    return watch.active && watch.silent_lines >= SilentLinesForGone;
}

void EndPictureWatch() {
    watch.active = false;
}

std::string UtcText(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string ReportJson(const PictureReport& r) {
    char buf[160];
    std::string s = "{\"start\":\"" + UtcText(r.start_utc) + "\",\"mode\":";
    AppendEscaped(s, ModeTable[r.mode].ShortName);
    s += ",\"vis\":" + (r.vis >= 0 ? std::to_string(r.vis) : std::string("null"));
    s += ",\"offset_hz\":" + (r.offset_known ? std::to_string(r.offset_hz) : std::string("null"));
    if (r.snr_db >= 0)
        std::snprintf(buf, sizeof buf, "%.1f", r.snr_db);
    else
        std::snprintf(buf, sizeof buf, "null");
    s += std::string(",\"snr_db\":") + buf;
    s += ",\"lines\":" + std::to_string(r.lines) +
         ",\"lines_expected\":" + std::to_string(r.lines_expected) + ",\"fsk_id\":";
    if (r.fsk_id.empty())
        s += "null";
    else
        AppendEscaped(s, r.fsk_id);
    s += ",\"files\":[";
    for (size_t i = 0; i < r.files.size(); ++i) {
        if (i) s += ',';
        AppendEscaped(s, r.files[i]);
    }
    return s + "]}";
}

std::string ReportFields(const PictureReport& r) {
    char buf[128];
    std::string s;
    if (r.snr_db >= 0) {
        std::snprintf(buf, sizeof buf, "  SNR %.1f dB", r.snr_db);
        s += buf;
    }
    std::snprintf(buf, sizeof buf, "  %d/%d lines", r.lines, r.lines_expected);
    s += buf;
    if (r.vis > 0xFF) {
        std::snprintf(buf, sizeof buf, "  VIS %04Xh", r.vis);  // an extended header's, as listed
        s += buf;
    } else if (r.vis >= 0) {
        s += "  VIS " + std::to_string(r.vis);
    }
    if (r.offset_known) {
        std::snprintf(buf, sizeof buf, "  offset %+d Hz", r.offset_hz);
        s += buf;
    }
    if (!r.fsk_id.empty()) s += "  ID " + r.fsk_id;
    return s;
}

bool AppendReport(const std::string& path, const PictureReport& r, std::string& error) {
    int e = 0;
    if (MachineAppendText(path.c_str(), ReportJson(r) + "\n", e)) return true;
    error = path + ": " + std::strerror(e);
    return false;
}
