#include "shell/bench.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/bands.h"
#include "frame/frame.h"
#include "frame/workers.h"
#include "scene/scene.h"
#include "shell/bench_machine.h"
#include "shell/bench_report.h"
#include "shell/headless.h"
#include "shell/json_text.h"
#include "shell/measure.h"
#include "shell/options.h"
#include "shell/output_file.h"
#include "variants/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The thread counts of the sweep: 1, 2, 4, 8 and every processor the bench may use (its
// affinity mask), each once, none beyond those processors (a frame takes no more threads).
std::vector<int> sweepCounts() {
    const int processors = bandThreads(MaxThreads);
    std::vector<int> counts = {1};
    for (const int n : {2, 4, 8, processors})
        if (n <= processors) counts.push_back(n);
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    return counts;
}

// The techniques measured, as a JSON array of their names.
std::string techniquesJson(const std::array<bool, TechniqueCount>& measured) {
    std::string list = "[";
    for (int k = 0; k < TechniqueCount; ++k)
        if (measured[k]) list += (list.size() > 1 ? ", " : "") + jsonString(TechniqueNames[k]);
    return list + "]";
}

} // namespace

int runBench(const char* program, const BenchOptions& options) {
    const char* const model = options.model.c_str();
    const char* const json = options.json.empty() ? nullptr : options.json.c_str();
    const std::array<bool, RenderModeCount>& wanted = options.modes;
    const long long frames = options.frames;
    const long long zoomPresses = options.zoomInPresses;
    // The table goes to standard output, unless the JSON does: then to standard error, so that
    // standard output holds the JSON alone.
    const bool jsonToStandardOutput = json != nullptr && writesToStandardOutput(json);
    std::FILE* const table = jsonToStandardOutput ? stderr : stdout;
    if (!jsonToStandardOutput && descriptorIsFile(1, model)) {
        std::fprintf(stderr, "%s: standard output is the model %s, which the table is never written into\n",
                     program, shownName(model).c_str());
        return 1;
    }
    // The JSON file's place is checked now, not after the whole bench, and so are the threads.
    if (json != nullptr) {
        const NamedOutput output = {"--json", json, false};
        if (const int status = checkOutputPlaces(program, options.model, &output, 1); status != 0)
            return status;
    }
    const int threads = bandThreads(options.threads);
    if (threads > 1)
        if (const int status = startThreads(program, "--threads", threads); status != 0) return status;
    if (options.threadsSweep)
        if (const int status = startThreads(program, "--threads-sweep", sweepCounts().back()); status != 0)
            return status;

    const Clock::time_point startupBegin = Clock::now();
    StartupTimes phases = {};
    double readMs = 0;
    if (const int status = startModel(program, model, &phases, &readMs); status != 0) return status;
    const double totalMs = millisecondsSince(startupBegin);
    for (long long k = 0; k < zoomPresses; ++k) zoomIn();
    for (long long k = 0; k < options.zoomOutPresses; ++k) zoomOut();
    TrailEnabled = 0;

    const std::string cpu = processorName();
    std::fprintf(table, "facetlab-%s (variant %s: %s) on %s\n", ThisProgram.name, ThisProgram.name,
                 ThisProgram.instructionSets, cpu.c_str());
    std::fprintf(table, "model %s: %u vertices, %u faces; zoom %.6g\n", shownName(model).c_str(), VertexCount,
                 FaceCount, ZoomScale);
    std::fprintf(table, "start-up %.2f ms: read %.2f, prepare %.2f, light tables %.2f, textures %.2f\n",
                 totalMs, readMs, phases.prepare, phases.tables, phases.textures);
    int techniqueCount = 0;
    for (const bool measured : options.techniques) techniqueCount += measured;
    std::fprintf(table, "drawFrame per mode: %d warm-up frames, then %lld measured; ms per frame",
                 BenchWarmUpFrames, frames);
    if (techniqueCount > 1) std::fprintf(table, "; each mode by every technique in turn");
    if (threads > 1) std::fprintf(table, ", drawn in bands on %d threads", threads);
    if (threads < options.threads)
        std::fprintf(table, "%s (--threads %lld, but %d processor%s may run this process)",
                     threads > 1 ? "" : ", on one thread", options.threads, threads, threads > 1 ? "s" : "");
    std::fprintf(table, "\n");
    // The machine is looked at just before the first mode and just after the last.
    static MachineState machine;
    startMachineState(machine, options.threadsSweep ? std::max(threads, sweepCounts().back()) : threads);
    printMachineBefore(table, machine);
    std::fprintf(table, "\n");
    printTimingHeader(table);
    // Each row is out as soon as it is measured: an interrupted bench leaves the rows so far,
    // also when standard output is a file or a pipe.
    std::fflush(table);
    // Each mode by each technique asked for, one after the other, so that the techniques of a mode
    // are measured close in time.
    static ModeMeasurement results[RenderModeCount * TechniqueCount];
    int resultCount = 0;
    // The threads sweep is of the first technique measured: it shows how the bands scale, and one
    // sweep per technique would double the longest part of the bench.
    int sweptTechnique = 0;
    while (!options.techniques[sweptTechnique]) ++sweptTechnique;
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        if (!wanted[mode]) continue;
        for (int technique = 0; technique < TechniqueCount; ++technique) {
            if (!options.techniques[technique]) continue;
            ModeMeasurement& m = results[resultCount];
            m = measureMode(mode, technique, static_cast<int>(frames), threads);
            if (options.threadsSweep && technique == sweptTechnique) {
                const std::vector<int> counts = sweepCounts();
                for (const int threads : counts) {
                    m.sweepThreads[m.sweepCount] = threads;
                    m.sweepMedian[m.sweepCount] = measureWholeFrames(
                        mode, technique, static_cast<int>(frames), threads, &m.sweepFaces[m.sweepCount]);
                    ++m.sweepCount;
                }
            }
            printTimingRow(table, results[resultCount++]);
            std::fflush(table);
        }
    }
    finishMachineState(machine);
    printTimingLegend(table);
    printStages(table, results, resultCount);
    printWorkload(table, results, resultCount);
    printBlocksWorkload(table, results, resultCount);
    printThroughput(table, results, resultCount);
    printThreadsSweep(table, results, resultCount);
    printMachineAfter(table, machine);
    if (!options.quiet) printStabilityWarning(table, machine, results, resultCount);
    std::fflush(table);

    if (json != nullptr) {
        OutputFile file;
        if (!openOutput(file, json)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, shownName(json).c_str(),
                         std::strerror(errno));
            return 1;
        }
        std::FILE* const out = file.file;
        std::fprintf(out,
                     "{\"program\": \"facetlab-%s\", \"variant\": \"%s\", \"row\": %d, \"rotation\": \"%c\", "
                     "\"processor\": %s, \"model\": %s, "
                     "\"vertices\": %u, \"faces\": %u, \"frames\": %lld, \"warmup_frames\": %d, "
                     "\"zoom\": %.9g, \"zoom_in\": %lld, \"zoom_out\": %lld, \"threads_asked\": %lld,\n "
                     "\"techniques\": %s, \"block\": {\"rows\": %d, \"columns\": %d, \"lanes\": %d},\n "
                     "\"startup_ms\": {\"read\": "
                     "%.6f, \"prepare\": %.6f, "
                     "\"tables\": %.6f, \"textures\": %.6f, \"total\": %.6f},\n \"modes\": [",
                     ThisProgram.name, ThisProgram.name, FACETLAB_PROGRAM_INDEX, ThisProgram.rotationForm,
                     jsonString(cpu.c_str()).c_str(), jsonString(model).c_str(), VertexCount, FaceCount,
                     frames, BenchWarmUpFrames, ZoomScale, zoomPresses, options.zoomOutPresses,
                     options.threads, techniquesJson(options.techniques).c_str(), BlockRows, BlockColumns,
                     BlockLanes, readMs, phases.prepare, phases.tables, phases.textures, totalMs);
        for (int r = 0; r < resultCount; ++r) {
            std::fprintf(out, "%s\n  ", r ? "," : "");
            writeModeJson(out, results[r]);
        }
        std::fprintf(out, "\n]");
        writeMachineJson(out, machine, results, resultCount);
        std::fprintf(out, "}\n");
        if (!finishOutput(file, !std::ferror(out))) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, shownName(json).c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
