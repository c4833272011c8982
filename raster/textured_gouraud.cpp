#include "raster/textured_gouraud.h"

#include "lighting/textures.h"

namespace {

// Texel of 24.8 coordinates with logical shifts: the values taken as unsigned, the index
// wrapped into the table's 262144 texels.
uint32_t stripeIndex(int32_t u, int32_t v) {
    return ((static_cast<uint32_t>(v) >> 8) * TableSize + (static_cast<uint32_t>(u) >> 8)) &
           (TableEntries - 1);
}

// (texel byte * (channel >> 8)) >> 8 for blue, green and red on 16-bit lanes; the fraction of
// the 24.8 channel is dropped before the product and the channel is cut to its low 16 bits
// (shifted up and back down, so that the pack cannot saturate), the low 16 bits of the product
// are kept. The alpha lane is multiplied by 0, so the written alpha byte is 0.
uint32_t modulate(uint32_t texel, __m128i channels) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(texel)), zero);
    const __m128i low16 = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(channels, 8), 16), 16);
    const __m128i colour = _mm_packs_epi32(low16, zero);
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(bytes, colour), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
}

// The pixel at 24.8 coordinates u, v under the channels (blue, green, red, -) in 24.8.
uint32_t texturedPixel(int32_t u, int32_t v, __m128i channels) {
    return modulate(StripeTexture[stripeIndex(u, v)], channels);
}

// Edge state: x in 24.8, then (u, v, depth, -) and (blue, green, red, -) in 24.8.
using WalkEdge = VectorEdge<2>;
enum { Texture, Colour };

// One row known to lie on the screen; each end's (u, v, depth, -) and (blue, green, red, -).
// u, v and depth run as scalars, the three channels as one vector, all in 24.8 with wrapping
// additions.
template <class Pass>
inline void texturedGouraudRow(int y, int xLong, int xShort, __m128i longTexture, __m128i longColour,
                               __m128i shortTexture, __m128i shortColour) {
    SpanExtent s;
    if (!spanColumns<Pass>(xLong, xShort, s)) return;
    const __m128i leftTexture = s.longIsLeft ? longTexture : shortTexture;
    const __m128i rightTexture = s.longIsLeft ? shortTexture : longTexture;
    const __m128i leftColour = s.longIsLeft ? longColour : shortColour;
    const __m128i rightColour = s.longIsLeft ? shortColour : longColour;
    // Steps over the unclipped width, truncating, in two lane divisions; the clipped pixels
    // advance every start value.
    const __m128i textureStep = divTruncLanes(_mm_sub_epi32(rightTexture, leftTexture), s.width);
    const __m128i colourStep = divTruncLanes(_mm_sub_epi32(rightColour, leftColour), s.width);
    __m128i texture = leftTexture;
    __m128i colour = leftColour;
    if (s.skipped > 0) {
        texture = _mm_add_epi32(texture, wrapMulLanes(textureStep, s.skipped));
        colour = _mm_add_epi32(colour, wrapMulLanes(colourStep, s.skipped));
    }
    int32_t u = _mm_cvtsi128_si32(texture);
    int32_t v = _mm_cvtsi128_si32(_mm_shuffle_epi32(texture, _MM_SHUFFLE(1, 1, 1, 1)));
    int32_t depth = _mm_cvtsi128_si32(_mm_shuffle_epi32(texture, _MM_SHUFFLE(2, 2, 2, 2)));
    const int32_t uStep = _mm_cvtsi128_si32(textureStep);
    const int32_t vStep = _mm_cvtsi128_si32(_mm_shuffle_epi32(textureStep, _MM_SHUFFLE(1, 1, 1, 1)));
    const int32_t depthStep = _mm_cvtsi128_si32(_mm_shuffle_epi32(textureStep, _MM_SHUFFLE(2, 2, 2, 2)));
    const int offset = y * FrameWidth + s.left;
    uint32_t* colourRow = FrameBuffer + offset;
    int32_t* depthRow = DepthBuffer + offset;
    for (int k = 0; k < s.count; ++k) {
        countWork<Pass>([&](Workload& w) { countSingle(w, depthRow[k] > depth); });
        if (depthRow[k] > depth) {
            depthRow[k] = depth;
            colourRow[k] = texturedPixel(u, v, colour);
        }
        u = wrapAdd(u, uStep);
        v = wrapAdd(v, vStep);
        depth = wrapAdd(depth, depthStep);
        colour = _mm_add_epi32(colour, colourStep);
    }
}

template <class Pass>
struct TexturedGouraudMode {
    using Edge = WalkEdge;
    // Integer lanes: n steps at once equal n single steps.

    Edge start(const ScreenVertex& c) const {
        return {c.x * 256,
                {_mm_setr_epi32(c.u * 256, c.v * 256, c.depth * 256, 0),
                 _mm_setr_epi32(c.blue * 256, c.green * 256, c.red * 256, 0)}};
    }
    // ((16-bit difference) * 256) / dy for all seven, in two lane divisions; x rides in the
    // spare lane of the first.
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        if (dy == 0) return {0, {_mm_setzero_si128(), _mm_setzero_si128()}};
        const __m128i texture =
            divTruncLanes(_mm_setr_epi32(delta16(to.u, from.u) * 256, delta16(to.v, from.v) * 256,
                                         delta16(to.depth, from.depth) * 256, delta16(to.x, from.x) * 256),
                          dy);
        const __m128i colour = divTruncLanes(_mm_setr_epi32(delta16(to.blue, from.blue) * 256,
                                                            delta16(to.green, from.green) * 256,
                                                            delta16(to.red, from.red) * 256, 0),
                                             dy);
        return {_mm_cvtsi128_si32(_mm_shuffle_epi32(texture, _MM_SHUFFLE(3, 3, 3, 3))),
                {_mm_and_si128(texture, _mm_setr_epi32(-1, -1, -1, 0)), colour}};
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        texturedGouraudRow<Pass>(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge.values[Texture],
                                 longEdge.values[Colour], shortEdge.values[Texture],
                                 shortEdge.values[Colour]);
    }
    // The blocks technique: depth, u, v, blue, green, red (lanes x, u, v, depth, -, blue, green,
    // red), all truncating; each pixel's texel under its channels.
    static constexpr BlockValue Values[] = {{3, SpanRule::Truncated}, {1, SpanRule::Truncated},
                                            {2, SpanRule::Truncated}, {5, SpanRule::Truncated},
                                            {6, SpanRule::Truncated}, {7, SpanRule::Truncated}};
    uint32_t pixelColour(const int32_t* values) const {
        return texturedPixel(values[1], values[2], _mm_setr_epi32(values[3], values[4], values[5], 0));
    }
};

} // namespace

template <class Pass, class Technique>
void drawTexturedGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                 const ScreenVertex& corner2, Pass pass) {
    TexturedGouraudMode<Pass> mode;
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawTexturedGouraudTriangle, const ScreenVertex&, const ScreenVertex&,
                         const ScreenVertex&);
