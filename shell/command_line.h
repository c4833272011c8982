// The one command line of the four programs: the window program, --headless and --bench.
#pragma once

#include <string>

#include "frame/frame.h"
#include "shell/usage.h"

enum class ProgramUse { Window, Headless, Bench };

// Empty paths stand for outputs not asked for; the parser refuses an empty path given.
struct HeadlessOptions {
    std::string model;
    long long mode = 0;
    long long step = 0;
    long long frames = 1;
    long long zoomInPresses = 0;
    long long zoomOutPresses = 0;
    bool trail = false;
    bool lights = false;
    unsigned long lightSeed = 0;
    std::string dumpTables;
    std::string dumpMesh;
    long long threads = 1;
    std::string frameOut;
    std::string depthOut;
    std::string png;
};

struct BenchOptions {
    std::string model;
    bool modes[RenderModeCount] = {true, true, true, true, true, true, true, true, true, true};
    long long frames = DefaultBenchFrames;
    long long zoomInPresses = 0;
    long long zoomOutPresses = 0;
    std::string json;
    long long threads = 1;
    bool threadsSweep = false;
    bool quiet = false; // no warning block when the run may be unstable
};

struct CommandLine {
    ProgramUse use = ProgramUse::Window;
    std::string model; // empty: the window program asks for one
    HeadlessOptions headless;
    BenchOptions bench;
};

// Reads argv into line. Returns -1 when there is work to do; otherwise the exit status, after
// printing --help or --version (0) or a usage error (2, two lines on standard error).
int parseCommandLine(int argc, char** argv, CommandLine& line);

// A number as every numeric option takes it: plain decimal digits, no sign, no spaces, no
// leading zero, within lo..hi. 64-bit, since long has 32 bits on Windows.
bool parseNumber(const char* text, long long lo, long long hi, long long& out);

// What main sets up before the program: standard output's last write and close checked at exit
// (a failure is status 1 with a message naming program), and SIGXFSZ ignored, so that a write
// past the file size limit fails like any other.
void setUpProcess(const char* program);
// The whole program behind main.
int runProgram(int argc, char** argv);
