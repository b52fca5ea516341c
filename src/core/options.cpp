/*
 * Turns the command line into a CommandLine and builds the help and error texts from the same
 * tables. ParseCommandLine takes the command from the first argument, looks each option up among
 * those the command accepts, converts its value and lets the option's own function store it; the
 * first failure ends the parse with a message. The command bits of a table row decide where an
 * option is accepted, listed in the help and suggested for a misspelling, so a new option needs
 * only its row. Words that are not options gather in inputs, which is checked here for the station
 * and for help only. The script of --keys has its own parser, reached through that option's row.
 */
#include "core/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/startup.h"
#include "display/keyboard.h"

namespace {
// One spelling of a key. Several spellings may share a code, as RET and ENTER do, but the first
// row with a given spelling wins.
struct KeyName {
    const char* name;
    uint16_t code;
};
// Compared exactly and in upper case: SPACE is found, space is not.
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

// Tries the names first, then a single character, then a hexadecimal code. k.code is written only
// on success, while k.shift is set in either case.
bool KeyFromName(const std::string& token, ScriptedKey& k) {
    std::string name = token;
    k.shift = false;
    // The second character tells the two prefixes apart: S-F1 loses 2 characters and SHIFT+F1
    // loses 6, and both go on as F1.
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
    // Starting at 0x21 leaves out the blank and the control codes, and the cast keeps bytes from
    // 0x80 up from counting as negative. A lone digit is taken as that character, not as a code.
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x21) {
        k.code = static_cast<unsigned char>(name[0]);
        return true;
    }
    // A bare 0x parses as 0 and is refused by v > 0; the upper bound keeps the cast to 16 bits
    // from losing anything. This is also the way to script a comma (0x2C), which ParseKeyScript
    // otherwise takes as a separator.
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

// Reads a number with an optional unit and leaves seconds untouched on failure. Without a unit it
// is seconds: 1500ms gives 1.5, 2m gives 120 and 40 gives 40. Negative times and text without a
// leading number are refused.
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

// Which commands take an option.
enum CommandSet : uint8_t {
    // One bit for each command, so that a row can name several with |; Every comes to 15. Help has
    // no bit: its row in Commands carries 0, and the places that need its options test for Every
    // instead.
    Station = 1,
    Receive = 2,
    Send = 4,
    Tones = 8,
    Every = Station | Receive | Send | Tones,
};

// A word accepted on the command line and the number passed on for it.
struct Choice {
    const char* word;
    int value;
};
// Enum values are held as int so that one table type serves every option. The option's apply
// function casts back, so a table has to be paired with the cast to its own enum.
constexpr Choice WaveformChoices[] = {{"sine", static_cast<int>(Waveform::Sine)},
                                      {"square", static_cast<int>(Waveform::Square)}};
constexpr Choice ClockChoices[] = {{"2457600", 2457600}, {"1996800", 1996800}};
constexpr Choice ChannelChoices[] = {{"left", static_cast<int>(InputChannel::Left)},
                                     {"right", static_cast<int>(InputChannel::Right)},
                                     {"mix", static_cast<int>(InputChannel::Mix)}};
constexpr Choice PacingChoices[] = {{"free", static_cast<int>(Pacing::Free)},
                                    {"realtime", static_cast<int>(Pacing::Realtime)}};
constexpr Choice ProfileChoices[] = {{"standard", static_cast<int>(Profile::Standard)},
                                     {"original", static_cast<int>(Profile::Original)}};
constexpr Choice FormatChoices[] = {{"png", static_cast<int>(PictureFormat::Png)},
                                    {"bmp", static_cast<int>(PictureFormat::Bmp)}};
constexpr Choice LanguageChoices[] = {{"ja", static_cast<int>(Language::Japanese)},
                                      {"en", static_cast<int>(Language::English)}};
// The modes' short names in the mode table's order (a test holds them to the table).
constexpr Choice ModeChoices[] = {
    {"r36", 0},    {"r72", 1},    {"avt", 2},    {"sct", 3},    {"r12", 4},    {"r24", 5},
    {"r8bw", 6},   {"r12bw", 7},  {"r24bw", 8},  {"s2", 9},     {"sdx", 10},   {"m1", 11},
    {"m2", 12},    {"m3", 13},    {"m4", 14},    {"w30", 15},   {"w60", 16},   {"w120", 17},
    {"w180", 18},  {"p50", 19},   {"p90", 20},   {"p120", 21},  {"p180", 22},  {"p160", 23},
    {"p240", 24},  {"p290", 25},  {"p3", 26},    {"p5", 27},    {"p7", 28},    {"mp73", 29},
    {"mp115", 30}, {"mp140", 31}, {"mp175", 32}, {"mr73", 33},  {"mr90", 34},  {"mr115", 35},
    {"mr140", 36}, {"mr175", 37}, {"ml180", 38}, {"ml240", 39}, {"ml280", 40}, {"ml320", 41}};

// Flag takes no value and the other kinds require one. Text is accepted as it stands, Integer and
// Real are checked against a range, and Choice against a list of words.
enum class ArgKind : uint8_t { Flag, Text, Integer, Real, Choice };

// What ParseValue hands to an apply function. text is filled for every option with a value, number
// only for Integer and Real, and choice only for Choice; a Flag's function gets the defaults.
struct Value {
    std::string text;
    double number = 0;
    int choice = 0;
};

using Apply = bool (*)(CommandLine&, const Value&, std::string& error);

// A row of the option table. The builders below fill it by position, so moving or inserting a
// member means changing them too. It only points at its strings and its choice table, which
// therefore have to live as long as the row.
struct Option {
    const char* name;
    const char* alias;     // a short form, or nullptr
    const char* argument;  // the argument's name in the help; choices list their words
    ArgKind kind;
    uint8_t commands;
    const char* help;
    Apply apply;
    std::span<const Choice> choices = {};
    const char* noun = nullptr;  // what a choice is called in the error message
    double lo = 0, hi = 0;       // the range of a number
};

// Returns a reference, so the rows below write straight into the machine's part of the command
// line.
MachineOptions& M(CommandLine& c) {
    return c.machine;
}

// The builders set the kind and leave the fields it does not use at their defaults, so that a row
// in the table shows only what matters to it.
constexpr Option Flag(const char* name, const char* alias, uint8_t commands, const char* help,
                      Apply apply) {
    return {name, alias, nullptr, ArgKind::Flag, commands, help, apply};
}
// argument has to be given here: with nullptr the help and the message about a missing value would
// show the option as if it took none.
constexpr Option Text(const char* name, const char* alias, const char* argument, uint8_t commands,
                      const char* help, Apply apply) {
    return {name, alias, argument, ArgKind::Text, commands, help, apply};
}
// kind is to be Integer or Real, since ParseValue checks the range for these two only. Both limits
// are themselves allowed. The {} and nullptr fill the places of choices and noun to reach lo and
// hi.
constexpr Option Number(const char* name, const char* argument, ArgKind kind, double lo, double hi,
                        uint8_t commands, const char* help, Apply apply) {
    return {name, nullptr, argument, kind, commands, help, apply, {}, nullptr, lo, hi};
}
// The argument stays nullptr because ArgumentOf builds it from the words. noun must not be null:
// ParseValue puts it into the message for an unknown word.
constexpr Option Pick(const char* name, std::span<const Choice> choices, const char* noun,
                      uint8_t commands, const char* help, Apply apply) {
    return {name, nullptr, nullptr, ArgKind::Choice, commands, help, apply, choices, noun};
}

// The rows are in the order in which --help lists them.
const Option Options[] = {
    Text("--audio-in", nullptr, "FILE|-|DEVICE", Station,
         "audio input: a WAV/FLAC/OGG file, '-' for raw s16le PCM on stdin, a capture device "
         "name (--list-devices) or 'default'",
         [](CommandLine& c, const Value& v, std::string&) { return M(c).audio_in = v.text, true; }),
    Number("--raw-rate", "HZ", ArgKind::Integer, 8000, 192000, Station | Receive | Tones,
           "sample rate of raw PCM on stdin (default 48000)",
           [](CommandLine& c, const Value& v, std::string&) {
               // The comma expression stores the value and then yields true, meaning success;
               // --keys is the one row whose function can fail. The cast loses nothing, as
               // ParseValue has already refused fractions and numbers outside the range.
               return M(c).raw_rate_hz = static_cast<int>(v.number), true;
           }),
    Text(
        "--audio-out", nullptr, "FILE|DEVICE", Station | Send,
        "audio output: a WAV/FLAC/OGG file, a playback device name or 'default'",
        [](CommandLine& c, const Value& v, std::string&) { return M(c).audio_out = v.text, true; }),
    Number("--out-rate", "HZ", ArgKind::Integer, 8000, 192000, Station | Send,
           "sample rate of the audio output (default 48000)",
           [](CommandLine& c, const Value& v, std::string&) {
               return M(c).out_rate_hz = static_cast<int>(v.number), true;
           }),
    Pick("--channel", ChannelChoices, "channel", Station | Receive | Tones,
         "the channel of a stereo audio file to hear: left (the first, default), right, or mix",
         [](CommandLine& c, const Value& v, std::string&) {
             return M(c).input_channel = static_cast<InputChannel>(v.choice), true;
         }),
    Pick("--waveform", WaveformChoices, "waveform", Station | Send,
         "transmit waveform (default sine)",
         [](CommandLine& c, const Value& v, std::string&) {
             return M(c).waveform = static_cast<Waveform>(v.choice), true;
         }),
    Text("--ptt", nullptr, "SPEC", Station | Send,
         "push-to-talk: none (VOX, the default), rts:/dev/ttyUSB0, dtr:/dev/ttyUSB0, "
         "hamlib:MODEL[:PORT] or rigctld:HOST[:PORT]",
         [](CommandLine& c, const Value& v, std::string&) {
             // Any text other than none is stored as typed; its form is not checked during the
             // parse.
             return M(c).ptt = v.text == "none" ? "" : v.text, true;
         }),
    Pick("--clock", ClockChoices, "clock", Every,
         "timer input clock of the machine in Hz (default 2457600)",
         [](CommandLine& c, const Value& v, std::string&) {
             // The choice table holds the frequency itself as the value, so nothing needs
             // converting beyond the type.
             return M(c).input_clock_hz = static_cast<uint32_t>(v.choice), true;
         }),
    Pick("--pacing", PacingChoices, "pacing", Station | Send,
         "free: as fast as possible; realtime: follow the audio device or the wall clock",
         [](CommandLine& c, const Value& v, std::string&) {
             // pacing alone cannot tell an explicit choice from a value nobody touched, so the
             // fact that it was given is kept beside it.
             c.pacing_given = true;
             return M(c).pacing = static_cast<Pacing>(v.choice), true;
         }),
    Number(
        "--speed", "N", ArgKind::Real, 0.01, 10000, Station | Send,
        "realtime pacing of a file: N times faster",
        [](CommandLine& c, const Value& v, std::string&) { return M(c).speed = v.number, true; }),
    Flag("--headless", nullptr, Station, "no window (the default when there is no display)",
         [](CommandLine& c, const Value&, std::string&) {
             // headless and window are changed together here and in --window, so the two never
             // disagree after either option, and the last one on the command line holds.
             M(c).headless = true;
             return c.window = 0, true;
         }),
    Flag("--window", nullptr, Station, "open the window (the default when there is a display)",
         [](CommandLine& c, const Value&, std::string&) {
             M(c).headless = false;
             return c.window = 1, true;
         }),
    Number("--scale", "N", ArgKind::Integer, 1, 8, Station, "window scale (default 2)",
           [](CommandLine& c, const Value& v, std::string&) {
               return M(c).window_scale = static_cast<int>(v.number), true;
           }),
    Text("--screenshot", nullptr, "FILE.png", Station | Send,
         "write the screen (640 x 400) at exit",
         [](CommandLine& c, const Value& v, std::string&) {
             return M(c).screenshot_png = v.text, true;
         }),
    Text(
        "--text-dump", nullptr, "FILE", Station | Send,
        "write the text screen as 25 UTF-8 lines at exit",
        [](CommandLine& c, const Value& v, std::string&) { return M(c).text_dump = v.text, true; }),
    Text("--keys", nullptr, "SCRIPT", Station | Send,
         "key script, for example '0.5s:SPACE 40s:F8 RET' (S-F1 is SHIFT+F1)",
         [](CommandLine& c, const Value& v, std::string& error) {
             // Keys are appended, so a second --keys adds to the first, with its times counted
             // from 0 again.
             return ParseKeyScript(v.text, M(c).keys, error);
         }),
    Number("--calendar", "EPOCH", ArgKind::Integer, 1, 4e9, Station,
           "calendar start in free pacing, seconds since 1970 (default: now)",
           [](CommandLine& c, const Value& v, std::string&) {
               // The range goes up to 4e9, beyond a signed 32-bit number, hence the 64-bit cast.
               return M(c).calendar_start = static_cast<int64_t>(v.number), true;
           }),
    Number("--audio-clock-ppm", "PPM", ArgKind::Real, -100000, 100000, Station,
           "free pacing: the audio input's sample clock ran PPM fast against the host clock; the "
           "calendar keeps host time (for /T)",
           [](CommandLine& c, const Value& v, std::string&) {
               return M(c).audio_clock_ppm = v.number, true;
           }),
    Pick("--profile", ProfileChoices, "profile", Every,
         "standard: as other stations send and expect today (default); original: the first "
         "station exactly",
         [](CommandLine& c, const Value& v, std::string&) {
             // Only stored here. What depends on the profile is decided after the last option has
             // been read, so --profile may stand before or after the words it affects.
             return c.profile = static_cast<Profile>(v.choice), true;
         }),
    Pick("--lang", LanguageChoices, "language", Station,
         "the language of the screen: ja (Japanese) or en (English); without it the first set of "
         "LC_ALL, LC_MESSAGES and LANG decides (en... English, anything else Japanese), and "
         "--profile original is Japanese",
         [](CommandLine& c, const Value& v, std::string&) {
             return c.language = static_cast<Language>(v.choice), true;
         }),
    Flag("--sync", nullptr, Station | Receive,
         "line sync switch on: re-align on every sync (off, the standard profile follows the "
         "line period from all the syncs; the original receive starts with it on)",
         [](CommandLine& c, const Value&, std::string&) { return c.sync = 1, true; }),
    Flag("--no-sync", nullptr, Station | Receive, "line sync switch off",
         [](CommandLine& c, const Value&, std::string&) { return c.sync = 0, true; }),
    Text("--output", "-o", "DIR", Receive,
         "directory for the pictures (default $RECV_STV, else the current directory)",
         [](CommandLine& c, const Value& v, std::string&) { return c.output_dir = v.text, true; }),
    Pick("--format", FormatChoices, "format", Receive,
         "png: the picture in full colour (default); bmp: the 8-bit 256-colour picture the "
         "screen shows (the default of --profile original)",
         [](CommandLine& c, const Value& v, std::string&) {
             return c.format = static_cast<PictureFormat>(v.choice), true;
         }),
    Text("--output", "-o", "FILE", Send,
         "the recording to write (WAV, FLAC, OGG, ... by its extension), or a playback device",
         [](CommandLine& c, const Value& v, std::string&) { return c.output_file = v.text, true; }),
    Pick("--mode", ModeChoices, "mode", Send | Receive,
         "the picture mode (tevano --list-modes lists them; --profile original knows r36, r72, "
         "avt and sct; receive: only that mode, started from its first line syncs when the "
         "header was missed)",
         [](CommandLine& c, const Value& v, std::string&) { return c.mode = v.text, true; }),
    Text("--call", nullptr, "CALLSIGN", Send,
         "the call sign to stamp (default: line 2 of stv_conf.dat)",
         [](CommandLine& c, const Value& v, std::string&) { return c.call_sign = v.text, true; }),
    Flag("--auto-save", nullptr, Station,
         "save every picture by itself as RECV_STV/MMDDHHMMSS[_ID].bmp (and .png), never "
         "replacing a file, and go back to receive standby; a picture whose signal stops is "
         "saved then",
         [](CommandLine& c, const Value&, std::string&) { return c.auto_save = true, true; }),
    Number("--min-lines", "N", ArgKind::Integer, 1, 256, Station,
           "--auto-save: a picture cut off before N lines is not saved (default 16)",
           [](CommandLine& c, const Value& v, std::string&) {
               return c.min_lines = static_cast<int>(v.number), true;
           }),
    Text("--log", nullptr, "FILE", Station | Receive,
         "append one JSON line per picture to FILE: start (UTC), mode, VIS code, offset, SNR, "
         "lines, FSK ID, files",
         [](CommandLine& c, const Value& v, std::string&) { return c.log_file = v.text, true; }),
    Text("--on-picture", nullptr, "CMD", Station | Receive,
         "run CMD (a program and its own arguments, no shell) with the files of every saved "
         "picture as further arguments, without waiting for it",
         [](CommandLine& c, const Value& v, std::string&) { return c.on_picture = v.text, true; }),
    Flag("--fsk-id", nullptr, Station | Send,
         "send the call sign as FSK ID after each picture (the default of the standard profile)",
         [](CommandLine& c, const Value&, std::string&) { return c.fsk_id = 1, true; }),
    Flag("--no-fsk-id", nullptr, Station | Send, "no FSK ID after the pictures",
         [](CommandLine& c, const Value&, std::string&) { return c.fsk_id = 0, true; }),
    Number("--cw-id", "HZ", ArgKind::Integer, 300, 3000, Station | Send,
           "send the call sign in Morse (20 WPM) at a tone of HZ after each transmission",
           [](CommandLine& c, const Value& v, std::string&) {
               return c.cw_tone_hz = static_cast<int>(v.number), true;
           }),
    Flag("--list-devices", nullptr, Station, "list the audio capture and playback devices and end",
         [](CommandLine& c, const Value&, std::string&) { return c.list_devices = true, true; }),
    Flag("--list-modes", nullptr, Station,
         "list the picture modes (name, VIS code, size, duration) and end",
         [](CommandLine& c, const Value&, std::string&) { return c.list_modes = true, true; }),
    Flag("--help", "-h", Every, "this help",
         [](CommandLine& c, const Value&, std::string&) {
             // Keeps the command as the topic before overwriting it: tevano send --help shows the
             // help of send. The test keeps a repeated --help from replacing that topic with Help
             // itself.
             if (c.command != Command::Help) c.help_topic = c.command;
             return c.command = Command::Help, true;
         }),
    Flag("--version", nullptr, Every, "the program's version",
         [](CommandLine& c, const Value&, std::string&) {
             // Replaces the command as --help does, so of the two the later one on the command
             // line wins.
             return c.command = Command::Version, true;
         }),
};

// A command's row. set is its own CommandSet bit, or 0 for help, and is what the option table is
// filtered by. An empty name or empty notes means there is none, and neither may be null, because
// the code looks at their first character.
struct CommandInfo {
    Command command;
    const char* name;  // as typed; the station has none
    uint8_t set;
    const char* usage;
    const char* about;
    const char* notes;  // after the options
};

// The station has to stay first, because InfoOf falls back to the first row. The order is also
// that of the usage lines and of the commands listed in messages.
const CommandInfo Commands[] = {
    {Command::Station, "", Station, "tevano [OPTIONS] [/T]",
     "The station: the window (headless without a display), the sound card and the keys. It "
     "reads stv_conf.dat (call sign, palette levels) and stv_time.dat (line adjustments) from "
     "the current directory, saves pictures to $RECV_STV and sends them from $SEND_STV.",
     "/T measures the timer clock against the host clock for a minute first and\n"
     "offers to write stv_time.dat.\n\n"
     "commands (tevano COMMAND --help tells more):\n"
     "  receive   decode every picture in recordings\n"
     "  send      a picture to an SSTV recording or to the transmitter\n"
     "  tones     what the station hears, every 10 ms\n"
     "  help      the help of a command\n"},
    {Command::Receive, "receive", Receive, "tevano receive [OPTIONS] RECORDING...",
     "Decodes every picture in the recordings ('-': raw s16le PCM on standard input) and saves "
     "each as <recording>_<nnn>_<mode>.bmp, never replacing a file. The line sync switch is on "
     "unless --no-sync.",
     "exit status: 0 pictures saved, 1 none found, 2 an input or output that cannot be\n"
     "used, 3 pictures that could not be saved.\n"},
    {Command::Send, "send", Send, "tevano send PICTURE.bmp|.png --mode MODE -o OUT.wav [OPTIONS]",
     "Loads the picture as the station shows it, stamps the call sign (--call, else line 2 of "
     "stv_conf.dat) and sends it in the mode to an audio file (16-bit mono) or a playback "
     "device, keying --ptt while it sends. Without a call sign it writes a file without the "
     "label, and refuses a playback device or --ptt.",
     "exit status: 0 sent, 1 aborted by a key, 2 refused (nothing was sent), 3 the\n"
     "transmission failed, 128+N after signal N.\n"},
    {Command::Tones, "tones", Tones, "tevano tones [OPTIONS] RECORDING|-",
     "The tuning readout: for every 10 ms of audio the median frequency the station reads, the "
     "number of cycles and what reception makes of it; then the steady tones found.",
     ""},
    {Command::Help, "help", 0, "tevano help [COMMAND]", "The help of the station or of a command.",
     ""},
};

const CommandInfo& InfoOf(Command command) {
    for (const CommandInfo& c : Commands)
        if (c.command == command) return c;
    // Reached for a command without a row, such as Version, which is then treated as the station.
    return Commands[0];
}

// Joins the option's words. With a separator that starts with a comma the last one is joined by
// "or": ", " gives "left, right or mix" for --channel, while "|" gives "left|right|mix".
std::string ChoiceWords(const Option& o, const char* separator) {
    std::string s;
    for (size_t i = 0; i < o.choices.size(); ++i) {
        if (i) s += i + 1 == o.choices.size() && separator[0] == ',' ? " or " : separator;
        s += o.choices[i].word;
    }
    return s;
}

// An empty result means that the option takes no value; Spelling relies on this to leave out the
// blank after the name.
std::string ArgumentOf(const Option& o) {
    if (o.kind == ArgKind::Choice) return ChoiceWords(o, "|");
    return o.argument ? o.argument : "";
}

// The option as the help and the error messages show it, for example "-o, --output DIR" or
// "--waveform sine|square".
std::string Spelling(const Option& o) {
    std::string s = o.alias ? std::string(o.alias) + ", " + o.name : o.name;
    std::string a = ArgumentOf(o);
    return a.empty() ? s : s + " " + a;
}

// Appends `text` wrapped to 79 columns, its lines after the first indented to `indent`.
void AppendWrapped(std::string& out, const std::string& text, size_t column, size_t indent) {
    // i is the start of the text not yet written. Each round writes one line ending in a newline,
    // so empty text adds nothing at all, not even a line end.
    size_t i = 0;
    while (i < text.size()) {
        // column is where the line being written starts, for the first line the place the caller
        // has already filled up to. At column 30 this leaves 49 characters; the 20 keeps a start
        // beyond the margin from giving no room.
        size_t room = column < 79 ? 79 - column : 20;
        // Breaks at the last blank that fits. The search begins at i + room itself, since a blank
        // there still leaves a full line of room characters before it.
        size_t end = text.size() - i <= room ? text.size() : text.rfind(' ', i + room);
        // A blank at or before i would make no headway, so a word longer than the room runs on to
        // the next blank and over the margin instead of being cut.
        if (end == std::string::npos || end <= i) end = text.find(' ', i + room);
        if (end == std::string::npos) end = text.size();
        out += text.substr(i, end - i) + "\n";
        // Steps over the blank at the break, which would otherwise begin the next line. The indent
        // follows only when text remains, so no line of mere blanks is left at the end.
        i = end < text.size() ? end + 1 : end;
        if (i < text.size()) out += std::string(indent, ' ');
        column = indent;
    }
}

// Edits that turn one word into the other, a swap of two neighbours counted as one.
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. The first
    // column and row are the distances to an empty word, plain deletions and insertions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The three ways to get here: drop a character of a, insert one of b, or keep or
            // replace the last pair, which costs nothing when the two are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The last two characters are each other's swapped, so both are settled for one edit:
            // --snyc to --sync costs 1 instead of 2. The bounds on i and j keep the look two
            // places back inside the words.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The nearest of `candidates` when it is near enough to be a slip of the fingers.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    // One more than the largest distance accepted, so at most two edits count as a slip.
    size_t best_distance = 3;
    for (const std::string& c : candidates) {
        size_t d = EditDistance(word, c);
        // At most one edit for each three characters of the candidate: send (4) allows one, --sync
        // (6) allows two, and -o allows none. The strict comparison lets the earlier candidate win
        // a tie.
        if (d < best_distance && d * 3 <= c.size()) best = c, best_distance = d;
    }
    return best;
}

// The station has no command word, so its hint is formed without one. This is the tail of most
// messages about options.
std::string HelpHint(Command command) {
    const char* name = InfoOf(command).name;
    return *name ? std::string("see tevano ") + name + " --help" : "see tevano --help";
}

// Names a command inside a message. UnknownOption also compares these titles to keep its list free
// of duplicates.
std::string CommandTitle(Command command) {
    const char* name = InfoOf(command).name;
    return *name ? std::string("tevano ") + name : "the station";
}

// Explains an option that FindOption did not accept. If other commands take it, they are named;
// otherwise the nearest option of this command is suggested, if one is near enough. Under help,
// whose set is 0, names stays empty and no suggestion is made.
std::string UnknownOption(const std::string& word, Command command) {
    uint8_t set = InfoOf(command).set;
    std::vector<std::string> names;
    std::vector<std::string> takers;
    for (const Option& o : Options) {
        // Only options this command accepts become suggestions. One that is spelled correctly but
        // belongs elsewhere goes to the other branch, which collects the commands that take it.
        if (o.commands & set) {
            names.push_back(o.name);
            if (o.alias) names.push_back(o.alias);
        } else if (word == o.name || (o.alias && word == o.alias)) {
            // An option may have several rows: --output has one for receive and one for send, and
            // each adds its own takers. The search keeps a command shared by two rows from being
            // listed twice.
            for (const CommandInfo& c : Commands)
                if ((o.commands & c.set) && std::find(takers.begin(), takers.end(),
                                                      CommandTitle(c.command)) == takers.end())
                    takers.push_back(CommandTitle(c.command));
        }
    }
    // For tevano tones --ptt this reads "--ptt is not an option of tevano tones (the station and
    // tevano send take it)", followed by the help hint.
    if (!takers.empty()) {
        std::string list = takers[0];
        for (size_t i = 1; i < takers.size(); ++i)
            list += (i + 1 == takers.size() ? " and " : ", ") + takers[i];
        return word + " is not an option of " + CommandTitle(command) + " (" + list +
               (takers.size() > 1 ? " take it); " : " takes it); ") + HelpHint(command);
    }
    std::string hint = Nearest(word, names);
    // A lone letter such as -V: the one long option that begins with it.
    if (hint.empty() && word.size() == 2 && word[0] == '-') {
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[1])));
        // The mark "-" for a second match stays once set, as it is no longer empty. For the
        // station -V finds --version alone, while -s fits --speed, --scale and others and so gives
        // no hint.
        for (const std::string& n : names)
            if (n.size() > 2 && n[0] == '-' && n[1] == '-' && n[2] == letter)
                hint = hint.empty() ? n : "-";  // more than one: no hint
        if (hint == "-") hint.clear();
    }
    std::string text = "unknown option " + word;
    if (!hint.empty()) text += "; did you mean " + hint + "?";
    return text + " (" + HelpHint(command) + ")";
}

// Used for a stray word given to the station and for the argument of help. A misspelled command
// such as recieve arrives here as one of the station's inputs and is answered with receive, one
// swap away.
std::string UnknownCommand(const std::string& word) {
    std::string hint = Nearest(word, CommandNames());
    if (!hint.empty())
        return "unknown command '" + word + "'; did you mean " + hint + "? (see tevano --help)";
    return "unknown command '" + word +
           "'; the commands are receive, send, tones and help, and the station's one switch is "
           "/T (see tevano --help)";
}

// Checks text against the option's kind and fills v. On failure error names the option and what it
// would accept; v may be partly filled by then.
bool ParseValue(const Option& o, const std::string& text, Value& v, std::string& error) {
    // Kept for every kind, since a Choice row such as --mode stores the word itself and not its
    // number.
    v.text = text;
    if (o.kind == ArgKind::Choice) {
        for (const Choice& c : o.choices)
            if (text == c.word) return v.choice = c.value, true;
        error = std::string(o.name) + ": unknown " + o.noun + " '" + text + "'; use " +
                ChoiceWords(o, ", ");
        return false;
    }
    if (o.kind != ArgKind::Integer && o.kind != ArgKind::Real) return true;
    // Integers go through strtod as well, so 48e3 passes as 48000, and comparing with the value
    // cut to a whole number turns away 48000.5.
    char* end = nullptr;
    v.number = std::strtod(text.c_str(), &end);
    bool whole =
        o.kind == ArgKind::Real || v.number == static_cast<double>(static_cast<int64_t>(v.number));
    // Refuses text without a number, anything after the number, fractions for Integer and values
    // outside the range. Written as a negated test so that a NaN, for which every comparison is
    // false, is refused too.
    if (end == text.c_str() || *end || !whole || !(v.number >= o.lo && v.number <= o.hi)) {
        char range[96];
        // For --scale 9 the message ends in "'9' is not a whole number from 1 to 8".
        std::snprintf(range, sizeof range, "%s from %g to %g",
                      o.kind == ArgKind::Integer ? "a whole number" : "a number", o.lo, o.hi);
        error = std::string(o.name) + ": '" + text + "' is not " + range;
        return false;
    }
    return true;
}

// The first row that both matches the name or alias and is open to set, or nullptr. set matters
// for more than refusal: it picks between the two --output rows, one taking a directory and the
// other a file.
const Option* FindOption(const std::string& word, uint8_t set) {
    for (const Option& o : Options)
        if ((o.commands & set) && (word == o.name || (o.alias && word == o.alias))) return &o;
    return nullptr;
}

// What the station's own argument scan is given, as the command line has it: under the
// original profile every word goes to it and what it does not know is ignored; otherwise only
// its /T switch, so that a mistyped command fails instead of starting the station.
bool CheckStationArguments(const CommandLine& out, const std::vector<std::string>& unknown,
                           std::string& error) {
    // Returning before both loops is what lets the original profile accept any leftover word.
    if (out.profile == Profile::Original) return true;
    // The first leftover dash word is enough to fail, and it is reported ahead of stray words even
    // if it came later on the command line.
    for (const std::string& a : unknown) {
        error = UnknownOption(a, Command::Station);
        return false;
    }
    for (const std::string& a : out.inputs) {
        if (IsClockMeasurementArgument(a.c_str())) continue;
        // a may be an empty argument; a[0] is then the terminating null of the string, and the
        // word is reported as an unknown command.
        if (a[0] == '/')
            error = "unknown switch " + a +
                    "; the station's one switch is /T (measure the timer clock first)";
        else
            error = UnknownCommand(a);
        return false;
    }
    return true;
}
}  // namespace

// The commands as typed, in table order. The station is left out because it has no word, so it is
// never suggested for a misspelled command.
std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const CommandInfo& c : Commands)
        if (*c.name) names.push_back(c.name);
    return names;
}

// Describes the options of a command as plain data, from the same rows that the parser uses.
std::vector<OptionDoc> OptionsOf(Command command) {
    std::vector<OptionDoc> docs;
    uint8_t set = InfoOf(command).set;
    for (const Option& o : Options) {
        // With a set of 0 help would match no row, so it gets the options that every command
        // takes. HelpText applies the same rule, and the two have to stay alike.
        if (!(o.commands & set) && !(command == Command::Help && o.commands == Every)) continue;
        OptionDoc d{o.name, o.alias ? o.alias : "", ArgumentOf(o), {}};
        for (const Choice& c : o.choices) d.choices.push_back(c.word);
        docs.push_back(d);
    }
    return docs;
}

// Builds usage lines, description, options and closing notes from the tables. The station's help
// doubles as the program's and lists the usage of the other commands too.
std::string HelpText(Command command) {
    const CommandInfo& info = InfoOf(command);
    std::string s = "usage: " + std::string(info.usage) + "\n";
    // The seven blanks put these lines under the text that follows "usage: ".
    if (command == Command::Station)
        for (const CommandInfo& c : Commands)
            if (c.command != Command::Station) s += "       " + std::string(c.usage) + "\n";
    s += "\n";
    AppendWrapped(s, info.about, 0, 0);
    s += "\noptions:\n";
    for (const Option& o : Options) {
        bool shown = (o.commands & info.set) || (command == Command::Help && o.commands == Every);
        if (!shown) continue;
        // The left column is 30 wide. Up to 28 characters are padded, leaving at least two blanks:
        // "  --raw-rate HZ" has 15 and gets 15 more. From 29 on the help text starts on the next
        // line, at the same column.
        std::string left = "  " + Spelling(o);
        // A long spelling gets a line of its own.
        left += left.size() < 29 ? std::string(30 - left.size(), ' ') : "\n" + std::string(30, ' ');
        s += left;
        // The start column and the indent must both equal the padding above, or the wrapped lines
        // would not line up.
        AppendWrapped(s, o.help, 30, 30);
    }
    if (*info.notes) s += "\n" + std::string(info.notes);
    return s;
}

std::string UsageText() {
    return HelpText(Command::Station);
}

// Fills out from the arguments and returns false with error set at the first problem, when out may
// already be partly filled. Only what the command line gives is written, so the caller's defaults
// stand for the rest, including out.command when the first argument names no command.
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& error) {
    int i = 1;
    if (argc > 1) {
        // Only the first argument can name a command; the same word further on is an ordinary
        // input. i then starts behind it.
        for (const CommandInfo& c : Commands)
            if (*c.name && std::strcmp(argv[1], c.name) == 0) out.command = c.command, i = 2;
    }
    // A copy, because --help and --version change out.command inside the loop, while the remaining
    // options still have to be judged by the command that was typed.
    const Command command = out.command;
    // help takes the command whose help it shows, and the usual options besides.
    const uint8_t set = command == Command::Help ? uint8_t{Every} : InfoOf(command).set;
    std::vector<std::string> unknown;
    bool options_end = false;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" is an input, as it names standard input, and so is an empty argument. After
        // "--" everything is an input, which allows file names that begin with a dash.
        if (options_end || a.size() < 2 || a[0] != '-') {
            out.inputs.push_back(a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        std::string attached;
        bool has_attached = false;
        size_t eq = a.find('=');
        // Only long options take the form --mode=m1. The split is at the first =, so the value may
        // contain further ones.
        if (a[1] == '-' && eq != std::string::npos) {
            attached = a.substr(eq + 1);
            has_attached = true;
            a = a.substr(0, eq);
        }
        const Option* o = FindOption(a, set);
        if (!o) {
            // These cannot be refused yet, because --profile original may still follow and accepts
            // them. Unknown long options, and any unknown option of another command, fail at once.
            if (a[1] != '-' && command == Command::Station && !has_attached) {
                unknown.push_back(a);  // -t and such: the profile decides below
                continue;
            }
            error = UnknownOption(a, command);
            return false;
        }
        Value v;
        if (o->kind == ArgKind::Flag) {
            // Catches --headless=1, which would otherwise pass with its value dropped.
            if (has_attached) {
                error = std::string(o->name) + " takes no value; " + HelpHint(command);
                return false;
            }
        } else {
            if (!has_attached && i + 1 >= argc) {
                error = Spelling(*o) + ": the value is missing; " + HelpHint(command);
                return false;
            }
            // The next argument is taken as the value even if it begins with a dash, so
            // --audio-clock-ppm -50 works; ++i also keeps the loop from reading it again as an
            // option.
            if (!ParseValue(*o, has_attached ? attached : argv[++i], v, error)) return false;
        }
        if (!o->apply(out, v, error)) return false;
    }
    // Comes before the checks on the inputs, so stray words do not keep the version from being
    // shown. Options before and after it must still have been valid.
    if (out.command == Command::Version) return true;
    if (command == Command::Help) {
        out.command = Command::Help;
        if (out.inputs.size() > 1) {
            error = "help takes one command; see tevano help";
            return false;
        }
        // The word after help is the topic, and help itself is accepted as one. Without a word
        // help_topic stays as it was.
        if (!out.inputs.empty()) {
            bool found = false;
            for (const CommandInfo& c : Commands)
                if (*c.name && out.inputs[0] == c.name) out.help_topic = c.command, found = true;
            if (!found) {
                error = UnknownCommand(out.inputs[0]);
                return false;
            }
        }
        return true;
    }
    // Likewise ahead of the station's check: --help answers even beside a mistyped command.
    if (out.command == Command::Help) return true;
    if (command == Command::Station) {
        if (!CheckStationArguments(out, unknown, error)) return false;
        // Filled only under the original profile, since the check has failed otherwise. These
        // words end up behind the other inputs, not in the order typed.
        for (const std::string& a : unknown) out.inputs.push_back(a);
    }
    // The standard station listens through the fine interface box; the original, through its own.
    out.machine.fine_edges = out.profile == Profile::Standard;
    return true;
}

// Appends the script's keys with their times in seconds. A time before a key is absolute, and a
// key without one comes 0.2 s after the key before it, or at 0 if it is the first: "0.5s:SPACE F8
// 40s:RET" gives 0.5, 0.7 and 40. The times are not sorted or checked for order, and keys read
// before an error stay in the list.
bool ParseKeyScript(const std::string& text, std::vector<ScriptedKey>& keys, std::string& error) {
    double t = 0.0;
    bool first = true;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
        // Only separators were left, so blanks at the end of the script are no error.
        if (i >= text.size()) break;
        size_t j = text.find_first_of(" ,", i);
        std::string token = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? text.size() : j;
        std::string name = token;
        size_t colon = token.find(':');
        // A colon counts as the end of a time only when the token starts with a digit, so ":"
        // alone is still the colon key. A time has to be written 0.5s, as .5s:F8 would be looked
        // up whole as a key name.
        if (colon != std::string::npos && colon > 0 &&
            std::isdigit(static_cast<unsigned char>(token[0]))) {
            double at;
            if (!ParseSeconds(token.substr(0, colon), at)) {
                error = "--keys: bad time in '" + token + "'; write it like 0.5s:SPACE or 2m:F8";
                return false;
            }
            // Also becomes the base for the untimed keys that follow.
            t = at;
            name = token.substr(colon + 1);
        } else if (!first) {
            t += 0.2;
        }
        first = false;
        // The code of 0 is a placeholder; KeyFromName fills in code and shift, or fails and the
        // entry is not added.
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
