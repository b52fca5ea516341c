// `tevano receive REC...`: the station's reception run headless over recordings in free pacing.
// For each recording: wait for a start signal, decode the VIS header, receive the picture, save
// the picture area, and wait again until the recording ends, so that a recording of a whole pass
// gives every picture in it. A picture still under way when the recording ends is saved as far
// as it got. A picture that cannot be saved (a full disk) is reported with the reason, and the
// run goes on with the next one, which may still fit.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "compose/picture_directory.h"
#include "core/auto_save.h"
#include "core/batch_reception.h"
#include "core/commands.h"
#include "core/profile.h"
#include "core/profile_option.h"
#include "core/receiver_state.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "files/bmp.h"
#include "files/png_file.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "signal/tone.h"
#include "sstv/fsk_id.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/scan_layout.h"
#include "sstv/start_detect.h"
#include "sstv/vis.h"

namespace {
// The key that the machine places in the keyboard buffer when the recording has ended: it ends
// the wait for a start signal, or the picture under way at its next line end.
constexpr uint16_t InputEndKey = key::Esc;

bool progress_shown = false;
double last_progress_s = -1;

void ShowProgress() {
    double t = MachineTimeSeconds();
    if (t - last_progress_s < 5.0) return;
    last_progress_s = t;
    char buf[96];
    if (CurrentRow > 48 && ReceiverState.StandbyFlag)
        std::snprintf(buf, sizeof buf, "\r%9.1f s  receiving %s, row %3d   ", t,
                      ModeTable[SstvMode].ShortName, CurrentRow - 48);
    else
        std::snprintf(buf, sizeof buf, "\r%9.1f s  waiting for a start signal   ", t);
    TerminalErr(buf);
    progress_shown = true;
}

// A capture device that went away: the picture under way ends at its line end and is saved cut
// off; waiting, the run ends. The input would only go on as silence.
bool receiving = false, input_gone = false;
// A picture that its line syncs did not confirm: it ends at once and is not saved.
bool unconfirmed = false;
std::string input_gone_reason;

void BatchProgress() {
    if (TerminalIsInteractive()) ShowProgress();
    CollectPicturePrograms();
    if (receiving) PictureWatchLineEnd();
    if (receiving && !unconfirmed && WatchedStartUnconfirmed()) {
        unconfirmed = true;
        LastLine = CurrentRow;
    }
    if (input_gone || !MachineInputGone(&input_gone_reason)) return;
    input_gone = true;
    if (!receiving) throw MachineRunEnded{0};
    LastLine = CurrentRow;
}

void ClearProgress() {
    if (!progress_shown) return;
    TerminalErr("\r                                              \r");
    progress_shown = false;
}

// The recording's name without directory and extension, reduced to characters that are safe in
// a file name anywhere.
std::string Stem(const std::string& input) {
    if (input == "-") return "stdin";
    std::string base = input.substr(input.find_last_of("/\\") + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    std::string out;
    for (char c : base) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '.';
        out += ok ? c : '_';
    }
    return out.empty() ? "recording" : out;
}

// The mode's short name in lower case, as --mode takes it.
std::string ModeFileTag(int16_t mode) {
    std::string tag = ModeTable[mode].ShortName;
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tag;
}

bool Exists(const std::string& path) {
    int h = DosOpen(path.c_str(), DosOpenMode::Read);
    if (h < 0) return false;
    DosClose(h);
    return true;
}

// <stem>_<nnn>_<mode>.png (or .bmp) with the first free number from `next` on: names sort in the
// order of the pictures and never replace an earlier file.
// The names stay as scripts know them; the sender's FSK ID is in the line printed and the log.
std::string FreeName(const std::string& dir, const std::string& stem, int16_t mode,
                     const char* extension, int& next) {
    for (;; ++next) {
        char num[16];
        std::snprintf(num, sizeof num, "_%03d_", next);
        std::string path = dir + stem + num + ModeFileTag(mode) + extension;
        if (!Exists(path)) return path;
    }
}

bool DirectoryWritable(const std::string& dir) {
    std::string probe = dir + ".tevano-write-test";
    int h = DosCreate(probe.c_str());
    if (h < 0) return false;
    DosClose(h);
    DosDelete(probe.c_str());
    return true;
}

std::string Format(const char* fmt, double t, const char* mode, int stop, const char* file,
                   const char* note) {
    char buf[1024];
    std::snprintf(buf, sizeof buf, fmt, t, mode, stop, file, note);
    return buf;
}

struct Outcome {
    int pictures = 0;  // saved
    int lost = 0;      // received but not saved
    bool unusable = false;
};

// What the station's save would show as message 0 or 4, on the terminal with the host's reason.
void ReportLostPicture(double start_s, int16_t mode, const std::string& path,
                       const BmpWriteFailure& failure) {
    const char* step = failure.step == BmpWriteStep::Create   ? "cannot create"
                       : failure.step == BmpWriteStep::Rename ? "cannot rename the finished"
                                                              : "cannot write";
    char line[700];
    std::snprintf(line, sizeof line, "tevano receive: %.2f s  %s: %s %s (%s); picture not saved\n",
                  start_s, ModeTable[mode].ShortName, step, path.c_str(),
                  std::strerror(failure.error));
    TerminalErr(line);
}

// Why a recording gave no picture: what the waits heard.
void ReportNothingStarted(const std::string& input) {
    const StartReport& h = HeardWithoutPicture;
    char line[600];
    if (h.unknown_vis >= 0) {
        const char* name = OtherModeName(h.unknown_vis);
        // An extended header's code as mode tables write it, in hex.
        char vis[16];
        std::snprintf(vis, sizeof vis, h.unknown_vis > 0xFF ? "%04Xh" : "%d", h.unknown_vis);
        std::snprintf(line, sizeof line,
                      "tevano receive: %s: VIS %s at %.2f s: %s%snot a mode of this station\n",
                      input.c_str(), vis, h.unknown_vis_s, name, *name ? ", " : "");
    } else if (h.other_mode >= 0) {
        std::snprintf(line, sizeof line,
                      "tevano receive: %s: a %s header at %.2f s, not the mode asked for\n",
                      input.c_str(), ModeTable[h.other_mode].ShortName, h.other_mode_s);
    } else if (h.unconfirmed_mode >= 0) {
        std::snprintf(line, sizeof line,
                      "tevano receive: %s: a %s header at %.2f s, but no line syncs followed\n",
                      input.c_str(), ModeTable[h.unconfirmed_mode].ShortName, h.unconfirmed_s);
    } else if (h.unread_header) {
        std::snprintf(line, sizeof line,
                      "tevano receive: %s: a header at %.2f s whose code could not be read\n",
                      input.c_str(), h.unread_header_s);
    } else if (h.tones < 1000) {
        std::snprintf(line, sizeof line, "tevano receive: %s: no SSTV signal\n", input.c_str());
    } else {
        std::snprintf(line, sizeof line,
                      "tevano receive: %s: tones, but no header and no line syncs of a mode "
                      "this station receives\n",
                      input.c_str());
    }
    TerminalErr(line);
}

Outcome ReceiveRecording(const CommandLine& cl, const std::string& input, const std::string& dir) {
    Outcome out;
    const bool png = cl.format == PictureFormat::Png ||
                     (cl.format == PictureFormat::Unset && StationProfile == Profile::Standard);
    MachineOptions o = cl.machine;
    o.audio_in = input;
    o.headless = true;
    o.pacing = Pacing::Free;
    o.end_when_idle = true;
    std::string error;
    if (!MachineStart(o, error)) {
        TerminalErr("tevano receive: " + error + "\n");
        out.unusable = true;
        return out;
    }
    // Recordings come from stations whose line rate differs slightly from ours: the standard
    // profile follows it with the fit to all the syncs (switch off), the original re-aligns on
    // every sync (switch on).
    int16_t sync = cl.sync >= 0 ? cl.sync : StationProfile == Profile::Standard ? 0 : 1;
    PrepareBatchReception(sync, InputEndKey);
    ReceptionProgressHook = BatchProgress;
    InstallReadingObserver();
    last_progress_s = -1;
    receiving = input_gone = false;

    const std::string stem = Stem(input);
    int next_number = 1;
    const int16_t forced = cl.mode.empty() ? -1 : ModeOfShortName(cl.mode.c_str());
    ForcedMode = forced;
    HeardWithoutPicture = StartReport{};
    try {
        for (;;) {
            PrepareReception();
            ReceiverState.StandbyFlag = 1;
            ResetPalette();
            ClearPictureArea();
            if (forced >= 0 && SstvMode != forced) SelectMode(forced);
            if (WaitForStartSignal() == 0 || MachineInputEnded()) break;
            double start_s = MachineTimeSeconds();
            int16_t mode = SstvMode;
            int stop_hz = 1200 - FrequencyOffset;  // the stop bit, or what the syncs gave
            AlignedThisLine = 0;
            BeginPictureWatch(stop_hz, true);
            receiving = true;
            unconfirmed = false;
            ReceiveResult r = ReceiveLines(ReceiveEntry::Begin);
            receiving = false;
            if (unconfirmed && !input_gone) {
                EndPictureWatch();
                HeardWithoutPicture.unconfirmed_mode = mode;
                HeardWithoutPicture.unconfirmed_s = start_s;
                if (r == ReceiveResult::KeyAtLineEnd) break;
                continue;
            }
            // A recording may end within the last line period; the picture is whole all the same.
            FinishScanLayout();
            PictureReport report = WatchedPicture();
            EndPictureWatch();
            if (r == ReceiveResult::PictureDone && !input_gone) report.fsk_id = ListenForFskId();
            bool cut = input_gone;
            int rows = r == ReceiveResult::PictureDone && !cut ? ModeTable[mode].LineCount
                                                               : CurrentRow - 47;
            LastLine = static_cast<int16_t>(ModeTable[mode].LineCount + 48);  // saved whole
            std::string path = FreeName(dir, stem, mode, png ? ".png" : ".bmp", next_number);
            ClearProgress();
            SaveFailure failure;
            // The number stays with the lost picture, so that the names still tell the order.
            ++next_number;
            int16_t saved = png ? WritePicturePngSilently(path.c_str(), LastLine, failure)
                                : WriteBmpSilently(path.c_str(), 160, 48, 480,
                                                   PlaneRowAfter(LastLine), failure);
            if (saved == 0) {
                ++out.pictures;
                char note[64] = "";
                if (rows > ModeTable[mode].LineCount) rows = ModeTable[mode].LineCount;
                if (rows < ModeTable[mode].LineCount && (r != ReceiveResult::PictureDone || cut))
                    std::snprintf(note, sizeof note, "  (%s: %d of %d lines)",
                                  cut ? "capture device lost" : "recording ended", rows,
                                  ModeTable[mode].LineCount);
                TerminalOut(Format("%9.2f s  %s  stop bit %4d Hz  %s%s", start_s,
                                   ModeTable[mode].ShortName, stop_hz, path.c_str(), note) +
                            ReportFields(report) + "\n");
                report.files.push_back(path);
                if (!cl.on_picture.empty()) RunPictureProgram(report.files);
            } else {
                ReportLostPicture(start_s, mode, path, failure);
                ++out.lost;
            }
            if (!cl.log_file.empty()) {
                std::string error;
                if (!AppendReport(cl.log_file, report, error))
                    TerminalErr("tevano receive: the reception log could not be written: " + error +
                                "\n");
            }
            if (r == ReceiveResult::KeyAtLineEnd || cut) break;
        }
    } catch (const MachineRunEnded& e) {
        if (e.status != 0) {
            ClearProgress();
            ReceptionProgressHook = nullptr;
            RemoveReadingObserver();
            MachineStop();
            out.unusable = true;
            return out;
        }
    }
    ClearProgress();
    ReceptionProgressHook = nullptr;
    RemoveReadingObserver();
    MachineStop();
    if (input_gone) {
        TerminalErr("tevano receive: " + input + ": the capture device was lost (" +
                    input_gone_reason + ")\n");
        out.unusable = true;
    } else if (out.pictures + out.lost == 0) {
        ReportNothingStarted(input);
    }
    return out;
}
}  // namespace

int RunReceive(const CommandLine& cl) {
    ApplyProfileOption(cl);
    Unattended = UnattendedSettings{false, 0, cl.log_file, cl.on_picture};
    if (!cl.mode.empty() && ModeOfShortName(cl.mode.c_str()) < 0) {
        TerminalErr("tevano receive: unknown mode '" + cl.mode + "'; use " + ModeNamesText() +
                    "\n");
        return 2;
    }
    if (cl.inputs.empty()) {
        TerminalErr(
            "tevano receive: give one or more recordings (files, or - for raw PCM on "
            "stdin); see tevano --help\n");
        return 2;
    }
    std::string dir;
    if (!cl.output_dir.empty()) {
        dir = cl.output_dir;
        if (dir.back() != '/' && dir.back() != '\\') dir += '/';
    } else {
        char buf[PictureDirectorySize];
        if (PictureDirectory("RECV_STV", buf, sizeof buf) != 0) {
            TerminalErr("tevano receive: RECV_STV is longer than 80 characters; give -o DIR\n");
            return 2;
        }
        dir = buf;
    }
    if (dir.size() > 400) {
        TerminalErr("tevano receive: the directory name is longer than 400 characters: " + dir +
                    "\n");
        return 2;
    }
    if (!DirectoryWritable(dir)) {
        TerminalErr("tevano receive: cannot write pictures into " + dir + " (" +
                    std::strerror(DosLastError()) + ")\n");
        return 2;
    }
    int pictures = 0, lost = 0;
    bool unusable = false;
    for (const std::string& input : cl.inputs) {
        Outcome o = ReceiveRecording(cl, input, dir);
        pictures += o.pictures;
        lost += o.lost;
        unusable = unusable || o.unusable;
    }
    if (lost > 0) {
        TerminalErr("tevano receive: " + std::to_string(lost) + " of " +
                    std::to_string(lost + pictures) + " pictures could not be saved\n");
        return 3;
    }
    if (unusable) return 2;
    if (pictures == 0) {
        TerminalErr("tevano receive: no picture found\n");
        return 1;
    }
    return 0;
}
