#include "core/commands.h"
#include "platform/terminal.h"

int RunSend(const CommandLine&) {
    TerminalErr("tevano send: not built yet\n");
    return 2;
}
