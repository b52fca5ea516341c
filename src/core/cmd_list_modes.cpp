// `tevano --list-modes`: the picture modes of the station profile, as `send --mode` and
// `receive --mode` name them.
#include <cctype>
#include <cstdio>
#include <string>

#include "compose/mode_list.h"
#include "core/commands.h"
#include "core/profile_option.h"
#include "platform/terminal.h"
#include "sstv/mode_table.h"
#include "sstv/start_detect.h"

int RunListModes(const CommandLine& cl) {
    // The profile must be applied before the loop, whose bound, ModesOfProfile, depends on it.
    ApplyProfileOption(cl);
    std::string out = "mode   name                 VIS  size       line        picture\n";
    for (int16_t m = 0; m < ModesOfProfile(); ++m) {
        const ModeRow& row = ModeTable[m];
        std::string option = row.ShortName;
        // The cast to unsigned char matters: tolower is undefined for negative values other than
        // EOF.
        for (char& c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        double seconds = ModeFrameSeconds(m);
        char line[160];
        // The period is held in nanoseconds, so the factor 1e-6 gives milliseconds: 150,000,000
        // prints as 150.000 ms. The frame time is already in seconds.
        std::snprintf(line, sizeof line, "%-6s %-18s %s  %3d x %-4d %8.3f ms %6.1f s\n",
                      option.c_str(), row.Name, VisLabelOf(row.VisCodeByte).text, row.Width,
                      row.LineCount, row.PeriodNs * 1e-6, seconds);
        out += line;
    }
    TerminalOut(out);
    return 0;
}
