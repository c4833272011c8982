// Mode 3: SpotMap looked up at EnvCoord displaced by the HeightMap slopes. The span fill and
// the displaced lookup position are shared with mode 7.
#pragma once

#include "frame/raster.h"

// Edge lanes in 24.8: x, z, u, v, ex, ey (x first, as the shared walk reads it).
using BumpEnvEdge = FixedEdge<6>;

void drawBumpEnvTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2);
// One row between the columns of the long and the short edge, with each edge's z, u, v, ex, ey.
void drawBumpEnvSpan(int y, int xLong, int xShort, const BumpEnvEdge& longEdge, const BumpEnvEdge& shortEdge);
// u, v, ex, ey in 24.8; returns the SpotMap entry or 0 (black, alpha 0) outside the map.
uint32_t bumpEnvLookup(int32_t u, int32_t v, int32_t ex, int32_t ey);
// The displaced lookup position of bumpEnvLookup: false when it lies outside the SpotMap,
// otherwise true with its SpotMap index.
bool bumpEnvPosition(int32_t u, int32_t v, int32_t ex, int32_t ey, uint32_t& spotIndex);

// Running values of a bump span in 24.8, lanes u, v, ex, ey, z, and their per-pixel steps.
struct BumpSpan {
    alignas(16) int32_t value[5];
    alignas(16) int32_t step[5];
};
enum BumpSpanLane { SpanU, SpanV, SpanEx, SpanEy, SpanZ };

// Per-pixel steps of four 24.8 lanes over the unclipped width: the 32-bit differences as
// floats, a correctly rounded division, then round to nearest even. Out of range gives 0x80000000.
inline __m128i roundedSpanSteps(__m128i left, __m128i right, int width) {
    const __m128 difference = _mm_cvtepi32_ps(_mm_sub_epi32(right, left));
    return _mm_cvtps_epi32(_mm_div_ps(difference, _mm_set1_ps(static_cast<float>(width))));
}

// One row of a bump span from each end's coordinates (u, v, ex, ey) and depth in 24.8: order,
// drop and clip, then per-pixel steps (coordinates rounded, depth by depthStep(left, right,
// width)), the left clip advancing every value by the hidden pixels' steps, and one pixel per
// step. A pixel is drawn only where its z is nearer than the stored depth; colourAt(u, v, ex, ey)
// gives its colour, and its z is written after it.
template <class DepthStep, class ColourAt>
void drawBumpSpanRow(int y, int xLong, int xShort, __m128i longCoords, int32_t longZ, __m128i shortCoords,
                     int32_t shortZ, DepthStep depthStep, ColourAt colourAt) {
    SpanExtent extent;
    if (!spanExtent(y, xLong, xShort, extent)) return;
    const __m128i leftCoords = extent.longIsLeft ? longCoords : shortCoords;
    const __m128i rightCoords = extent.longIsLeft ? shortCoords : longCoords;
    BumpSpan span;
    _mm_store_si128(reinterpret_cast<__m128i*>(span.value), leftCoords);
    _mm_store_si128(reinterpret_cast<__m128i*>(span.step),
                    roundedSpanSteps(leftCoords, rightCoords, extent.width));
    span.value[SpanZ] = extent.longIsLeft ? longZ : shortZ;
    span.step[SpanZ] = depthStep(span.value[SpanZ], extent.longIsLeft ? shortZ : longZ, extent.width);

    int32_t* value = span.value;
    const int32_t* step = span.step;
    if (extent.skipped > 0)
        for (int i = 0; i < 5; ++i) value[i] = wrapAdd(value[i], wrapMul(step[i], extent.skipped));
    uint32_t* colourRow = FrameBuffer + y * FrameWidth + extent.left;
    int32_t* depthRow = DepthBuffer + y * FrameWidth + extent.left;
    for (int k = 0; k < extent.count; ++k) {
        if (value[SpanZ] < depthRow[k]) {
            colourRow[k] = colourAt(value[SpanU], value[SpanV], value[SpanEx], value[SpanEy]);
            depthRow[k] = value[SpanZ];
        }
        for (int i = 0; i < 5; ++i) value[i] = wrapAdd(value[i], step[i]);
    }
}
