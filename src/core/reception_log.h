// What is known of each picture received: watched while it arrives (the SNR from the spread of
// the sync readings, the rows that still carried a signal), completed with the sender's FSK ID
// and the files written, and appended to the reception log as one JSON line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PictureReport {
    int64_t start_utc = 0;  // seconds since 1970
    int16_t mode = 0;
    int vis = -1;       // the VIS code (7 bits), -1 for a start without header
    int offset_hz = 0;  // how far the sender was off tune, from the stop bit
    bool offset_known = false;
    double snr_db = -1;  // < 0: no estimate (no syncs to measure)
    int lines = 0, lines_expected = 0;
    std::string fsk_id;  // filtered to the FSK ID's characters; "" when none was heard
    std::vector<std::string> files;
};

// Every reading goes to the FSK ID's history and, while a picture is watched, to its SNR.
void InstallReadingObserver();
void RemoveReadingObserver();

// A picture begins (ReceiveLines Begin): `stop_hz` the stop bit's reading, or 0. A picture that
// started by itself (`confirm_start`) is to be confirmed by its line syncs.
void BeginPictureWatch(int stop_hz, bool confirm_start);
// At each line end of the watched picture.
void PictureWatchLineEnd();
// The watch so far: SNR, rows with a signal, the start data.
PictureReport WatchedPicture();
// The SNR of the lines so far (< 0: none yet).
double WatchedSnrDb();
// True when the last lines of a picture with line syncs carried no signal: its sender stopped.
bool WatchedSignalGone();
// True when a picture that started by itself showed too few line syncs in its first lines (the
// standard profile): its header came from something else, and it is no picture.
bool WatchedStartUnconfirmed();
void EndPictureWatch();

// "2024-05-19T14:32:05Z"
std::string UtcText(int64_t seconds);
// {"start":"...","mode":"r36","vis":8,...}: one line, without the line end.
std::string ReportJson(const PictureReport& r);
// The same fields for a line on the terminal: "  SNR 23.4 dB  240/240 lines  VIS 8  offset +3 Hz
// ID W1AW".
std::string ReportFields(const PictureReport& r);
// Appends the report's line to `path`; false with the reason in `error`.
bool AppendReport(const std::string& path, const PictureReport& r, std::string& error);
