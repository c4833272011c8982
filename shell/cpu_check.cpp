// Runs before anything compiled with the program's instruction-set flags: this unit is built for
// the baseline (SSE2) only, and its constructor runs ahead of main and of every ordinary static
// initializer. A program started on a processor that lacks its sets says so and ends, instead
// of dying on an illegal instruction. --help and --version still print there: their texts come
// from shell/usage.h, compiled here for the baseline too.
#include <cstdio>
#include <cstdlib>

#include "shell/usage.h"
#include "variants/variant_names.h"

#ifdef _WIN32
#include <stdlib.h> // __argc, __argv: set by the runtime before the constructors run
#endif

// The AVX2 and AVX-512 programs need every set of the AVX program too.
#if defined(FACETLAB_CHECK_AVX512) || defined(FACETLAB_CHECK_AVX2)
#define FACETLAB_CHECK_AVX 1
#endif

namespace {

struct Feature {
    const char* name;
    bool present;
};

#if defined(FACETLAB_CHECK_AVX512)
constexpr VariantNames Names = Avx512Names;
#elif defined(FACETLAB_CHECK_AVX2)
constexpr VariantNames Names = Avx2Names;
#elif defined(FACETLAB_CHECK_AVX)
constexpr VariantNames Names = AvxNames;
#elif defined(FACETLAB_CHECK_SSE41)
constexpr VariantNames Names = Sse41Names;
#elif defined(FACETLAB_CHECK_SSE3)
constexpr VariantNames Names = Sse3Names;
#else
constexpr VariantNames Names = Sse2Names;
#endif

// glibc passes the program's arguments to the constructors of the executable; the Windows
// runtime keeps them in __argc and __argv.
#ifdef _WIN32
__attribute__((constructor(101))) void checkProcessor() {
    const int argc = __argc;
    char** const argv = __argv;
#else
__attribute__((constructor(101))) void checkProcessor(int argc, char** argv, char**) {
#endif
    __builtin_cpu_init();
    const bool sse3 = __builtin_cpu_supports("sse3");
    const bool sse41 = __builtin_cpu_supports("sse4.1");
    // The AVX test includes the operating system's support for the 256-bit register state.
    const bool avx = __builtin_cpu_supports("avx");
    const bool sse2 = __builtin_cpu_supports("sse2");
    const bool avx2 = avx && __builtin_cpu_supports("avx2");
    // As for AVX, the AVX-512 tests include the operating system's support for the mask and
    // 512-bit register state.
    const bool avx512f = avx2 && __builtin_cpu_supports("avx512f");
    const bool avx512bw = avx512f && __builtin_cpu_supports("avx512bw");
    const bool avx512vl = avx512f && __builtin_cpu_supports("avx512vl");
    const bool avx512dq = avx512f && __builtin_cpu_supports("avx512dq");
    const Feature needed[] = {
#if defined(FACETLAB_CHECK_AVX) || defined(FACETLAB_CHECK_SSE41) || defined(FACETLAB_CHECK_SSE3)
        {"SSE3", sse3},
#endif
#if defined(FACETLAB_CHECK_AVX) || defined(FACETLAB_CHECK_SSE41)
        {"SSE4.1", sse41},
#endif
#if defined(FACETLAB_CHECK_AVX)
        {"AVX", avx},
#endif
#if defined(FACETLAB_CHECK_AVX512) || defined(FACETLAB_CHECK_AVX2)
        {"AVX2", avx2},
#endif
#if defined(FACETLAB_CHECK_AVX512)
        {"AVX-512F", avx512f},
        {"AVX-512BW", avx512bw},
        {"AVX-512VL", avx512vl},
        {"AVX-512DQ", avx512dq},
#endif
        {"SSE2", sse2},
    };
    bool complete = true;
    for (const Feature& f : needed) complete = complete && f.present;
    if (complete) return;

    std::fprintf(stderr, "%s: this processor lacks", Names.program);
    const char* separator = " ";
    for (const Feature& f : needed) {
        if (f.present) continue;
        std::fprintf(stderr, "%s%s", separator, f.name);
        separator = ", ";
    }
    const char* instead = avx512f && avx512bw && avx512vl && avx512dq && avx2 && sse41 && sse3
                              ? Avx512Names.program
                          : avx2 && sse41 && sse3 ? Avx2Names.program
                          : avx && sse41 && sse3  ? AvxNames.program
                          : sse41 && sse3         ? Sse41Names.program
                          : sse3                  ? Sse3Names.program
                                                  : Sse2Names.program;
    std::fprintf(stderr, ", which this program is built for; use %s instead\n", instead);
    // What --help and --version print needs none of the missing sets: print it here, since
    // nothing past this point may run.
    switch (findInfoRequest(argc, argv)) {
    case InfoRequest::Help:
        printHelp(stdout, argc > 0 && argv[0] ? argv[0] : Names.program);
        std::exit(0);
    case InfoRequest::Version:
        printVersion(stdout, Names.variant, Names.instructionSets);
        std::exit(0);
    case InfoRequest::None:
        break;
    }
    std::exit(1);
}

} // namespace
