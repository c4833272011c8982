#include "raster/texture.h"

namespace {

bool coordinatesInTable(const ScreenVertex& c) {
    return c.u >= 0 && c.u < TableSize && c.v >= 0 && c.v < TableSize;
}

// The texels of a span from its coordinates in 24.8: scalar start and step, the lanes of the
// current group, the coordinates of the current remainder pixel.
struct TexturePixels {
    const uint32_t* table;
    int32_t u, v, uStep, vStep; // at the first drawn pixel, per-pixel steps
    __m128i uLanes, vLanes;
    __m128i uStep4, vStep4; // four pixels on
    int32_t tailU, tailV;

    void startGroups() {
        uLanes = laneValues(u, uStep);
        vLanes = laneValues(v, vStep);
        uStep4 = _mm_set1_epi32(wrapMul(uStep, 4));
        vStep4 = _mm_set1_epi32(wrapMul(vStep, 4));
    }
    __m128i group(__m128i) const { return gatherTexels(table, texelIndices(uLanes, vLanes)); }
    void advance() {
        uLanes = _mm_add_epi32(uLanes, uStep4);
        vLanes = _mm_add_epi32(vLanes, vStep4);
    }
    void startTail(int k) {
        tailU = wrapAdd(u, wrapMul(uStep, k));
        tailV = wrapAdd(v, wrapMul(vStep, k));
    }
    uint32_t tailColour() const { return table[texelIndex(tailU, tailV)]; }
    void nextTail() {
        tailU = wrapAdd(tailU, uStep);
        tailV = wrapAdd(tailV, vStep);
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
    TexturePixels pixels;
    pixels.table = table;
    pixels.u = start[TextureU];
    pixels.v = start[TextureV];
    pixels.uStep = step[TextureU];
    pixels.vStep = step[TextureV];
    fillSpan4(y, s, start[TextureDepth], step[TextureDepth], pixels);
}
