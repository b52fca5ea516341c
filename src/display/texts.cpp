/*
 * Picks the station's language and serves its texts from that language's table. ChooseLanguage
 * weighs an explicit request, the profile and the locale variables, in that order. TextUtf8 finds
 * an entry by position and undoes the scrambling; ScreenText converts the result and caches it per
 * language. StationLanguage is read at each ScreenText call, so a change affects later calls only.
 */
#include "display/texts.h"

#include <optional>

#include "platform/dos.h"
#include "platform/terminal.h"

Language StationLanguage = Language::Japanese;

namespace {
// The language code of a locale name: what comes before "_", "." or "@".
std::optional<Language> LanguageOfLocale(const char* name) {
    std::string code(name);
    // With no separator find_first_of gives npos and the whole name stays: "ja_JP.UTF-8" and "ja"
    // both give "ja", while "C" matches neither code.
    code = code.substr(0, code.find_first_of("_.@"));
    if (code == "ja") return Language::Japanese;
    if (code == "en") return Language::English;
    return std::nullopt;
}
}  // namespace

Language ChooseLanguage(std::optional<Language> requested, Profile profile, const char* lc_all,
                        const char* lc_messages, const char* lang) {
    if (requested) return *requested;
    if (profile == Profile::Original) return Language::Japanese;
    for (const char* name : {lc_all, lc_messages, lang}) {
        if (!name || !*name) continue;
        // The first one set decides, even when it names a language without a table.
        return LanguageOfLocale(name).value_or(Language::Japanese);
    }
    return Language::Japanese;
}

Language ChooseLanguage(std::optional<Language> requested, Profile profile) {
    return ChooseLanguage(requested, profile, DosGetEnv("LC_ALL"), DosGetEnv("LC_MESSAGES"),
                          DosGetEnv("LANG"));
}

const TextTable& TextsOf(Language language) {
    return language == Language::English ? EnglishTexts : JapaneseTexts;
}

std::string TextUtf8(Language language, TextId id) {
    const char* stored = TextsOf(language)[static_cast<size_t>(id)].utf8;
    std::string text(stored);
    if (IsScrambled(id))
        for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) + TextAddend);
    return text;
}

const char* ScreenText(TextId id) {
    // A slot is filled at its first use and not changed again, so the pointers handed out stay
    // valid when StationLanguage changes.
    static std::optional<std::string> converted[LanguageCount][TextCount];
    std::optional<std::string>& slot =
        converted[static_cast<size_t>(StationLanguage)][static_cast<size_t>(id)];
    if (!slot) slot = Utf8ToShiftJis(TextUtf8(StationLanguage, id));
    return slot->c_str();
}
