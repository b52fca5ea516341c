/*
 * Runs the received-picture browser as two nested loops: the outer one lists the files and loads
 * the chosen picture, the inner one handles keys while it is shown. The inner loop answers Again,
 * which brings the list back, or Leave, which ends the viewer. Row 25 carries the loading notice,
 * the prompt and the SHIFT hint in turn, so the prompt is saved once and restored from that copy.
 */
#include "compose/viewer.h"

#include <cstdio>
#include <cstring>

#include "compose/file_list.h"
#include "compose/picture_directory.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "display/messages.h"
#include "display/plane.h"
#include "files/bmp.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {
constexpr char ClearRow23[] = "\x1b[23;1H\x1b[2K";

// The padding takes 44 + 5 + 5 + 18 = 72 columns, so a word 8 columns wide fills an 80-column row.
void PrintLoadingNotice(const char* word) {
    MoveCursor(1, 25);
    Print("\x1b[7;32m%44s\x1b[7;5;33m%5s%s%5s\x1b[7;32m%18s", "", "", word, "", "");
}

// A failed deletion must not be reported as done: the dialog of the message table, in its
// form, with a text of its own.
void ShowDeleteFailed() {
    ShowNotice(ScreenText(TextId::DeleteFailed), 1);
    SetGraphicsDisplay(1);
}

enum class ViewEnd { Again, Leave };

// The viewing loop over the picture shown from `path`.
ViewEnd ViewShown(const char* path) {
    uint8_t prompt_line[240];
    MoveCursor(40, 25);
    Print("%s", ScreenText(TextId::ViewerPrompt));
    SaveTextArea(1, 25, 80, 25, prompt_line);
    PrintRaw("\x1b[m");
    bool hint_shown = false;
    for (;;) {
        // Row 25 is redrawn only when SHIFT changes, not on every pass.
        bool shift = ShiftStatus() & 0x01;
        if (shift != hint_shown) {
            if (shift) {
                MoveCursor(1, 25);
                Print("\x1b[7;32mSHIFT+%53s%s%5s\x1b[m", "", ScreenText(TextId::ViewerDeleteHint),
                      "");
            } else {
                RestoreTextArea(1, 25, 80, 25, prompt_line);
            }
            hint_shown = shift;
            continue;
        }
        // ReadKey is called only once a key is waiting, so the loop can keep following SHIFT while
        // idle.
        if (!KeyAvailable()) {
            MachineYield();
            continue;
        }
        uint16_t k = ReadKey();
        FlushKeyboard();
        if (k == key::Ret) {
            ResetPalette();
            ClearPlane();
            return ViewEnd::Again;
        }
        if (k == key::Esc) return ViewEnd::Leave;
        if (k != key::ShiftF10) continue;
        uint16_t answer = ShowMessage(7, 0);
        PrintRaw(ClearRow23);
        // Only Y or y deletes; after another answer the picture stays and the loop goes on.
        if (answer != key::UpperY && answer != key::LowerY) continue;
        if (DosDelete(path) != 0) {
            ShowDeleteFailed();
            continue;
        }
        ShowMessage(8, 1);
        PrintRaw(ClearRow23);
        ClearPlane();
        return ViewEnd::Again;
    }
}
}  // namespace

int16_t ViewReceivedPictures() {
    // Kept outside the loop so that it lasts from one listing to the next.
    int16_t position = 0;
    char directory[PictureDirectorySize];
    PictureDirectory("RECV_STV", directory, sizeof directory);
    for (;;) {
        FileListTitle = 0;
        FileChoice choice = SelectPictureFile(directory, "*.bmp", position);
        if (choice.outcome != FileOutcome::Chosen) return -1;
        char path[PicturePathRoom];
        std::snprintf(path, sizeof path, "%s%s", directory, choice.name);
        PrintLoadingNotice(ScreenText(TextId::LoadingNotice));
        ReadBmp(path);
        if (ViewShown(path) == ViewEnd::Leave) return 0;
    }
}
