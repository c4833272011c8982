// Per-program techniques of the grouped span paths: how a group of four pixels whose depth
// test passed in some lanes is written, and how four texels are fetched into one vector.
#pragma once

#include <cstdint>

#include "variants/variant.h"

// Writes colours and depths of the lanes whose mask is all ones; the other lanes of both
// buffers keep what they hold. Blend writes (SSE4.1) read, blend and rewrite the whole group;
// masked writes store only the passing bytes with the (non-temporal) byte-masked store, also
// when all four lanes pass: the cost of that store is what the SSE2 and SSE3 programs are there
// to measure.
inline void writeGroup(uint32_t* colour, int32_t* depth, __m128i pass, __m128i colours, __m128i depths) {
#if defined(FACETLAB_GROUP_WRITES_BLEND)
    __m128i* c = reinterpret_cast<__m128i*>(colour);
    __m128i* d = reinterpret_cast<__m128i*>(depth);
    _mm_storeu_si128(c, _mm_blendv_epi8(_mm_loadu_si128(c), colours, pass));
    _mm_storeu_si128(d, _mm_blendv_epi8(_mm_loadu_si128(d), depths, pass));
#else
    _mm_maskmoveu_si128(colours, pass, reinterpret_cast<char*>(colour));
    _mm_maskmoveu_si128(depths, pass, reinterpret_cast<char*>(depth));
#endif
}

// Four independent table reads, one per lane of index. SSE4.1 inserts them lane by lane;
// SSE2 collects them in a 16-byte aligned scratch block on the stack (so each thread that
// draws a band has its own, and a span that gathers from two tables keeps both).
template <int Slot = 0>
inline __m128i gatherTexels(const uint32_t* table, __m128i index) {
#if FACETLAB_HAS_SSE41
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(table[static_cast<uint32_t>(_mm_cvtsi128_si32(index))]));
    v = _mm_insert_epi32(v, static_cast<int>(table[static_cast<uint32_t>(_mm_extract_epi32(index, 1))]), 1);
    v = _mm_insert_epi32(v, static_cast<int>(table[static_cast<uint32_t>(_mm_extract_epi32(index, 2))]), 2);
    v = _mm_insert_epi32(v, static_cast<int>(table[static_cast<uint32_t>(_mm_extract_epi32(index, 3))]), 3);
    return v;
#else
    alignas(16) uint32_t lanes[4];
    alignas(16) uint32_t scratch[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
    scratch[0] = table[lanes[0]];
    scratch[1] = table[lanes[1]];
    scratch[2] = table[lanes[2]];
    scratch[3] = table[lanes[3]];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(scratch));
#endif
}
