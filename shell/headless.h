// The command line that renders without a display: inspection dumps and images.
#pragma once

// argv[1] is "--headless". Returns the process exit status.
int runHeadless(int argc, char** argv);
void printUsage(const char* program, bool toStdout);
