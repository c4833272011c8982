// Not written yet.
#include "shell/shell.h"

#include <cstdio>

int runWindowed(int, char** argv) {
    std::fprintf(stderr, "%s: the window is not available in this build; use --headless\n", argv[0]);
    return 1;
}
