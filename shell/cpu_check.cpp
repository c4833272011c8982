// Runs before anything compiled with the program's instruction-set flags: this unit is built for
// the baseline (SSE2) only, and its constructor runs ahead of main and of every ordinary static
// initializer. A program started on a processor that lacks its sets says so, names the best
// program of the table (variants/programs.txt) that the processor can run, and ends, instead of
// dying on an illegal instruction. --help and --version still print there: their texts come from
// shell/usage.h, compiled here for the baseline too. --check-processor ends here with status 1,
// or goes on to main, which ends with 0: tools/facetlab asks the programs so, best first.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/usage.h"
#include "variants/programs.h"

#ifdef _WIN32
#include <stdlib.h> // __argc, __argv: set by the runtime before the constructors run
#endif
#if defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace {

struct Feature {
    const char* name; // as __builtin_cpu_supports takes it, which needs a literal
    bool present;
};

#if defined(__aarch64__)
// On ARM the features are the hardware capabilities the kernel hands every process (the
// auxiliary vector's AT_HWCAP), by the names /proc/cpuinfo gives them. Advanced SIMD is part of
// AArch64, so every processor has these two; the check names them all the same.
bool hasCapability(const char* name) {
    static constexpr struct {
        const char* name;
        unsigned long bit;
    } Capabilities[] = {{"fp", HWCAP_FP}, {"asimd", HWCAP_ASIMD}};
    const unsigned long hwcap = getauxval(AT_HWCAP);
    for (const auto& c : Capabilities)
        if (std::strcmp(c.name, name) == 0) return (hwcap & c.bit) != 0;
    return false;
}
#endif

// Whether the processor has feature name, the first length characters of a row's list.
bool present(const Feature* features, int count, const char* name, std::size_t length) {
    for (int i = 0; i < count; ++i)
        if (std::strlen(features[i].name) == length && std::strncmp(features[i].name, name, length) == 0)
            return features[i].present;
    return false;
}

// Calls f(name, length) for each space-separated word of list.
template <class F>
void eachWord(const char* list, F f) {
    while (*list != '\0') {
        while (*list == ' ') ++list;
        const char* end = list;
        while (*end != '\0' && *end != ' ') ++end;
        if (end > list) f(list, static_cast<std::size_t>(end - list));
        list = end;
    }
}

// glibc passes the program's arguments to the constructors of the executable; the Windows
// runtime keeps them in __argc and __argv.
#ifdef _WIN32
__attribute__((constructor(101))) void checkProcessor() {
    const int argc = __argc;
    char** const argv = __argv;
#else
__attribute__((constructor(101))) void checkProcessor(int argc, char** argv, char**) {
#endif
#if defined(__aarch64__)
#define FACETLAB_FEATURE(name) {name, hasCapability(name)},
#else
    __builtin_cpu_init();
    // The AVX tests include the operating system's support for the wider register state.
#define FACETLAB_FEATURE(name) {name, __builtin_cpu_supports(name) != 0},
#endif
    const Feature features[] = {FACETLAB_PROCESSOR_FEATURES(FACETLAB_FEATURE)};
#undef FACETLAB_FEATURE
    constexpr int featureCount = sizeof features / sizeof features[0];
    const auto complete = [&](const ProgramRow& row) {
        bool all = true;
        eachWord(row.features, [&](const char* name, std::size_t length) {
            all = all && present(features, featureCount, name, length);
        });
        return all;
    };
    if (complete(ThisProgram)) return;

    std::fprintf(stderr, "facetlab-%s: this processor lacks", ThisProgram.name);
    const char* separator = " ";
    eachWord(ThisProgram.features, [&](const char* name, std::size_t length) {
        if (present(features, featureCount, name, length)) return;
        std::fputs(separator, stderr);
        // In capitals, AVX-512's extensions as their makers write them: avx512bw is AVX-512BW.
        std::size_t i = 0;
        if (length > 6 && std::strncmp(name, "avx512", 6) == 0) {
            std::fputs("AVX-512", stderr);
            i = 6;
        }
        for (; i < length; ++i) std::fputc(std::toupper(static_cast<unsigned char>(name[i])), stderr);
        separator = ", ";
    });
    // The best program this processor runs; the last row, the baseline, where none does.
    const ProgramRow* instead = &ProgramRows[ProgramCount - 1];
    for (const ProgramRow& row : ProgramRows)
        if (complete(row)) {
            instead = &row;
            break;
        }
    std::fprintf(stderr, ", which this program is built for; use facetlab-%s instead\n", instead->name);
    // What --help and --version print needs none of the missing sets: print it here, since
    // nothing past this point may run.
    switch (findInfoRequest(argc, argv)) {
    case InfoRequest::Help: {
        char name[64];
        std::snprintf(name, sizeof name, "facetlab-%s", ThisProgram.name);
        printHelp(stdout, argc > 0 && argv[0] ? argv[0] : name);
        std::exit(0);
    }
    case InfoRequest::Version:
        printVersion(stdout, ThisProgram.name, ThisProgram.instructionSets);
        std::exit(0);
    case InfoRequest::CheckProcessor:
    case InfoRequest::None:
        break;
    }
    std::exit(1);
}

} // namespace
