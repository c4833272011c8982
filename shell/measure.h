// Measuring one render mode for the bench: the whole frame timed per frame, the same frames
// drawn through each stage only (prefixes), and one untimed pass that counts their workload.
#pragma once

#include "frame/frame.h"
#include "raster/pass.h"
#include "shell/options.h"

inline constexpr int BenchWarmUpFrames = 32;

// The prefixes, in the order of the frame; the last is the whole frame.
inline constexpr int PrefixCount = 5;
inline constexpr const char* PrefixNames[PrefixCount] = {"start", "rotation", "corners", "setup", "full"};
// Each stage is the difference of its prefix and the one before it.
inline constexpr const char* StageNames[PrefixCount] = {"start", "rotation", "corners", "setup", "spans"};

inline constexpr int MaxSweepCounts = 8;

// Faces per banded frame, the mean of frames: with rows on the screen, set up (once in each band
// a face's rows touch), set up in more than one band; and the bands a frame was cut into.
struct BandedFaces {
    double faces, setups, straddling, bands;
};

struct ModeMeasurement {
    int mode;
    int technique; // the technique its frames were drawn by (raster/technique_list.h)
    int frames;
    int threads;                     // of the whole frame's timing; the prefixes and the counting use one
    double bands;                    // the whole frame's bands, the mean of its frames (1: one thread)
    double min, q1, median, q3, max; // ms per whole frame
    double coveredPixels;            // depth entries changed from the clear value, per frame
    // Stability of the whole frame's times: interquartile range over the median; the change from
    // the median of the first half of the frames to that of the second; the 99th percentile over
    // the median.
    double spread, halves, slowFrames; // halves: NaN where the frames are not whole turns
    double prefixMedian[PrefixCount];
    double stageMs[PrefixCount];
    Workload workload;     // summed over the frames
    const double* samples; // ms of each whole frame in frame order; valid until this mode is measured again
    // The threads sweep, when asked for: the whole frame's median on each thread count, and the
    // faces of its bands per frame (their setups, those set up in more than one band), the mean
    // of the measured frames.
    int sweepCount;
    int sweepThreads[MaxSweepCounts];
    double sweepMedian[MaxSweepCounts];
    BandedFaces sweepFaces[MaxSweepCounts];
};

// 32 warm-up frames, then frames measured frames from step 0 (and the same for every prefix),
// each drawFrame timed alone on a monotonic clock (the whole frame drawn in bands on threads
// threads where more than one), all drawn by technique; then the counting pass over the same
// frames. Uses the view state as it is (zoom, trail) apart from RenderMode, RenderTechnique and
// RotationStep.
ModeMeasurement measureMode(int mode, int technique, int frames, int threads = 1);
// The median ms of the whole frame alone, measured the same way; faces, where given, gets the
// banded frames' faces (zero on one thread).
double measureWholeFrames(int mode, int technique, int frames, int threads, BandedFaces* faces = nullptr);

// Whether a mode's halves were compared: only over whole turns, where both halves of the frames
// see the model from the same range of steps (the first turns against the last, or one turn's two
// halves, which a turning model draws much alike). A part of a turn shows the model from other
// sides in its two halves, and their times differ with the view, not with the machine.
inline bool halvesJudged(const ModeMeasurement& m) {
    return m.halves == m.halves; // not NaN
}

// Quantile of sorted values with linear interpolation between neighbours.
double quantile(const double* sorted, int count, double q);
