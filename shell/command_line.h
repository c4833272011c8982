// The one command line of every program: the window program, --headless, --bench and --list-modes.
#pragma once

#include "shell/options.h"

// Reads argv into line. Returns -1 when there is work to do; otherwise the exit status, after
// printing --help or --version (0) or a usage error (2, two lines on standard error).
int parseCommandLine(int argc, char** argv, CommandLine& line);

// A number as every numeric option takes it: plain decimal digits, no sign, no spaces, no
// leading zero, within lo..hi. 64-bit, since long has 32 bits on Windows.
bool parseNumber(const char* text, long long lo, long long hi, long long& out);
