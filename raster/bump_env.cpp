#include "raster/bump_env.h"

#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/reciprocal.h"

namespace {

constexpr uint32_t TableMask = TableEntries - 1; // 0x3FFFF: the neighbour wrap is linear over the map

// Height slopes around texel centre: hx = left - right, hy = above - below.
void heightSlopes(uint32_t centre, int32_t& hx, int32_t& hy) {
    if constexpr (UsesVectorBumpIndices) {
        // All four neighbour indices in one vector, lanes left, right, above, below.
        const __m128i index = _mm_and_si128(
            _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(centre)), _mm_setr_epi32(-1, 1, -512, 512)),
            _mm_set1_epi32(static_cast<int32_t>(TableMask)));
        const int32_t left = HeightMap[_mm_cvtsi128_si32(index)];
        const int32_t right = HeightMap[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1))];
        const int32_t above = HeightMap[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 2))];
        const int32_t below = HeightMap[_mm_cvtsi128_si32(_mm_shuffle_epi32(index, 3))];
        hx = left - right;
        hy = above - below;
    } else {
        hx = HeightMap[(centre - 1) & TableMask] - HeightMap[(centre + 1) & TableMask];
        hy = HeightMap[(centre - 512) & TableMask] - HeightMap[(centre + 512) & TableMask];
    }
}

struct BumpEnvMode {
    using Edge = BumpEnvEdge;
    // Integer lanes: n steps at once equal n single steps.
    static constexpr bool SkipRowsByMultiply = true;

    bool accept(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) const { return true; }

    Edge start(const ScreenVertex& c) const {
        return {{c.x * 256, c.depth * 256, c.u * 256, c.v * 256, c.envU * 256, c.envV * 256}};
    }

    // x and z step exactly (truncating); the coordinates by 255/dy through the reciprocal
    // estimate, four lanes in single precision, rounded to nearest even.
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        Edge s{};
        if (dy == 0) return s;
        s.v[0] = fixedStep(to.x, from.x, dy);
        s.v[1] = fixedStep(to.depth, from.depth, dy);
        const float scale = reciprocalEstimate(static_cast<float>(dy)) * 255.0f;
        const __m128 difference =
            _mm_cvtepi32_ps(_mm_setr_epi32(delta16(to.u, from.u), delta16(to.v, from.v),
                                           delta16(to.envU, from.envU), delta16(to.envV, from.envV)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.v + 2),
                         _mm_cvtps_epi32(_mm_mul_ps(difference, _mm_set1_ps(scale))));
        return s;
    }

    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        drawBumpEnvSpan(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge, shortEdge);
    }
};

} // namespace

bool bumpEnvPosition(int32_t u, int32_t v, int32_t ex, int32_t ey, uint32_t& spotIndex) {
    const uint32_t centre = (static_cast<uint32_t>(v) >> 8) * 512u + (static_cast<uint32_t>(u) >> 8);
    int32_t hx, hy;
    heightSlopes(centre, hx, hy);
    // Logical shifts: a negative coordinate lands far above 511, beyond any slope's reach.
    const uint32_t column = (static_cast<uint32_t>(ex) >> 8) + static_cast<uint32_t>(hx);
    const uint32_t row = (static_cast<uint32_t>(ey) >> 8) + static_cast<uint32_t>(hy);
    if (column >= TableSize || row >= TableSize) return false;
    spotIndex = row * TableSize + column;
    return true;
}

uint32_t bumpEnvLookup(int32_t u, int32_t v, int32_t ex, int32_t ey) {
    uint32_t index;
    return bumpEnvPosition(u, v, ex, ey, index) ? SpotMap[index] : 0;
}

void drawBumpEnvSpan(int y, int xLong, int xShort, const BumpEnvEdge& longEdge,
                     const BumpEnvEdge& shortEdge) {
    const auto coords = [](const BumpEnvEdge& e) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.v + 2));
    };
    // The depth step truncates.
    drawBumpSpanRow(y, xLong, xShort, coords(longEdge), longEdge.v[1], coords(shortEdge), shortEdge.v[1],
                    spanStep, bumpEnvLookup);
}

void drawBumpEnvTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2) {
    BumpEnvMode mode;
    walkTriangle(corner0, corner1, corner2, mode);
}
