// Entry point of facetlab-avx, -sse41, -sse3 and -sse2.
#include "shell/command_line.h"

int main(int argc, char** argv) {
    return runProgram(argc, argv);
}
