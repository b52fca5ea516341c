// The text tables: every text in every language, each one standing where the Japanese one
// stands and taking no more cells there; and how the language is chosen.
#include "display/texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace {
// What a text does to the screen: the cells of each row it writes, the cursor moves among its
// escape sequences (attributes may differ between languages, places may not), and the printf
// conversions the caller's arguments must match.
struct Shape {
    std::vector<int> row_cells{0};
    std::vector<std::string> moves;
    std::vector<std::string> conversions;
};

// The text with each conversion formatted from a sample argument, so that widths and
// precisions count as the station prints them.
std::string Expand(const std::string& text, std::vector<std::string>& conversions) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%', ++i;
            continue;
        }
        size_t end = text.find_first_of("sdcu", i + 1);
        std::string spec = text.substr(i, end - i + 1);
        size_t type = spec.find_first_not_of("%-+ #0123456789.");
        conversions.push_back(spec.substr(type));
        char buf[64];
        switch (text[end]) {
            case 's':
                std::snprintf(buf, sizeof buf, spec.c_str(), "05191432.bmp");
                break;
            case 'c':
                std::snprintf(buf, sizeof buf, spec.c_str(), 'S');
                break;
            default:
                if (spec.find('l') != std::string::npos)
                    std::snprintf(buf, sizeof buf, spec.c_str(), 428UL);
                else
                    std::snprintf(buf, sizeof buf, spec.c_str(), -123);
        }
        out += buf;
        i = end;
    }
    return out;
}

Shape ShapeOf(const std::string& utf8) {
    Shape s;
    const std::string sjis = Utf8ToShiftJis(Expand(utf8, s.conversions));
    for (size_t i = 0; i < sjis.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(sjis[i]);
        if (c == 0x1B) {
            size_t end = sjis.find_first_of("ABCDHJKmhlsu", i + 2);
            if (sjis[end] != 'm') s.moves.push_back(sjis.substr(i, end - i + 1));
            i = end;
        } else if (c == '\n') {
            s.row_cells.push_back(0);
        } else if (c == '\r') {
            continue;
        } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            s.row_cells.back() += 2, ++i;  // a double-byte character, two cells
        } else {
            s.row_cells.back() += 1;  // ASCII and half-width katakana
        }
    }
    return s;
}

const char* NameOf(Language language) {
    return language == Language::English ? "en" : "ja";
}
}  // namespace

TEST(Texts, EveryLanguageFitsThePlaceOfTheJapaneseText) {
    for (Language language : {Language::English}) {
        for (size_t i = 0; i < TextCount; ++i) {
            TextId id = static_cast<TextId>(i);
            SCOPED_TRACE(std::string(NameOf(language)) + " text " + std::to_string(i) + ": " +
                         TextUtf8(language, id));
            std::string text = TextUtf8(language, id);
            ASSERT_FALSE(text.empty());
            // Only characters the console can show: nothing is lost on the way to Shift-JIS.
            EXPECT_EQ(ShiftJisToUtf8(Utf8ToShiftJis(text)), text);
            Shape ja = ShapeOf(TextUtf8(Language::Japanese, id)), other = ShapeOf(text);
            EXPECT_EQ(other.conversions, ja.conversions);
            EXPECT_EQ(other.moves, ja.moves);
            ASSERT_EQ(other.row_cells.size(), ja.row_cells.size());
            for (size_t row = 0; row < ja.row_cells.size(); ++row)
                EXPECT_LE(other.row_cells[row], ja.row_cells[row]) << "row " << row;
        }
    }
}

TEST(Texts, RefusalTextsAreNotStoredPlain) {
    for (Language language : {Language::Japanese, Language::English})
        for (TextId id : {TextId::Refusal1, TextId::Refusal4}) {
            std::string plain = TextUtf8(language, id);
            std::string stored = TextsOf(language)[static_cast<size_t>(id)].utf8;
            EXPECT_EQ(stored.size(), plain.size());
            EXPECT_EQ(stored.find(plain.substr(0, 8)), std::string::npos);
        }
}

TEST(Texts, ScreenTextFollowsTheStationLanguage) {
    Language saved = StationLanguage;
    StationLanguage = Language::English;
    EXPECT_STREQ(ScreenText(TextId::LabelSend), " Send ");
    StationLanguage = Language::Japanese;
    EXPECT_EQ(ScreenText(TextId::LabelSend), Utf8ToShiftJis(" 送信 "));
    StationLanguage = saved;
}

TEST(Texts, LanguageFromOptionProfileAndLocale) {
    constexpr auto ja = Language::Japanese, en = Language::English;
    constexpr auto standard = Profile::Standard, original = Profile::Original;
    struct Case {
        std::optional<Language> requested;
        Profile profile;
        const char *lc_all, *lc_messages, *lang;
        Language expected;
    };
    const Case cases[] = {
        {std::nullopt, standard, nullptr, nullptr, nullptr, ja},
        {std::nullopt, standard, nullptr, nullptr, "en_US.UTF-8", en},
        {std::nullopt, standard, nullptr, nullptr, "en", en},
        {std::nullopt, standard, nullptr, nullptr, "ja_JP.eucJP", ja},
        {std::nullopt, standard, nullptr, nullptr, "C.UTF-8", ja},
        {std::nullopt, standard, nullptr, nullptr, "de_DE@euro", ja},
        {std::nullopt, standard, nullptr, nullptr, "english", ja},  // not a language code
        {std::nullopt, standard, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", en},
        {std::nullopt, standard, "ja_JP.UTF-8", "en_GB.UTF-8", "en_US", ja},
        {std::nullopt, standard, "C", nullptr, "en_US.UTF-8", ja},  // LC_ALL decides
        {std::nullopt, standard, "", "", "en_US.UTF-8", en},        // empty counts as unset
        {std::nullopt, original, nullptr, nullptr, "en_US.UTF-8", ja},
        {en, original, nullptr, nullptr, nullptr, en},
        {ja, standard, "en_US.UTF-8", nullptr, nullptr, ja},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLanguage(c.requested, c.profile, c.lc_all, c.lc_messages, c.lang),
                  c.expected)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
}
