// Mode 0: one colour per face, depth in 16.16 fixed point.
#include "raster/flat.h"

namespace {

// Every pixel of the span has the same colour.
struct FlatPixels {
    __m128i colours;
    uint32_t colour;
    __m128i group(__m128i) const { return colours; }
    uint32_t lane(int) const { return colour; }
    void advance() {}
};

inline FlatPixels rowPixels4(uint32_t opaque) {
    return {_mm_set1_epi32(static_cast<int>(opaque)), opaque};
}

// The pixels of a row in this program's grouped fill: one colour throughout.
#if FACETLAB_MASKED_TAIL
struct FlatGroupPixels {
    GroupVector colours;
    void startGroups() {}
    GroupVector group(GroupMask, int) const { return colours; }
    void advance() {}
};
inline FlatGroupPixels rowPixels(uint32_t opaque) {
    return {groupSet1(static_cast<int32_t>(opaque))};
}
#else
inline FlatPixels rowPixels(uint32_t opaque) {
    return rowPixels4(opaque);
}
#endif

// One row known to lie on the screen.
template <class Pass>
inline void flatRow(int y, int xLong, int xShort, int32_t depthLong, int32_t depthShort, uint32_t opaque) {
    SpanExtent s;
    if (!spanColumns<Pass>(xLong, xShort, s)) return;
    const SpanEnds<int32_t> depth = orderEnds(s, depthLong, depthShort);
    const int32_t step = spanStep(depth.left, depth.right, s.width);
    auto pixels = rowPixels(opaque);
    fillSpanGrouped<Pass>(y, s, spanStart(depth.left, step, s), step, pixels);
}

// Edge lanes: x in 24.8, depth in 16.16. A 16-bit depth (or difference) times 65536 fits int32.
template <class Pass>
struct FlatMode {
    using Edge = FixedEdge<2>;
    uint32_t opaque; // the face colour with alpha 0xFF

    Edge start(const ScreenVertex& c) const { return {{c.x * 256, c.depth * 65536}}; }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return {{fixedStep(to.x, from.x, dy), divTrunc(delta16(to.depth, from.depth) * 65536, dy)}};
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        flatRow<Pass>(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge.v[1], shortEdge.v[1], opaque);
    }
    // The blocks technique: depth steps as the span's; every pixel the face colour.
    static constexpr BlockValue Values[] = {{1, SpanRule::Truncated}};
    __m128i quarterColours(const __m128i*, int) const {
        return rowPixels4(opaque).group(_mm_setzero_si128());
    }
};

} // namespace

template <class Pass, class Technique>
void drawFlatTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1, const ScreenVertex& corner2,
                      uint32_t colour, Pass pass) {
    FlatMode<Pass> mode{colour | 0xFF000000u};
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawFlatTriangle, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&,
                         uint32_t);
