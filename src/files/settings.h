// The station settings file stv_conf.dat (call sign and palette levels), and the line reader and
// number conversion that the timing file shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The configured call sign, NUL-terminated, at most 6 characters; "NOCALL" until loaded.
extern char StationCallSign[7];

// The loader's line buffer; a longer line is cut here (the rest of it is still consumed).
constexpr size_t SettingsLineSize = 104;
// The longest number text the conversion looks at; longer values are cut to it.
constexpr size_t SettingsNumberChars = 10;

// Loads stv_conf.dat from the current directory. A missing file is no failure: NoCallSign is
// set and the defaults stay. Returns -1 after printing its message when the file is faulty, and
// also when the configured call sign is the one the station refuses (after its three lines of
// text); the caller then ends the program with status 255.
int16_t ReadStationSettings();

// Reads the next line of the open file `handle` into `buffer` (`size` bytes) and leaves its
// value there: the text before the first space or semicolon, NUL-terminated. A line ends at a
// CR (and the byte after it, normally the LF), at a bare LF, or at the end of the file, so a
// missing line reads as an empty value. Bytes beyond size - 1 are read and dropped. Returns 0.
int16_t ReadSettingsLine(int handle, char* buffer, size_t size);

// The decimal integer at the start of `value` (white space, an optional sign, digits; 0 when
// there are none), as a 32-bit long conversion gives it, reduced to its low 16 bits. Only the
// first SettingsNumberChars characters count.
int16_t ParseSettingsNumber(const char* value);

// The form of a Japanese amateur call sign as the settings file requires it: prefix 7J...7N,
// 8J...8N or JA...JS, a digit third, 5 or 6 characters. 0 ... 3 points, one for each.
int16_t CallSignScore(const char* value);

// The most characters a call sign may have: what the station label's box holds.
constexpr size_t CallSignMaxChars = 6;

// An amateur call sign of the international form, in capitals: a prefix of one or two
// characters (a letter, two letters, a letter and a digit, or a digit and a letter), one digit
// and a suffix of one to four letters, optionally after a prefix and "/" and optionally followed
// by "/P" or "/M". Any length; the label's limit is CallSignAccepted's.
bool ItuCallSign(const char* value);

// Whether line 2 of the settings file (and send's --call) may hold `value`: under the original
// profile the Japanese form (a score of 3); otherwise the international form in at most
// CallSignMaxChars characters.
bool CallSignAccepted(const char* value);

// What CallSignAccepted wants, in words, for messages.
std::string CallSignRule();

// Why sending is disabled, for what the operator is told.
enum class CallSignSource : uint8_t { Configured, NoFile, NoCallLine };
CallSignSource StationCallSignSource();

// Puts the settings back to the defaults (call sign "NOCALL", NoCallSign 0, standard levels).
void ResetStationSettings();
