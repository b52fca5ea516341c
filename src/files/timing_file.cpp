/*
 * Loads LineAdjust from the timing file and writes new values back. Values belong to modes by line
 * position alone, since the reader drops everything from the ';' on. Saving runs from
 * WriteTimingFile, which shows the failure message, through ReplaceTimingFile, which handles the
 * temporary file, to WriteTimingLines.
 */
#include "files/timing_file.h"

#include <cstdio>
#include <cstring>

#include "display/console.h"
#include "display/messages.h"
#include "files/settings.h"
#include "platform/dos.h"
#include "sstv/mode_table.h"

namespace {
constexpr char TimingFileName[] = "stv_time.dat";
constexpr char TemporaryName[] = "stv_time.tmp";
constexpr char TimingTag[] = "SSTV_TIME_FILE";

// The leading ';' ends the value for ReadSettingsLine, and the CR LF ends the line that the number
// began.
constexpr const char* ModeComments[OriginalModeCount] = {
    ";/*ROBOT 36s 分周調整*/\r\n",
    ";/*ROBOT 72s 分周調整*/\r\n",
    ";/*AVT 90s 分周調整*/\r\n",
    ";/*SCT S1 分周調整*/\r\n",
};

bool WriteAll(int handle, const char* text) {
    size_t n = std::strlen(text);
    return DosWrite(handle, text, n) == static_cast<long>(n);
}
}  // namespace

int16_t ReadTimingFile() {
    int handle = DosOpen(TimingFileName, DosOpenMode::Read);
    if (handle < 0) {
        SetDefaultLineAdjust();
        return 0;
    }
    char line[TimingLineSize];
    ReadSettingsLine(handle, line, sizeof line);
    // A string comparison: the tag must be the whole value, followed by a blank, ";" or the end.
    if (std::strncmp(line, TimingTag, 16) != 0) {
        Print("%s", ScreenText(TextId::TimingFaulty));
        DosClose(handle);
        return -1;
    }
    // The file keeps the station's own four modes; the others keep their standard adjustment.
    SetDefaultLineAdjust();
    for (int m = 0; m < OriginalModeCount; ++m) {
        ReadSettingsLine(handle, line, sizeof line);
        // A missing or non-numeric line gives 0 here, not the default set above.
        LineAdjust[m] = ParseSettingsNumber(line);
    }
    DosClose(handle);
    return 0;
}

int16_t WriteTimingLines(int handle, const int16_t values[4]) {
    bool ok = WriteAll(handle, Sjis("SSTV_TIME_FILE;/*この行は変更禁止*/\r\n"));
    for (int m = 0; m < OriginalModeCount && ok; ++m) {
        // An int16_t needs at most seven bytes: "-32768" and the NUL.
        char number[8];
        std::snprintf(number, sizeof number, "%d", values[m]);
        ok = WriteAll(handle, number) && WriteAll(handle, Sjis(ModeComments[m]));
    }
    return ok ? 0 : -1;
}

int16_t ReplaceTimingFile(const int16_t values[4]) {
    int handle = DosCreate(TemporaryName);
    if (handle < 0) return -1;
    bool ok = WriteTimingLines(handle, values) == 0;
    // DosClose stands before ok so that it runs even when a write failed.
    ok = DosClose(handle) == 0 && ok;
    if (ok && DosRename(TemporaryName, TimingFileName) == 0) return 0;
    DosDelete(TemporaryName);
    return ok ? -1 : -2;  // a failed rename is a file that could not be made
}

int16_t WriteTimingFile(const int16_t values[4]) {
    int16_t r = ReplaceTimingFile(values);
    if (r == 0) return 0;
    // Here -2, a failed write or close, selects message 4; -1, from the create or the rename,
    // selects 0.
    ShowMessage(r == -2 ? 4 : 0, 1);
    return -1;
}
