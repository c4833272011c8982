// The name of each program and the instruction sets it is built for, once for the
// program (variants/variant.h) and the processor check (shell/cpu_check.cpp), which is built
// for the baseline set and so cannot include variant.h.
#pragma once

struct VariantNames {
    const char* program;         // the executable, e.g. "facetlab-avx"
    const char* variant;         // as --version and the bench name it, e.g. "avx"
    const char* instructionSets; // beyond the x87 unit and MMX
};
inline constexpr VariantNames Avx512Names{"facetlab-avx512", "avx512",
                                          "SSE, SSE2, SSE3, SSE4.1, AVX, AVX2, AVX-512 F, BW, VL, DQ"};
inline constexpr VariantNames Avx2Names{"facetlab-avx2", "avx2", "SSE, SSE2, SSE3, SSE4.1, AVX, AVX2"};
inline constexpr VariantNames AvxNames{"facetlab-avx", "avx", "SSE, SSE2, SSE3, SSE4.1, AVX"};
inline constexpr VariantNames Sse41Names{"facetlab-sse41", "sse41", "SSE, SSE2, SSE3, SSE4.1"};
inline constexpr VariantNames Sse3Names{"facetlab-sse3", "sse3", "SSE, SSE2, SSE3"};
inline constexpr VariantNames Sse2Names{"facetlab-sse2", "sse2", "SSE, SSE2"};
