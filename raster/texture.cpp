#include "raster/texture.h"

namespace {

// The extra rejections of this mode (sorted corners, after the trivial one): a face wholly
// below and right of the screen, and a face with any coordinate outside 0..511.
bool textureTriangleAccepted(const ScreenVertex& corner0, const ScreenVertex& corner1,
                             const ScreenVertex& corner2);

bool coordinatesInTable(const ScreenVertex& c) {
    return c.u >= 0 && c.u < TableSize && c.v >= 0 && c.v < TableSize;
}

// The texels of a span from its coordinates in 24.8: start and step as vectors (u, v, depth,
// -), the lanes of the current group, the coordinates of the current remainder pixel.
struct TexturePixels {
    const uint32_t* table;
    __m128i start, step; // at the first drawn pixel, per-pixel steps
    __m128i uLanes, vLanes;
    __m128i uStep4, vStep4; // four pixels on
    __m128i tail;

    void startGroups() {
        uLanes = groupLanes(broadcastLane<0>(start), broadcastLane<0>(step));
        vLanes = groupLanes(broadcastLane<1>(start), broadcastLane<1>(step));
        uStep4 = _mm_slli_epi32(broadcastLane<0>(step), 2);
        vStep4 = _mm_slli_epi32(broadcastLane<1>(step), 2);
    }
    __m128i group(__m128i) const { return gatherTexels(table, texelIndices(uLanes, vLanes)); }
    void advance() {
        uLanes = _mm_add_epi32(uLanes, uStep4);
        vLanes = _mm_add_epi32(vLanes, vStep4);
    }
    // The remainder starts at pixel k: at the span start, or where the groups left their lanes.
    void startTail(int k) { tail = k == 0 ? start : _mm_unpacklo_epi32(uLanes, vLanes); }
    // texelIndex of lanes 0 and 1: (u >> 8) + (v >> 8) * 512, wrapped.
    uint32_t tailColour() const {
        const __m128i texel = _mm_srai_epi32(tail, 8);
        const __m128i index = _mm_and_si128(_mm_add_epi32(texel, broadcastLane<1>(_mm_slli_epi32(texel, 9))),
                                            _mm_set1_epi32(static_cast<int32_t>(TexelIndexMask)));
        return table[static_cast<uint32_t>(_mm_cvtsi128_si32(index))];
    }
    void nextTail() { tail = _mm_add_epi32(tail, step); }
};

#if FACETLAB_MASKED_TAIL
// GroupLanes texels at once: u and v lanes start + i * step, the texels gathered for the passing
// lanes only.
struct TextureGroupPixels {
    const uint32_t* table;
    __m128i start, step; // (u, v, depth, -) at the first drawn pixel, per-pixel steps
    GroupVector uLanes, vLanes, uStep, vStep;

    void startGroups() {
        const GroupVector u1 = groupSet1(_mm_cvtsi128_si32(step));
        const GroupVector v1 = groupSet1(_mm_extract_epi32(step, 1));
        uLanes = groupAdd(groupSet1(_mm_cvtsi128_si32(start)), groupMul(u1, groupIota()));
        vLanes = groupAdd(groupSet1(_mm_extract_epi32(start, 1)), groupMul(v1, groupIota()));
        uStep = groupSll<GroupShift>(u1);
        vStep = groupSll<GroupShift>(v1);
    }
    GroupVector group(GroupMask pass, int lanes) const {
        return groupTexels(table, groupTexelIndices(uLanes, vLanes), pass, lanes);
    }
    void advance() {
        uLanes = groupAdd(uLanes, uStep);
        vLanes = groupAdd(vLanes, vStep);
    }
};
using RowPixels = TextureGroupPixels;
#else
using RowPixels = TexturePixels;
#endif

// Edge state: x in 24.8, then (u, v, depth, -) in 24.8.
using WalkEdge = VectorEdge<1>;

// One row known to lie on the screen; each end's (u, v, depth, -).
template <class Pass>
inline void textureRow(int y, int16_t xLong, int16_t xShort, __m128i longEnd, __m128i shortEnd,
                       const uint32_t* table) {
    SpanExtent s;
    if (!spanColumns<Pass>(xLong, xShort, s)) return;
    const __m128i left = s.longIsLeft ? longEnd : shortEnd;
    const __m128i right = s.longIsLeft ? shortEnd : longEnd;
    // Steps over the unclipped width, truncating, in one lane division; the clipped pixels
    // advance every start value.
    RowPixels pixels;
    pixels.table = table;
    pixels.step = divTruncLanes(_mm_sub_epi32(right, left), s.width);
    pixels.start = s.skipped == 0 ? left : _mm_add_epi32(left, wrapMulLanes(pixels.step, s.skipped));
    const int32_t depth = _mm_cvtsi128_si32(broadcastLane<2>(pixels.start));
    const int32_t depthStep = _mm_cvtsi128_si32(broadcastLane<2>(pixels.step));
    fillSpanGrouped<Pass>(y, s, depth, depthStep, pixels);
}

template <class Pass>
struct TextureMode {
    using Edge = WalkEdge;
    // Integer lanes: n steps at once equal n single steps.
    const uint32_t* table;

    bool accept(const ScreenVertex& c0, const ScreenVertex& c1, const ScreenVertex& c2) const {
        return textureTriangleAccepted(c0, c1, c2);
    }
    Edge start(const ScreenVertex& c) const {
        return {c.x * 256, {_mm_setr_epi32(c.u * 256, c.v * 256, c.depth * 256, 0)}};
    }
    // ((16-bit difference) * 256) / dy for all four in one lane division; x rides in the spare lane.
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        if (dy == 0) return {0, {_mm_setzero_si128()}};
        const __m128i steps =
            divTruncLanes(_mm_setr_epi32(delta16(to.u, from.u) * 256, delta16(to.v, from.v) * 256,
                                         delta16(to.depth, from.depth) * 256, delta16(to.x, from.x) * 256),
                          dy);
        return {_mm_cvtsi128_si32(broadcastLane<3>(steps)),
                {_mm_and_si128(steps, _mm_setr_epi32(-1, -1, -1, 0))}};
    }
    // The span takes its columns as 16-bit values.
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        textureRow<Pass>(y, static_cast<int16_t>(longEdge.x() >> 8), static_cast<int16_t>(shortEdge.x() >> 8),
                         longEdge.values[0], shortEdge.values[0], table);
    }
    // The blocks technique: depth, u and v (lanes x, u, v, depth), the texels of the pixels.
    static constexpr bool SixteenBitColumns = true;
    static constexpr BlockValue Values[] = {
        {3, SpanRule::Truncated}, {1, SpanRule::Truncated}, {2, SpanRule::Truncated}};
    __m128i quarterColours(const __m128i* values, int) const {
        TexturePixels pixels;
        pixels.table = table;
        pixels.uLanes = values[1];
        pixels.vLanes = values[2];
        return pixels.group(_mm_setzero_si128());
    }
};

bool textureTriangleAccepted(const ScreenVertex& c0, const ScreenVertex& c1, const ScreenVertex& c2) {
    const bool below = c0.y >= FrameHeight && c1.y >= FrameHeight && c2.y >= FrameHeight;
    const bool right = c0.x >= FrameWidth && c1.x >= FrameWidth && c2.x >= FrameWidth;
    if (below && right) return false;
    return coordinatesInTable(c0) && coordinatesInTable(c1) && coordinatesInTable(c2);
}

} // namespace

template <class Pass, class Technique>
void drawTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, const uint32_t* table, Pass pass) {
    TextureMode<Pass> mode{table};
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawTextureTriangle, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&,
                         const uint32_t*);
