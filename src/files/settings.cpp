#include "files/settings.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "core/profile.h"
#include "core/receiver_state.h"
#include "display/console.h"
#include "display/plane.h"
#include "platform/dos.h"
#include "platform/terminal.h"

char StationCallSign[7] = "NOCALL";

namespace {
CallSignSource call_sign_source = CallSignSource::Configured;

constexpr char SettingsFileName[] = "stv_conf.dat";
constexpr char SettingsTag[] = "SSTV_CONFIG_FILE";

constexpr int16_t DefaultRed[8] = {0, 36, 72, 108, 144, 180, 216, 252};
constexpr int16_t DefaultGreen[8] = {0, 36, 72, 108, 144, 180, 216, 252};
constexpr int16_t DefaultBlue[4] = {0, 85, 170, 255};

// The refused call sign. It has the accepted form, but the regular Japanese series hand out
// letters only after the district digit, so a suffix of digits belongs to no real station: it
// is kept for trying the settings file out. Stored scrambled, each byte with its own addend,
// so that it does not stand in the program as text.
constexpr std::array<uint8_t, 6> CallSignAddends = {0x5B, 0xC3, 0x17, 0x8E, 0x2D, 0xF1};

consteval std::array<uint8_t, 7> ScrambleCallSign(const char (&plain)[7]) {
    std::array<uint8_t, 7> out{};
    for (size_t i = 0; i < 6; ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) - CallSignAddends[i]);
    out[6] = 0;
    return out;
}
constexpr std::array<uint8_t, 7> StoredCallSign = ScrambleCallSign("JA0000");

// The texts that explain the refusal are stored scrambled in the text tables.
constexpr char CreditText[] = "TEVANO";

bool IsRefusedCallSign(const char* call) {
    char plain[7];
    for (size_t i = 0; i < 7; ++i)
        plain[i] = static_cast<char>(
            static_cast<uint8_t>(StoredCallSign[i] + (i < 6 ? CallSignAddends[i] : 0)));
    return std::strncmp(plain, call, 6) == 0;
}

void PrintRefusal() {
    Print("%s\n", ScreenText(TextId::Refusal1));
    Print("%s%s%s\n", ScreenText(TextId::Refusal2), CreditText, ScreenText(TextId::Refusal3));
    Print("%s%s%s\n", ScreenText(TextId::Refusal4), CreditText, ScreenText(TextId::Refusal5));
}

// Reads one level line; false (after the message) when it is above 255.
bool ReadLevel(int handle, char* line, int16_t& level) {
    ReadSettingsLine(handle, line, SettingsLineSize);
    level = ParseSettingsNumber(line);
    if (level > 255) {
        Print("%s", ScreenText(TextId::ColourLevelFaulty));
        return false;
    }
    return true;
}

int16_t Fail(int handle) {
    DosClose(handle);
    return -1;
}

bool Upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// A prefix of one or two characters: a letter, two letters, a letter and a digit, or a digit
// and a letter.
bool Prefix(std::string_view p) {
    if (p.size() == 1) return Upper(p[0]);
    return p.size() == 2 &&
           ((Upper(p[0]) && (Upper(p[1]) || Digit(p[1]))) || (Digit(p[0]) && Upper(p[1])));
}

// Prefix, district digit, one to four letters; a prefix of two characters is tried before one
// of one (E71AB is E7 1 AB, K1AB is K 1 AB).
bool BaseCallSign(std::string_view s) {
    for (size_t n : {size_t{2}, size_t{1}}) {
        if (s.size() < n + 2 || !Prefix(s.substr(0, n)) || !Digit(s[n])) continue;
        std::string_view suffix = s.substr(n + 1);
        if (suffix.size() > 4) continue;
        bool letters = true;
        for (char c : suffix) letters = letters && Upper(c);
        if (letters) return true;
    }
    return false;
}

// What is wrong with a call sign line that is refused, for the operator's terminal; the text
// screen keeps the station's own two lines.
void ExplainRefusedCallSign(const char* value) {
    std::string why;
    std::string v(value);
    bool lower = false;
    for (char& c : v)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A'), lower = true;
    if (v.empty())
        why = "it is empty (a line 2 that begins with a space or ';' has no value)";
    else if (lower && CallSignAccepted(v.c_str()))
        why = "write it in capitals";
    else if (ItuCallSign(v.c_str()))
        why = "it is longer than the " + std::to_string(CallSignMaxChars) +
              " characters the station label holds";
    else
        why = CallSignRule();
    TerminalErr("tevano: stv_conf.dat, line 2: the call sign '" + std::string(value) +
                "' is refused: " + why +
                ". Put the station's call sign there, or NOCALL to "
                "receive only.\n");
}
}  // namespace

int16_t ReadSettingsLine(int handle, char* buffer, size_t size) {
    if (size == 0) return 0;
    size_t i = 0;
    bool in_value = true;
    for (;;) {
        char c;
        if (DosRead(handle, &c, 1) != 1) break;  // the end of the file ends the line
        if (c == '\r') {
            char lf;
            DosRead(handle, &lf, 1);
            break;
        }
        if (c == '\n') break;
        if (c == ' ' || c == ';') in_value = false;
        if (in_value && i + 1 < size) buffer[i++] = c;
    }
    buffer[i] = 0;
    return 0;
}

int16_t ParseSettingsNumber(const char* value) {
    char text[SettingsNumberChars + 1];
    size_t n = 0;
    while (n < SettingsNumberChars && value[n]) {
        text[n] = value[n];
        ++n;
    }
    text[n] = 0;
    // A decimal conversion to a 32-bit long: white space, sign, digits; saturates on overflow.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 0x80000000LL) v = 0x80000000LL;
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF));
}

int16_t CallSignScore(const char* value) {
    size_t length = std::strlen(value);
    char c0 = length > 0 ? value[0] : 0, c1 = length > 1 ? value[1] : 0,
         c2 = length > 2 ? value[2] : 0;
    int16_t score = 0;
    if (((c0 == '7' || c0 == '8') && c1 >= 'J' && c1 <= 'N') ||
        (c0 == 'J' && c1 >= 'A' && c1 <= 'S'))
        ++score;
    if (c2 >= '0' && c2 <= '9') ++score;
    if (length == 5 || length == 6) ++score;
    return score;
}

bool ItuCallSign(const char* value) {
    std::string_view s(value);
    if (s.size() > 2 && (s.ends_with("/P") || s.ends_with("/M"))) s.remove_suffix(2);
    size_t slash = s.find('/');
    if (slash != std::string_view::npos) {
        std::string_view prefix = s.substr(0, slash);
        // The country's prefix, with a district digit or without (DL/, KH6/).
        if (!prefix.empty() && Digit(prefix.back()) && prefix.size() > 1) prefix.remove_suffix(1);
        if (!Prefix(prefix)) return false;
        s = s.substr(slash + 1);
    }
    return BaseCallSign(s);
}

bool CallSignAccepted(const char* value) {
    if (StationProfile == Profile::Original) return CallSignScore(value) == 3;
    return std::strlen(value) <= CallSignMaxChars && ItuCallSign(value);
}

std::string CallSignRule() {
    if (StationProfile == Profile::Original)
        return "give a Japanese call sign of 5 or 6 characters in capitals: 7J to 7N, 8J to 8N "
               "or JA to JS, then a digit (JA1ABC)";
    return "give an amateur call sign in capitals, at most " + std::to_string(CallSignMaxChars) +
           " characters (what the station label holds): a prefix of one or two characters, a "
           "digit and up to four letters (W1AW, DL1ABC, JA1ABC), optionally with /P, /M or "
           "PREFIX/";
}

CallSignSource StationCallSignSource() {
    return ReceiverState.NoCallSign ? call_sign_source : CallSignSource::Configured;
}

void ResetStationSettings() {
    std::strcpy(StationCallSign, "NOCALL");
    ReceiverState.NoCallSign = 0;
    call_sign_source = CallSignSource::Configured;
    std::memcpy(RedLevels, DefaultRed, sizeof DefaultRed);
    std::memcpy(GreenLevels, DefaultGreen, sizeof DefaultGreen);
    std::memcpy(BlueLevels, DefaultBlue, sizeof DefaultBlue);
}

int16_t ReadStationSettings() {
    int handle = DosOpen(SettingsFileName, DosOpenMode::Read);
    if (handle < 0) {
        ReceiverState.NoCallSign = 1;
        call_sign_source = CallSignSource::NoFile;
        return 0;
    }
    char line[SettingsLineSize];
    ReadSettingsLine(handle, line, sizeof line);
    if (std::strncmp(line, SettingsTag, 16) != 0) {
        Print("%s", ScreenText(TextId::SettingsFaulty));
        return Fail(handle);
    }

    ReadSettingsLine(handle, line, sizeof line);
    // The refused call sign is no international one: it is let through to its own refusal.
    bool refused = std::strlen(line) == 6 && IsRefusedCallSign(line);
    if (std::strncmp(line, "NOCALL", 6) == 0) {
        ReceiverState.NoCallSign = 1;
        call_sign_source = CallSignSource::NoCallLine;
    } else if (!CallSignAccepted(line) && !refused) {
        Print("%s\n", ScreenText(TextId::SettingsFaulty));
        Print("%s", ScreenText(TextId::CallSignFaulty));
        if (StationProfile != Profile::Original) ExplainRefusedCallSign(line);
        return Fail(handle);
    }
    // A longer "NOCALL..." value is cut to the six characters that make it NOCALL.
    std::strncpy(StationCallSign, line, 6);
    StationCallSign[6] = 0;

    if (IsRefusedCallSign(StationCallSign)) {
        PrintRefusal();
        return Fail(handle);
    }

    ReadSettingsLine(handle, line, sizeof line);
    for (int16_t& level : RedLevels)
        if (!ReadLevel(handle, line, level)) return Fail(handle);
    for (int16_t& level : GreenLevels)
        if (!ReadLevel(handle, line, level)) return Fail(handle);
    for (int16_t& level : BlueLevels)
        if (!ReadLevel(handle, line, level)) return Fail(handle);
    DosClose(handle);
    return 0;
}
