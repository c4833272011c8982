#include "shell/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"
#include "frame/workers.h"
#include "shell/bench.h"
#include "shell/command_line.h"
#include "shell/headless.h"
#include "shell/json_text.h"
#include "shell/output_file.h"
#include "shell/shell.h"
#include "variants/variant.h"

namespace {

const char* ExitProgramName = "facetlab";

// Standard output is checked at exit, as coreutils do: its last buffered bytes and its close,
// so that a table or a frame that could not be written (a full disk, /dev/full) is a failure
// with a message, never a silent success.
void closeStandardOutput() {
    errno = 0;
    bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int error = errno;
    if (std::fclose(stdout) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) return;
    if (error != 0)
        std::fprintf(stderr, "%s: write error on standard output: %s\n", ExitProgramName,
                     std::strerror(error));
    else
        std::fprintf(stderr, "%s: write error on standard output\n", ExitProgramName);
    std::_Exit(1);
}

} // namespace

void setUpProcess(const char* program) {
    guardStandardDescriptors();
    if (program != nullptr) ExitProgramName = program;
    std::atexit(closeStandardOutput);
#ifdef SIGXFSZ
    // A write past the file size limit (ulimit -f) fails with EFBIG, reported like any failed
    // write, instead of the signal ending the program with a temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void printModeList(std::FILE* out, bool json) {
    if (json) {
        std::fprintf(out, "{\"program\": \"facetlab-%s\",\n \"techniques\": [", ThisProgram.name);
        for (int k = 0; k < TechniqueCount; ++k)
            std::fprintf(out, "%s%s", k ? ", " : "", jsonString(TechniqueNames[k]).c_str());
        std::fprintf(out, "], \"default_technique\": %s,\n \"modes\": [",
                     jsonString(TechniqueNames[DefaultTechniqueIndex]).c_str());
    }
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        const RenderModeInfo& m = RenderModes[mode];
        // What walks the mode's faces: the technique chosen, or its own line drawer in every one.
        const char* const drawnBy = drawnByTechnique(mode) ? "technique" : "line drawer";
        if (!json) {
            std::fprintf(out, "%d\t%s\t%s\t%d\t%s\t%s\t%s\n", mode, m.name, depthFormatName(m.depth),
                         groupWidth(mode), m.peer != nullptr ? m.peer : "-", reciprocalName(m.reciprocal),
                         drawnBy);
            continue;
        }
        std::fprintf(
            out,
            "%s\n {\"mode\": %d, \"name\": %s, \"depth\": \"%s\", \"group_width\": %d, \"peer\": %s, "
            "\"reciprocal\": \"%s\", \"drawn_by\": \"%s\"}",
            mode ? "," : "", mode, jsonString(m.name).c_str(), depthFormatName(m.depth), groupWidth(mode),
            m.peer != nullptr ? jsonString(m.peer).c_str() : "null", reciprocalName(m.reciprocal), drawnBy);
    }
    if (json) std::fprintf(out, "\n]}\n");
}

int runProgram(int argc, char** argv) {
    CommandLine line;
    if (const int status = parseCommandLine(argc, argv, line); status >= 0) return status;
    switch (line.use) {
    // The thread team ends before the program does, so that no thread still starts or sleeps
    // while the process tears itself down.
    case ProgramUse::Headless: {
        const int status = runHeadless(argv[0], line.headless);
        endTeam();
        return status;
    }
    case ProgramUse::Bench: {
        const int status = runBench(argv[0], line.bench);
        endTeam();
        return status;
    }
    case ProgramUse::ListModes:
        printModeList(stdout, line.listModesJson);
        return 0;
    case ProgramUse::Window:
        break;
    }
    RenderTechnique = static_cast<uint8_t>(line.technique);
    char* windowArgv[] = {argv[0], line.model.empty() ? nullptr : line.model.data(), nullptr};
    return runWindowed(line.model.empty() ? 1 : 2, windowArgv);
}
