#include "shell/bench.h"

#include <cpuid.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "shell/command_line.h"
#include "shell/headless.h"
#include "shell/json_text.h"
#include "shell/output_file.h"
#include "shell/startup.h"
#include "variants/variant.h"

namespace {

constexpr int WarmUpFrames = 32;

const char* const ModeNames[RenderModeCount] = {
    "flat",        "Gouraud",  "environment", "bump environment", "texture", "texture x light",
    "env x texture", "bump env x texture", "shaded lines", "flat, float depth",
};

struct ModeResult {
    int mode;
    double min, q1, median, q3, max;
    double coveredPixels; // per frame, averaged over the measured frames
};

// Measured frame times, kept in a fixed array: nothing is allocated while frames are drawn.
double FrameTimes[MaxBenchFrames];

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Quantile of sorted values with linear interpolation between neighbours.
double quantile(const double* sorted, int count, double q) {
    const double position = q * (count - 1);
    const int below = static_cast<int>(position);
    const int above = std::min(below + 1, count - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - below);
}

// Pixels whose depth the frame changed from the mode's clear value.
long coveredPixels() {
    const int32_t clear = RenderMode == 9 ? std::bit_cast<int32_t>(FloatDepthClearBits) : FixedDepthClear;
    long covered = 0;
    for (int i = 0; i < FramePixels; ++i) covered += DepthBuffer[i] != clear;
    return covered;
}

ModeResult measureMode(int mode, int frames) {
    RenderMode = static_cast<uint8_t>(mode);
    RotationStep = 0;
    for (int k = 0; k < WarmUpFrames; ++k) {
        drawFrame();
        RotationStep = (RotationStep + 1) & 255;
    }
    RotationStep = 0;
    double covered = 0;
    for (int k = 0; k < frames; ++k) {
        const Clock::time_point start = Clock::now();
        drawFrame();
        FrameTimes[k] = millisecondsSince(start);
        covered += static_cast<double>(coveredPixels());
        RotationStep = (RotationStep + 1) & 255;
    }
    std::sort(FrameTimes, FrameTimes + frames);
    return {mode,
            FrameTimes[0],
            quantile(FrameTimes, frames, 0.25),
            quantile(FrameTimes, frames, 0.5),
            quantile(FrameTimes, frames, 0.75),
            FrameTimes[frames - 1],
            covered / frames};
}

// The processor's brand string from cpuid, trimmed.
std::string processorName() {
    unsigned regs[12] = {};
    unsigned top = __get_cpuid_max(0x80000000u, nullptr);
    if (top < 0x80000004u) return "unknown processor";
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                    &regs[leaf * 4 + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    std::string name = brand;
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name.empty() ? "unknown processor" : name;
}

} // namespace

int runBench(const char* program, const BenchOptions& options) {
    const char* const model = options.model.c_str();
    const char* const json = options.json.empty() ? nullptr : options.json.c_str();
    const bool(&wanted)[RenderModeCount] = options.modes;
    const long long frames = options.frames;
    const long long zoomPresses = options.zoomInPresses;
    // The JSON file's place is checked now, not after the whole bench.
    if (json != nullptr) {
        if (const int error = checkOutputPath(json, false); error != 0) {
            std::fprintf(stderr, "%s: --json %s: %s\n", program, json, std::strerror(error));
            return 1;
        }
    }

    const Clock::time_point startupBegin = Clock::now();
    StartupTimes phases = {};
    double readMs = 0;
    if (const int status = startModel(program, model, &phases, &readMs); status != 0) return status;
    const double totalMs = millisecondsSince(startupBegin);
    for (long long k = 0; k < zoomPresses; ++k) zoomIn();
    TrailEnabled = 0;

    const std::string cpu = processorName();
    std::printf("facetlab-%s (variant %s: %s) on %s\n", VariantName, VariantName, VariantInstructionSets,
                cpu.c_str());
    std::printf("model %s: %u vertices, %u faces; zoom %.6g\n", model, VertexCount, FaceCount, ZoomScale);
    std::printf("start-up %.2f ms: read %.2f, prepare %.2f, light tables %.2f, textures %.2f\n", totalMs, readMs,
                phases.prepare, phases.tables, phases.textures);
    std::printf("drawFrame per mode: %d warm-up frames, then %lld measured; ms per frame\n\n", WarmUpFrames,
                frames);
    std::printf("mode  %-20s %8s %8s %8s %8s %8s %9s %11s %7s\n", "name", "min", "q1", "median", "q3", "max",
                "fps", "covered px", "ns/px");
    // Each row is out as soon as it is measured: an interrupted bench leaves the rows so far,
    // also when standard output is a file or a pipe.
    std::fflush(stdout);
    ModeResult results[RenderModeCount];
    int resultCount = 0;
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        if (!wanted[mode]) continue;
        results[resultCount++] = measureMode(mode, static_cast<int>(frames));
        const ModeResult& m = results[resultCount - 1];
        const double nsPerPixel = m.coveredPixels > 0 ? m.median * 1e6 / m.coveredPixels : 0.0;
        std::printf("%4d  %-20s %8.3f %8.3f %8.3f %8.3f %8.3f %9.1f %11.0f %7.2f\n", m.mode, ModeNames[m.mode],
                    m.min, m.q1, m.median, m.q3, m.max, 1000.0 / m.median, m.coveredPixels, nsPerPixel);
        std::fflush(stdout);
    }

    if (json != nullptr) {
        OutputFile file;
        if (!openOutput(file, json)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, json, std::strerror(errno));
            return 1;
        }
        std::FILE* const out = file.file;
        std::fprintf(out,
                     "{\"program\": \"facetlab-%s\", \"variant\": \"%s\", \"processor\": %s, \"model\": %s, "
                     "\"vertices\": %u, \"faces\": %u,\n \"startup_ms\": {\"read\": %.6f, \"prepare\": %.6f, "
                     "\"tables\": %.6f, \"textures\": %.6f, \"total\": %.6f},\n \"modes\": [",
                     VariantName, VariantName, jsonString(cpu.c_str()).c_str(), jsonString(model).c_str(),
                     VertexCount, FaceCount, readMs, phases.prepare, phases.tables, phases.textures, totalMs);
        for (int r = 0; r < resultCount; ++r) {
            const ModeResult& m = results[r];
            const double nsPerPixel = m.coveredPixels > 0 ? m.median * 1e6 / m.coveredPixels : 0.0;
            std::fprintf(out,
                         "%s\n  {\"mode\": %d, \"frames\": %lld, \"ms\": {\"min\": %.6f, \"q1\": %.6f, \"median\": "
                         "%.6f, \"q3\": %.6f, \"max\": %.6f}, \"fps\": %.3f, \"covered_pixels\": %.1f, "
                         "\"ns_per_pixel\": %.4f}",
                         r ? "," : "", m.mode, frames, m.min, m.q1, m.median, m.q3, m.max, 1000.0 / m.median,
                         m.coveredPixels, nsPerPixel);
        }
        std::fprintf(out, "\n]}\n");
        if (!finishOutput(file, !std::ferror(out))) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, json, std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
