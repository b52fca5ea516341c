// The ways into the program. Each returns the process's exit status.
#pragma once
#include "core/options.h"

int RunStation(const CommandLine& cl);
int RunReceive(const CommandLine& cl);
int RunSend(const CommandLine& cl);
int RunTones(const CommandLine& cl);
int RunListDevices(const CommandLine& cl);
int RunListModes(const CommandLine& cl);
