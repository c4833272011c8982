#include "shell/bench.h"

#include <cpuid.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "shell/bench_report.h"
#include "shell/headless.h"
#include "shell/measure.h"
#include "shell/startup.h"
#include "variants/variant.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

std::string jsonString(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += *c;
        } else if (ch < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
            out += escaped;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

bool parseModes(const char* text, bool (&wanted)[RenderModeCount]) {
    std::fill(std::begin(wanted), std::end(wanted), false);
    if (std::strcmp(text, "all") == 0) {
        std::fill(std::begin(wanted), std::end(wanted), true);
        return true;
    }
    bool any = false;
    for (const char* c = text; *c;) {
        if (*c < '0' || *c > '9') return false;
        wanted[*c - '0'] = any = true;
        ++c;
        if (*c == ',') {
            ++c;
            if (*c == '\0') return false;
        } else if (*c != '\0') {
            return false;
        }
    }
    return any;
}

void printBenchUsage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --bench MODEL [--modes LIST] [--frames N] [--zoom-in K] [--json FILE]\n"
                 "  --modes LIST   comma-separated render modes 0..9, or all (default all)\n"
                 "  --frames N     measured frames per mode, 1..%d (default 256, one full turn)\n"
                 "  --zoom-in K    K presses of keypad plus before measuring\n"
                 "  --json FILE    the same figures as JSON\n",
                 program, MaxBenchFrames);
}

} // namespace

int runBench(int argc, char** argv) {
    const char* program = argv[0];
    const char* model = nullptr;
    const char* json = nullptr;
    bool wanted[RenderModeCount];
    parseModes("all", wanted);
    long long frames = 256;
    long long zoomPresses = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--modes")
            ok = value && parseModes(value, wanted);
        else if (arg == "--frames")
            ok = parseNumber(value, 1, MaxBenchFrames, frames);
        else if (arg == "--zoom-in")
            ok = parseNumber(value, 0, 1000000, zoomPresses);
        else if (arg == "--json")
            ok = value != nullptr, json = value;
        else if (arg == "--help") {
            printBenchUsage(program);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", program, argv[i]);
            printBenchUsage(program);
            return 2;
        } else if (model == nullptr) {
            model = argv[i];
            continue;
        } else {
            std::fprintf(stderr, "%s: more than one model given: %s\n", program, argv[i]);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "%s: missing or invalid value for %s\n", program, arg.c_str());
            printBenchUsage(program);
            return 2;
        }
        ++i;
    }
    if (model == nullptr) {
        std::fprintf(stderr, "%s: no model file given\n", program);
        printBenchUsage(program);
        return 2;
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
    std::printf("start-up %.2f ms: read %.2f, prepare %.2f, light tables %.2f, textures %.2f\n", totalMs,
                readMs, phases.prepare, phases.tables, phases.textures);
    std::printf("drawFrame per mode: %d warm-up frames, then %lld measured; ms per frame\n\n",
                BenchWarmUpFrames, frames);
    printTimingHeader(stdout);
    std::fflush(stdout);
    // Each row as soon as its mode is measured, so that an interrupted bench keeps what it measured.
    static ModeMeasurement results[RenderModeCount];
    int resultCount = 0;
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        if (!wanted[mode]) continue;
        results[resultCount] = measureMode(mode, static_cast<int>(frames));
        printTimingRow(stdout, results[resultCount++]);
        std::fflush(stdout);
    }
    printStages(stdout, results, resultCount);
    printWorkload(stdout, results, resultCount);
    printThroughput(stdout, results, resultCount);

    if (json != nullptr) {
        std::FILE* out = std::fopen(json, "w");
        if (out == nullptr) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, json, std::strerror(errno));
            return 1;
        }
        std::fprintf(
            out,
            "{\"program\": \"facetlab-%s\", \"variant\": \"%s\", \"processor\": %s, \"model\": %s, "
            "\"vertices\": %u, \"faces\": %u, \"frames\": %lld, \"warmup_frames\": %d, "
            "\"zoom\": %.9g, \"zoom_in\": %lld,\n \"startup_ms\": {\"read\": %.6f, \"prepare\": %.6f, "
            "\"tables\": %.6f, \"textures\": %.6f, \"total\": %.6f},\n \"modes\": [",
            VariantName, VariantName, jsonString(cpu.c_str()).c_str(), jsonString(model).c_str(), VertexCount,
            FaceCount, frames, BenchWarmUpFrames, ZoomScale, zoomPresses, readMs, phases.prepare,
            phases.tables, phases.textures, totalMs);
        for (int r = 0; r < resultCount; ++r) {
            std::fprintf(out, "%s\n  ", r ? "," : "");
            writeModeJson(out, results[r]);
        }
        std::fprintf(out, "\n]}\n");
        if (std::fclose(out) != 0) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, json, std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
