// The whole program behind main: the command line read, then the window program, --headless,
// --bench or --list-modes.
#pragma once

#include <cstdio>

// What main sets up before the program: standard output's last write and close checked at exit
// (a failure is status 1 with a message naming program), and SIGXFSZ ignored, so that a write
// past the file size limit fails like any other.
void setUpProcess(const char* program);

// The render modes of frame/modes.def as --list-modes prints them, as text or JSON.
void printModeList(std::FILE* out, bool json);

// Parses the command line and runs what it asks for; returns the exit status.
int runProgram(int argc, char** argv);
