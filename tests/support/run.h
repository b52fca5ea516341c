// Running programs from tests: shell commands with their output captured, and the tevano binary
// of this build, through the shell or as a child in a directory of its own.
#pragma once
#include <string>
#include <vector>

// Runs `command` through the shell and appends its standard output to `out`. Returns the exit
// status, or -1 when the command did not exit normally.
int RunShell(const std::string& command, std::string& out);

// `tevano ARGS` (ARGS as the shell reads them) with standard output and error appended to `out`.
int RunTevano(const std::string& args, std::string& out);

// `tevano ARGS` as a child working in `dir`, with TZ=UTC and `env` ("NAME=value") set, standard
// output and error written to `log`. Returns the exit status, or -1 when it did not exit.
int RunTevanoIn(const std::string& dir, std::vector<std::string> args,
                const std::vector<std::string>& env, const std::string& log);

// Lets `ms` milliseconds of wall time pass, for tests that wait on programs they started.
void WaitMilliseconds(int ms);
