// Which program this translation unit is compiled for, and the technique it takes at each
// variant point.
//
// Every source file is compiled once per program (one row of variants/programs.txt) with that
// program's -m flags and the definitions cmake/programs.cmake makes of its row: the row number
// and one macro per variant point. The places where the programs differ test the constants
// below (or the macros where an intrinsic would not even compile without its instruction set);
// nothing switches paths at run time.
#pragma once

#include "variants/programs.h"
#include "variants/vectors.h"

// The instruction sets the compiler was asked for. On AArch64 Advanced SIMD (NEON) is part of
// the architecture; none of x86's is there.
#if defined(__aarch64__)
#define FACETLAB_HAS_NEON 1
#else
#define FACETLAB_HAS_NEON 0
#endif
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
// GCC 12 takes the self-initialised "undefined" vectors of its AVX-512 headers for uninitialised
// reads wherever their intrinsics are inlined (a known false alarm); it is silenced for those lines.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#define FACETLAB_HAS_AVX 0
#endif
#if defined(__AVX2__)
#define FACETLAB_HAS_AVX2 1
#else
#define FACETLAB_HAS_AVX2 0
#endif
// The AVX-512 programs take the foundation with the byte and word, vector length and doubleword
// and quadword extensions, all four or none.
#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512DQ__)
#define FACETLAB_HAS_AVX512 1
#elif defined(__AVX512F__)
#error "an AVX-512 program is built for AVX-512 F, BW, VL and DQ together"
#else
#define FACETLAB_HAS_AVX512 0
#endif
// No program contracts products and sums into fused multiply-adds: every rounding is written.
// (Clang cannot build AVX-512 without FMA; its AVX-512 builds rely on -ffp-contract=off alone.)
#if defined(__FMA__) && !(defined(__clang__) && defined(__AVX512F__))
#error "no program is built with FMA (-mno-fma)"
#endif

// Rotation form A (packed single precision with horizontal additions) or form B (scalar double).
#if defined(FACETLAB_ROTATION_FORM_A) == defined(FACETLAB_ROTATION_FORM_B)
#error "the build defines one of FACETLAB_ROTATION_FORM_A and _B"
#endif
#if defined(FACETLAB_ROTATION_FORM_A)
inline constexpr bool UsesRotationFormA = true;
#else
inline constexpr bool UsesRotationFormA = false;
#endif
// Grouped span writes: variable byte blend (SSE4.1), byte-masked stores, lane-masked stores
// (AVX2 vpmaskmovd, AVX-512 mask registers) whose span ends in one masked group, or NEON's
// per-lane select (bsl), which like the blend reads, selects and rewrites the whole group.
#if defined(FACETLAB_GROUP_WRITES_BLEND) + defined(FACETLAB_GROUP_WRITES_MASKED) +                           \
        defined(FACETLAB_GROUP_WRITES_LANEMASK) + defined(FACETLAB_GROUP_WRITES_SELECT) !=                   \
    1
#error "the build defines one of FACETLAB_GROUP_WRITES_BLEND, _MASKED, _LANEMASK and _SELECT"
#endif
#if defined(FACETLAB_GROUP_WRITES_BLEND)
inline constexpr bool UsesBlendWrites = true;
#else
inline constexpr bool UsesBlendWrites = false;
#endif
// The span's last group, full or partial, is drawn as one group through lane masks (masked loads
// and stores, nothing read or written past the span's end), instead of its last pixels one by one.
#if defined(FACETLAB_GROUP_WRITES_LANEMASK)
#define FACETLAB_MASKED_TAIL 1
#else
#define FACETLAB_MASKED_TAIL 0
#endif
inline constexpr bool UsesMaskedTail = FACETLAB_MASKED_TAIL != 0;
// Pixels of one group of the integer-depth grouped fills (modes 0, 1, 2, 4, 6), and of the
// float-depth flat span (mode 9).
inline constexpr int GroupLanes = FACETLAB_GROUP_LANES;
inline constexpr int FloatDepthLanes = FACETLAB_FLOAT_DEPTH_LANES;
// Height-map neighbour indices of the bump lookup as one 4-lane vector.
inline constexpr bool UsesVectorBumpIndices = FACETLAB_VECTOR_BUMP_INDICES != 0;
// Pixels of one group of the env x texture span (mode 6): 4 takes the groups of four with their
// remainder one by one (fillSpan4) also in a lane-masked program; GroupLanes there takes its
// masked groups.
inline constexpr int ProductLanes = FACETLAB_PRODUCT_LANES;
// The env x texture span takes the masked groups of the integer fills.
inline constexpr bool UsesMaskedProductGroups = UsesMaskedTail && ProductLanes == GroupLanes;

// The blocks technique's block: BlockColumns pixels of each of BlockRows rows; its BlockLanes
// lanes are also the rows it sets up at once, one to a lane.
inline constexpr int BlockRows = FACETLAB_BLOCK_ROWS;
inline constexpr int BlockColumns = FACETLAB_BLOCK_COLUMNS;
inline constexpr int BlockLanes = BlockRows * BlockColumns;
#define FACETLAB_BLOCK_LANES (FACETLAB_BLOCK_ROWS * FACETLAB_BLOCK_COLUMNS)

// The row's techniques must lie within the program's instruction sets.
#if defined(FACETLAB_ROTATION_FORM_A) && !defined(__SSE3__) && !FACETLAB_HAS_NEON
#error "rotation form A needs the horizontal additions of SSE3 (or NEON's pairwise additions)"
#endif
#if FACETLAB_HAS_NEON && (defined(FACETLAB_GROUP_WRITES_BLEND) || defined(FACETLAB_GROUP_WRITES_MASKED) ||   \
                          defined(FACETLAB_GROUP_WRITES_LANEMASK))
#error "the ARM programs write their groups with NEON's select (writes select)"
#endif
#if defined(FACETLAB_GROUP_WRITES_SELECT) && !FACETLAB_HAS_NEON
#error "select writes need NEON's per-lane select"
#endif
#if defined(FACETLAB_GROUP_WRITES_BLEND) && !defined(__SSE4_1__)
#error "blend writes need the variable byte blend of SSE4.1"
#endif
#if defined(FACETLAB_GROUP_WRITES_LANEMASK) && !defined(__AVX2__)
#error "lane-masked writes need the masked stores and gathers of AVX2"
#endif
static_assert(
    UsesMaskedTail ? (GroupLanes == 8 && FACETLAB_HAS_AVX2) || (GroupLanes == 16 && FACETLAB_HAS_AVX512) ||
                         (GroupLanes == 4 && FACETLAB_HAS_AVX512)
                   : GroupLanes == 4,
    "the integer-depth grouped fills are four pixels wide (fillSpan4 and its kin), or, with lane-masked "
    "writes, eight (AVX2) or sixteen (AVX-512; four with AVX-512's 128-bit masks)");
static_assert(BlockLanes == 4 || (BlockLanes == 8 && FACETLAB_HAS_AVX2) ||
                  (BlockLanes == 16 && FACETLAB_HAS_AVX512),
              "the blocks are four lanes wide (128-bit), eight (AVX2) or sixteen (AVX-512)");
static_assert(
    ProductLanes == 4 || (UsesMaskedTail && ProductLanes == GroupLanes),
    "the env x texture span goes in groups of four, or in the masked groups of a lane-masked program");
static_assert(
    UsesMaskedTail ? FloatDepthLanes == GroupLanes
                   : FloatDepthLanes == 4 || (FloatDepthLanes == 8 && FACETLAB_HAS_AVX),
    "the float-depth flat span has a 4-lane path and an 8-lane AVX path, or with lane-masked writes "
    "the groups of the integer fills");
