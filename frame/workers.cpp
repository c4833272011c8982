#include "frame/workers.h"

#if !defined(__aarch64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#if defined(FACETLAB_TEAM_TRACE)
#include <cstdio>
#include <cstdlib>
#endif

#include "raster/pass.h"

#if defined(_WIN32)
#include <condition_variable>
#include <mutex>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

int allowedProcessors() {
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return countSetBits(process);
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

namespace {

// The processor's hint that this thread spins on a value: pause on x86, yield on ARM.
inline void spinPause() {
#if defined(__aarch64__)
    asm volatile("yield");
#else
    _mm_pause();
#endif
}

#if defined(FACETLAB_TEAM_TRACE)
// Tracing build only: every piece's thread, number, claim, start and end, every worker's wake,
// every job's start, wake call and end, in steady-clock nanoseconds; written at exit.
struct TraceRecord {
    uint32_t job;
    int16_t thread;
    int16_t piece; // -1: a worker woke for the job; -2: the job (claim: start, begin: woken, end: end)
    int64_t claim, begin, end;
};
constexpr int TraceCapacity = 1 << 21;
TraceRecord Trace[TraceCapacity];
std::atomic<int> TraceCount{0};
std::atomic<uint32_t> TraceJob{0};
thread_local int TraceThread = 0;
int64_t traceNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
void trace(int piece, int64_t claim, int64_t begin, int64_t end) {
    const int k = TraceCount.fetch_add(1, std::memory_order_relaxed);
    if (k < TraceCapacity)
        Trace[k] = {TraceJob.load(std::memory_order_relaxed),
                    static_cast<int16_t>(TraceThread),
                    static_cast<int16_t>(piece),
                    claim,
                    begin,
                    end};
}
struct TraceDump {
    ~TraceDump() {
        const char* path = std::getenv("FACETLAB_TRACE");
        if (path == nullptr) return;
        std::FILE* f = std::fopen(path, "w");
        if (f == nullptr) return;
        const int n = std::min(TraceCount.load(), TraceCapacity);
        for (int k = 0; k < n; ++k)
            std::fprintf(f, "%u %d %d %lld %lld %lld\n", Trace[k].job, Trace[k].thread, Trace[k].piece,
                         static_cast<long long>(Trace[k].claim), static_cast<long long>(Trace[k].begin),
                         static_cast<long long>(Trace[k].end));
        std::fclose(f);
    }
} TraceDumper;
#define TEAM_TRACE(...) __VA_ARGS__
#else
#define TEAM_TRACE(...)
#endif

using Clock = std::chrono::steady_clock;

// Every spin of the team is bounded, and none runs where the job has more threads than the
// process may use processors, since a spinning thread would hold up one that has a piece to
// finish.
//
// A thread that waits for the pieces before its own to end spins for up to DependencySpin,
// about as long as a piece takes, since one woken from the futex starts tens of microseconds
// late, on a core gone cold. Then it sleeps.
//
// A thread that finds no piece left spins for the next job only while that pays: for twice the
// time it has been waiting for a job (its last piece's end to the next job, averaged over the
// jobs before, a quarter each), at most MaxIdleSpin, and not at all where that wait exceeds
// MaxIdleSpin (a program that draws a frame now and then) or where a spinning thread has lately
// found itself preempted. On this machine's virtual processors the futex wake of one sleeping
// thread costs the waker about 12 microseconds and the woken thread starts 60 to 130
// microseconds after the job (four and eight threads), a fifth of a banded frame; between the
// frames of a bench or a headless run the gap is a few microseconds.
//
// A spin that sees the clock jump by Preempted between two looks was descheduled: another
// runnable task wants its processor (a busy process, or a thread of this team with a piece to
// finish), so the team's spins stop for QuietJobs jobs and the threads sleep at once.
constexpr Clock::duration DependencySpin = std::chrono::microseconds(50);
constexpr Clock::duration MaxIdleSpin = std::chrono::microseconds(500);
constexpr Clock::duration Preempted = std::chrono::microseconds(250);
constexpr int QuietJobs = 256;
// Set by the caller before each job: whether the job's threads may spin at all.
std::atomic<bool> Spinning{false};
// Jobs left without spinning since a spin was preempted; set by the threads, counted down by the
// caller.
std::atomic<int> QuietJobsLeft{0};

// Sleeping and waking on a value. Linux: the value's own futex (std::atomic's wait and
// notify), so that the woken threads do not queue for a lock. Windows: a mutex and a condition
// variable, since the MinGW runtime's std::atomic wait may miss a notification and sleep for
// good. Either way the sleepers are counted, and the waker asks nothing of the system where none
// sleeps: the sleeper counts itself before its last look at the value, the waker changes the
// value before it looks at the count (all four sequentially consistent), so one of the two sees
// the other.
struct Sleep {
#if defined(_WIN32)
    std::mutex lock;
    std::condition_variable wake;
#endif
    alignas(64) std::atomic<int> sleepers{0};
};
#if defined(_WIN32)
template <class T>
void sleepWhileEqual(const std::atomic<T>& value, T old, Sleep& sleep) {
    std::unique_lock<std::mutex> lock(sleep.lock);
    sleep.sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (value.load(std::memory_order_seq_cst) == old) sleep.wake.wait(lock);
    sleep.sleepers.fetch_sub(1, std::memory_order_relaxed);
}
template <class T>
void wakeSleepers(std::atomic<T>&, Sleep& sleep) {
    if (sleep.sleepers.load(std::memory_order_seq_cst) == 0) return;
    const std::lock_guard<std::mutex> lock(sleep.lock);
    sleep.wake.notify_all();
}
#else
template <class T>
void sleepWhileEqual(const std::atomic<T>& value, T old, Sleep& sleep) {
    sleep.sleepers.fetch_add(1, std::memory_order_seq_cst);
    // The futex compares the value in the kernel: a change after this look still wakes it.
    while (value.load(std::memory_order_seq_cst) == old) value.wait(old, std::memory_order_acquire);
    sleep.sleepers.fetch_sub(1, std::memory_order_release);
}
template <class T>
void wakeSleepers(std::atomic<T>& value, Sleep& sleep) {
    if (sleep.sleepers.load(std::memory_order_seq_cst) == 0) return;
    value.notify_all();
}
#endif

// Waits until value differs from old, spinning first for up to spin where the team allows.
template <class T>
void waitWhileEqual(const std::atomic<T>& value, T old, Sleep& sleep, Clock::duration spin) {
    if (spin > Clock::duration::zero() && Spinning.load(std::memory_order_relaxed)) {
        Clock::time_point now = Clock::now();
        const Clock::time_point until = now + spin;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (value.load(std::memory_order_acquire) != old) return;
                spinPause();
            }
            const Clock::time_point before = now;
            now = Clock::now();
            if (now - before > Preempted) {
                QuietJobsLeft.store(QuietJobs, std::memory_order_relaxed);
                Spinning.store(false, std::memory_order_relaxed);
                break;
            }
            if (now >= until) break;
        }
    }
    if (value.load(std::memory_order_acquire) != old) return;
    sleepWhileEqual(value, old, sleep);
}

// The job: its generation (wrapping, high 17 bits), its stage count (3 bits) and its thread
// count (low 12 bits) in one 32-bit word, which the threads wait on between jobs. The words the
// threads share each have their own cache line, so that the claims and the ends of pieces do
// not disturb the threads that wait for a job.
constexpr int ThreadBits = 12, StageBits = 3, GenerationBits = 32 - ThreadBits - StageBits;
static_assert(MaxWorkers < 1 << ThreadBits && MaxStages < 1 << StageBits && MaxPieces < 1 << 16);
alignas(64) std::atomic<uint32_t> JobWord{0};
// The pieces of each stage are cut into one run per thread, its own: thread t first takes the
// pieces of its own run, then those left in the others' (t + 1, t + 2, ...), then goes on to the
// next stage. So on a quiet machine every thread draws the same bands and shares frame after
// frame, and finds their rows, vertices and faces in its own caches (taken from one counter,
// the bands wandered from thread to thread, and every band's rows came from another core's
// cache); a thread the scheduler holds off still only delays the piece it holds, since the
// others take the rest of its run.
// A run's claim word: the generation (high 32 bits), the end of the run (16 bits) and its next
// piece (low 16 bits), pieces numbered through the stages, so that a thread that wakes late for
// one job can never take a piece of the next: its claim fails on the generation. Only a thread
// that holds a piece of the running job reads the stages, which change only once every piece
// has ended.
struct alignas(64) Runs {
    std::atomic<uint64_t> claim[MaxStages];
};
Runs ThreadRuns[MaxWorkers];
// Pieces of the running job that have ended; a piece of a stage starts once those of all stages
// before it have.
alignas(64) std::atomic<uint32_t> Done{0};
// Never destroyed: the threads still sleep in them when the process exits, and destroying a
// condition variable that has sleepers waits for them.
union KeptSleep {
    Sleep sleep;
    KeptSleep() : sleep() {}
    ~KeptSleep() {}
};
KeptSleep JobSleeping, DoneSleeping;
Sleep& JobSleep = JobSleeping.sleep;
Sleep& DoneSleep = DoneSleeping.sleep;
// Pieces of each stage of the running job taken from another thread's run (counted before they
// run, so that the caller sees them once the job has ended).
std::atomic<int> Taken[MaxStages];
TeamStage Stages[MaxStages];
uint32_t StageEnds[MaxStages]; // the number of the first piece after each stage
int Started = 1;               // threads that exist, the caller included; touched by the caller only
// The workers' threads, joined by endTeam. Never destroyed: a process that ends without endTeam
// must not stop at a thread that is still joinable.
union KeptThreads {
    std::thread threads[MaxWorkers];
    KeptThreads() : threads() {}
    ~KeptThreads() {}
};
KeptThreads Workers;
// Set by endTeam before it wakes the workers: each then returns.
std::atomic<bool> Ending{false};

// Waits until count pieces of the running job have ended.
void waitForPieces(uint32_t count) {
    for (uint32_t done; (done = Done.load(std::memory_order_acquire)) < count;)
        waitWhileEqual<uint32_t>(Done, done, DoneSleep, DependencySpin);
}

// Runs piece next (of stage stage) once the stages before it have ended.
void runPiece(int stage, uint32_t next) {
    TEAM_TRACE(const int64_t claimed = traceNow();)
    const uint32_t first = stage == 0 ? 0 : StageEnds[stage - 1];
    waitForPieces(first);
    const uint32_t end = StageEnds[stage];
    TEAM_TRACE(const int64_t begun = traceNow();)
    Stages[stage].run(static_cast<int>(next - first));
    TEAM_TRACE(trace(static_cast<int>(next), claimed, begun, traceNow());)
    // Once the last piece has ended, the next job may rewrite the stages: nothing of them is
    // read after this.
    const uint32_t done = Done.fetch_add(1, std::memory_order_seq_cst) + 1;
    // The last piece of a stage wakes those that sleep waiting for it.
    if (done == end) wakeSleepers(Done, DoneSleep);
}

// Takes and runs pieces of the job in word (its generation, stages and threads) as thread self,
// until none is left.
void takePieces(uint32_t word, int self) {
    const uint32_t generation = word >> (ThreadBits + StageBits);
    const int stages = static_cast<int>((word >> ThreadBits) & ((1u << StageBits) - 1));
    const int threads = static_cast<int>(word & ((1u << ThreadBits) - 1));
    for (int stage = 0; stage < stages; ++stage) {
        for (int k = 0, owner = self; k < threads; ++k, owner = owner + 1 == threads ? 0 : owner + 1) {
            std::atomic<uint64_t>& run = ThreadRuns[owner].claim[stage];
            for (uint64_t claim = run.load(std::memory_order_acquire);;) {
                const uint32_t next = static_cast<uint32_t>(claim & 0xFFFF);
                if (static_cast<uint32_t>(claim >> 32) != generation || next >= ((claim >> 16) & 0xFFFF))
                    break;
                if (!run.compare_exchange_weak(claim, claim + 1, std::memory_order_acquire,
                                               std::memory_order_acquire))
                    continue;
                if (owner != self) Taken[stage].fetch_add(1, std::memory_order_relaxed);
                runPiece(stage, next);
                claim = run.load(std::memory_order_acquire);
            }
        }
    }
}

void workerLoop(int worker) {
    uint32_t seen = 0;
    TEAM_TRACE(TraceThread = worker;)
    // The thread's wait for a job, averaged: it starts as a long one, so that a thread spins
    // only once it has seen jobs follow each other closely.
    Clock::duration waited = MaxIdleSpin * 2;
    for (;;) {
        const Clock::time_point idle = Clock::now();
        waitWhileEqual(JobWord, seen, JobSleep,
                       waited <= MaxIdleSpin ? std::min(waited * 2, MaxIdleSpin) : Clock::duration::zero());
        waited = (waited * 3 + std::min(Clock::now() - idle, MaxIdleSpin * 8)) / 4;
        seen = JobWord.load(std::memory_order_acquire);
        if (Ending.load(std::memory_order_acquire)) return;
        TEAM_TRACE(const int64_t woke = traceNow(); trace(-1, woke, woke, woke);)
        if (worker < static_cast<int>(seen & ((1u << ThreadBits) - 1))) takePieces(seen, worker);
    }
}

} // namespace

int piecesTakenFromOthers(int stage) {
    return stage >= 0 && stage < MaxStages ? Taken[stage].load(std::memory_order_relaxed) : 0;
}

void runStages(int threads, const TeamStage* stages, int count) {
    threads = std::clamp(threads, 1, MaxWorkers);
    count = std::clamp(count, 0, MaxStages);
    for (std::atomic<int>& taken : Taken) taken.store(0, std::memory_order_relaxed);
    if (threads == 1) {
        for (int s = 0; s < count; ++s)
            for (int piece = 0; piece < stages[s].pieces; ++piece) stages[s].run(piece);
        return;
    }
    for (; Started < threads; ++Started) Workers.threads[Started] = std::thread(workerLoop, Started);
    TEAM_TRACE(const int64_t jobStart = traceNow(); TraceJob.fetch_add(1, std::memory_order_relaxed);)
    int quiet = QuietJobsLeft.load(std::memory_order_relaxed);
    if (quiet > 0) QuietJobsLeft.compare_exchange_strong(quiet, quiet - 1, std::memory_order_relaxed);
    const bool spinning = threads <= allowedProcessors() && quiet == 0;
    Spinning.store(spinning, std::memory_order_relaxed);
    uint32_t total = 0;
    for (int s = 0; s < count; ++s) {
        Stages[s] = stages[s];
        total = std::min<uint32_t>(total + static_cast<uint32_t>(std::max(stages[s].pieces, 0)), MaxPieces);
        StageEnds[s] = total;
    }
    Done.store(0, std::memory_order_relaxed);
    const uint32_t generation = ((JobWord.load(std::memory_order_relaxed) >> (ThreadBits + StageBits)) + 1) &
                                ((1u << GenerationBits) - 1);
    // Each stage's pieces in nearly equal runs, thread t's from first + pieces * t / threads.
    for (int s = 0; s < count; ++s) {
        const uint32_t first = s == 0 ? 0 : StageEnds[s - 1], pieces = StageEnds[s] - first;
        for (int t = 0; t < threads; ++t) {
            const uint32_t begin = first + static_cast<uint32_t>(uint64_t{pieces} * t / threads);
            const uint32_t end = first + static_cast<uint32_t>(uint64_t{pieces} * (t + 1) / threads);
            ThreadRuns[t].claim[s].store(uint64_t{generation} << 32 | uint64_t{end} << 16 | begin,
                                         std::memory_order_relaxed);
        }
    }
    const uint32_t word = generation << (ThreadBits + StageBits) |
                          static_cast<uint32_t>(count) << ThreadBits | static_cast<uint32_t>(threads);
    // Publishes the stages and the runs (sequentially consistent: the sleepers' count is read
    // after it).
    JobWord.store(word, std::memory_order_seq_cst);
    wakeSleepers(JobWord, JobSleep);
    TEAM_TRACE(const int64_t woken = traceNow();)
    takePieces(word, 0);
    waitForPieces(total);
    TEAM_TRACE(trace(-2, jobStart, woken, traceNow());)
}

void endTeam() {
    if (Started == 1) return;
    Ending.store(true, std::memory_order_seq_cst);
    // A job of no threads: every worker wakes, sees the end and returns.
    const uint32_t generation = ((JobWord.load(std::memory_order_relaxed) >> (ThreadBits + StageBits)) + 1) &
                                ((1u << GenerationBits) - 1);
    JobWord.store(generation << (ThreadBits + StageBits), std::memory_order_seq_cst);
    wakeSleepers(JobWord, JobSleep);
    for (int worker = 1; worker < Started; ++worker) Workers.threads[worker].join();
    Started = 1;
    Ending.store(false, std::memory_order_relaxed);
}
