// The command line that renders without a display: inspection dumps and images.
#pragma once

struct HeadlessOptions;
// The checked options of --headless. Returns the process exit status.
int runHeadless(const char* program, const HeadlessOptions& options);

struct StartupTimes;
// Loads MODEL and runs the start-up on it. On failure prints one line naming the file and the
// reason and returns exit status 2; otherwise 0. times and readMs, when given, get the phases.
int startModel(const char* program, const char* model, StartupTimes* times, double* readMs);

#if FACETLAB_WITH_PNG
#include <cstdint>
// 800 x 450 pixels in the frame buffer's byte order as an RGB PNG (alpha is never shown), written
// as every output is (replaced only once complete). False, with errno, where it cannot be.
bool writePngImage(const char* path, const uint32_t* pixels);
#endif
