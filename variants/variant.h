// Which of the programs this translation unit is compiled for.
//
// Every source file is compiled once per program with that program's -m flags and one
// FACETLAB_VARIANT_* definition. The few places where the programs differ test the
// constants below (or the FACETLAB_HAS_* macros where an intrinsic would not even compile
// without its instruction set); nothing switches paths at run time.
#pragma once

#include <emmintrin.h>

#include "variants/variant_names.h"

#if defined(FACETLAB_VARIANT_AVX512)
#define FACETLAB_HAS_SSE3 1
#define FACETLAB_HAS_SSE41 1
#define FACETLAB_HAS_AVX 1
#define FACETLAB_HAS_AVX2 1
#define FACETLAB_HAS_AVX512 1
#elif defined(FACETLAB_VARIANT_AVX2)
#define FACETLAB_HAS_SSE3 1
#define FACETLAB_HAS_SSE41 1
#define FACETLAB_HAS_AVX 1
#define FACETLAB_HAS_AVX2 1
#define FACETLAB_HAS_AVX512 0
#elif defined(FACETLAB_VARIANT_AVX)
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
#error "compile with one of FACETLAB_VARIANT_AVX512, _AVX2, _AVX, _SSE41, _SSE3, _SSE2"
#endif
#ifndef FACETLAB_HAS_AVX2
#define FACETLAB_HAS_AVX2 0
#define FACETLAB_HAS_AVX512 0
#endif

// The compiler flags must match the variant, or a program would hold instructions beyond its set.
#if FACETLAB_HAS_AVX != defined(__AVX__) || FACETLAB_HAS_SSE41 != defined(__SSE4_1__) ||                     \
    FACETLAB_HAS_SSE3 != defined(__SSE3__) || FACETLAB_HAS_AVX2 != defined(__AVX2__) ||                      \
    FACETLAB_HAS_AVX512 !=                                                                                   \
        (defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512DQ__)) || \
    defined(__FMA__)
#error "instruction-set flags do not match the FACETLAB_VARIANT_* definition"
#endif

#if FACETLAB_HAS_SSE3
#include <pmmintrin.h>
#endif
#if FACETLAB_HAS_SSE41
#include <smmintrin.h>
#endif
#if FACETLAB_HAS_AVX
// GCC 12 takes the self-initialised "undefined" vectors of its AVX-512 headers for uninitialised
// reads wherever their intrinsics are inlined (a known false alarm); it is silenced for those lines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

enum class VariantId { Avx512, Avx2, Avx, Sse41, Sse3, Sse2 };

#if defined(FACETLAB_VARIANT_AVX512)
inline constexpr VariantId Variant = VariantId::Avx512;
inline constexpr VariantNames ProgramNames = Avx512Names;
#elif defined(FACETLAB_VARIANT_AVX2)
inline constexpr VariantId Variant = VariantId::Avx2;
inline constexpr VariantNames ProgramNames = Avx2Names;
#elif defined(FACETLAB_VARIANT_AVX)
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
// Grouped span writes: variable byte blend (SSE4.1) or byte-masked stores (SSE2). The AVX2 and
// AVX-512 programs write their groups with lane-masked stores instead (variants/groups.h).
inline constexpr bool UsesBlendWrites = Variant == VariantId::Avx || Variant == VariantId::Sse41;

// Pixels per group of the grouped spans (modes 0, 1, 2, 4, 6 and 9): 16 with AVX-512, 8 with
// AVX2, 4 with 128-bit vectors (mode 9 of the AVX program takes 8, FloatDepthLanes). A
// measurement build may narrow the AVX-512 program's groups (-DFACETLAB_MEASURE_GROUP_WIDTH=4) to
// tell what the wider groups buy apart from the masked last group.
#if FACETLAB_HAS_AVX512
#if defined(FACETLAB_MEASURE_GROUP_WIDTH)
#define FACETLAB_GROUP_WIDTH FACETLAB_MEASURE_GROUP_WIDTH
#else
#define FACETLAB_GROUP_WIDTH 16
#endif
#elif FACETLAB_HAS_AVX2
#define FACETLAB_GROUP_WIDTH 8
#else
#define FACETLAB_GROUP_WIDTH 4
#endif
inline constexpr int GroupWidth = FACETLAB_GROUP_WIDTH;
// The span's last group, full or partial, is drawn as one group through lane masks (masked loads
// and stores, nothing read or written past the span's end), instead of its last pixels one by one.
#define FACETLAB_MASKED_TAIL FACETLAB_HAS_AVX2
inline constexpr bool UsesMaskedTail = FACETLAB_MASKED_TAIL;
// Lane width of the float-depth flat span.
inline constexpr int FloatDepthLanes = UsesMaskedTail ? GroupWidth : Variant == VariantId::Avx ? 8 : 4;
// Height-map neighbour indices of the bump lookup as one 4-lane vector.
inline constexpr bool UsesVectorBumpIndices = Variant == VariantId::Sse2;
