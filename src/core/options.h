// The command line: the machine's options (devices, files, clock, pacing, window, keys) and
// each command's own, in one table from which both the parser and every command's --help come.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"
#include "display/language.h"
#include "platform/machine.h"

enum class Command { Station, Receive, Send, Tones, Help, Version };

// What `receive` writes: the true-colour picture as PNG, or the plane's 8-bit BMP.
enum class PictureFormat { Unset, Png, Bmp };

constexpr char TevanoVersion[] = "1.0a";

struct CommandLine {
    Command command = Command::Station;
    Command help_topic = Command::Station;  // whose help --help shows
    MachineOptions machine;
    std::vector<std::string> inputs;  // positional arguments (files; for the station, /T and such)
    std::string output_dir;           // receive: -o DIR
    PictureFormat format = PictureFormat::Unset;  // receive: --format
    std::string output_file;          // send: -o FILE
    std::string mode;                 // send, receive: a mode's short name (--list-modes)
    std::string call_sign;            // send: --call
    int sync = -1;                    // receive/station: --sync 1, --no-sync 0, unset -1
    int window = -1;                  // --window 1, --headless 0, unset -1
    bool pacing_given = false;        // --pacing was on the command line
    bool list_devices = false;
    bool list_modes = false;
    Profile profile = Profile::Standard;  // --profile
    std::optional<Language> language;     // --lang; unset: the profile and the locale decide
    // The unattended station.
    bool auto_save = false;  // station: --auto-save
    int min_lines = 16;      // station: --min-lines
    std::string log_file;    // station, receive: --log
    std::string on_picture;  // station, receive: --on-picture
    int fsk_id = -1;         // station, send: --fsk-id 1, --no-fsk-id 0, unset -1
    int cw_tone_hz = 0;      // station, send: --cw-id HZ
};

// Parses argv. Returns false with a message (what is wrong, what to do) in `error`; the caller
// ends with status 2 then.
bool ParseCommandLine(int argc, char** argv, CommandLine& out, std::string& error);

// The help of one command: its usage, what it does, and only the options it takes.
std::string HelpText(Command command);
// The station's help, which also names the other commands.
std::string UsageText();

// What the table holds about one option of a command, for the manual page and the completion
// to be checked against.
struct OptionDoc {
    std::string name;   // "--audio-in"
    std::string alias;  // "-o", or empty
    std::string argument;
    std::vector<std::string> choices;  // the words an enumerated option takes
};
std::vector<OptionDoc> OptionsOf(Command command);
// The subcommands by name: receive, send, tones, help.
std::vector<std::string> CommandNames();

// "0.5s:SPACE 40s:F8 RET": keys with the virtual time at which each arrives; a key without a
// time comes 0.2 s after the one before. Returns false with a message on a bad token.
bool ParseKeyScript(const std::string& text, std::vector<ScriptedKey>& keys, std::string& error);
