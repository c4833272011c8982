// Mode 7: the bump-mapped environment of mode 3 times StripeTexture.
#pragma once

#include "raster/skeleton.h"

// Edge state as two 4-lane vectors in 24.8: position (x, z, -, -) and coords (u, v, ex, ey).
// One texture pair serves both the HeightMap and the StripeTexture lookup: the frame driver
// hands over equal pairs, and equal pairs interpolate alike.
struct BumpTextureEdge {
    __m128i position;
    __m128i coords;
    int32_t x() const { return _mm_cvtsi128_si32(position); }
    void advance(const BumpTextureEdge& step) {
        position = _mm_add_epi32(position, step.position);
        coords = _mm_add_epi32(coords, step.coords);
    }
    void advance(const BumpTextureEdge& step, int32_t n);
};

template <class Pass = DrawPass>
void drawBumpEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                const ScreenVertex& corner2, Pass pass = {});
// One row between the columns of the long and the short edge, with each edge's z, u, v, ex, ey.
void drawBumpEnvTextureSpan(int y, int xLong, int xShort, const BumpTextureEdge& longEdge,
                            const BumpTextureEdge& shortEdge);
