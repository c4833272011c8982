// The built-in bench: start-up timed by phase, then drawFrame alone timed per render mode.
#pragma once

struct BenchOptions;
// The checked options of --bench. Returns the process exit status.
int runBench(const char* program, const BenchOptions& options);
