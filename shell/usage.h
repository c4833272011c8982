// The texts of --help and --version.
//
// Included by the processor check too, which is compiled for the baseline set and prints these
// texts on a processor that cannot run the rest of the program: so nothing here but constants
// and small functions of internal linkage, compiled into each unit with that unit's own flags.
#pragma once

#include <cstdio>
#include <cstring>

#include "frame/modes.h"
#include "raster/reciprocal.h"
#include "raster/technique_list.h"
#include "shell/options.h"

#ifndef FACETLAB_VERSION
#error "the build defines FACETLAB_VERSION, the project's version"
#endif

namespace {

// What the command line asks for before anything else: --help (or -h), --version and
// --check-processor are honoured anywhere before "--", whatever else it holds; the first of
// them wins. --check-processor ends with status 0 once the processor check has passed.
enum class InfoRequest { None, Help, Version, CheckProcessor };

// Scans from left to right and returns at the first match, so "MODEL --mode --version --help"
// gives Version. It knows nothing of options that take a value: a request word standing where a
// value belongs, as after --mode here, still counts. Only whole arguments match, so "--help=x" is
// passed over. An argc of 0 or 1 gives None.
inline InfoRequest findInfoRequest(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        // Everything after "--" is an operand, so "-- --help" names a model called --help and asks
        // for nothing.
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return InfoRequest::Help;
        if (std::strcmp(argv[i], "--version") == 0) return InfoRequest::Version;
        if (std::strcmp(argv[i], "--check-processor") == 0) return InfoRequest::CheckProcessor;
    }
    return InfoRequest::None;
}

// programName is the variant's bare name, not argv[0]: "abc" prints "facetlab-abc" on the first
// line and "variant abc" on the second. instructionSets is text from the caller, because this
// header is compiled into units with different flags and cannot name the sets itself.
inline void printVersion(std::FILE* out, const char* programName, const char* instructionSets) {
    std::fprintf(out, "facetlab-%s %s\nvariant %s, built for %s\nreciprocal estimate %s\n", programName,
                 FACETLAB_VERSION, programName, instructionSets, reciprocalFingerprintText().text);
}

// The techniques, "scanline, blocks", for the texts below.
inline void printTechniques(std::FILE* out) {
    // The separator goes before each name but the first, so none trails. No newline is written
    // either: the caller ends the sentence.
    for (int k = 0; k < TechniqueCount; ++k) std::fprintf(out, "%s%s", k ? ", " : "", TechniqueNames[k]);
}

// Writes the whole help text to out in several calls, each with its own arguments. program is
// printed as given in the usage lines and is passed as an argument, never as part of a format, so
// a percent sign in a path does no harm. The limits and defaults come from the constants in the
// included headers, so those figures follow a change there; the prose around them does not.
inline void printHelp(std::FILE* out, const char* program) {
    // "Usage:" and "or:" as GNU tools write them, which help2man takes for the manual page's
    // synopsis; the keys and the modes one to a line, which it sets as tagged paragraphs.
    std::fprintf(out,
                 "Usage: %s [--technique NAME] [MODEL]\n"
                 "  or:  %s --headless MODEL [OPTION]...\n"
                 "  or:  %s --bench MODEL [OPTION]...\n"
                 "  or:  %s --list-modes [--json]\n"
                 "  or:  %s --version | --check-processor | -h | --help\n",
                 program, program, program, program, program);
    // This text is itself the format string and has no arguments, so a literal percent sign added
    // here must be doubled. The same holds for the closing block on --list-modes and exit
    // statuses.
    std::fprintf(out, "\n"
                      "Without --headless or --bench the model spins in a window captioned \"Lumenforge\";\n"
                      "without a MODEL the program asks for one in a file chooser. The window's keys:\n"
                      "  Space             the next render mode (after the last, the first)\n"
                      "  keypad + and -    zoom in and out\n"
                      "  Tab               a new random set of lights\n"
                      "  F1                the blurred trail background on and off\n"
                      "  T                 the next technique (after the last, the first)\n"
                      "  Escape            quits, as does closing the window\n"
                      "\n"
                      "The render modes:\n");
    // Numbers count from 0, as --mode takes them, and the width of 2 keeps the names aligned up to
    // mode 99.
    for (int mode = 0; mode < RenderModeCount; ++mode)
        std::fprintf(out, "  %2d  %s\n", mode, ModeNames[mode]);
    std::fprintf(out, "\n"
                      "The techniques that walk the triangles, each drawing the same pixels: ");
    // Continues the line begun by the call before; the next call supplies the semicolon and the
    // newline.
    printTechniques(out);
    std::fprintf(
        out,
        ";\n"
        "--technique NAME chooses one (default %s) for the window (where T switches it), --headless\n"
        "and --bench.\n",
        TechniqueNames[DefaultTechniqueIndex]);
    // The arguments follow the order of the placeholders: mode limit, frames, zoom in, zoom out,
    // light seed, threads, technique. Every %lld needs a long long, as variadic arguments are not
    // converted to fit. The --png line is compiled in conditionally, so it must hold no
    // placeholder, or the arguments after it would shift in one kind of build. The buffer sizes
    // are typed out, 800 * 450 pixels * 4 bytes = 1440000, and must be changed by hand if the
    // frame size changes.
    std::fprintf(out,
                 "\n"
                 "--headless draws frames without a display and writes what its options name:\n"
                 "  --mode M          render mode, 0..%d (default 0)\n"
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
                 "  --dump-tables DIR\n"
                 "                    shademap.bin, spotmap.bin, stripe.bin and heightmap.bin in DIR\n"
                 "  --dump-mesh FILE  the prepared mesh as text, floats as hexadecimal bit patterns\n"
                 "  --threads N       draw each frame in bands of rows on N threads, 1..%lld (default 1),\n"
                 "                    at most as many as the processors this process may use;\n"
                 "                    the images are byte-identical to one thread's\n"
                 "  --technique NAME  the technique the triangles are walked by (default %s)\n",
                 RenderModeCount - 1, MaxHeadlessFrames, MaxZoomPresses, MaxZoomPresses, MaxLightSeed,
                 MaxThreads, TechniqueNames[DefaultTechniqueIndex]);
    // --frames takes two arguments here, the maximum and then the default, so MaxBenchFrames must
    // stay before DefaultBenchFrames. The words "one full turn" are fixed text beside a computed
    // number and have to be kept true when that default changes. MaxZoomPresses is passed twice,
    // once for each zoom direction.
    std::fprintf(out,
                 "\n"
                 "--bench times the start-up, then drawFrame alone per render mode, and prints a table:\n"
                 "  --modes LIST      comma-separated render modes 0..%d, each once, or all (default all)\n"
                 "  --frames N        measured frames per mode, 1..%lld (default %lld, one full turn)\n"
                 "  --zoom-in K       K presses of keypad plus before measuring, 0..%lld, then\n"
                 "  --zoom-out K      K presses of keypad minus, 0..%lld\n"
                 "  --json FILE       the same figures as JSON; to standard output (-) the JSON alone,\n"
                 "                    the table then to standard error\n"
                 "  --quiet           no warning when the machine's state or the frames' spread make the\n"
                 "                    result unreliable (the JSON still names the reasons)\n"
                 "  --threads N       time each frame drawn in bands on N threads, 1..%lld (default 1),\n"
                 "                    at most the processors the bench may use; the stages and the\n"
                 "                    workload stay those of one thread\n"
                 "  --threads-sweep   also time every mode on 1, 2, 4, 8 and all the processors the\n"
                 "                    bench may use (none beyond them), with the speed-up and parallel\n"
                 "                    efficiency of each\n"
                 "  --technique NAME  the technique of the measurements (default %s), or all: every\n"
                 "                    mode measured by each technique in turn\n",
                 RenderModeCount - 1, MaxBenchFrames, DefaultBenchFrames, MaxZoomPresses, MaxZoomPresses,
                 MaxThreads, TechniqueNames[DefaultTechniqueIndex]);
    // Nothing here is computed, so it has to be kept in step by hand. The column list mirrors the
    // seven tab-separated fields of printModeList, in the same order and with the same "-" for a
    // mode without a peer. The window program's statuses mirror runWindowed and the functions it
    // calls: a cancelled chooser ends with 0, a failed one with 1, and a refused model from the
    // command line with 2.
    std::fprintf(out,
                 "\n"
                 "--list-modes prints one line per render mode: number, name, depth format (16.16,\n"
                 "24.8 or float), pixels depth-tested per group in this program (0: one by one), the\n"
                 "facetlab-peer mode it is compared with (- for none), whether its pixels follow\n"
                 "the processor's reciprocal estimate (estimate) or the rules alone (exact), and what\n"
                 "draws it (technique: the chosen technique; line drawer: its own, in every technique),\n"
                 "separated by tabs; with --json the same as a JSON object, with the techniques.\n"
                 "--version names the estimate's family by a fingerprint. --check-processor ends with\n"
                 "status 0 when this processor has the program's instruction sets, else names the\n"
                 "program to use and ends with 1.\n"
                 "\n"
                 "Options come before or after MODEL in any order, each at most once; --OPTION=VALUE works\n"
                 "too, and -- ends the options (for a MODEL whose name begins with -; a path that\n"
                 "begins with - is given as --OPTION=-PATH, and - alone is standard output). A number is\n"
                 "plain decimal digits: no sign, no spaces, no leading zeros. A path may not be empty.\n"
                 "Every output's place is checked before the work starts (never the MODEL, nor standard\n"
                 "output while that is the MODEL, never two outputs in one file), and a file is replaced\n"
                 "only once its new content is complete.\n"
                 "\n"
                 "Exit status of --headless and --bench: 0 done; 1 an output cannot be written; 2 a usage\n"
                 "error, or a MODEL that cannot be read or is refused. The window program: 0 once closed or\n"
                 "when the chooser is cancelled; 1 when no window can be shown or the chooser fails; 2 a\n"
                 "usage error, or a MODEL named on the command line that is refused.\n");
}

} // namespace
