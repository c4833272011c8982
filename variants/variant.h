// Which of the four programs this translation unit is compiled for.
//
// Every source file is compiled once per program with that program's -m flags and one
// FACETLAB_VARIANT_* definition. The few places where the programs differ test the
// constants below (or the FACETLAB_HAS_* macros where an intrinsic would not even compile
// without its instruction set); nothing switches paths at run time.
#pragma once

#include <emmintrin.h>

#include "variants/variant_names.h"

#if defined(FACETLAB_VARIANT_AVX)
#define FACETLAB_HAS_SSE3 1
#define FACETLAB_HAS_SSE41 1
#define FACETLAB_HAS_AVX 1
#elif defined(FACETLAB_VARIANT_SSE41)
#define FACETLAB_HAS_SSE3 1
#define FACETLAB_HAS_SSE41 1
#define FACETLAB_HAS_AVX 0
#elif defined(FACETLAB_VARIANT_SSE3)
#define FACETLAB_HAS_SSE3 1
#define FACETLAB_HAS_SSE41 0
#define FACETLAB_HAS_AVX 0
#elif defined(FACETLAB_VARIANT_SSE2)
#define FACETLAB_HAS_SSE3 0
#define FACETLAB_HAS_SSE41 0
#define FACETLAB_HAS_AVX 0
#else
#error "compile with one of FACETLAB_VARIANT_AVX, _SSE41, _SSE3, _SSE2"
#endif

// The compiler flags must match the variant, or a program would hold instructions beyond its set.
#if FACETLAB_HAS_AVX != defined(__AVX__) || FACETLAB_HAS_SSE41 != defined(__SSE4_1__) ||                     \
    FACETLAB_HAS_SSE3 != defined(__SSE3__)
#error "instruction-set flags do not match the FACETLAB_VARIANT_* definition"
#endif

#if FACETLAB_HAS_SSE3
#include <pmmintrin.h>
#endif
#if FACETLAB_HAS_SSE41
#include <smmintrin.h>
#endif
#if FACETLAB_HAS_AVX
#include <immintrin.h>
#endif

enum class VariantId { Avx, Sse41, Sse3, Sse2 };

#if defined(FACETLAB_VARIANT_AVX)
inline constexpr VariantId Variant = VariantId::Avx;
inline constexpr VariantNames ProgramNames = AvxNames;
#elif defined(FACETLAB_VARIANT_SSE41)
inline constexpr VariantId Variant = VariantId::Sse41;
inline constexpr VariantNames ProgramNames = Sse41Names;
#elif defined(FACETLAB_VARIANT_SSE3)
inline constexpr VariantId Variant = VariantId::Sse3;
inline constexpr VariantNames ProgramNames = Sse3Names;
#else
inline constexpr VariantId Variant = VariantId::Sse2;
inline constexpr VariantNames ProgramNames = Sse2Names;
#endif
inline constexpr const char* VariantName = ProgramNames.variant;
inline constexpr const char* VariantInstructionSets = ProgramNames.instructionSets;

// Rotation form A (packed single precision with horizontal additions) needs SSE3;
// the SSE2 program rotates by form B in scalar double precision.
inline constexpr bool UsesRotationFormA = Variant != VariantId::Sse2;
// Grouped span writes: variable byte blend (SSE4.1) or byte-masked stores (SSE2).
inline constexpr bool UsesBlendWrites = Variant == VariantId::Avx || Variant == VariantId::Sse41;
// Lane width of the float-depth flat span.
inline constexpr int FloatDepthLanes = Variant == VariantId::Avx ? 8 : 4;
// Height-map neighbour indices of the bump lookup as one 4-lane vector.
inline constexpr bool UsesVectorBumpIndices = Variant == VariantId::Sse2;
