#include "frame/workers.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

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

// A thread that waits for the pieces before its own to end spins for a while, since one woken
// from the futex starts tens of microseconds late, on a core gone cold: about as long as a
// piece takes. Then it sleeps. It never spins where the job has more threads than the process
// may use processors, since a spinning thread would hold up one that has a piece to finish;
// and a thread that finds no piece left sleeps at once, leaving its processor to anything else
// that runs.
constexpr auto SpinTime = std::chrono::microseconds(50);
std::atomic<bool> Spinning{true};

// Sleeping and waking on a value. Linux: the value's own futex (std::atomic's wait and
// notify), so that the woken threads do not queue for a lock. Windows: a mutex and a condition
// variable, since the MinGW runtime's std::atomic wait may miss a notification and sleep for
// good. Either way nothing is asked of the system where no thread sleeps.
#if defined(_WIN32)
struct Sleep {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<int> sleepers{0};
};
template <class T>
void sleepWhileEqual(const std::atomic<T>& value, T old, Sleep& sleep) {
    // Counted as a sleeper before the last look at value; the waker changes value before it
    // looks at the count (both sequentially consistent), so one of the two sees the other.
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
struct Sleep {};
template <class T>
void sleepWhileEqual(const std::atomic<T>& value, T old, Sleep&) {
    while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}
template <class T>
void wakeSleepers(std::atomic<T>& value, Sleep&) {
    value.notify_all();
}
#endif

// Waits until value differs from old, spinning first where spin and the team allow.
template <class T>
void waitWhileEqual(const std::atomic<T>& value, T old, Sleep& sleep, bool spin) {
    if (spin && Spinning.load(std::memory_order_relaxed)) {
        const auto until = std::chrono::steady_clock::now() + SpinTime;
        do {
            for (int i = 0; i < 64; ++i) {
                if (value.load(std::memory_order_acquire) != old) return;
                _mm_pause();
            }
        } while (std::chrono::steady_clock::now() < until);
    }
    if (value.load(std::memory_order_acquire) != old) return;
    sleepWhileEqual(value, old, sleep);
}

// The job: its generation (wrapping) above its thread count (low 12 bits) in one 32-bit word,
// which the threads wait on between jobs.
constexpr int ThreadBits = 12;
static_assert(MaxWorkers < 1 << ThreadBits);
std::atomic<uint32_t> JobWord{0};
// The pieces: the generation (high 32 bits), the number of pieces (16 bits) and the next piece
// to take (low 16 bits), in one word, so that a thread that wakes late for one job can never
// take a piece of the next: its claim fails on the generation. Only a thread that holds a piece
// of the running job reads the stages, which change only once every piece has ended.
std::atomic<uint64_t> Claim{0};
// Pieces of the running job that have ended; a piece of a stage starts once those of all stages
// before it have.
std::atomic<uint32_t> Done{0};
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
TeamStage Stages[MaxStages];
uint32_t StageEnds[MaxStages]; // the number of the first piece after each stage
int StageCount = 0;
int Started = 1; // threads that exist, the caller included; touched by the caller only

// Takes and runs pieces of job generation until none is left.
void takePieces(uint32_t generation) {
    uint64_t claim = Claim.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t next = static_cast<uint32_t>(claim & 0xFFFF);
        if (static_cast<uint32_t>(claim >> 32) != generation || next >= ((claim >> 16) & 0xFFFF)) return;
        if (!Claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acquire,
                                         std::memory_order_acquire))
            continue;
        int stage = 0;
        while (next >= StageEnds[stage]) ++stage;
        const uint32_t first = stage == 0 ? 0 : StageEnds[stage - 1];
        for (uint32_t done; (done = Done.load(std::memory_order_acquire)) < first;)
            waitWhileEqual(Done, done, DoneSleep, true);
        const uint32_t end = StageEnds[stage];
        Stages[stage].run(static_cast<int>(next - first));
        // Once the last piece has ended, the next job may rewrite the stages: nothing of them is
        // read after this.
        const uint32_t done = Done.fetch_add(1, std::memory_order_seq_cst) + 1;
        // The last piece of a stage wakes those that sleep waiting for it.
        if (done == end) wakeSleepers(Done, DoneSleep);
        claim = Claim.load(std::memory_order_acquire);
    }
}

void workerLoop(int worker) {
    uint32_t seen = 0;
    for (;;) {
        waitWhileEqual(JobWord, seen, JobSleep, false);
        seen = JobWord.load(std::memory_order_acquire);
        if (worker < static_cast<int>(seen & ((1u << ThreadBits) - 1))) takePieces(seen >> ThreadBits);
    }
}

} // namespace

void runStages(int threads, const TeamStage* stages, int count) {
    threads = std::clamp(threads, 1, MaxWorkers);
    count = std::clamp(count, 0, MaxStages);
    if (threads == 1) {
        for (int s = 0; s < count; ++s)
            for (int piece = 0; piece < stages[s].pieces; ++piece) stages[s].run(piece);
        return;
    }
    for (; Started < threads; ++Started) std::thread(workerLoop, Started).detach();
    Spinning.store(threads <= allowedProcessors(), std::memory_order_relaxed);
    uint32_t total = 0;
    for (int s = 0; s < count; ++s) {
        Stages[s] = stages[s];
        total = std::min<uint32_t>(total + static_cast<uint32_t>(std::max(stages[s].pieces, 0)), MaxPieces);
        StageEnds[s] = total;
    }
    StageCount = count;
    Done.store(0, std::memory_order_relaxed);
    const uint32_t generation =
        ((JobWord.load(std::memory_order_relaxed) >> ThreadBits) + 1) & ((1u << (32 - ThreadBits)) - 1);
    Claim.store(uint64_t{generation} << 32 | uint64_t{total} << 16, std::memory_order_release);
    JobWord.store(generation << ThreadBits | static_cast<uint32_t>(threads), std::memory_order_seq_cst);
    wakeSleepers(JobWord, JobSleep);
    takePieces(generation);
    for (uint32_t done; (done = Done.load(std::memory_order_acquire)) < total;)
        waitWhileEqual(Done, done, DoneSleep, true);
}
