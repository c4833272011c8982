// Mode 1: depth and three colour channels interpolated linearly, all in 24.8 fixed point.
#include "raster/gouraud.h"

namespace {

enum Lane { X, Depth, Blue, Green, Red, LaneCount };

struct GouraudMode {
    using Edge = FixedEdge<LaneCount>;
    static constexpr bool SkipRowsByMultiply = true;

    bool accept(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) const { return true; }
    Edge start(const ScreenVertex& c) const {
        return {{c.x * 256, c.depth * 256, c.blue * 256, c.green * 256, c.red * 256}};
    }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return {{fixedStep(to.x, from.x, dy), fixedStep(to.depth, from.depth, dy),
                 fixedStep(to.blue, from.blue, dy), fixedStep(to.green, from.green, dy),
                 fixedStep(to.red, from.red, dy)}};
    }
    // The span gets the channels as integers: their fractions are dropped here.
    static SpanColour channels(const Edge& e) { return {e.v[Blue] >> 8, e.v[Green] >> 8, e.v[Red] >> 8}; }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        drawGouraudSpan(y, longEdge.x() >> 8, shortEdge.x() >> 8, channels(longEdge), channels(shortEdge),
                        longEdge.v[Depth], shortEdge.v[Depth]);
    }
};

// Per-pixel step in 24.8 of a channel handed over as an integer. The product wraps for the
// runaway channels of far off-screen edges.
int32_t channelStep(int32_t left, int32_t right, int width) {
    return divTrunc(wrapMul(wrapSub(right, left), 256), width);
}

// The channel lanes of the current group of four, in 24.8.
struct GouraudPixels {
    __m128i channel[3]; // blue, green, red
    __m128i groupStep[3];

    GouraudPixels(const SpanColour& left, const SpanColour& right, const SpanExtent& s) {
        const int32_t lefts[3] = {left.blue, left.green, left.red};
        const int32_t rights[3] = {right.blue, right.green, right.red};
        for (int i = 0; i < 3; ++i) {
            const int32_t step = channelStep(lefts[i], rights[i], s.width);
            // Clipping advances the integer start by whole colour steps only (floor).
            const int32_t start = wrapMul(wrapAdd(lefts[i], wrapMul(step, s.skipped) >> 8), 256);
            channel[i] = _mm_setr_epi32(start, wrapAdd(start, step), wrapAdd(start, wrapMul(step, 2)),
                                        wrapAdd(start, wrapMul(step, 3)));
            groupStep[i] = _mm_set1_epi32(wrapMul(step, 4));
        }
    }
    // Channels >> 8, clamped to 0..255 by the two saturating packs, interleaved with alpha 0xFF.
    __m128i group(__m128i) const {
        const __m128i blue = _mm_srai_epi32(channel[0], 8);
        const __m128i green = _mm_srai_epi32(channel[1], 8);
        const __m128i red = _mm_srai_epi32(channel[2], 8);
        const __m128i blueRed = _mm_packs_epi32(blue, red);                      // b0..b3 r0..r3
        const __m128i greenAlpha = _mm_packs_epi32(green, _mm_set1_epi32(0xFF)); // g0..g3 a0..a3
        const __m128i low = _mm_unpacklo_epi16(blueRed, greenAlpha);             // b g per pixel
        const __m128i high = _mm_unpackhi_epi16(blueRed, greenAlpha);            // r a per pixel
        return _mm_packus_epi16(_mm_unpacklo_epi32(low, high), _mm_unpackhi_epi32(low, high));
    }
    uint32_t lane(int i) const {
        alignas(16) uint32_t colours[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(colours), group(__m128i{}));
        return colours[i];
    }
    void advance() {
        for (int i = 0; i < 3; ++i) channel[i] = _mm_add_epi32(channel[i], groupStep[i]);
    }
};

} // namespace

void drawGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2) {
    GouraudMode mode;
    walkTriangle(corner0, corner1, corner2, mode);
}

void drawGouraudSpan(int y, int xLong, int xShort, const SpanColour& colourLong,
                     const SpanColour& colourShort, int32_t depthLong, int32_t depthShort) {
    SpanExtent s;
    if (!spanExtent(y, xLong, xShort, s)) return;
    const SpanEnds<int32_t> depth = orderEnds(s, depthLong, depthShort);
    const SpanEnds<SpanColour> colour = orderEnds(s, colourLong, colourShort);
    const int32_t depthStep = spanStep(depth.left, depth.right, s.width);
    GouraudPixels pixels(colour.left, colour.right, s);
    fillSpan4(y, s, spanStart(depth.left, depthStep, s), depthStep, pixels);
}
