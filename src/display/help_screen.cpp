/*
 * Prints the key help as text and paints colour charts on the graphics plane beside it. Each chart
 * is an outline with a Fill inside it, whose lambda turns a pixel position into a palette index.
 * The indices follow the order in which ResetPalette loads the entries, red * 32 + green * 4 +
 * blue, so the palette must already be loaded for the colours to match their labels.
 */
#include "display/help_screen.h"

#include "core/profile.h"
#include "display/console.h"
#include "display/plane.h"
#include "display/texts.h"

namespace {
// The key lines, then the display line in its three parts.
constexpr TextId HelpLines[] = {
    TextId::HelpModeKey,    TextId::HelpSlowerKey,   TextId::HelpFasterKey,
    TextId::HelpSyncKey,    TextId::HelpSaveKey,     TextId::HelpComposeKey,
    TextId::HelpSendKey,    TextId::HelpViewKey,     TextId::HelpAdjustKeys,
    TextId::HelpQuitKeys,   TextId::HelpDisplayLead, TextId::HelpDisplayName,
    TextId::HelpDisplayEnd,
};

// Fills x0..x1, y0..y1 row by row from the top, each row left to right.
template <typename Value>
void Fill(int16_t x0, int16_t y0, int16_t x1, int16_t y1, Value value) {
    for (int16_t y = y0; y <= y1; ++y)
        for (int16_t x = x0; x <= x1; ++x) WritePixel(x, y, static_cast<int16_t>(value(x, y)));
}

void Label(int column, int row, const char* text) {
    MoveCursor(column, row);
    PrintRaw(text);
}

void DigitLabels(int column, int first_row, int count) {
    for (int i = 0; i < count; ++i) {
        MoveCursor(column, first_row + i);
        Print("%d", i);
    }
}
}  // namespace

void ShowHelpScreen() {
    PrintRaw("\n\r");
    PrintRaw(ScreenText(TextId::HelpTitle));
    PrintRaw("\x1b[m\n\r");
    // `id` is a copy, so the exchange below leaves the table as it is.
    for (TextId id : HelpLines) {
        // The standard station names its mode list beside the mode key, on the same row.
        if (id == TextId::HelpModeKey && StationProfile == Profile::Standard)
            id = TextId::HelpModeKeys;
        PrintRaw(ScreenText(id));
    }

    SetGraphicsDisplay(1);

    // The spacing is uneven because a step is 20 pixels wide, which is two and a half text columns
    // of 8 pixels.
    Label(7, 16, "0 1  2 3  4 5  6 7");

    // The outline lies one pixel outside the filled area on each side, so the fill does not
    // overwrite it.
    DrawOutline(39, 255, 200, 276, 0xFF);
    Label(4, 17, "R");
    Fill(40, 256, 199, 275, [](int x, int) { return ((x - 40) / 20) * 32; });

    Label(4, 19, "G");
    DrawOutline(39, 287, 200, 308, 0xFF);
    Fill(40, 288, 199, 307, [](int x, int) { return ((x - 40) / 20) * 4; });

    Label(4, 21, "B");
    DrawOutline(39, 319, 200, 340, 0xFF);
    // Blue has four levels against eight for red and green, so its steps are 40 pixels wide in a
    // bar of the same length.
    Fill(40, 320, 199, 339, [](int x, int) { return (x - 40) / 40; });

    Label(1, 23, "GRAY");
    DrawOutline(39, 351, 200, 372, 0xFF);
    // Each blue level serves two neighbouring steps, so the greys are approximate. At x = 145, k
    // is 5 and blue is 2, giving 160 + 20 + 2 = 182.
    Fill(40, 352, 199, 371, [](int x, int) {
        int k = (x - 40) / 20;
        return k * 32 + k * 4 + (x - 40) / 40;
    });

    DrawOutline(275, 255, 404, 384, 0xFF);
    Label(31, 16, "R*G  0 1 2 3 4 5 6 7");
    DigitLabels(34, 17, 8);
    // Red grows to the right and green downwards in cells of 16 pixels, the height of a text row,
    // so the digits line up. Pixel (313, 306) has red 2 and green 3, index 76.
    Fill(276, 256, 403, 383,
         [](int x, int y) { return ((x - 276) / 16) * 32 + ((y - 256) / 16) * 4; });

    DrawOutline(483, 239, 612, 304, 0xFF);
    Label(57, 15, "R*B  0 1 2 3 4 5 6 7");
    DigitLabels(60, 16, 4);
    Fill(484, 240, 611, 303, [](int x, int y) { return ((x - 484) / 16) * 32 + (y - 240) / 16; });

    DrawOutline(483, 319, 612, 384, 0xFF);
    Label(57, 20, "G*B  0 1 2 3 4 5 6 7");
    DigitLabels(60, 21, 4);
    Fill(484, 320, 611, 383, [](int x, int y) { return ((x - 484) / 16) * 4 + (y - 320) / 16; });

    MoveCursor(2, 24);
    PrintRaw("\n\r");
    PrintRaw(ScreenText(TextId::HitAnyKey));
}
