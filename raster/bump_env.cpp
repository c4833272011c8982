#include "raster/bump_env.h"

#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/reciprocal.h"

namespace {

// The SpotMap entry at the displaced position, or black with alpha 0 outside the map.
inline uint32_t bumpEnvColour(uint32_t centre, int32_t ex, int32_t ey) {
    uint32_t index;
    return bumpEnvPosition(centre, ex, ey, index) ? SpotMap[index] : 0;
}

// The depth step truncates.
template <class Pass>
inline void bumpEnvRow(int y, int xLong, int xShort, int32_t longZ, __m128i longCoords, int32_t shortZ,
                       __m128i shortCoords) {
    bumpSpanRow<Pass>(y, xLong, xShort, longCoords, longZ, shortCoords, shortZ, spanStep,
                      [](uint32_t centre, int32_t ex, int32_t ey) { return bumpEnvColour(centre, ex, ey); });
}

template <class Pass>
struct BumpEnvMode {
    using Edge = CoordinateEdge;
    // Integer lanes: n steps at once equal n single steps.

    Edge start(const ScreenVertex& c) const {
        return {c.x * 256, c.depth * 256, _mm_setr_epi32(c.u * 256, c.v * 256, c.envU * 256, c.envV * 256)};
    }

    // x and z step exactly (truncating); the coordinates by 255/dy through the reciprocal
    // estimate, four lanes in single precision, rounded to nearest even.
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        if (dy == 0) return {0, 0, _mm_setzero_si128()};
        const float scale = reciprocalEstimate(static_cast<float>(dy)) * 255.0f;
        const __m128 difference =
            _mm_cvtepi32_ps(_mm_setr_epi32(delta16(to.u, from.u), delta16(to.v, from.v),
                                           delta16(to.envU, from.envU), delta16(to.envV, from.envV)));
        return {fixedStep(to.x, from.x, dy), fixedStep(to.depth, from.depth, dy),
                _mm_cvtps_epi32(_mm_mul_ps(difference, _mm_set1_ps(scale)))};
    }

    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        bumpEnvRow<Pass>(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge.depth, longEdge.coords,
                         shortEdge.depth, shortEdge.coords);
    }
    // The blocks technique: depth truncating, the coordinates rounded; each pixel's lookup.
    static constexpr BlockValue Values[] = {{1, SpanRule::Truncated},
                                            {2, SpanRule::Rounded},
                                            {3, SpanRule::Rounded},
                                            {4, SpanRule::Rounded},
                                            {5, SpanRule::Rounded}};
    uint32_t pixelColour(const int32_t* values) const {
        return bumpPixel(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 1)),
            [](uint32_t centre, int32_t ex, int32_t ey) { return bumpEnvColour(centre, ex, ey); });
    }
};

} // namespace

template <class Pass, class Technique>
void drawBumpEnvTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, Pass pass) {
    BumpEnvMode<Pass> mode;
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawBumpEnvTriangle, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&);
