// What the command line asks for, as plain data: which use of the program, and the checked
// options of --headless and --bench, with the limits the parser holds them to. The parser
// (shell/command_line.cpp) fills them; the headless and bench programs read them.
//
// Included by the processor check too, through shell/usage.h: constants and plain records only.
#pragma once

#include <array>
#include <string>

#include "frame/modes.h"
#include "raster/technique_list.h"
#include "screen/screen.h"

inline constexpr long long MaxHeadlessFrames = 1000000;
inline constexpr long long MaxZoomPresses = 1000000;
inline constexpr long long MaxBenchFrames = 65536;
inline constexpr long long DefaultBenchFrames = 256;
inline constexpr long long MaxLightSeed = 0xFFFFFFFFll;
// Threads of a band-parallel frame: at most one band of one row each.
inline constexpr long long MaxThreads = FrameHeight;

enum class ProgramUse { Window, Headless, Bench, ListModes };

// Empty paths stand for outputs not asked for; the parser refuses an empty path given.
struct HeadlessOptions {
    std::string model;
    long long mode = 0;
    long long step = 0;
    long long frames = 1;
    long long zoomInPresses = 0;
    long long zoomOutPresses = 0;
    int technique = DefaultTechniqueIndex;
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
constexpr std::array<bool, TechniqueCount> defaultTechniqueOnly() {
    std::array<bool, TechniqueCount> one{};
    one[DefaultTechniqueIndex] = true;
    return one;
}

struct BenchOptions {
    std::string model;
    std::array<bool, RenderModeCount> modes = everyMode();                // the modes measured
    std::array<bool, TechniqueCount> techniques = defaultTechniqueOnly(); // each mode measured by each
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
    std::string model;                     // empty: the window program asks for one
    int technique = DefaultTechniqueIndex; // the window program's first technique
    HeadlessOptions headless;
    BenchOptions bench;
    bool listModesJson = false; // --list-modes --json
};
