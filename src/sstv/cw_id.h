// Our call sign in Morse after a transmission, for the countries that ask for a CW ID: on-off
// keyed tone at 20 words a minute (PARIS timing: a dot 60 ms, a dash three dots, one dot between
// the signs of a character, three between characters).
#pragma once
#include <string>
#include <vector>

constexpr int CwWordsPerMinute = 20;

// One stretch of the keyed tone: on or off for so many dot lengths.
struct CwElement {
    bool on;
    int dots;
};
// The elements of `text` (letters, digits, / and ? ; other characters are left out, a space is
// the gap between words), ending with the last sign's tone.
std::vector<CwElement> CwElements(const std::string& text);
// Sends StationIds.call in Morse when StationIds.cw_tone_hz is set, at the 1 ms tick rate; the
// sample clock is given back at the rate it had.
void SendCwIdAtEnd();
