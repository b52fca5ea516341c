#include "compose/transmit_picture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compose/file_list.h"
#include "compose/picture_directory.h"
#include "compose/picture_file.h"
#include "compose/saved_pixel.h"
#include "compose/station_label.h"
#include "compose/text_writing.h"
#include "core/profile.h"
#include "core/receiver_state.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/messages.h"
#include "display/plane.h"
#include "display/true_colour.h"
#include "files/bmp.h"
#include "files/settings.h"
#include "platform/dos.h"
#include "sstv/mode_table.h"

namespace {
char send_path[PicturePathRoom] = "";
// The standard station's chosen picture read whole, and whether it was fitted to the mode's size
// (a large mode, or a picture larger than the plane) instead of shown whole for a range.
RgbPicture24 send_picture;
bool fitted = false;

// What the outline covers, by plane coordinate.
SavedPixel saved_top[640], saved_bottom[640], saved_left[400], saved_right[400];

struct Box {
    int16_t left, top, right, bottom;
};

int16_t Clip(int16_t v, int16_t lo, int16_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The outline's rectangle from two corners in either order, kept on the plane.
Box Corners(int16_t xa, int16_t ya, int16_t xb, int16_t yb) {
    Box b{xa < xb ? xa : xb, ya < yb ? ya : yb, xa < xb ? xb : xa, ya < yb ? yb : ya};
    b.left = Clip(b.left, 0, 639);
    b.right = Clip(b.right, 0, 639);
    b.top = Clip(b.top, 0, 399);
    b.bottom = Clip(b.bottom, 0, 399);
    return b;
}

// Dashes fixed to the plane: 4 pixels of the background colour, then 12 of the foreground.
int16_t Dash(int16_t v) {
    return (v / 4) % 4 == 0 ? BackgroundPixel : ForegroundPixel;
}

void PrintNotice(const char* word) {
    MoveCursor(1, 25);
    Print("\x1b[7;32m%44s\x1b[7;5;33m%5s%s%5s\x1b[7;32m%18s", "", "", word, "", "");
}

int16_t FileError(int handle) {
    if (handle >= 0) DosClose(handle);
    ShowMessage(3, 1);
    return -1;
}

// The file and its range (HOME_CLR in the menu); the plane is left as it was when no file is
// chosen.
void ChooseFileAndRange() {
    for (;;) {
        if (ChooseSendPicture() != 0) return;
        if (fitted) {
            DrawPictureFrame(SstvMode);
            StampStationLabel(StationCallSign);
            return;
        }
        MoveCursor(1, 25);
        Print("%s", ScreenText(TextId::RangePrompt));
        int16_t x0, y0;
        if (ChooseSendRange(&x0, &y0) == 0) continue;
        PrintNotice(ScreenText(TextId::PlacingNotice));
        LoadSendRange(send_path, x0, y0, static_cast<int16_t>(x0 + RangeWidth - 1),
                      static_cast<int16_t>(y0 + RangeHeight - 1));
        DrawPictureFrame(Robot36);  // the 240-line frame
        StampStationLabel(StationCallSign);
        return;
    }
}
}  // namespace

const char* SendPicturePath() {
    return send_path;
}

int16_t ComposeTransmitPicture() {
    uint8_t menu_line[240];
    for (;;) {
        MoveCursor(1, 25);
        Print("%s", ScreenText(TextId::ComposeMenu));
        SaveTextArea(1, 25, 80, 25, menu_line);
        PrintRaw("\x1b[m");
        bool again = false;
        while (!again) {
            uint16_t k = ReadKey();
            FlushKeyboard();
            switch (k) {
                case key::F1:
                    WriteTextOnPicture();
                    RestoreTextArea(1, 25, 80, 25, menu_line);
                    if (ReceiverState.SendRequest) return 0;
                    break;
                case key::F10:
                    ReceiverState.SendRequest = 1;
                    return 0;
                case key::HomeClr:
                    ChooseFileAndRange();
                    again = true;
                    break;
                case key::Esc:
                    return 0;
                default:
                    break;
            }
        }
    }
}

int16_t ChooseSendPicture() {
    int16_t position = 0;
    char directory[PictureDirectorySize];
    PictureDirectory("SEND_STV", directory, sizeof directory);
    SetGraphicsDisplay(0);
    FileListTitle = 1;
    const bool standard = StationProfile == Profile::Standard;
    // The standard station sends full-colour PNG pictures too, and pictures of the large modes.
    FileChoice choice = standard ? SelectPictureFile(directory, {"*.bmp", "*.png"}, position)
                                 : SelectPictureFile(directory, "*.bmp", position);
    if (choice.outcome != FileOutcome::Chosen) {
        SetGraphicsDisplay(1);
        return -1;
    }
    ClearPlane();
    ClearScreen();
    SetGraphicsDisplay(1);
    std::snprintf(send_path, sizeof send_path, "%s%s", directory, choice.name);
    PrintNotice(ScreenText(TextId::LoadingNotice));
    fitted = false;
    EndLargePicture();
    std::string why;
    if (!standard || !ReadSendPicture(send_path, send_picture, why)) {
        if (standard && IsPngName(send_path)) {
            ShowMessage(3, 1);
            return -1;
        }
        // A BMP file the reader refuses tells why as it always has.
        ReadBmp(send_path);
        return 0;
    }
    // A large mode's picture, or one the plane cannot hold for a range to be chosen over it, is
    // fitted to the mode's size whole.
    if (ModeHasLargePicture(SstvMode) || send_picture.width > BmpMaxWidth ||
        send_picture.height > BmpMaxHeight) {
        fitted = true;
        PlacePictureForMode(send_picture, SstvMode);
        return 0;
    }
    if (IsPngName(send_path))
        ShowRgbPicture(send_picture.rgb.data(), send_picture.width, send_picture.height);
    else
        ReadBmp(send_path);
    return 0;
}

int16_t ChooseSendRange(int16_t* x0, int16_t* y0) {
    int16_t x = TransmitLeft, y = TransmitTop;
    for (;;) {
        int16_t x1 = static_cast<int16_t>(x + RangeWidth - 1);
        int16_t y1 = static_cast<int16_t>(y + RangeHeight - 1);
        DrawRangeOutline(x, y, x1, y1);
        uint16_t k = ReadKey();
        FlushKeyboard();
        EraseRangeOutline(x, y, x1, y1);
        int16_t step = (KeyGroupState(0x0E) & 0x01) ? 10 : 1;
        switch (k) {
            case key::Right:
                x = x + step > RangeMaxX ? RangeMaxX : x + step;
                break;
            case key::Left:
                x = x - step < 0 ? 0 : x - step;
                break;
            case key::Up:
                y = y - step < 0 ? 0 : y - step;
                break;
            case key::Down:
                y = y + step > RangeMaxY ? RangeMaxY : y + step;
                break;
            case key::Ret: {
                // The block the outline covers, the outline's own pixels included; the
                // original station took the block one pixel above and left of it.
                int16_t shift = StationProfile == Profile::Original ? 1 : 0;
                *x0 = static_cast<int16_t>(x - shift);
                *y0 = static_cast<int16_t>(y - shift);
                return 1;
            }
            case key::Esc:
                return 0;
            default:
                break;
        }
    }
}

void DrawRangeOutline(int16_t xa, int16_t ya, int16_t xb, int16_t yb) {
    Box b = Corners(xa, ya, xb, yb);
    for (int16_t x = b.left; x < b.right; ++x) {
        saved_top[x] = SavePixel(x, b.top);
        saved_bottom[x] = SavePixel(x, b.bottom);
    }
    for (int16_t y = b.top; y < b.bottom; ++y) {
        saved_left[y] = SavePixel(b.left, y);
        saved_right[y] = SavePixel(b.right, y);
    }
    for (int16_t x = b.left; x < b.right; ++x) {
        WritePixel(x, b.top, Dash(x));
        WritePixel(x, b.bottom, Dash(x));
    }
    for (int16_t y = b.top; y < b.bottom; ++y) {
        WritePixel(b.left, y, Dash(y));
        WritePixel(b.right, y, Dash(y));
    }
}

void EraseRangeOutline(int16_t xa, int16_t ya, int16_t xb, int16_t yb) {
    Box b = Corners(xa, ya, xb, yb);
    for (int16_t x = b.left; x < b.right; ++x) {
        RestorePixel(x, b.top, saved_top[x]);
        RestorePixel(x, b.bottom, saved_bottom[x]);
    }
    for (int16_t y = b.top; y < b.bottom; ++y) {
        RestorePixel(b.left, y, saved_left[y]);
        RestorePixel(b.right, y, saved_right[y]);
    }
}

namespace {
// LoadSendRange of a PNG picture, from its decoded pixels.
int16_t LoadPngRange(const char* path, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    RgbPicture24 picture;
    std::string why;
    if (!ReadSendPicture(path, picture, why) || picture.width > BmpMaxWidth ||
        picture.height > BmpMaxHeight)
        return FileError(-1);
    ClearPlane();
    ResetPalette();
    int16_t picture_left, picture_top;
    BmpPlacement(picture.width, picture.height, picture_left, picture_top);
    for (int32_t r = 0; r < picture.height; ++r) {
        int32_t py = picture_top + r;
        if (py < top || py > bottom) continue;
        int32_t y = TransmitTop + (py - top);
        for (int32_t j = 0; j < picture.width; ++j) {
            int32_t px = picture_left + j;
            int32_t x = TransmitLeft + (px - left);
            if (px < left || px > right || x < 0 || x >= 640 || y < 0 || y >= 400) continue;
            const uint8_t* c = &picture.rgb[(static_cast<size_t>(r) * picture.width + j) * 3];
            Rgb colour{c[0], c[1], c[2]};
            WritePixel(static_cast<int16_t>(x), static_cast<int16_t>(y),
                       TruncatedPixelValue(colour));
            PutTrueColour(static_cast<int16_t>(x), static_cast<int16_t>(y), colour);
        }
    }
    return 0;
}
}  // namespace

int16_t LoadSendRange(const char* path, int16_t left, int16_t top, int16_t right, int16_t bottom) {
    if (StationProfile == Profile::Standard && IsPngName(path))
        return LoadPngRange(path, left, top, right, bottom);
    BmpInfo info;
    uint8_t palette[1024];
    BmpFault fault;
    int handle = OpenBmp(path, info, palette, fault);
    if (handle < 0) return FileError(handle);
    ClearPlane();

    if (info.bits == 4) {
        BackgroundPixel = 0;
        ForegroundPixel = 0xFF;
    } else if (info.bits == 24) {
        ResetPalette();
    }
    LoadBmpPalette(palette, BmpPaletteEntries(info));
    if (info.bits == 8) ChooseDarkestBrightest();

    // A file that ends early keeps the rows read.
    fault = ReadBmpRows(handle, info, [&](int32_t py, const uint8_t* pixels, const Rgb* colours) {
        if (py < top || py > bottom) return;
        // From row 48: the 240 lines that receivers decode of the 241 sent. The original
        // station put the range's bottom row on row 288, the 241st line, and left row 48 blank.
        int32_t y =
            StationProfile == Profile::Original ? 288 - (bottom - py) : TransmitTop + (py - top);
        if (y < 0 || y >= 400) return;
        for (int32_t j = 0; j < info.width; ++j) {
            int32_t px = info.left + j;
            if (px < left || px > right) continue;
            int32_t x = TransmitLeft + (px - left);
            if (x < 0 || x >= 640) continue;
            WritePixel(static_cast<int16_t>(x), static_cast<int16_t>(y), pixels[j]);
            // The full colour of a 24-bit picture goes with its pixels.
            if (colours)
                PutTrueColour(static_cast<int16_t>(x), static_cast<int16_t>(y), colours[j]);
        }
    });
    if (fault != BmpFault::None) return FileError(handle);
    DosClose(handle);
    return 0;
}
