// Mode 0: one colour per face, depth in 16.16 fixed point.
#include "raster/flat.h"

namespace {

// Edge lanes: x in 24.8, depth in 16.16. A 16-bit depth (or difference) times 65536 fits int32.
struct FlatMode {
    using Edge = FixedEdge<2>;
    static constexpr bool SkipRowsByMultiply = true;
    uint32_t colour;

    bool accept(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) const { return true; }
    Edge start(const ScreenVertex& c) const { return {{c.x * 256, c.depth * 65536}}; }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return {{fixedStep(to.x, from.x, dy), divTrunc(delta16(to.depth, from.depth) * 65536, dy)}};
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        drawFlatSpan(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge.v[1], shortEdge.v[1], colour);
    }
};

// Every pixel of the span has the same colour.
struct FlatPixels {
    __m128i colours;
    uint32_t colour;
    __m128i group(__m128i) const { return colours; }
    uint32_t lane(int) const { return colour; }
    void advance() {}
};

} // namespace

void drawFlatTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1, const ScreenVertex& corner2,
                      uint32_t colour) {
    FlatMode mode{colour};
    walkTriangle(corner0, corner1, corner2, mode);
}

void drawFlatSpan(int y, int xLong, int xShort, int32_t depthLong, int32_t depthShort, uint32_t colour) {
    SpanExtent s;
    if (!spanExtent(y, xLong, xShort, s)) return;
    const SpanEnds<int32_t> depth = orderEnds(s, depthLong, depthShort);
    const int32_t step = spanStep(depth.left, depth.right, s.width);
    const uint32_t opaque = colour | 0xFF000000u;
    FlatPixels pixels{_mm_set1_epi32(static_cast<int>(opaque)), opaque};
    fillSpan4(y, s, spanStart(depth.left, step, s), step, pixels);
}
