/*
 * Saves, logs and passes on a received picture with no operator present. FinishUnattendedPicture
 * runs the steps in that order, steered by the settings in Unattended. The PictureReport links
 * them: saving adds each written file to it, and the program is then started with those files.
 * Failures are told on the terminal and do not stop the steps that follow.
 */
#include "core/auto_save.h"

#include <cstdio>
#include <cstring>

#include "compose/picture_directory.h"
#include "core/profile.h"
#include "display/true_colour.h"
#include "files/bmp.h"
#include "files/png_file.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "sstv/fsk_id.h"
#include "sstv/mode_table.h"

UnattendedSettings Unattended;

namespace {
bool Exists(const std::string& path) {
    int h = DosOpen(path.c_str(), DosOpenMode::Read);
    if (h < 0) return false;
    DosClose(h);
    return true;
}

// The operator's command line, split at blanks: it is the operator's own, not a shell's.
std::vector<std::string> Words(const std::string& text) {
    // Quotes and backslashes are ordinary characters here, so an argument cannot contain a blank:
    // `play "a b"` gives three words, play, "a and b".
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        // Trailing blanks leave j equal to i, and no empty word is added.
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}
}  // namespace

void ApplyStationIdOptions(const CommandLine& cl) {
    // A negative option value leaves the choice to the profile; otherwise 1 turns the FSK ID on
    // and other values turn it off.
    StationIds.fsk = cl.fsk_id >= 0 ? cl.fsk_id == 1 : StationProfile == Profile::Standard;
    StationIds.cw_tone_hz = cl.cw_tone_hz;
    StationIds.call.clear();
}

std::string IdNamePart(const std::string& fsk_id) {
    std::string out;
    // Lower-case letters are dropped, not converted: "K1/ab" gives "_K1-".
    for (char c : fsk_id) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')
            out += c;
        else if (c == '/')
            out += '-';
    }
    return out.empty() ? "" : "_" + out;
}

std::string FreePicturePath(const std::string& dir, const std::string& base) {
    std::string path = dir + base;
    // Both extensions are tested because the .bmp and .png of one picture share this base. Each
    // try starts again from `base`, giving X, X_2, X_3 and not X_2_3.
    for (int n = 2; Exists(path + ".bmp") || Exists(path + ".png"); ++n)
        path = dir + base + "_" + std::to_string(n);
    return path;
}

std::string StationPictureBase(const DateTimeRecord& t, const std::string& fsk_id) {
    char stamp[16];
    // 4 March, 09:05:07 gives "0304090507": ten digits and the terminator, within the 16 bytes.
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d", t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return stamp + IdNamePart(fsk_id);
}

void SavePictureSilently(const std::string& path_base, PictureReport& report) {
    const bool png = StationProfile == Profile::Standard;
    for (const char* ext : {".bmp", ".png"}) {
        if (!png && std::strcmp(ext, ".png") == 0) break;
        std::string path = path_base + ext;
        SaveFailure failure;
        int16_t r =
            std::strcmp(ext, ".bmp") == 0
                ? WriteBmpSilently(path.c_str(), 160, 48, 480, PlaneRowAfter(LastLine), failure)
                : WritePicturePngSilently(path.c_str(), LastLine, failure);
        if (r == 0) {
            // Only files that were written are listed, so after one format fails the other can
            // still reach the program.
            report.files.push_back(MachineHostPath(path.c_str()));
        } else {
            TerminalErr("tevano: " + path + " could not be saved (" + std::strerror(failure.error) +
                        ")\n");
        }
    }
}

void RunPictureProgram(const std::vector<std::string>& files) {
    std::vector<std::string> argv = Words(Unattended.on_picture);
    // A command of blanks alone splits into no words, and a picture with no saved file has nothing
    // to hand over; neither starts a program.
    if (argv.empty() || files.empty()) return;
    argv.insert(argv.end(), files.begin(), files.end());
    std::string error;
    if (!MachineStartProgram(argv, error))
        TerminalErr("tevano: --on-picture could not be started: " + error + "\n");
}

void CollectPicturePrograms() {
    for (const EndedProgram& e : MachineReapPrograms()) {
        // Programs that ended with status 0 are collected without a word.
        if (e.status == 0) continue;
        TerminalErr("tevano: --on-picture " + e.name +
                    (e.ran ? " ended with status " + std::to_string(e.status)
                           : std::string(" could not be run")) +
                    "\n");
    }
}

void FinishUnattendedPicture(PictureReport& report, const DateTimeRecord& start) {
    // With min_lines at 16, a picture of 15 lines is not saved but is still logged.
    if (Unattended.auto_save && report.lines >= Unattended.min_lines) {
        char dir[PicturePathSize];
        if (PictureDirectory("RECV_STV", dir, PictureDirectorySize) != 0) {
            TerminalErr("tevano: RECV_STV is too long for a picture's name; not saved\n");
        } else {
            // Saving must come before RunPictureProgram below, which reads the report.files filled
            // here.
            SavePictureSilently(FreePicturePath(dir, StationPictureBase(start, report.fsk_id)),
                                report);
        }
    }
    if (!Unattended.log_path.empty()) {
        std::string error;
        if (!AppendReport(Unattended.log_path, report, error))
            TerminalErr("tevano: the reception log could not be written: " + error + "\n");
    }
    if (!Unattended.on_picture.empty()) RunPictureProgram(report.files);
}
