#include "core/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "display/keyboard.h"

namespace {
struct KeyName {
    const char* name;
    uint16_t code;
};
constexpr KeyName KeyNames[] = {
    {"SPACE", key::Space},  {"RET", key::Ret},
    {"ENTER", key::Ret},    {"ESC", key::Esc},
    {"UP", key::Up},        {"DOWN", key::Down},
    {"LEFT", key::Left},    {"RIGHT", key::Right},
    {"HOME", key::HomeClr}, {"HOME_CLR", key::HomeClr},
    {"CTRL-Q", key::CtrlQ}, {"F1", key::F1},
    {"F2", key::F2},        {"F3", key::F3},
    {"F4", key::F4},        {"F5", key::F5},
    {"F6", key::F6},        {"F7", key::F7},
    {"F8", key::F8},        {"F9", key::F9},
    {"F10", key::F10},
};

bool KeyFromName(const std::string& token, ScriptedKey& k) {
    std::string name = token;
    k.shift = false;
    if (name.rfind("S-", 0) == 0 || name.rfind("SHIFT+", 0) == 0) {
        k.shift = true;
        name = name.substr(name[1] == '-' ? 2 : 6);
    }
    for (const KeyName& kn : KeyNames) {
        if (name == kn.name) {
            k.code = kn.code;
            // SHIFT with a function key gives the 8xxxh code.
            if (k.shift && k.code >= key::F1 && k.code <= key::F10)
                k.code = static_cast<uint16_t>(k.code + 0x2000);
            return true;
        }
    }
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x21) {
        k.code = static_cast<unsigned char>(name[0]);
        return true;
    }
    if (name.rfind("0X", 0) == 0 || name.rfind("0x", 0) == 0) {
        char* end = nullptr;
        long v = std::strtol(name.c_str() + 2, &end, 16);
        if (*end == 0 && v > 0 && v <= 0xFFFF) {
            k.code = static_cast<uint16_t>(v);
            return true;
        }
    }
    return false;
}

bool ParseSeconds(const std::string& text, double& seconds) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || v < 0) return false;
    std::string unit(end);
    if (unit.empty() || unit == "s")
        seconds = v;
    else if (unit == "ms")
        seconds = v / 1000.0;
    else if (unit == "m" || unit == "min")
        seconds = v * 60.0;
    else
        return false;
    return true;
}

struct OptionHelp {
    const char* names;
    const char* text;
};
constexpr OptionHelp OptionTable[] = {
    {"--audio-in FILE|-|DEVICE",
     "audio input: a WAV/FLAC/OGG file, '-' for raw s16le PCM on "
     "stdin, a capture device name or 'default'"},
    {"--raw-rate HZ", "sample rate of raw PCM on stdin (default 48000)"},
    {"--audio-out FILE|DEVICE", "audio output: a WAV/FLAC file or a playback device"},
    {"--out-rate HZ", "sample rate of the audio output (default 48000)"},
    {"--waveform sine|square", "transmit waveform (default sine)"},
    {"--ptt SPEC",
     "push-to-talk: none, rts:/dev/ttyUSB0, dtr:/dev/ttyUSB0, "
     "hamlib:MODEL:PORT or rigctld:HOST:PORT"},
    {"--clock 2457600|1996800", "timer input clock of the machine (default 2457600)"},
    {"--pacing free|realtime", "free: as fast as possible; realtime: follow the audio"},
    {"--speed N", "realtime pacing of a file: N times faster"},
    {"--headless", "no window (the default when there is no display)"},
    {"--window", "open the window (the station's default when there is a display)"},
    {"--scale N", "window scale (default 2)"},
    {"--screenshot FILE.png", "write the screen at exit"},
    {"--text-dump FILE", "write the text screen as UTF-8 at exit"},
    {"--keys SCRIPT", "key script, for example '0.5s:SPACE 40s:F8 RET' (S-F1 is SHIFT+F1)"},
    {"--calendar EPOCH", "calendar start in free pacing, seconds since 1970 (default: now)"},
    {"--audio-clock-ppm PPM",
     "free pacing: the audio input's sample clock ran PPM fast against "
     "the host clock; the calendar keeps host time (for /T)"},
    {"--profile standard|original",
     "standard: as other stations send and expect today (default); original: the first "
     "station exactly"},
    {"--sync / --no-sync", "line sync switch (receive: on by default; station: off)"},
    {"-o DIR|FILE", "receive: directory for pictures (default $RECV_STV or .); send: output"},
    {"--mode r36|r72|avt|sct", "send: the picture mode"},
    {"--call CALLSIGN", "send: the call sign to stamp (default from stv_conf.dat)"},
    {"--list-devices", "list audio capture and playback devices"},
};
}  // namespace

std::string UsageText() {
    std::string s =
        "usage: tevano [OPTIONS] [/T]            the station (window, sound card, keys)\n"
        "       tevano receive [OPTIONS] REC...   decode every picture in recordings ('-': stdin)\n"
        "       tevano send PICTURE.bmp --mode r36|r72|avt|sct -o OUT.wav [OPTIONS]\n"
        "       tevano tones FILE|-               what the station hears, every 10 ms\n"
        "       tevano --help | --version\n\n"
        "options:\n";
    for (const OptionHelp& o : OptionTable) {
        std::string n = o.names;
        s += "  " + n + std::string(n.size() < 28 ? 28 - n.size() : 1, ' ') + o.text + "\n";
    }
    s += "\n/T on the station's command line measures the timer clock error first.\n";
    s += "receive exits 0, 1 when no picture was found, 2 when an input or the output cannot be\n"
         "used, 3 when a picture could not be saved (the reason is printed for each).\n";
    return s;
}

bool ParseKeyScript(const std::string& text, std::vector<ScriptedKey>& keys, std::string& error) {
    double t = 0.0;
    bool first = true;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
        if (i >= text.size()) break;
        size_t j = text.find_first_of(" ,", i);
        std::string token = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? text.size() : j;
        std::string name = token;
        size_t colon = token.find(':');
        if (colon != std::string::npos && colon > 0 &&
            std::isdigit(static_cast<unsigned char>(token[0]))) {
            double at;
            if (!ParseSeconds(token.substr(0, colon), at)) {
                error = "--keys: bad time in '" + token + "'; write it like 0.5s:SPACE or 2m:F8";
                return false;
            }
            t = at;
            name = token.substr(colon + 1);
        } else if (!first) {
            t += 0.2;
        }
        first = false;
        ScriptedKey k{t, 0, false};
        if (!KeyFromName(name, k)) {
            error = "--keys: unknown key '" + name +
                    "'; use SPACE RET ESC UP DOWN LEFT RIGHT HOME CTRL-Q F1..F10, S-F1 for SHIFT, "
                    "a single character, or 0xNNNN";
            return false;
        }
        keys.push_back(k);
    }
    return true;
}

bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& error) {
    int i = 1;
    if (argc > 1) {
        std::string c = argv[1];
        if (c == "receive")
            out.command = Command::Receive, i = 2;
        else if (c == "send")
            out.command = Command::Send, i = 2;
        else if (c == "tones")
            out.command = Command::Tones, i = 2;
    }
    auto value = [&](const char* opt, std::string& v) {
        if (i + 1 >= argc) {
            error = std::string(opt) + " needs a value; see tevano --help";
            return false;
        }
        v = argv[++i];
        return true;
    };
    auto number = [&](const char* opt, double lo, double hi, double& v) {
        std::string s;
        if (!value(opt, s)) return false;
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        if (end == s.c_str() || *end || v < lo || v > hi) {
            error = std::string(opt) + ": '" + s + "' is not a number from " +
                    std::to_string(static_cast<long>(lo)) + " to " +
                    std::to_string(static_cast<long>(hi));
            return false;
        }
        return true;
    };
    MachineOptions& m = out.machine;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        std::string v;
        double d;
        if (a == "--help" || a == "-h")
            out.command = Command::Help;
        else if (a == "--version")
            out.command = Command::Version;
        else if (a == "--audio-in") {
            if (!value("--audio-in", m.audio_in)) return false;
        } else if (a == "--audio-out") {
            if (!value("--audio-out", m.audio_out)) return false;
        } else if (a == "--raw-rate") {
            if (!number("--raw-rate", 8000, 192000, d)) return false;
            m.raw_rate_hz = static_cast<int>(d);
        } else if (a == "--out-rate") {
            if (!number("--out-rate", 8000, 192000, d)) return false;
            m.out_rate_hz = static_cast<int>(d);
        } else if (a == "--waveform") {
            if (!value("--waveform", v)) return false;
            if (v == "sine")
                m.waveform = Waveform::Sine;
            else if (v == "square")
                m.waveform = Waveform::Square;
            else {
                error = "--waveform: '" + v + "'; use sine or square";
                return false;
            }
        } else if (a == "--ptt") {
            if (!value("--ptt", m.ptt)) return false;
            if (m.ptt == "none") m.ptt.clear();
        } else if (a == "--clock") {
            if (!value("--clock", v)) return false;
            if (v == "2457600")
                m.input_clock_hz = 2457600;
            else if (v == "1996800")
                m.input_clock_hz = 1996800;
            else {
                error = "--clock: '" + v + "'; use 2457600 or 1996800";
                return false;
            }
        } else if (a == "--pacing") {
            if (!value("--pacing", v)) return false;
            out.pacing_given = true;
            if (v == "free")
                m.pacing = Pacing::Free;
            else if (v == "realtime")
                m.pacing = Pacing::Realtime;
            else {
                error = "--pacing: '" + v + "'; use free or realtime";
                return false;
            }
        } else if (a == "--speed") {
            if (!number("--speed", 0.01, 10000, m.speed)) return false;
        } else if (a == "--headless")
            m.headless = true, out.window = 0;
        else if (a == "--window")
            m.headless = false, out.window = 1;
        else if (a == "--scale") {
            if (!number("--scale", 1, 8, d)) return false;
            m.window_scale = static_cast<int>(d);
        } else if (a == "--screenshot") {
            if (!value("--screenshot", m.screenshot_png)) return false;
        } else if (a == "--text-dump") {
            if (!value("--text-dump", m.text_dump)) return false;
        } else if (a == "--keys") {
            if (!value("--keys", v) || !ParseKeyScript(v, m.keys, error)) return false;
        } else if (a == "--calendar") {
            if (!number("--calendar", 1, 4e9, d)) return false;
            m.calendar_start = static_cast<int64_t>(d);
        } else if (a == "--audio-clock-ppm") {
            if (!number("--audio-clock-ppm", -100000, 100000, m.audio_clock_ppm)) return false;
        } else if (a == "--profile") {
            if (!value("--profile", v)) return false;
            if (v == "standard")
                out.profile = Profile::Standard;
            else if (v == "original")
                out.profile = Profile::Original;
            else {
                error = "--profile: '" + v + "'; use standard or original";
                return false;
            }
        } else if (a == "--sync")
            out.sync = 1;
        else if (a == "--no-sync")
            out.sync = 0;
        else if (a == "-o" || a == "--output") {
            if (!value("-o", v)) return false;
            (out.command == Command::Send ? out.output_file : out.output_dir) = v;
        } else if (a == "--mode") {
            if (!value("--mode", out.mode)) return false;
        } else if (a == "--call") {
            if (!value("--call", out.call_sign)) return false;
        } else if (a == "--list-devices")
            out.list_devices = true;
        else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            error = "unknown option " + a + "; see tevano --help";
            return false;
        } else
            out.inputs.push_back(a);
    }
    return true;
}
