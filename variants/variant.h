// Which program this translation unit is compiled for, and the technique it takes at each
// variant point.
//
// Every source file is compiled once per program (one row of variants/programs.txt) with that
// program's -m flags and the definitions cmake/programs.cmake makes of its row: the row number
// and one macro per variant point. The places where the programs differ test the constants
// below (or the macros where an intrinsic would not even compile without its instruction set);
// nothing switches paths at run time.
#pragma once

#include <emmintrin.h>

#include "variants/programs.h"

// The instruction sets the compiler was asked for.
#if defined(__SSE3__)
#define FACETLAB_HAS_SSE3 1
#include <pmmintrin.h>
#else
#define FACETLAB_HAS_SSE3 0
#endif
#if defined(__SSE4_1__)
#define FACETLAB_HAS_SSE41 1
#include <smmintrin.h>
#else
#define FACETLAB_HAS_SSE41 0
#endif
#if defined(__AVX__)
#define FACETLAB_HAS_AVX 1
#include <immintrin.h>
#else
#define FACETLAB_HAS_AVX 0
#endif

inline constexpr const char* VariantName = ThisProgram.name;
inline constexpr const char* VariantInstructionSets = ThisProgram.instructionSets;

// Rotation form A (packed single precision with horizontal additions) or form B (scalar double).
#if defined(FACETLAB_ROTATION_FORM_A) == defined(FACETLAB_ROTATION_FORM_B)
#error "the build defines one of FACETLAB_ROTATION_FORM_A and _B"
#endif
#if defined(FACETLAB_ROTATION_FORM_A)
inline constexpr bool UsesRotationFormA = true;
#else
inline constexpr bool UsesRotationFormA = false;
#endif
// Grouped span writes: variable byte blend (SSE4.1) or byte-masked stores.
#if defined(FACETLAB_GROUP_WRITES_BLEND) == defined(FACETLAB_GROUP_WRITES_MASKED)
#error "the build defines one of FACETLAB_GROUP_WRITES_BLEND and _MASKED"
#endif
#if defined(FACETLAB_GROUP_WRITES_BLEND)
inline constexpr bool UsesBlendWrites = true;
#else
inline constexpr bool UsesBlendWrites = false;
#endif
// Pixels of one group of the integer-depth grouped fills, and of the float-depth flat span.
inline constexpr int GroupLanes = FACETLAB_GROUP_LANES;
inline constexpr int FloatDepthLanes = FACETLAB_FLOAT_DEPTH_LANES;
// Height-map neighbour indices of the bump lookup as one 4-lane vector.
inline constexpr bool UsesVectorBumpIndices = FACETLAB_VECTOR_BUMP_INDICES != 0;

// The row's techniques must lie within the program's instruction sets.
#if defined(FACETLAB_ROTATION_FORM_A) && !defined(__SSE3__)
#error "rotation form A needs the horizontal additions of SSE3"
#endif
#if defined(FACETLAB_GROUP_WRITES_BLEND) && !defined(__SSE4_1__)
#error "blend writes need the variable byte blend of SSE4.1"
#endif
static_assert(GroupLanes == 4,
              "the integer-depth grouped fills (fillSpan4 and its kin) are four pixels wide");
static_assert(FloatDepthLanes == 4 || (FloatDepthLanes == 8 && FACETLAB_HAS_AVX),
              "the float-depth flat span has a 4-lane path and an 8-lane AVX path");
