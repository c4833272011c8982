#include "shell/measure.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "frame/bands.h"
#include "frame/frame.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frame times in fixed arrays, the whole frame's kept per mode: nothing is allocated while
// frames are drawn.
double Samples[MaxBenchFrames];
double Sorted[MaxBenchFrames];
double ModeSamples[TechniqueCount][RenderModeCount][MaxBenchFrames];

// Pixels whose depth the frame changed from the mode's clear value.
long coveredPixels() {
    const int32_t clear = depthClearValue();
    long covered = 0;
    for (int i = 0; i < FramePixels; ++i) covered += DepthBuffer[i] != clear;
    return covered;
}

// Warm-up, then each frame drawn by draw() and timed alone; covered, when given, gets the sum
// of the covered pixels of every measured frame, and after(), when given, runs after each
// (both outside the timing).
struct Nothing {
    void operator()() const {}
};
template <class Draw, class After = Nothing>
void timeFrames(int frames, double* covered, double* samples, Draw draw, After after = {}) {
    RotationStep = 0;
    for (int k = 0; k < BenchWarmUpFrames; ++k) {
        draw();
        advanceRotationStep();
    }
    RotationStep = 0;
    for (int k = 0; k < frames; ++k) {
        const Clock::time_point start = Clock::now();
        draw();
        samples[k] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (covered) *covered += static_cast<double>(coveredPixels());
        after();
        advanceRotationStep();
    }
}

double sortedMedian(int frames, const double* samples = Samples) {
    std::copy_n(samples, frames, Sorted);
    std::sort(Sorted, Sorted + frames);
    return quantile(Sorted, frames, 0.5);
}

template <FrameStage Last>
double prefixMedian(int frames) {
    timeFrames(frames, nullptr, Samples, [] { drawFrameAs<PrefixPass<Last>>(); });
    return sortedMedian(frames);
}

// The whole frame, on one thread or in bands on threads threads; faces, where given, gets the
// bands' faces per frame.
void timeWholeFrames(int frames, int threads, double* covered, double* samples,
                     BandedFaces* faces = nullptr) {
    if (threads > 1) {
        BandedFaces sum{};
        timeFrames(
            frames, covered, samples, [threads] { drawFrameInBands(threads); },
            [&sum] {
                const BandedFaceCounts c = bandedFaceCounts();
                sum.faces += c.faces;
                sum.setups += c.setups;
                sum.straddling += c.straddling;
                sum.bands += c.bands;
            });
        if (faces)
            *faces = {sum.faces / frames, sum.setups / frames, sum.straddling / frames, sum.bands / frames};
        return;
    }
    timeFrames(frames, covered, samples, [] { drawFrame(); });
    if (faces) *faces = {0, 0, 0, 1};
}

} // namespace

double quantile(const double* sorted, int count, double q) {
    const double position = q * (count - 1);
    const int below = static_cast<int>(position);
    const int above = std::min(below + 1, count - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - below);
}

ModeMeasurement measureMode(int mode, int technique, int frames, int threads) {
    RenderMode = static_cast<uint8_t>(mode);
    RenderTechnique = static_cast<uint8_t>(technique);
    ModeMeasurement m{};
    m.mode = mode;
    m.technique = technique;
    m.frames = frames;
    m.threads = threads;

    m.prefixMedian[0] = prefixMedian<FrameStage::Start>(frames);
    m.prefixMedian[1] = prefixMedian<FrameStage::Rotation>(frames);
    m.prefixMedian[2] = prefixMedian<FrameStage::Corners>(frames);
    m.prefixMedian[3] = prefixMedian<FrameStage::Setup>(frames);
    double covered = 0;
    BandedFaces faces{};
    double* const samples = ModeSamples[technique][mode];
    timeWholeFrames(frames, threads, &covered, samples, &faces);
    m.bands = faces.bands;
    m.prefixMedian[4] = sortedMedian(frames, samples);
    m.coveredPixels = covered / frames;
    m.min = Sorted[0];
    m.q1 = quantile(Sorted, frames, 0.25);
    m.median = quantile(Sorted, frames, 0.5);
    m.q3 = quantile(Sorted, frames, 0.75);
    m.max = Sorted[frames - 1];
    m.samples = samples;
    m.spread = m.median > 0 ? (m.q3 - m.q1) / m.median : 0.0;
    m.slowFrames = m.median > 0 ? quantile(Sorted, frames, 0.99) / m.median : 0.0;
    // The halves: the model turns on from frame to frame, so over whole turns both halves draw
    // much the same work and a difference is the machine's (halvesJudged); over part of a turn
    // they are not compared.
    m.halves = std::numeric_limits<double>::quiet_NaN();
    if (frames % RotationSteps == 0) {
        const int half = frames / 2;
        const double firstHalf = sortedMedian(half, samples);
        const double secondHalf = sortedMedian(frames - half, samples + half);
        m.halves = firstHalf > 0 ? secondHalf / firstHalf - 1.0 : 0.0;
    }
    for (int p = 0; p < PrefixCount; ++p)
        m.stageMs[p] = m.prefixMedian[p] - (p > 0 ? m.prefixMedian[p - 1] : 0.0);

    // The same frames once more, untimed, counted.
    FrameWorkload = {};
    RotationStep = 0;
    for (int k = 0; k < frames; ++k) {
        drawFrameAs<CountPass>();
        advanceRotationStep();
    }
    m.workload = FrameWorkload;
    return m;
}

double measureWholeFrames(int mode, int technique, int frames, int threads, BandedFaces* faces) {
    RenderMode = static_cast<uint8_t>(mode);
    RenderTechnique = static_cast<uint8_t>(technique);
    timeWholeFrames(frames, threads, nullptr, Samples, faces);
    return sortedMedian(frames);
}
