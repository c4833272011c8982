// The built-in bench: start-up timed by phase, then drawFrame alone timed per render mode.
#pragma once

// argv[1] is "--bench". Returns the process exit status.
int runBench(int argc, char** argv);
