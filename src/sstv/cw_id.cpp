/*
 * Turns the call sign into a list of tone and silence stretches counted in dots, then plays that
 * list. CwElements builds the list through CodeOf and Add; SendCwIdAtEnd converts each stretch to
 * milliseconds and either plays the tone or waits it out. The sample clock runs at the millisecond
 * divisor meanwhile, and it and the timer's mode are set back before returning, even when the
 * transmitter fails midway.
 */
#include "sstv/cw_id.h"

#include <cctype>
#include <cstring>

#include "core/clock_profile.h"
#include "platform/io.h"
#include "platform/timer.h"
#include "signal/sample_clock.h"
#include "sstv/fsk_id.h"
#include "sstv/mode_table.h"
#include "sstv/tone_generator.h"

namespace {
struct MorseSign {
    char c;
    const char* code;
};
constexpr MorseSign Signs[] = {
    {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},  {'D', "-.."},   {'E', "."},     {'F', "..-."},
    {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
    {'M', "--"},    {'N', "-."},     {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
    {'S', "..."},   {'T', "-"},      {'U', "..-"},   {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
    {'Y', "-.--"},  {'Z', "--.."},   {'0', "-----"}, {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
    {'4', "....-"}, {'5', "....."},  {'6', "-...."}, {'7', "--..."}, {'8', "---.."}, {'9', "----."},
    {'/', "-..-."}, {'?', "..--.."},
};

const char* CodeOf(char c) {
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const MorseSign& s : Signs)
        if (s.c == u) return s.code;
    return nullptr;
}

// Merges a stretch into the last one when both are on or both are off, so the list alternates
// between tone and silence.
void Add(std::vector<CwElement>& out, bool on, int dots) {
    if (!out.empty() && out.back().on == on)
        out.back().dots += dots;
    else
        out.push_back({on, dots});
}
}  // namespace

std::vector<CwElement> CwElements(const std::string& text) {
    std::vector<CwElement> out;
    bool word_gap = false;
    for (char c : text) {
        if (c == ' ') {
            // A space only sets a flag, so repeated spaces make one gap and leading or trailing
            // ones add nothing: "E T" gives on 1, off 7, on 3.
            word_gap = !out.empty();
            continue;
        }
        const char* code = CodeOf(c);
        // Skipping comes before any gap is added and leaves the flag set, so a dropped character
        // neither lengthens nor loses a word gap.
        if (!code) continue;
        if (!out.empty()) Add(out, false, word_gap ? 7 : 3);
        word_gap = false;
        for (const char* s = code; *s; ++s) {
            if (s != code) Add(out, false, 1);
            Add(out, true, *s == '-' ? 3 : 1);
        }
    }
    return out;
}

void SendCwIdAtEnd() {
    if (StationIds.cw_tone_hz <= 0 || TransmitterFailed()) return;
    std::vector<CwElement> elements = CwElements(StationIds.call);
    if (elements.empty()) return;
    const uint16_t dot_ms = 1200 / CwWordsPerMinute;
    uint16_t line_divisor = static_cast<uint16_t>(ModeDivisor);
    StartSampleClock(ClockProfile.MillisecondDivisor);
    // A dot's gap before the first sign, so that the call does not run into the tail.
    elements.insert(elements.begin(), CwElement{false, 3});
    for (const CwElement& e : elements) {
        // A dot is 1200 / 20 = 60 ms, so a dash lasts 180 ms and a word gap 420 ms.
        uint16_t ms = static_cast<uint16_t>(e.dots * dot_ms);
        if (e.on) {
            // Counter 2 back in square-wave mode sounds from the count written after it.
            OutPort(port::TimerControl, 0xB6);
            PlayTone(static_cast<int16_t>(StationIds.cw_tone_hz), ms);
        } else {
            // Counter 2 out of square-wave mode: the tone stops while the transmitter stays keyed.
            OutPort(port::TimerControl, 0xB0);
            WaitTicksSince(TickCount, ms);
        }
        if (TransmitterFailed()) break;
    }
    // The key up again as KeyTransmitter leaves it, for the release that follows.
    OutPort(port::TimerControl, 0xB6);
    StartSampleClock(line_divisor);
}
