// A team of threads, started once and kept for the life of the process, that runs one job at a
// time: a list of stages, each cut into pieces. Each stage's pieces are cut into one run per
// thread, which that thread takes first; then it takes what is left of the others' runs, the
// calling thread among them, so a thread that the scheduler holds off takes fewer pieces and
// delays only the one it holds. Nothing is allocated once the team has its threads. The only
// part that differs between the platforms is the question how many processors the process may
// use.
#pragma once

#include "screen/screen.h"

inline constexpr int MaxWorkers = FrameHeight; // threads of one job at most
inline constexpr int MaxStages = 4;
inline constexpr int MaxPieces = 4095; // of all stages of one job

// One stage of a job: run(piece) for every piece 0 .. pieces - 1, in any order and on any
// thread; every piece of a stage starts after every piece of the stage before has ended, and
// sees all its writes.
struct TeamStage {
    int pieces; // 1 or more
    void (*run)(int piece);
};

// Runs the count (1..MaxStages) stages on threads threads (1..MaxWorkers) and returns when all
// their pieces have ended, their writes seen by the caller. The first call with a thread count
// starts the threads it needs; between jobs they sleep.
void runStages(int threads, const TeamStage* stages, int count);

// Ends the team's threads and waits for them (the next job starts them again). Called before
// the program ends, so that no thread is still starting or asleep while the process tears
// itself down (which the Windows programs did not always survive). Nothing where none was started.
void endTeam();

// Of the last job: the pieces of stage stage that a thread took from another thread's run, that
// is, that their own thread had not begun when another had run out of its own. Read once the
// job has ended.
int piecesTakenFromOthers(int stage);

// The processors this process may run on (its affinity mask, not the machine's), at least 1.
int allowedProcessors();
