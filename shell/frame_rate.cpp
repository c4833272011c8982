#include "shell/frame_rate.h"

#include <algorithm>
#include <cstdio>

#include "frame/frame.h"
#include "variants/variant.h"

namespace {

// drawFrame times of the interval; with a millisecond's sleep per frame, five seconds hold far
// fewer frames than this, and past it the median is that of the first ones.
constexpr int MaxIntervalFrames = 16384;
double DrawMs[MaxIntervalFrames];
int Frames = 0; // frames of the interval, counted beyond the array too
FrameClock::time_point IntervalStart;
// The mode, technique and trail of the interval's frames: a change starts a new interval.
int IntervalMode = 0;
int IntervalTechnique = 0;
bool IntervalTrail = false;

double medianOfInterval() {
    const int n = std::min(Frames, MaxIntervalFrames);
    double* middle = DrawMs + n / 2;
    std::nth_element(DrawMs, middle, DrawMs + n);
    if (n % 2 != 0) return *middle;
    return (*middle + *std::max_element(DrawMs, middle)) / 2;
}

} // namespace

void startFrameRate(FrameClock::time_point now) {
    IntervalStart = now;
    Frames = 0;
    IntervalMode = modeDrawn();
    IntervalTechnique = techniqueDrawn();
    IntervalTrail = TrailEnabled != 0;
}

void printFrameRate(FrameClock::time_point now) {
    if (Frames == 0) return;
    const double seconds = std::chrono::duration<double>(now - IntervalStart).count();
    const int mode = IntervalMode;
    std::printf(
        "facetlab-%s: mode %d %s, %s, trail %s: %d frames in %.1f seconds = %.1f FPS, drawFrame median "
        "%.3f ms\n",
        ThisProgram.name, mode, ModeNames[mode], TechniqueNames[IntervalTechnique],
        IntervalTrail ? "on" : "off", Frames, seconds, seconds > 0 ? Frames / seconds : 0.0,
        medianOfInterval());
    std::fflush(stdout);
    startFrameRate(now);
}

void countFrame(FrameClock::time_point drawStart, FrameClock::time_point drawEnd) {
    // A frame of another mode, technique or trail ends the interval before it with the line of its
    // frames.
    if (modeDrawn() != IntervalMode || techniqueDrawn() != IntervalTechnique ||
        (TrailEnabled != 0) != IntervalTrail) {
        printFrameRate(drawStart);
        startFrameRate(drawStart);
    }
    if (Frames < MaxIntervalFrames)
        DrawMs[Frames] = std::chrono::duration<double, std::milli>(drawEnd - drawStart).count();
    ++Frames;
    if (std::chrono::duration<double>(drawEnd - IntervalStart).count() >= FrameRateInterval)
        printFrameRate(drawEnd);
}
