// The command line that renders without a display: inspection dumps and images.
#pragma once

struct HeadlessOptions;
// The checked options of --headless. Returns the process exit status.
int runHeadless(const char* program, const HeadlessOptions& options);

struct StartupTimes;
// Loads MODEL and runs the start-up on it. On failure prints one line naming the file and the
// reason and returns exit status 2; otherwise 0. times and readMs, when given, get the phases.
int startModel(const char* program, const char* model, StartupTimes* times, double* readMs);
