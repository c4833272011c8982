#include "frame/workers.h"

#if FACETLAB_BANDS
#include <emmintrin.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

// The waits of one frame, and those between the frames of a bench, are microseconds apart: a
// worker spins through them for up to two milliseconds, since one woken from the futex starts
// tens of microseconds late, on a core gone cold. Then it sleeps. No spin where the job has more
// workers than the processor has threads: a spinning worker would hold up one that has not
// arrived yet.
constexpr auto SpinTime = std::chrono::milliseconds(2);
std::atomic<bool> Spinning{true};

template <class T>
void waitWhileEqual(const std::atomic<T>& value, T old) {
    if (Spinning.load(std::memory_order_relaxed)) {
        const auto until = std::chrono::steady_clock::now() + SpinTime;
        do {
            for (int i = 0; i < 64; ++i) {
                if (value.load(std::memory_order_acquire) != old) return;
                _mm_pause();
            }
        } while (std::chrono::steady_clock::now() < until);
    }
    while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}

// The current job: its generation in the high half and its worker count in the low half of one
// word, so that a worker never pairs one job's count with another's generation. The function is
// stored before the word is published, and changes only once the job before has ended, which
// needs every worker of that job.
std::atomic<uint64_t> JobWord{0};
std::atomic<void (*)(int, int)> JobFunction{nullptr};
int Started = 1; // threads that exist, worker 0 included; touched by worker 0 only
// The barrier: the workers of the running job, arrivals of the current round, its generation.
std::atomic<int> BarrierCount{1};
std::atomic<int> Arrived{0};
std::atomic<uint32_t> BarrierGeneration{0};

void workerLoop(int worker) {
    uint64_t seen = 0;
    for (;;) {
        waitWhileEqual(JobWord, seen);
        seen = JobWord.load(std::memory_order_acquire);
        const int count = static_cast<int>(seen & 0xFFFFFFFFu);
        if (worker >= count) continue;
        JobFunction.load(std::memory_order_acquire)(worker, count);
        waitForWorkers();
    }
}

} // namespace

void waitForWorkers() {
    // Read before arriving: the round cannot end, nor the next job begin, without this worker.
    const int count = BarrierCount.load(std::memory_order_relaxed);
    const uint32_t generation = BarrierGeneration.load(std::memory_order_acquire);
    if (Arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
        Arrived.store(0, std::memory_order_relaxed);
        BarrierGeneration.fetch_add(1, std::memory_order_acq_rel);
        BarrierGeneration.notify_all();
        return;
    }
    waitWhileEqual(BarrierGeneration, generation);
}

void runOnWorkers(int count, void (*job)(int, int)) {
    count = count < 1 ? 1 : count > MaxWorkers ? MaxWorkers : count;
    if (count == 1) return job(0, 1);
    for (; Started < count; ++Started) std::thread(workerLoop, Started).detach();
    static const int Processors = static_cast<int>(std::thread::hardware_concurrency());
    Spinning.store(count <= Processors, std::memory_order_relaxed);
    JobFunction.store(job, std::memory_order_relaxed);
    BarrierCount.store(count, std::memory_order_relaxed);
    const uint64_t generation = (JobWord.load(std::memory_order_relaxed) >> 32) + 1;
    JobWord.store(generation << 32 | static_cast<uint32_t>(count), std::memory_order_release);
    JobWord.notify_all();
    job(0, count);
    waitForWorkers();
}
#endif
