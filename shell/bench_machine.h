// What can make a bench unreliable: the machine's state before and after the run (load, runnable
// tasks beside the bench, its processors, frequency governor, steal time, its own share of the
// processor) and each mode's stability figures, judged against one table of limits.
#pragma once

#include <cstdio>

#include "shell/measure.h"

// The limits of the warning, each written once here; the JSON carries them under
// "stability"."limits" so that the tools in bench/ read the same values.
enum class StabilityLimit {
    CpuShare,      // lowest share of the measuring time the bench itself ran (one thread)
    FreePerThread, // fewest processors the bench may use that other processes' runnable tasks
                   // leave free, per thread the bench draws on at once, before or after
    Steal,         // highest share of the bench's processors' time a hypervisor took
    Spread,        // highest interquartile range of a mode's frames over their median
    Halves,        // highest change between the medians of the first and the second half
    SlowFrames,    // highest 99th percentile of a mode's frames over their median
    Rounds,        // highest spread of the per-round medians of repeated runs (bench/compare)
    JudgedFrames,  // fewest measured frames for the per-mode figures to be judged
};
inline constexpr int StabilityLimitCount = 8;
struct StabilityLimitEntry {
    const char* key;
    double value;
};
inline constexpr StabilityLimitEntry StabilityLimits[StabilityLimitCount] = {
    {"cpu_share_min", 0.90}, {"free_processors_per_thread_min", 1.0},
    {"steal_max", 0.02},     {"spread_max", 0.25},
    {"halves_max", 0.10},    {"slow_frames_max", 1.60},
    {"rounds_max", 0.05},    {"judged_frames_min", 16},
};
inline constexpr double limitOf(StabilityLimit which) {
    return StabilityLimits[static_cast<int>(which)].value;
}

// One look at the machine.
struct MachineSnapshot {
    double load1;       // one-minute load average; negative where not shown
    int runnableBeside; // runnable tasks of other processes last on the bench's processors; -1 unknown
    // Summed ticks of /proc/stat over the bench's processors (0 where not shown).
    unsigned long long totalTicks, stealTicks;
    double wallSeconds; // monotonic clock
    double cpuSeconds;  // the process's user and system time
};

struct MachineState {
    int online;            // processors online
    int allowed;           // processors the process may use
    char allowedList[256]; // those processors, as taskset prints them ("3", "0-14")
    bool pinned;           // fewer than online
    char governor[64];     // the frequency governor of the bench's processors; "" where not shown
    MachineSnapshot before, after;
    int threads;        // the most threads the bench draws on at once
    bool judgeCpuShare; // one thread only: more threads spend more than the wall time
    // What shows that the program runs under a user-mode emulator (qemu sets no flag of its own),
    // "" where nothing does: the times are then the emulator's, never the processor's speed.
    char emulation[160];
};

// The processors, the governor and the first snapshot.
void startMachineState(MachineState& state, int threads);
// The last snapshot, after the measuring.
void finishMachineState(MachineState& state);

// The share of the measuring time the bench ran; negative where not known.
double cpuShare(const MachineState& state);
// The share of its processors' time the hypervisor took during the run; negative where not known.
double stealShare(const MachineState& state);

// One line each for the table: the machine before the run, and after it.
void printMachineBefore(std::FILE* out, const MachineState& state);
void printMachineAfter(std::FILE* out, const MachineState& state);

// Per mode: the stability figures judged by the limits (a mode of too few frames is not judged).
bool modeSpreadHigh(const ModeMeasurement& m);
bool modeHalvesHigh(const ModeMeasurement& m);
bool modeSlowFramesHigh(const ModeMeasurement& m);

// The warning: one block naming each reason and what to do; nothing when there is none.
// Returns the number of reasons.
int printStabilityWarning(std::FILE* out, const MachineState& state, const ModeMeasurement* results,
                          int count);
// The "machine" and "stability" members of the bench JSON (with their leading comma).
void writeMachineJson(std::FILE* out, const MachineState& state, const ModeMeasurement* results, int count);
