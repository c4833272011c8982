// A team of threads, started once and kept for the life of the process, that runs one job at a
// time on a chosen number of them, the calling thread being worker 0. Nothing is allocated once
// the team has its threads. Not in the Windows programs (their threads model has no
// std::thread).
#pragma once

#include "raster/pass.h"

#if FACETLAB_BANDS
inline constexpr int MaxWorkers = FrameHeight; // one band of one row each at most

// Runs job(worker, count) on count workers (1..MaxWorkers) and returns when all have returned.
// The first call with a count starts the threads it needs; they wait for the next job spinning
// a little, then asleep.
void runOnWorkers(int count, void (*job)(int worker, int count));
// Inside a job: returns when all count workers of the job have reached it. Every write before it,
// in any worker, is seen by every worker after it.
void waitForWorkers();
#endif
