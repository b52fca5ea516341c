// `tevano send`: a picture file (BMP or PNG) to an SSTV recording (or a playback device),
// headless: the picture is loaded onto the plane as the station would show it, keeping its full
// colour beside the plane for the transmission, the mode made current, and the transmission run
// on the machine exactly as the station runs it, with push-to-talk if asked.
#include <cstdio>
#include <string>
#include <vector>

#include "compose/picture_file.h"
#include "compose/station_label.h"
#include "core/auto_save.h"
#include "core/clock_profile.h"
#include "core/commands.h"
#include "core/profile.h"
#include "core/profile_option.h"
#include "core/receiver_state.h"
#include "core/run_end.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "files/bmp.h"
#include "files/png_file.h"
#include "files/settings.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/terminal.h"
#include "signal/sample_clock.h"
#include "sstv/fsk_id.h"
#include "sstv/mode_table.h"
#include "sstv/receive.h"
#include "sstv/transmit.h"

namespace {

// A PNG picture, decoded whole before anything is sent.
struct PngPicture {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
};

// A BMP larger than the plane (up to 800 x 616), or larger than the picture area for a mode
// whose picture is, read whole into `png` as a PNG is: sent from its own pixels.
bool LargeBmpReadable(const std::string& path, PngPicture& png, std::string& error) {
    RgbPicture24 picture;
    std::string why;
    if (ReadSendPicture(path.c_str(), picture, why)) {
        png.rgb = std::move(picture.rgb);
        png.width = picture.width;
        png.height = picture.height;
        return true;
    }
    error = path + ": not a picture that can be sent: " + why;
    return false;
}

// The whole read that ReadBmp makes, done first without drawing, so that a bad file gets its
// reason on the terminal instead of a dialog that waits for a key nobody can press. A PNG file
// is decoded into `png` here.
bool PictureReadable(const std::string& path, int16_t mode, PngPicture& png, std::string& error) {
    if (IsPngName(path.c_str())) {
        std::string why;
        if (ReadPngFile(path.c_str(), LargestPictureWidth, LargestPictureHeight, png.rgb, png.width,
                        png.height, why))
            return true;
        error = path + ": not a picture that can be sent: " + why;
        return false;
    }
    BmpInfo info;
    uint8_t palette[1024];
    BmpFault fault;
    int h = OpenBmp(path.c_str(), info, palette, fault);
    if (h >= 0) {
        fault = ReadBmpRows(h, info, nullptr);
        DosClose(h);
    }
    const bool standard = StationProfile == Profile::Standard;
    if (standard && fault == BmpFault::TooLarge) return LargeBmpReadable(path, png, error);
    if (standard && fault == BmpFault::None && ModeHasLargePicture(mode) && info.bits == 24 &&
        BmpDrawable(info) && !FitsPictureArea(info.width, info.rows))
        return LargeBmpReadable(path, png, error);
    std::string why;
    if (fault == BmpFault::CannotOpen) {
        error = path + ": " + BmpFaultText(fault);
        return false;
    }
    if (fault != BmpFault::None)
        why = BmpFaultText(fault);
    else if (!BmpDepthSupported(info.bits))
        why = std::to_string(info.bits) + " bits per pixel (1, 4, 8 or 24 are read)";
    else if (info.rows < 0)
        why = "stored top row first, which --profile original does not draw";
    else if (!BmpDrawable(info))
        why =
            "no pixels (" + std::to_string(info.width) + " x " + std::to_string(info.height) + ")";
    if (why.empty()) return true;
    error = path + ": not a picture that can be sent: " + why;
    return false;
}

// A BMP of a small mode's own size (Robot 12's 160 x 120), drawn on the plane at that size, is
// kept at it as a PNG of that size is, and shown enlarged; one of another size is sent scaled.
void KeepBmpOfModeSize(const std::string& path, const ModeRow& row) {
    BmpInfo info;
    uint8_t palette[1024];
    BmpFault fault;
    int h = OpenBmp(path.c_str(), info, palette, fault);
    if (h < 0) return;
    DosClose(h);
    int32_t height = info.height < 0 ? -info.height : info.height;
    if (info.width != row.Width || height != row.LineCount) return;
    int16_t left, top;
    BmpPlacement(info.width, height, left, top);
    std::vector<uint8_t> rgb = TrueColourRect(left, top, static_cast<int16_t>(left + info.width),
                                              static_cast<int16_t>(top + height));
    ShowLargeRgbPicture(rgb.data(), info.width, height);
}

int Fail(const std::string& text) {
    TerminalErr("tevano send: " + text + "\n");
    return 2;
}

// Why ReadBmp refused a file that passed PictureReadable (it changed in between).
int ReadFailed(const std::string& picture, BmpFault fault) {
    return Fail(picture + ": " + BmpFaultText(fault) + "; nothing was sent");
}
}  // namespace

int RunSend(const CommandLine& cl) {
    ApplyProfileOption(cl);
    if (cl.inputs.size() != 1)
        return Fail("give one picture, for example: tevano send PICTURE.bmp --mode r36 -o OUT.wav");
    if (cl.mode.empty())
        return Fail("give the mode with --mode NAME: " + std::string(ModeNamesText()));
    const int16_t mode = ModeOfShortName(cl.mode.c_str());
    if (mode < 0) return Fail("unknown mode '" + cl.mode + "'; use " + ModeNamesText());
    MachineOptions o = cl.machine;
    if (!cl.output_file.empty()) o.audio_out = cl.output_file;
    if (o.audio_out.empty()) return Fail("give the output with -o OUT.wav (or .flac, ...)");
    const std::string& picture = cl.inputs[0];
    std::string error;
    PngPicture png;
    if (!PictureReadable(picture, mode, png, error)) return Fail(error);

    if (!cl.call_sign.empty() && !CallSignAccepted(cl.call_sign.c_str()))
        return Fail("--call '" + cl.call_sign + "': " + CallSignRule());

    o.audio_in.clear();
    o.headless = true;
    // Every picture sent carries the station's call sign: --call, else stv_conf.dat here, read
    // before any device is opened.
    std::string call = cl.call_sign;
    if (call.empty()) {
        MachineOptions files_only;
        if (!MachineStart(files_only, error)) return Fail(error);
        int16_t read = ReadStationSettings();
        MachineStop();
        if (read != 0)
            return Fail("stv_conf.dat in this directory is faulty; correct it, or give --call");
        if (!ReceiverState.NoCallSign) call = StationCallSign;
    }
    // A recording may be labelled later; what goes on the air identifies the station.
    bool on_air = !o.ptt.empty() || MachineAudioName(o.audio_out, true) == AudioNameKind::Device;
    if (call.empty() && on_air)
        return Fail(
            "no call sign: what goes on the air carries the station's call sign; give --call "
            "CALL or put it on line 2 of stv_conf.dat; nothing was sent");
    if (!MachineStart(o, error)) return Fail(error);
    if (call.empty())
        TerminalErr(
            "tevano send: no call sign (stv_conf.dat or --call): the recording is written "
            "without the station label\n");
    int status = 0;
    bool sending = false;
    BmpFault read_fault = BmpFault::None;
    try {
        ChooseClockProfile();
        ResetSerialController();
        ResetPalette();
        SetGraphicsDisplay(1);
        ClearPlane();
        const ModeRow& row = ModeTable[mode];
        const bool own_size =
            ModeHasOwnSizePicture(mode) && png.width == row.Width && png.height == row.LineCount;
        const bool large_picture =
            png.width > BmpMaxWidth || png.height > BmpMaxHeight ||
            (ModeHasLargePicture(mode) && !FitsPictureArea(png.width, png.height));
        if (!png.rgb.empty() && (own_size || large_picture)) {
            ShowLargeRgbPicture(png.rgb.data(), png.width, png.height);
        } else if (!png.rgb.empty()) {
            ShowRgbPicture(png.rgb.data(), png.width, png.height);
        } else if (ReadBmp(picture.c_str(), &read_fault) != 0) {
            MachineStop();
            return ReadFailed(picture, read_fault);
        } else if (ModeHasOwnSizePicture(mode)) {
            KeepBmpOfModeSize(picture, row);
        }
        if (!call.empty()) StampStationLabel(call.c_str());
        ApplyStationIdOptions(cl);
        StationIds.call = call;
        SetDefaultLineAdjust();  // the sound card's clock is exact: no timing file
        SelectMode(mode);
        NewLineLatch = 1;  // as the station leaves it on its way to sending
        sending = true;
        double start = MachineTimeSeconds();
        int16_t result = TransmitPicture();
        double seconds = MachineTimeSeconds() - start;
        std::string fault;
        bool failed = MachineTransmitFault(&fault);
        MachineStop();
        char line[160];
        if (failed) {
            std::snprintf(line, sizeof line, "%.2f s", seconds);
            TerminalErr("tevano send: the transmission failed after " + std::string(line) + ": " +
                        fault + "; " + TransmitterStateText() + "\n");
            return 3;
        }
        std::snprintf(line, sizeof line, "%s: %s, %.2f s%s\n", o.audio_out.c_str(),
                      ModeTable[mode].Name, seconds,
                      result == 0 ? "" : ", aborted by a key (the tail was sent)");
        TerminalOut(line);
        status = result == 0 ? 0 : 1;
    } catch (const MachineRunEnded& e) {
        MachineStop();
        // ReadBmp's message 3 waits for a key that a headless run never gets.
        if (!sending && e.status == 0 && read_fault != BmpFault::None)
            return ReadFailed(picture, read_fault);
        if (!sending && e.status == 0)
            return Fail(picture + ": the run ended before sending; nothing was sent");
        if (e.status > 128) TerminalErr("tevano send: " + SignalEndText(e.status) + "\n");
        status = e.status != 0 ? e.status : 1;
    }
    return status;
}
