// The limits of the command line and the texts of --help and --version.
//
// Included by the processor check too, which is compiled for the baseline set and prints these
// texts on a processor that cannot run the rest of the program: so nothing here but constants
// and small functions of internal linkage, compiled into each unit with that unit's own flags.
#pragma once

#include <cstdio>
#include <cstring>

#include "screen/screen.h"

#ifndef FACETLAB_VERSION
#error "the build defines FACETLAB_VERSION, the project's version"
#endif

inline constexpr long long MaxHeadlessFrames = 1000000;
inline constexpr long long MaxZoomPresses = 1000000;
inline constexpr long long MaxBenchFrames = 65536;
inline constexpr long long DefaultBenchFrames = 256;
inline constexpr long long MaxLightSeed = 0xFFFFFFFFll;
// Threads of a band-parallel frame: at most one band of one row each.
inline constexpr long long MaxThreads = FrameHeight;

namespace {

// What the command line asks for before anything else: --help (or -h) and --version are
// honoured anywhere before "--", whatever else it holds; the first of them wins.
enum class InfoRequest { None, Help, Version };

inline InfoRequest findInfoRequest(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return InfoRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0) return InfoRequest::Version;
    }
    return InfoRequest::None;
}

inline void printVersion(std::FILE* out, const char* variantName, const char* instructionSets) {
    std::fprintf(out, "facetlab-%s %s\nvariant %s, built for %s\n", variantName, FACETLAB_VERSION,
                 variantName, instructionSets);
}

inline void printHelp(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "usage: %s [MODEL]\n"
                 "       %s --headless MODEL [OPTION]...\n"
                 "       %s --bench MODEL [OPTION]...\n"
                 "       %s --version | -h | --help\n",
                 program, program, program, program);
    std::fprintf(out,
                 "\n"
                 "Without --headless or --bench the model spins in a window; without a MODEL the program\n"
                 "asks for one in a file chooser.\n"
                 "\n"
                 "--headless draws frames without a display and writes what its options name:\n"
                 "  --mode M          render mode, 0..9 (default 0)\n"
                 "  --step S          rotation step of the first frame, 0..255 (default 0)\n"
                 "  --frames N        frames drawn, each followed by the step advance, 0..%lld (default 1)\n"
                 "  --zoom-in K       K presses of keypad plus, 0..%lld, then\n"
                 "  --zoom-out K      K presses of keypad minus, 0..%lld\n"
                 "  --trail           trail background on from the first frame\n"
                 "  --lights SEED     one new random light set, the generator seeded with SEED's low\n"
                 "                    16 bits, 0..%lld\n"
                 "  --frame-out FILE  colour buffer after the last frame, 1440000 bytes\n"
                 "  --depth-out FILE  depth buffer after the last frame, 1440000 bytes\n"
#if FACETLAB_WITH_PNG
                 "  --png FILE        colour buffer as an 800 x 450 RGB PNG\n"
#endif
                 "  --dump-tables DIR shademap.bin, spotmap.bin, stripe.bin and heightmap.bin in DIR\n"
                 "  --dump-mesh FILE  the prepared mesh as text, floats as hexadecimal bit patterns\n"
                 "  --threads N       draw each frame in bands of rows on N threads, 1..%lld (default 1);\n"
                 "                    the images are byte-identical to one thread's\n",
                 MaxHeadlessFrames, MaxZoomPresses, MaxZoomPresses, MaxLightSeed, MaxThreads);
    std::fprintf(out,
                 "\n"
                 "--bench times the start-up, then drawFrame alone per render mode, and prints a table:\n"
                 "  --modes LIST      comma-separated render modes 0..9, or all (default all)\n"
                 "  --frames N        measured frames per mode, 1..%lld (default %lld, one full turn)\n"
                 "  --zoom-in K       K presses of keypad plus before measuring, 0..%lld, then\n"
                 "  --zoom-out K      K presses of keypad minus, 0..%lld\n"
                 "  --json FILE       the same figures as JSON\n"
                 "  --threads N       time each frame drawn in bands on N threads, 1..%lld (default 1);\n"
                 "                    the stages and the workload stay those of one thread\n"
                 "  --threads-sweep   also time every mode on 1, 2, 4, 8 and all the processors the\n"
                 "                    bench may use, with the speed-up and parallel efficiency of each\n",
                 MaxBenchFrames, DefaultBenchFrames, MaxZoomPresses, MaxZoomPresses, MaxThreads);
    std::fprintf(out,
                 "\n"
                 "Options come before or after MODEL in any order, each at most once; --OPTION=VALUE works\n"
                 "too, and -- ends the options (for a MODEL whose name begins with -). A number is plain\n"
                 "decimal digits: no sign, no spaces, no leading zeros. A path may not be empty. Every\n"
                 "output's directory is checked before the work starts, and a file is replaced only\n"
                 "once its new content is complete.\n"
                 "\n"
                 "Exit status of --headless and --bench: 0 done; 1 an output cannot be written; 2 a usage\n"
                 "error, or a MODEL that cannot be read or is refused. The window program: 0 once closed or\n"
                 "when the chooser is cancelled; 1 when no window can be shown or the chooser fails; 2 a\n"
                 "usage error, or a MODEL named on the command line that is refused.\n");
}

} // namespace
