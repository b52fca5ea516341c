// The languages of the station's texts, and how the one in force is chosen.
#pragma once
#include <cstdint>
#include <optional>

#include "core/profile.h"

enum class Language : uint8_t { Japanese, English };
constexpr int LanguageCount = 2;

// Program-wide; Japanese until the command line says otherwise.
extern Language StationLanguage;

// --lang when given; otherwise Japanese under the original profile; otherwise the locale's
// message language: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty decides,
// "ja..." Japanese, "en..." English (the language code before "_", "." or "@"), anything else
// (C, POSIX, other languages) Japanese. Null stands for an unset variable.
Language ChooseLanguage(std::optional<Language> requested, Profile profile, const char* lc_all,
                        const char* lc_messages, const char* lang);
// The same with the process's environment.
Language ChooseLanguage(std::optional<Language> requested, Profile profile);
