// Entry point of facetlab-avx, -sse41, -sse3 and -sse2.
#include "shell/command_line.h"

int main(int argc, char** argv) {
    setUpProcess(argc > 0 ? argv[0] : nullptr);
    return runProgram(argc, argv);
}
