// Modes 2 and 4: texels copied from a 512 x 512 table (SpotMap or StripeTexture).
// Also the texel addressing and lane set-up that the other textured spans share.
#pragma once

#include "lighting/tables.h"
#include "raster/techniques.h"

// Wraps a texel index into the table's 262144 texels.
inline constexpr uint32_t TexelIndexMask = TableEntries - 1;

// Texel of 24.8 coordinates: row v >> 8, column u >> 8 (arithmetic shifts, floor), formed whole
// and wrapped, so a column of -1 is the previous row's last texel. Unsigned arithmetic: the row
// times 512 may leave the int32 range for wild coordinates.
inline uint32_t texelIndex(int32_t u, int32_t v) {
    return (static_cast<uint32_t>(v >> 8) * TableSize + static_cast<uint32_t>(u >> 8)) & TexelIndexMask;
}
// The same for four lanes.
inline __m128i texelIndices(__m128i u, __m128i v) {
    const __m128i index = _mm_add_epi32(_mm_slli_epi32(_mm_srai_epi32(v, 8), 9), _mm_srai_epi32(u, 8));
    return _mm_and_si128(index, _mm_set1_epi32(static_cast<int32_t>(TexelIndexMask)));
}

#if FACETLAB_MASKED_TAIL
// The same for the lanes of a group.
inline GroupVector groupTexelIndices(GroupVector u, GroupVector v) {
    const GroupVector index = groupAdd(groupSll<9>(groupSra<8>(v)), groupSra<8>(u));
    return groupAnd(index, groupSet1(static_cast<int32_t>(TexelIndexMask)));
}
#endif

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, const uint32_t* table, Pass pass = {});
