// Mode 1: depth and three colour channels interpolated linearly, all in 24.8 fixed point.
#include "raster/gouraud.h"

namespace {

// Edge state: x in 24.8, then depth, blue, green, red in 24.8 in one vector.
using GouraudEdge = VectorEdge<1>;

// The channels of a span in 24.8: start and step as vectors (depth, blue, green, red), the
// lanes of the current group, and the current remainder pixel.
struct GouraudPixels {
    __m128i start, step; // at the first drawn pixel, per-pixel steps; lane 0 (depth) unused here
    __m128i lanes[4];    // depth, blue, green, red of the four pixels of the current group
    __m128i fourSteps[4];
    __m128i tail;

    // Lanes start + i * step of each channel, and four steps, from the two vectors (lane 0,
    // the depth, is formed with them and left unused).
    void startGroups() { groupLanes4(start, step, lanes, fourSteps); }
    // Channels >> 8, clamped to 0..255 by the two saturating packs, interleaved with alpha 0xFF.
    __m128i group(__m128i) const {
        const __m128i blue = _mm_srai_epi32(lanes[1], 8);
        const __m128i green = _mm_srai_epi32(lanes[2], 8);
        const __m128i red = _mm_srai_epi32(lanes[3], 8);
        const __m128i blueRed = _mm_packs_epi32(blue, red);                      // b0..b3 r0..r3
        const __m128i greenAlpha = _mm_packs_epi32(green, _mm_set1_epi32(0xFF)); // g0..g3 a0..a3
        const __m128i low = _mm_unpacklo_epi16(blueRed, greenAlpha);             // b g per pixel
        const __m128i high = _mm_unpackhi_epi16(blueRed, greenAlpha);            // r a per pixel
        return _mm_packus_epi16(_mm_unpacklo_epi32(low, high), _mm_unpackhi_epi32(low, high));
    }
    void advance() {
        for (int c = 1; c < 4; ++c) lanes[c] = _mm_add_epi32(lanes[c], fourSteps[c]);
    }
    // The remainder starts at pixel k: at the span start, or where the groups left their lanes.
    void startTail(int k) { tail = k == 0 ? start : firstLanes(lanes); }
    // The same two saturating packs on one pixel (blue, green, red moved down to lanes 0..2);
    // its fourth lane packs to 0 and the alpha byte is set to 0xFF.
    uint32_t tailColour() const {
        const __m128i channels = _mm_srli_si128(_mm_srai_epi32(tail, 8), 4);
        const __m128i words = _mm_packs_epi32(channels, channels);
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) | 0xFF000000u;
    }
    void nextTail() { tail = _mm_add_epi32(tail, step); }
};

#if FACETLAB_MASKED_TAIL
// The channels of GroupLanes pixels: lane i of channel c holds start + i * step (as a wrapping
// product, the same number as the sums of the 4-pixel groups).
struct GouraudGroupPixels {
    __m128i start, step; // (depth, blue, green, red) at the first drawn pixel, per-pixel steps
    GroupVector channel[3], groupStep[3];

    void startGroups() {
        const int32_t starts[3] = {_mm_extract_epi32(start, 1), _mm_extract_epi32(start, 2),
                                   _mm_extract_epi32(start, 3)};
        const int32_t steps[3] = {_mm_extract_epi32(step, 1), _mm_extract_epi32(step, 2),
                                  _mm_extract_epi32(step, 3)};
        for (int c = 0; c < 3; ++c) {
            const GroupVector oneStep = groupSet1(steps[c]);
            channel[c] = groupAdd(groupSet1(starts[c]), groupMul(oneStep, groupIota()));
            groupStep[c] = groupSll<GroupShift>(oneStep);
        }
    }
    // As the 4-pixel group, within each 128-bit quarter: channels >> 8, clamped to 0..255 by the
    // two saturating packs, interleaved with alpha 0xFF.
    GroupVector group(GroupMask, int) const {
        const GroupVector blueRed = groupPacks32(groupSra<8>(channel[0]), groupSra<8>(channel[2]));
        const GroupVector greenAlpha = groupPacks32(groupSra<8>(channel[1]), groupSet1(0xFF));
        const GroupVector low = groupUnpackLo16(blueRed, greenAlpha);
        const GroupVector high = groupUnpackHi16(blueRed, greenAlpha);
        return groupPackus16(groupUnpackLo32(low, high), groupUnpackHi32(low, high));
    }
    void advance() {
        for (int c = 0; c < 3; ++c) channel[c] = groupAdd(channel[c], groupStep[c]);
    }
};
using RowPixels = GouraudGroupPixels;
#else
using RowPixels = GouraudPixels;
#endif

// Lanes 1..3 of a, lane 0 of b.
__m128i withLane0(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_move_ss(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}

// One row known to lie on the screen; each end's depth in 24.8 and its channels as integers in
// one vector (depth, blue, green, red).
template <class Pass>
inline void gouraudRow(int y, int xLong, int xShort, __m128i endLong, __m128i endShort) {
    SpanExtent s;
    if (!spanColumns<Pass>(xLong, xShort, s)) return;
    const __m128i left = s.longIsLeft ? endLong : endShort;
    const __m128i right = s.longIsLeft ? endShort : endLong;
    // Channels step in 24.8: ((right - left) * 256) / w, the product wrapping for the runaway
    // channels of far off-screen edges; the depth steps (right - left) / w. All over the
    // unclipped width, in one lane division.
    const __m128i difference = _mm_sub_epi32(right, left);
    RowPixels pixels;
    // The counting hooks keep the compiler from seeing that the group lanes are set before use.
    if constexpr (Pass::Counts) pixels = decltype(pixels){};
    pixels.step = divTruncLanes(withLane0(_mm_slli_epi32(difference, 8), difference), s.width);
    const int32_t depthStep = _mm_cvtsi128_si32(pixels.step);
    // Clipping advances the integer channel start by whole colour steps only (floor), the
    // depth by the exact product.
    __m128i start = left;
    if (s.skipped > 0) {
        const __m128i advance = wrapMulLanes(pixels.step, s.skipped);
        start = withLane0(_mm_add_epi32(left, _mm_srai_epi32(advance, 8)), _mm_add_epi32(left, advance));
    }
    pixels.start = withLane0(_mm_slli_epi32(start, 8), start);
    fillSpanGrouped<Pass>(y, s, _mm_cvtsi128_si32(start), depthStep, pixels);
}

// The span end of an edge: depth in 24.8, the channels as integers (fractions dropped).
__m128i spanEnd(const GouraudEdge& e) {
    return withLane0(_mm_srai_epi32(e.values[0], 8), e.values[0]);
}

template <class Pass>
struct GouraudMode {
    using Edge = GouraudEdge;

    Edge start(const ScreenVertex& c) const {
        return {c.x * 256, {_mm_setr_epi32(c.depth * 256, c.blue * 256, c.green * 256, c.red * 256)}};
    }
    // ((16-bit difference) * 256) / dy for x, depth and the channels: one lane division of four.
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        if (dy == 0) return {0, {_mm_setzero_si128()}};
        const __m128i difference =
            _mm_setr_epi32(delta16(to.depth, from.depth) * 256, delta16(to.blue, from.blue) * 256,
                           delta16(to.green, from.green) * 256, delta16(to.red, from.red) * 256);
        return {fixedStep(to.x, from.x, dy), {divTruncLanes(difference, dy)}};
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        gouraudRow<Pass>(y, longEdge.x() >> 8, shortEdge.x() >> 8, spanEnd(longEdge), spanEnd(shortEdge));
    }
    // The blocks technique: depth, then the channels, integers at the span's ends (spanEnd).
    static constexpr BlockValue Values[] = {
        {1, SpanRule::Truncated}, {2, SpanRule::Channel}, {3, SpanRule::Channel}, {4, SpanRule::Channel}};
    __m128i quarterColours(const __m128i* values, int) const {
        GouraudPixels pixels;
        for (int c = 1; c < 4; ++c) pixels.lanes[c] = values[c];
        return pixels.group(_mm_setzero_si128());
    }
};

} // namespace

template <class Pass, class Technique>
void drawGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, Pass pass) {
    GouraudMode<Pass> mode;
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawGouraudTriangle, const ScreenVertex&, const ScreenVertex&, const ScreenVertex&);
