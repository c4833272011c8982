// The command line that renders without a display: inspection dumps and images.
#pragma once

// argv[1] is "--headless". Returns the process exit status.
int runHeadless(int argc, char** argv);
void printUsage(const char* program, bool toStdout);

struct StartupTimes;
// A decimal integer in lo..hi, the whole text. 64-bit, since long has 32 bits on Windows.
bool parseNumber(const char* text, long long lo, long long hi, long long& out);
// Loads MODEL and runs the start-up on it. On failure prints one line naming the file and the
// reason and returns exit status 2; otherwise 0. times and readMs, when given, get the phases.
int startModel(const char* program, const char* model, StartupTimes* times, double* readMs);
