// The one command line of every program: the window program, --headless, --bench and --list-modes.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "frame/frame.h"
#include "shell/usage.h"

enum class ProgramUse { Window, Headless, Bench, ListModes };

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

constexpr std::array<bool, RenderModeCount> everyMode() {
    std::array<bool, RenderModeCount> all{};
    all.fill(true);
    return all;
}

struct BenchOptions {
    std::string model;
    std::array<bool, RenderModeCount> modes = everyMode(); // the modes measured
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
    bool listModesJson = false; // --list-modes --json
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

// The render modes of frame/modes.def as --list-modes prints them, as text or JSON.
void printModeList(std::FILE* out, bool json);

// The whole program behind main.
int runProgram(int argc, char** argv);
