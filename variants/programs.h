// The table of programs (variants/programs.txt) as C++ data: every row, best first, for the
// processor check (which program to use instead), --version and the tests. Plain constants, so
// that the processor check, compiled for the baseline set, can include it too.
#pragma once

#include "variants/program_rows.h" // generated from the table by cmake/programs.cmake

struct ProgramRow {
    const char* name;            // the program is facetlab-NAME; --version and the bench name it NAME
    const char* instructionSets; // as --version names them
    const char* features;        // what the processor check asks, in __builtin_cpu_supports names
    char rotationForm;           // 'A' or 'B'
    const char* groupWrites;     // "blend", "masked" or "lanemask"
    int groupLanes;              // pixels of a group of the integer-depth grouped fills
    int floatDepthLanes;         // pixels of a group of the float-depth flat span
    bool vectorBumpIndices;      // the bump lookup's neighbour indices as one vector
    int blockRows, blockColumns; // the blocks technique's block
};

#define FACETLAB_PROGRAM_ROW(index, name, sets, features, rotation, writes, lanes, floatLanes, bump,         \
                             blockRows, blockColumns)                                                        \
    {name, sets, features, rotation, writes, lanes, floatLanes, bump != 0, blockRows, blockColumns},
inline constexpr ProgramRow ProgramRows[] = {FACETLAB_PROGRAM_ROWS(FACETLAB_PROGRAM_ROW)};
#undef FACETLAB_PROGRAM_ROW
inline constexpr int ProgramCount = FACETLAB_PROGRAM_COUNT;

#ifndef FACETLAB_PROGRAM_INDEX
#error "the build defines FACETLAB_PROGRAM_INDEX, the row of the program compiled"
#endif
// The row of the program this unit is compiled for.
inline constexpr ProgramRow ThisProgram = ProgramRows[FACETLAB_PROGRAM_INDEX];
