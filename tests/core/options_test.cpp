// The command line: what each command takes, what it refuses and the hint it gives, each
// command's own help, and the manual page and the shell completion against the option table.
#include "core/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"
#include "support/tools.h"

namespace {
// Runs the parser on the words as a shell would pass them, with the program name in front. cl and
// error are reset first, so a test may use the same pair for several calls without values left
// from the last one.
bool Parse(const std::vector<std::string>& words, CommandLine& cl, std::string& error) {
    std::vector<std::string> args = {"tevano"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so they are taken after args has its final size;
    // adding a string later could move the others and leave pointers to nothing.
    for (std::string& a : args) argv.push_back(a.data());
    cl = CommandLine{};
    error.clear();
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), cl, error);
}

// Reads a file from the source tree, not the build or the working directory, so the manual page
// and the completion script are compared as they are kept there.
std::string Source(const std::string& path) {
    return ReadFile(std::string(TEVANO_SOURCE_DIR) + "/" + path);
}

// The commands that have options and a help text of their own. Help and Version are Command values
// too, but they are outcomes of parsing and are left out of the loops over this table.
const Command AllCommands[] = {Command::Station, Command::Receive, Command::Send, Command::Tones};

// The name as typed, also used to build the completion script's variable names. Station falls
// under default: it is what runs when no command word is given.
const char* NameOf(Command c) {
    switch (c) {
        case Command::Receive:
            return "receive";
        case Command::Send:
            return "send";
        case Command::Tones:
            return "tones";
        default:
            return "station";
    }
}
}  // namespace

TEST(CommandLine, RefusalsSayWhatIsWrongAndHint) {
    // says is a part of the expected message, so a case can check the hint alone. An option that
    // belongs to other commands is not called unknown: the message names the commands that take
    // it, one for --call and two for -o.
    struct Case {
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {{"recieve", "x.mp3"}, "unknown command 'recieve'; did you mean receive?"},
        {{"snd", "p.bmp"}, "did you mean send?"},
        {{"frobnicate"}, "unknown command 'frobnicate'; the commands are"},
        {{"-V"}, "unknown option -V; did you mean --version?"},
        {{"--headles"}, "did you mean --headless?"},
        {{"receive", "--no-snyc", "r.wav"}, "did you mean --no-sync?"},
        {{"--frobnicate"}, "unknown option --frobnicate (see tevano --help)"},
        {{"receive", "--call", "W1AW", "r.wav"},
         "--call is not an option of tevano receive (tevano send takes it)"},
        {{"-o", "x"}, "(tevano receive and tevano send take it)"},
        {{"tones", "--ptt", "none", "x.wav"}, "see tevano tones --help"},
        {{"send", "p.bmp", "--mode", "r48"},
         "--mode: unknown mode 'r48'; use r36, r72, avt, sct, r12, r24, r8bw, r12bw, r24bw, s2, "
         "sdx, m1, m2, m3, m4, w30, w60, w120, w180, p50, p90, p120, p180, p160, p240, p290, p3, "
         "p5, p7, mp73, mp115, mp140, mp175, mr73, mr90, mr115, mr140, mr175, ml180, ml240, ml280 "
         "or ml320"},
        {{"--profile", "vivid"}, "unknown profile 'vivid'; use standard or original"},
        {{"--waveform=tri"}, "unknown waveform 'tri'"},
        {{"--clock", "2000000"}, "use 2457600 or 1996800"},
        {{"--scale", "2.5"}, "'2.5' is not a whole number from 1 to 8"},
        {{"--raw-rate", "100"}, "from 8000 to 192000"},
        {{"--speed", "x"}, "is not a number"},
        {{"--audio-in"}, "--audio-in FILE|-|DEVICE: the value is missing"},
        {{"--headless=1"}, "--headless takes no value"},
        {{"--keys", "1s:NOPE"}, "unknown key 'NOPE'"},
        {{"/x"}, "unknown switch /x"},
        {{"-t"}, "unknown option -t"},
        {{"t"}, "unknown command 't'"},
        {{"help", "frob"}, "unknown command 'frob'"},
    };
    for (const Case& c : cases) {
        CommandLine cl;
        std::string error;
        // A refusal must both return false and explain itself; the first word identifies the
        // failing case.
        EXPECT_FALSE(Parse(c.words, cl, error)) << c.words[0];
        EXPECT_NE(error.find(c.says), std::string::npos) << c.words[0] << ": " << error;
    }
}

// --mode takes every mode's short name, in the mode table's order.
TEST(CommandLine, ModeChoicesAreTheModeTable) {
    for (Command c : {Command::Send, Command::Receive}) {
        std::vector<std::string> names;
        for (const OptionDoc& d : OptionsOf(c))
            if (d.name == "--mode") names = d.choices;
        // This has to be an ASSERT: the loop below indexes names by mode number, and a shorter
        // list would be read past its end.
        ASSERT_EQ(names.size(), static_cast<size_t>(ModeCount));
        for (int16_t m = 0; m < ModeCount; ++m) {
            std::string tag = ModeTable[m].ShortName;
            // The mode table's short names are lowered before comparing, since the option takes
            // lower case, as in R36 and r36.
            for (char& ch : tag) ch = static_cast<char>(std::tolower(ch));
            EXPECT_EQ(names[m], tag);
        }
    }
}

TEST(CommandLine, DocumentedFormsParse) {
    CommandLine cl;
    std::string error;
    // One line mixes the forms a value may take: as the next word, joined with an equals sign as
    // in --clock=1996800, and a bare switch such as --headless.
    ASSERT_TRUE(Parse({"--headless", "--audio-in", "rec.flac", "--keys", "0.05s:SPACE 45s:F8 RET",
                       "--screenshot", "shot.png", "--pacing", "realtime", "--speed", "2.5",
                       "--clock=1996800", "--ptt", "none", "--profile", "original", "/T"},
                      cl, error))
        << error;
    EXPECT_EQ(cl.command, Command::Station);
    EXPECT_EQ(cl.window, 0);
    EXPECT_EQ(cl.machine.audio_in, "rec.flac");
    // The key script holds three keys, although RET has no time of its own.
    EXPECT_EQ(cl.machine.keys.size(), 3u);
    EXPECT_EQ(cl.machine.screenshot_png, "shot.png");
    EXPECT_EQ(cl.machine.pacing, Pacing::Realtime);
    EXPECT_TRUE(cl.pacing_given);
    EXPECT_DOUBLE_EQ(cl.machine.speed, 2.5);
    EXPECT_EQ(cl.machine.input_clock_hz, 1996800u);
    // "none" is turned into an empty string, unlike the rts: form further down, which is kept as
    // written.
    EXPECT_EQ(cl.machine.ptt, "");
    EXPECT_EQ(cl.profile, Profile::Original);
    EXPECT_EQ(cl.inputs, std::vector<std::string>{"/T"});

    ASSERT_TRUE(
        Parse({"receive", "a.flac", "-", "-o", "pics", "--no-sync", "--", "-b.wav"}, cl, error))
        << error;
    EXPECT_EQ(cl.command, Command::Receive);
    // A lone dash is an input like any file name. After "--" nothing is read as an option, so
    // "-b.wav" is an input too, and the order of the words is kept.
    EXPECT_EQ(cl.inputs, (std::vector<std::string>{"a.flac", "-", "-b.wav"}));
    EXPECT_EQ(cl.output_dir, "pics");
    EXPECT_EQ(cl.sync, 0);

    ASSERT_TRUE(Parse({"send", "p.bmp", "--mode", "sct", "--output=out.wav", "--call", "W1AW",
                       "--waveform", "square", "--out-rate", "11025", "--ptt", "rts:/dev/ttyUSB0"},
                      cl, error))
        << error;
    EXPECT_EQ(cl.command, Command::Send);
    EXPECT_EQ(cl.mode, "sct");
    // The output option fills a different field for each command: output_file for send, output_dir
    // for receive above.
    EXPECT_EQ(cl.output_file, "out.wav");
    EXPECT_EQ(cl.call_sign, "W1AW");
    EXPECT_EQ(cl.machine.waveform, Waveform::Square);
    EXPECT_EQ(cl.machine.out_rate_hz, 11025);
    EXPECT_EQ(cl.machine.ptt, "rts:/dev/ttyUSB0");

    ASSERT_TRUE(Parse({"tones", "--raw-rate", "11025", "-"}, cl, error)) << error;
    EXPECT_EQ(cl.machine.raw_rate_hz, 11025);
    EXPECT_EQ(cl.inputs, std::vector<std::string>{"-"});
}

// The original station's own scan sees every word it is given and ignores what it does not
// know; /T and the forms it counts as /T pass in either profile.
TEST(CommandLine, StationArgumentsByProfile) {
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(Parse({"/t", "-t", "t", "--profile", "original", "/Tx"}, cl, error)) << error;
    // The unknown option "-t" is put after the other words, though it was given second. It also
    // stands before --profile on the line, so it can be refused or kept only once the profile is
    // known.
    EXPECT_EQ(cl.inputs, (std::vector<std::string>{"/t", "t", "/Tx", "-t"}));
    EXPECT_TRUE(Parse({"/t", "/Tn"}, cl, error)) << error;
    // Parse has reset the profile, so this is the standard one again, which takes /t but refuses
    // "-t".
    EXPECT_FALSE(Parse({"/t", "-t"}, cl, error));
}

TEST(CommandLine, HelpAndVersion) {
    // "-h frobnicate" asks for help before the unknown word is looked at, so it succeeds. "help"
    // with no command after it gives the station's help.
    struct Case {
        std::vector<std::string> words;
        Command topic;
    } cases[] = {
        {{"--help"}, Command::Station},
        {{"-h", "frobnicate"}, Command::Station},
        {{"receive", "--help"}, Command::Receive},
        {{"send", "-h"}, Command::Send},
        {{"help", "tones"}, Command::Tones},
        {{"help"}, Command::Station},
    };
    for (const Case& c : cases) {
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(Parse(c.words, cl, error)) << c.words[0] << ": " << error;
        EXPECT_EQ(cl.command, Command::Help) << c.words[0];
        EXPECT_EQ(cl.help_topic, c.topic) << c.words[0];
    }
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(Parse({"send", "--version"}, cl, error));
    // --version wins over the command word before it, so send does not complain about its missing
    // picture.
    EXPECT_EQ(cl.command, Command::Version);

    // Each command's help has its own usage and lists exactly its options.
    for (Command c : AllCommands) {
        std::string help = HelpText(c);
        std::string usage = c == Command::Station ? "usage: tevano [OPTIONS]"
                                                  : std::string("usage: tevano ") + NameOf(c);
        // rfind from position 0 can match at the start alone, so this checks that the help begins
        // with the usage line.
        EXPECT_EQ(help.rfind(usage, 0), 0u) << help;
        for (Command other : AllCommands)
            for (const OptionDoc& o : OptionsOf(other)) {
                // Commands share some options, so the name is looked up in this command's own
                // list; where it was found in the outer loop does not matter.
                bool own = false;
                for (const OptionDoc& mine : OptionsOf(c)) own = own || mine.name == o.name;
                // The name counts when it stands as an entry: after two spaces, or after a comma
                // and a space when an alias comes first, and followed by a space or line end. A
                // mention inside a sentence or a longer option name does not count.
                EXPECT_EQ(help.find("  " + o.name + " ") != std::string::npos ||
                              help.find(", " + o.name + " ") != std::string::npos ||
                              help.find("  " + o.name + "\n") != std::string::npos,
                          own)
                    << NameOf(c) << " and " << o.name;
            }
    }
}

// What the tester saw start the station now ends with status 2 and the hint on stderr.
TEST(CommandLine, TheBinaryFailsWithStatusTwo) {
    // Refusals end with 2, and requests for help or the version with 0. The version number is
    // written out here, so it has to change together with TevanoVersion, which the other tests
    // use.
    struct Case {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"recieve x.mp3", 2, "did you mean receive?"},
        {"frobnicate", 2, "unknown command"},
        {"-V", 2, "did you mean --version?"},
        {"--version", 0, "tevano 1.0a"},
        {"send --help", 0, "usage: tevano send PICTURE.bmp"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunTevano(c.args, out), c.status) << c.args << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
}

TEST(ManualPage, DocumentsEveryOptionAndTheVersion) {
    std::string page = Source("man/tevano.1");
    ASSERT_FALSE(page.empty());
    // The quotes belong to the search: the page must hold the program name and version as one
    // quoted argument.
    EXPECT_NE(page.find(std::string("\"tevano ") + TevanoVersion + "\""), std::string::npos);
    for (Command c : AllCommands)
        for (const OptionDoc& o : OptionsOf(c)) {
            // The page writes each hyphen of an option as a backslash and a hyphen, so "--no-sync"
            // is looked for as "\-\-no\-sync". A plain hyphen in the page would fail.
            std::string roff;
            for (char ch : o.name) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
            EXPECT_NE(page.find(roff), std::string::npos) << o.name;
        }
    for (const char* word : {"stv_conf.dat", "stv_time.dat", "RECV_STV", "SEND_STV", "EXIT STATUS"})
        EXPECT_NE(page.find(word), std::string::npos) << word;
}

TEST(ManualPage, RendersWithoutWarnings) {
    // Where the tools are not there, the test ends here and checks nothing.
    if (!RequireTools({"man", "groff"})) return;
    std::string page = std::string(TEVANO_SOURCE_DIR) + "/man/tevano.1", out;
    // The locale and width are fixed, so the line searched for below does not depend on the user's
    // terminal.
    EXPECT_EQ(RunShell("LC_ALL=C.UTF-8 MANWIDTH=80 man -l '" + page + "' 2>&1", out), 0) << out;
    EXPECT_NE(out.find("tevano - SSTV station"), std::string::npos) << out;
    out.clear();
    // -ww turns on all warnings and -z suppresses the formatted page. What is left in out can then
    // only be a complaint, which is why it has to be empty.
    EXPECT_EQ(RunShell("groff -man -ww -z -Tutf8 '" + page + "' 2>&1", out), 0);
    EXPECT_EQ(out, "");
}

// The completion offers what the table holds: its per-command option lists are compared, and
// a few completions are asked of bash itself.
TEST(ShellCompletion, OffersTheTablesOptionsModesAndFiles) {
    std::string script = Source("completion/tevano.bash");
    ASSERT_FALSE(script.empty());
    for (Command c : AllCommands) {
        // Looks for an assignment such as _tevano_opts_send=" in the script. The list runs from
        // there to the next double quote, so it has to stay a plain quoted string under this exact
        // name.
        std::string var = std::string("_tevano_opts_") + NameOf(c) + "=\"";
        size_t at = script.find(var);
        // Stops here when the variable is missing, since the position is used to cut the list out
        // of the script.
        ASSERT_NE(at, std::string::npos) << var;
        std::istringstream words(
            script.substr(at + var.size(), script.find('"', at + var.size()) - at - var.size()));
        std::vector<std::string> listed, table;
        for (std::string w; words >> w;) listed.push_back(w);
        for (const OptionDoc& o : OptionsOf(c)) {
            table.push_back(o.name);
            if (!o.alias.empty()) table.push_back(o.alias);
        }
        // Both lists are sorted, so the order in the script is free, but a missing, extra or
        // doubled option still fails. Aliases count as entries of their own.
        std::sort(listed.begin(), listed.end());
        std::sort(table.begin(), table.end());
        EXPECT_EQ(listed, table) << NameOf(c);
    }
    // The comparison with the table above needs no bash and has already run; the rest asks bash
    // itself.
    if (!RequireTools({"bash"})) return;
    std::string dir = TempDir();
    // One file for each outcome: a picture for send, a recording for receive and --audio-in, and a
    // text file that receive must not offer. Empty files will do, as completion goes by name.
    WriteFile(dir + "/pic.bmp", "");
    WriteFile(dir + "/rec.wav", "");
    WriteFile(dir + "/notes.txt", "");
    // offers may hold several words, and each must be among the answers. An empty not_offers means
    // there is nothing to rule out.
    struct Case {
        const char* line;  // the words, the last being completed
        const char* offers;
        const char* not_offers;
    } cases[] = {
        {"tevano rec", "receive", "send"},
        {"tevano send --mode ", "r36 r72 avt sct", "--mode"},
        {"tevano receive --", "--no-sync", "--call"},
        {"tevano --pro", "--profile", ""},
        {"tevano --profile ", "original", "r36"},
        {"tevano send ", "pic.bmp", "rec.wav"},
        {"tevano receive ", "rec.wav", "notes.txt"},
        {"tevano --audio-in ", "rec.wav", "pic.bmp"},
    };
    for (const Case& c : cases) {
        std::string line = c.line, out;
        // Does by hand what bash does on a Tab: sources the script, fills COMP_LINE, COMP_WORDS
        // and COMP_CWORD, calls _tevano and prints COMPREPLY. read drops the blank at the end of
        // the line, so an empty last word is added for it: "tevano send " becomes tevano, send and
        // an empty word, with COMP_CWORD 2. Without that, the word send would be completed and not
        // its argument.
        std::string cmd = "cd '" + dir + "' && bash --norc -c '. \"" + TEVANO_SOURCE_DIR +
                          "/completion/tevano.bash\"; COMP_LINE=\"" + line +
                          "\"; read -ra COMP_WORDS <<< \"$COMP_LINE\"; [[ $COMP_LINE == *\" \" ]] "
                          "&& COMP_WORDS+=(\"\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                          "_tevano; echo \"${COMPREPLY[*]}\"' 2>&1";
        ASSERT_EQ(RunShell(cmd, out), 0) << out;
        std::istringstream got(out);
        std::vector<std::string> offered;
        // The answer is split so that whole words are compared; a search in the text would find
        // one option inside a longer one.
        for (std::string w; got >> w;) offered.push_back(w);
        std::istringstream want(c.offers);
        for (std::string w; want >> w;)
            EXPECT_NE(std::find(offered.begin(), offered.end(), w), offered.end())
                << c.line << " -> " << out;
        if (*c.not_offers) {
            EXPECT_EQ(std::find(offered.begin(), offered.end(), c.not_offers), offered.end())
                << c.line << " -> " << out;
        }
    }
}

// cmake --install into a scratch prefix: the program, its manual page and its completion where
// Debian keeps them, each usable from there.
TEST(Install, PutsEveryPartWhereDebianKeepsIt) {
    if (!RequireTools({"cmake", "man", "bash"})) return;
    std::string build = TEVANO_BINARY;
    // The build directory is taken from the path of the binary, cut at its last slash, so the
    // program has to be built at the top of that directory.
    build = build.substr(0, build.rfind('/'));
    std::string prefix = TempDir() + "/usr", out;
    ASSERT_EQ(RunShell("cmake --install '" + build + "' --prefix '" + prefix + "' 2>&1", out), 0)
        << out;
    // The completion is installed as "tevano", without .bash, because bash-completion finds a
    // script by the name of the command.
    for (const char* file :
         {"bin/tevano", "share/man/man1/tevano.1", "share/bash-completion/completions/tevano",
          "share/doc/tevano/examples/stv_conf.dat"})
        EXPECT_TRUE(Exists(prefix + "/" + file)) << file;
    out.clear();
    EXPECT_EQ(RunShell("'" + prefix + "/bin/tevano' --version", out), 0);
    EXPECT_EQ(out, std::string("tevano ") + TevanoVersion + "\n");
    out.clear();
    // With MANPATH set to the scratch prefix, man has to find the page by name there and cannot
    // fall back on one installed in the system.
    EXPECT_EQ(RunShell("MANPATH='" + prefix + "/share/man' MANWIDTH=80 man tevano 2>&1", out), 0);
    EXPECT_NE(out.find("EXIT STATUS"), std::string::npos) << out;
    out.clear();
    // complete -p prints how a command is completed and fails when nothing is registered, so this
    // shows that sourcing the installed script is enough to bind _tevano to tevano.
    EXPECT_EQ(RunShell("bash --norc -c '. \"" + prefix +
                           "/share/bash-completion/completions/tevano\" && complete -p tevano'",
                       out),
              0);
    EXPECT_NE(out.find("-F _tevano tevano"), std::string::npos) << out;
}
