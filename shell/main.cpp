// Entry point of facetlab-avx, -sse41, -sse3 and -sse2.
#include <cstdio>
#include <cstring>

#include "shell/bench.h"
#include "shell/headless.h"
#include "shell/shell.h"
#include "variants/variant.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--headless") == 0) return runHeadless(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--bench") == 0) return runBench(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("facetlab-%s %s\nvariant %s, built for %s\n", VariantName, "0.1", VariantName,
                    VariantInstructionSets);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        printUsage(argv[0], true);
        return 0;
    }
    return runWindowed(argc, argv);
}
