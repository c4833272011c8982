// The command line that renders without a display: inspection dumps and images.
#pragma once

#include <string>

struct HeadlessOptions;
// The checked options of --headless. Returns the process exit status.
int runHeadless(const char* program, const HeadlessOptions& options);

// An output as the command line names it; with directory, a place files are written into.
struct NamedOutput {
    const char* option;
    std::string path;
    bool directory;
};
// Before any work: every output's place (checkOutputPath), then that no output is the model (nor
// goes to standard output while that is the model) and no two outputs are one file. On failure
// prints one line naming them and returns exit status 1.
int checkOutputPlaces(const char* program, const std::string& model, const NamedOutput* outputs, int count);
// Starts the threads that frames drawn in bands on threads workers need, before any work. Where
// the system cannot start them, prints one line naming option and the count and returns 1.
int startThreads(const char* program, const char* option, long long threads);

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
