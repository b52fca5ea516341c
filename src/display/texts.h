// Every text the station shows, one table per language (texts_ja.cpp, texts_en.cpp), both of
// the same shape: one entry per TextId, in its order. A text stands in the same place in every
// language and takes no more cells there than the Japanese one, so a translation never moves or
// overwrites anything on the screen; tests check both for every entry.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "display/language.h"

enum class TextId : uint16_t {
    // The help screen, row by row; one text of three makes up the display line.
    HelpTitle,
    HelpModeKey,
    HelpSlowerKey,
    HelpFasterKey,
    HelpSyncKey,
    HelpSaveKey,
    HelpComposeKey,
    HelpSendKey,
    HelpViewKey,
    HelpAdjustKeys,
    HelpQuitKeys,
    HelpDisplayLead,
    HelpDisplayName,
    HelpDisplayEnd,
    HitAnyKey,
    // The numbered messages of ShowMessage, 0 to 10; 10 is a format with the mode's short name.
    Message0,
    Message1,
    Message2,
    Message3,
    Message4,
    Message5,
    Message6,
    Message7,
    Message8,
    Message9,
    Message10,
    // The status line: the labels of f･4 ... f･10 (six cells each) and two live fields.
    LabelSlower,
    LabelFaster,
    LabelSync,
    LabelSave,
    LabelCompose,
    LabelSend,
    LineAdjustField,
    LinePeriodField,
    // The main loop's prompts and notices.
    StoppedPrompt,
    TransmitStandbyPrompt,
    SendingNotice,
    SavingNotice,
    SavedNotice,
    SaveNoticeEnd,
    NoCallSignNotice,
    InputLostNotice,
    SendStoppedKeyed,
    SendStoppedLost,
    // Start and header detection.
    StartWaitPrompt,
    StartWaitAvtPrompt,
    SyncSearchPrompt,
    SyncFoundNotice,
    VisFoundNotice,
    VisUnknownMode,
    VisModeNotice,
    // Composing, the file list and the viewer.
    ComposeMenu,
    RangePrompt,
    PlacingNotice,
    LoadingNotice,
    FileListHeading,
    FileListSend,
    FileListView,
    ViewerPrompt,
    ViewerDeleteHint,
    DeleteFailed,
    TextWritingMenu,
    // The mode list (f･2) and its line on the help screen, in place of the mode key's line.
    ModeListHeading,
    HelpModeKeys,
    // Start-up: the clock error measurement and the settings files.
    ClockTitle,
    ClockAbout,
    ClockExact,
    ClockMeasuring,
    ClockNoError,
    ClockError,
    SettingsFaulty,
    CallSignFaulty,
    ColourLevelFaulty,
    TimingFaulty,
    // The refused call sign's explanation: 1, 2 + credit + 3, 4 + credit + 5. Stored scrambled.
    Refusal1,
    Refusal2,
    Refusal3,
    Refusal4,
    Refusal5,
    Count
};
constexpr size_t TextCount = static_cast<size_t>(TextId::Count);

// A table entry: UTF-8, with escape sequences and printf conversions as the station writes it.
struct TextEntry {
    TextId id;
    const char* utf8;
};
using TextTable = std::array<TextEntry, TextCount>;

extern const TextTable JapaneseTexts;
extern const TextTable EnglishTexts;
const TextTable& TextsOf(Language language);

// The text in StationLanguage as the console takes it (Shift-JIS), converted once per run.
const char* ScreenText(TextId id);
// The UTF-8 text of one language, unscrambled.
std::string TextUtf8(Language language, TextId id);

// True when every entry stands at its own place in the order of TextId.
consteval bool TableIsComplete(const TextTable& table) {
    for (size_t i = 0; i < TextCount; ++i)
        if (table[i].id != static_cast<TextId>(i) || table[i].utf8 == nullptr) return false;
    return true;
}

// The refusal texts are stored with every byte lowered by one addend, so that they do not stand
// in the program as text. No UTF-8 text holds the byte D3h, so none of them becomes 0.
constexpr uint8_t TextAddend = 0xD3;
constexpr bool IsScrambled(TextId id) {
    return id >= TextId::Refusal1 && id <= TextId::Refusal5;
}

template <size_t N>
struct ScrambledText {
    char bytes[N];
};
template <size_t N>
consteval ScrambledText<N> Scramble(const char (&plain)[N]) {
    ScrambledText<N> out{};
    for (size_t i = 0; i + 1 < N; ++i) {
        out.bytes[i] = static_cast<char>(static_cast<uint8_t>(plain[i]) - TextAddend);
        if (out.bytes[i] == 0) throw "text holds the addend byte";  // not a constant: an error
    }
    out.bytes[N - 1] = 0;
    return out;
}
