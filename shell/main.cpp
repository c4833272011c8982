// Entry point of every program of the table (variants/programs.txt).
#include "shell/program.h"

int main(int argc, char** argv) {
    setUpProcess(argc > 0 ? argv[0] : nullptr);
    return runProgram(argc, argv);
}
