#include "raster/texture.h"

namespace {

bool coordinatesInTable(const ScreenVertex& c) {
    return c.u >= 0 && c.u < TableSize && c.v >= 0 && c.v < TableSize;
}

// The four texels of a group, or one of them for the tail, from the lane coordinates.
struct TexturePixels {
    const uint32_t* table;
    __m128i u, v;           // lane values, 24.8
    __m128i uStep4, vStep4; // four pixels on
    int32_t uStep, vStep;

    __m128i group(__m128i) const { return gatherTexels(table, texelIndices(u, v)); }
    uint32_t lane(int i) const {
        return table[texelIndex(wrapAdd(_mm_cvtsi128_si32(u), wrapMul(uStep, i)),
                                wrapAdd(_mm_cvtsi128_si32(v), wrapMul(vStep, i)))];
    }
    void advance() {
        u = _mm_add_epi32(u, uStep4);
        v = _mm_add_epi32(v, vStep4);
    }
};

struct TextureMode {
    using Edge = TextureEdge;
    // Integer lanes: n steps at once equal n single steps.
    static constexpr bool SkipRowsByMultiply = true;
    const uint32_t* table;

    bool accept(const ScreenVertex& c0, const ScreenVertex& c1, const ScreenVertex& c2) const {
        return textureTriangleAccepted(c0, c1, c2);
    }
    Edge start(const ScreenVertex& c) const { return {{c.x * 256, c.u * 256, c.v * 256, c.depth * 256}}; }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return {{fixedStep(to.x, from.x, dy), fixedStep(to.u, from.u, dy), fixedStep(to.v, from.v, dy),
                 fixedStep(to.depth, from.depth, dy)}};
    }
    // The span takes its columns as 16-bit values.
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        drawTextureSpan(y, static_cast<int16_t>(longEdge.x() >> 8), static_cast<int16_t>(shortEdge.x() >> 8),
                        longEdge, shortEdge, table);
    }
};

} // namespace

bool textureTriangleAccepted(const ScreenVertex& c0, const ScreenVertex& c1, const ScreenVertex& c2) {
    const bool below = c0.y >= FrameHeight && c1.y >= FrameHeight && c2.y >= FrameHeight;
    const bool right = c0.x >= FrameWidth && c1.x >= FrameWidth && c2.x >= FrameWidth;
    if (below && right) return false;
    return coordinatesInTable(c0) && coordinatesInTable(c1) && coordinatesInTable(c2);
}

void drawTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, const uint32_t* table) {
    TextureMode mode{table};
    walkTriangle(corner0, corner1, corner2, mode);
}

void drawTextureSpan(int y, int16_t xLong, int16_t xShort, const TextureEdge& longEdge,
                     const TextureEdge& shortEdge, const uint32_t* table) {
    SpanExtent s;
    if (!spanExtent(y, xLong, xShort, s)) return;
    const TextureEdge& left = s.longIsLeft ? longEdge : shortEdge;
    const TextureEdge& right = s.longIsLeft ? shortEdge : longEdge;
    // Steps over the unclipped width, truncating; the clipped pixels advance every start value.
    int32_t start[TextureLanes] = {}, step[TextureLanes] = {};
    for (int i = TextureU; i < TextureLanes; ++i) {
        step[i] = spanStep(left.v[i], right.v[i], s.width);
        start[i] = wrapAdd(left.v[i], wrapMul(step[i], s.skipped));
    }
    TexturePixels pixels{table,
                         laneValues(start[TextureU], step[TextureU]),
                         laneValues(start[TextureV], step[TextureV]),
                         _mm_set1_epi32(wrapMul(step[TextureU], 4)),
                         _mm_set1_epi32(wrapMul(step[TextureV], 4)),
                         step[TextureU],
                         step[TextureV]};
    fillSpan4(y, s, start[TextureDepth], step[TextureDepth], pixels);
}
