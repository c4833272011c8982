// Mode 3: SpotMap looked up at EnvCoord displaced by the HeightMap slopes. The span fill and
// the displaced lookup position are shared with mode 7.
#pragma once

#include "lighting/textures.h"
#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawBumpEnvTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, Pass pass = {});

inline constexpr uint32_t BumpTableMask = TableEntries - 1; // 0x3FFFF: the neighbour wrap is linear

// Height slopes around texel centre: hx = left - right, hy = above - below.
inline void heightSlopes(uint32_t centre, int32_t& hx, int32_t& hy) {
    if constexpr (UsesVectorBumpIndices) {
        // All four neighbour indices in one vector, lanes left, right, above, below.
#if FACETLAB_HAS_NEON
        static constexpr int32_t Offsets[4] = {-1, 1, -512, 512};
        const uint32x4_t index = vandq_u32(
            vreinterpretq_u32_s32(vaddq_s32(vdupq_n_s32(static_cast<int32_t>(centre)), vld1q_s32(Offsets))),
            vdupq_n_u32(BumpTableMask));
        hx = HeightMap[vgetq_lane_u32(index, 0)] - HeightMap[vgetq_lane_u32(index, 1)];
        hy = HeightMap[vgetq_lane_u32(index, 2)] - HeightMap[vgetq_lane_u32(index, 3)];
#else
        const __m128i index = _mm_and_si128(
            _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(centre)), _mm_setr_epi32(-1, 1, -512, 512)),
            _mm_set1_epi32(static_cast<int32_t>(BumpTableMask)));
        const int32_t left = HeightMap[_mm_cvtsi128_si32(index)];
        const int32_t right = HeightMap[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1))];
        const int32_t above = HeightMap[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 2))];
        const int32_t below = HeightMap[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 3))];
        hx = left - right;
        hy = above - below;
#endif
    } else {
        hx = HeightMap[(centre - 1) & BumpTableMask] - HeightMap[(centre + 1) & BumpTableMask];
        hy = HeightMap[(centre - 512) & BumpTableMask] - HeightMap[(centre + 512) & BumpTableMask];
    }
}

// The displaced lookup position of the bump modes: false when it lies outside the SpotMap,
// otherwise true with its SpotMap index. centre is the texel index (v >> 8) * 512 + (u >> 8)
// of the logical shifts, not yet wrapped.
inline bool bumpEnvPosition(uint32_t centre, int32_t ex, int32_t ey, uint32_t& spotIndex) {
    int32_t hx, hy;
    heightSlopes(centre, hx, hy);
    // Logical shifts: a negative coordinate lands far above 511, beyond any slope's reach.
    const uint32_t column = (static_cast<uint32_t>(ex) >> 8) + static_cast<uint32_t>(hx);
    const uint32_t row = (static_cast<uint32_t>(ey) >> 8) + static_cast<uint32_t>(hy);
    if (column >= TableSize || row >= TableSize) return false;
    spotIndex = row * TableSize + column;
    return true;
}

// Per-pixel steps of four 24.8 lanes over the unclipped width: the 32-bit differences as
// floats, a correctly rounded division, then round to nearest even. Out of range gives 0x80000000.
inline __m128i roundedSpanSteps(__m128i left, __m128i right, int width) {
    const __m128 difference = _mm_cvtepi32_ps(_mm_sub_epi32(right, left));
    return _mm_cvtps_epi32(_mm_div_ps(difference, _mm_set1_ps(static_cast<float>(width))));
}

// The colour of one pixel from its coordinates (u, v, ex, ey) in 24.8: colourAt(centre, ex, ey)
// with the texel positions of the logical shifts by 8.
template <class ColourAt>
inline uint32_t bumpPixel(__m128i coords, ColourAt colourAt) {
    const __m128i texel = _mm_srli_epi32(coords, 8);
    const uint32_t u = static_cast<uint32_t>(_mm_cvtsi128_si32(texel));
    const uint32_t v =
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(texel, _MM_SHUFFLE(1, 1, 1, 1))));
    const int32_t ex = _mm_cvtsi128_si32(_mm_shuffle_epi32(coords, _MM_SHUFFLE(2, 2, 2, 2)));
    const int32_t ey = _mm_cvtsi128_si32(_mm_shuffle_epi32(coords, _MM_SHUFFLE(3, 3, 3, 3)));
    return colourAt(v * 512u + u, ex, ey);
}

// One row of a bump span, known to lie on the screen, from each end's coordinates (u, v, ex,
// ey) and depth in 24.8: order, drop and clip, then per-pixel steps (coordinates rounded, depth
// by depthStep(left, right, width)), the left clip advancing every value by the hidden pixels'
// steps, and one pixel per step. A pixel is drawn only where its z is nearer than the stored
// depth; colourAt(centre, ex, ey) gives its colour (centre as bumpEnvPosition takes it),
// and its z is written after it. The running values stay in registers.
template <class Pass, class DepthStep, class ColourAt>
inline void bumpSpanRow(int y, int xLong, int xShort, __m128i longCoords, int32_t longZ, __m128i shortCoords,
                        int32_t shortZ, DepthStep depthStep, ColourAt colourAt) {
    SpanExtent extent;
    if (!spanColumns<Pass>(xLong, xShort, extent)) return;
    const __m128i leftCoords = extent.longIsLeft ? longCoords : shortCoords;
    const __m128i rightCoords = extent.longIsLeft ? shortCoords : longCoords;
    const __m128i step = roundedSpanSteps(leftCoords, rightCoords, extent.width);
    int32_t z = extent.longIsLeft ? longZ : shortZ;
    const int32_t zStep = depthStep(z, extent.longIsLeft ? shortZ : longZ, extent.width);
    __m128i coords = leftCoords;
    if (extent.skipped > 0) {
        coords = _mm_add_epi32(coords, wrapMulLanes(step, extent.skipped));
        z = wrapAdd(z, wrapMul(zStep, extent.skipped));
    }
    const int offset = y * FrameWidth + extent.left;
    uint32_t* colour = FrameBuffer + offset;
    int32_t* stored = DepthBuffer + offset;
    // The coordinates step as one vector; a passing pixel takes their texel positions, the
    // logical shifts by 8, from it.
    for (int k = extent.count; k > 0; --k, ++stored, ++colour) {
        countWork<Pass>([&](Workload& w) { countSingle(w, z < *stored); });
        if (z < *stored) {
            *colour = bumpPixel(coords, colourAt);
            *stored = z;
        }
        coords = _mm_add_epi32(coords, step);
        z = wrapAdd(z, zStep);
    }
}
