// Runs before anything compiled with the program's instruction-set flags: this unit is built for
// the baseline (SSE2) only, and its constructor runs ahead of main and of every ordinary static
// initializer. A program started on a processor that lacks its sets says so and ends, instead
// of dying on an illegal instruction.
#include <cstdio>
#include <cstdlib>

namespace {

struct Feature {
    const char* name;
    bool present;
};

#if defined(FACETLAB_CHECK_AVX)
constexpr const char* ProgramName = "facetlab-avx";
#elif defined(FACETLAB_CHECK_SSE41)
constexpr const char* ProgramName = "facetlab-sse41";
#elif defined(FACETLAB_CHECK_SSE3)
constexpr const char* ProgramName = "facetlab-sse3";
#else
constexpr const char* ProgramName = "facetlab-sse2";
#endif

__attribute__((constructor(101))) void checkProcessor() {
    __builtin_cpu_init();
    const bool sse3 = __builtin_cpu_supports("sse3");
    const bool sse41 = __builtin_cpu_supports("sse4.1");
    // The AVX test includes the operating system's support for the 256-bit register state.
    const bool avx = __builtin_cpu_supports("avx");
    const bool sse2 = __builtin_cpu_supports("sse2");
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
        {"SSE2", sse2},
    };
    bool complete = true;
    for (const Feature& f : needed) complete = complete && f.present;
    if (complete) return;

    std::fprintf(stderr, "%s: this processor lacks", ProgramName);
    const char* separator = " ";
    for (const Feature& f : needed) {
        if (f.present) continue;
        std::fprintf(stderr, "%s%s", separator, f.name);
        separator = ", ";
    }
    const char* instead = avx && sse41 && sse3 ? "facetlab-avx"
                          : sse41 && sse3      ? "facetlab-sse41"
                          : sse3               ? "facetlab-sse3"
                                               : "facetlab-sse2";
    std::fprintf(stderr, ", which this program is built for; use %s instead\n", instead);
    std::exit(1);
}

} // namespace
