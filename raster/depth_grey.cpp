// The example mode: each pixel's depth, in 24.8 fixed point as in the Gouraud mode, drawn as a
// grey level, 1127 - depth clamped to 0..255 (depth the integer part): white for depth 872 and
// nearer, black from 1127 on, so that the sample model, around depth 1000 at the default zoom,
// spans the range. The other files a new mode takes are listed in docs/architecture.md (How to
// add a mode).
#if FACETLAB_EXAMPLE_MODE
#include "raster/depth_grey.h"

namespace {

constexpr int32_t WhiteDepth = 872; // the depth drawn white; 255 depths further, black

uint32_t greyOf(int32_t depth) {
    const int32_t level = std::clamp(WhiteDepth + 255 - (depth >> 8), 0, 255);
    return 0xFF000000u | static_cast<uint32_t>(level) * 0x010101u;
}

// The four colours of the depths in the lanes of z: the saturating packs clamp to 0..255.
__m128i greysOf(__m128i z) {
    const __m128i level = _mm_sub_epi32(_mm_set1_epi32(WhiteDepth + 255), _mm_srai_epi32(z, 8));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(level, level), _mm_setzero_si128());
    const __m128i pairs = _mm_unpacklo_epi8(bytes, bytes);
    return _mm_or_si128(_mm_unpacklo_epi16(pairs, pairs), _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// The colour of each pixel follows its depth, counted from the span's first drawn pixel.
struct DepthGreyPixels {
    int32_t first, step; // depth at the first drawn pixel, per-pixel step (24.8)
    int32_t k = 0;       // the current group's first pixel
    __m128i group(__m128i) const {
        return greysOf(groupLanes(_mm_set1_epi32(wrapAdd(first, wrapMul(step, k))), _mm_set1_epi32(step)));
    }
    uint32_t lane(int i) const { return greyOf(wrapAdd(first, wrapMul(step, k + i))); }
    void advance() { k += 4; }
};

template <class Pass>
struct DepthGreyMode {
    using Edge = FixedEdge<2>; // x and depth in 24.8

    Edge start(const ScreenVertex& c) const { return {{c.x * 256, c.depth * 256}}; }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return {{fixedStep(to.x, from.x, dy), fixedStep(to.depth, from.depth, dy)}};
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        SpanExtent s;
        if (!spanColumns<Pass>(longEdge.x() >> 8, shortEdge.x() >> 8, s)) return;
        const SpanEnds<int32_t> depth = orderEnds(s, longEdge.v[1], shortEdge.v[1]);
        const int32_t step = spanStep(depth.left, depth.right, s.width);
        const int32_t first = spanStart(depth.left, step, s);
        DepthGreyPixels pixels{first, step};
        // Groups of four in every program, as the mode's line says (Four).
        fillSpan4<Pass>(y, s, first, step, pixels);
    }
    // The blocks technique: the grey of each pixel's depth.
    static constexpr BlockValue Values[] = {{1, SpanRule::Truncated}};
    __m128i quarterColours(const __m128i* values, int) const { return greysOf(values[0]); }
};

} // namespace

template <class Pass, class Technique>
void drawDepthGreyTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                           const ScreenVertex& corner2, Pass pass) {
    DepthGreyMode<Pass> mode;
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawDepthGreyTriangle, const ScreenVertex&, const ScreenVertex&,
                         const ScreenVertex&);
#endif
