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

// One row known to lie on the screen. u, v and depth run as scalars, the three channels as one
// vector (blue, green, red, 0), all in 24.8 with wrapping additions.
inline void texturedGouraudRow(int y, int xLong, int xShort, const TexturedGouraudEdge& longEdge,
                               const TexturedGouraudEdge& shortEdge) {
    SpanExtent s;
    if (!spanColumns(xLong, xShort, s)) return;
    const TexturedGouraudEdge& left = s.longIsLeft ? longEdge : shortEdge;
    const TexturedGouraudEdge& right = s.longIsLeft ? shortEdge : longEdge;
    // Steps over the unclipped width, truncating; the clipped pixels advance every start value.
    int32_t value[TexturedGouraudLanes], step[TexturedGouraudLanes];
    for (int i = TexturedGouraudU; i < TexturedGouraudLanes; ++i) {
        step[i] = spanStep(left.v[i], right.v[i], s.width);
        value[i] = wrapAdd(left.v[i], wrapMul(step[i], s.skipped));
    }
    int32_t u = value[TexturedGouraudU], v = value[TexturedGouraudV], depth = value[TexturedGouraudDepth];
    const int32_t uStep = step[TexturedGouraudU], vStep = step[TexturedGouraudV];
    const int32_t depthStep = step[TexturedGouraudDepth];
    __m128i colour =
        _mm_setr_epi32(value[TexturedGouraudBlue], value[TexturedGouraudGreen], value[TexturedGouraudRed], 0);
    const __m128i colourStep =
        _mm_setr_epi32(step[TexturedGouraudBlue], step[TexturedGouraudGreen], step[TexturedGouraudRed], 0);
    const int offset = y * FrameWidth + s.left;
    uint32_t* colourRow = FrameBuffer + offset;
    int32_t* depthRow = DepthBuffer + offset;
    for (int k = 0; k < s.count; ++k) {
        if (depthRow[k] > depth) {
            depthRow[k] = depth;
            colourRow[k] = modulate(StripeTexture[stripeIndex(u, v)], colour);
        }
        u = wrapAdd(u, uStep);
        v = wrapAdd(v, vStep);
        depth = wrapAdd(depth, depthStep);
        colour = _mm_add_epi32(colour, colourStep);
    }
}

struct TexturedGouraudMode {
    using Edge = TexturedGouraudEdge;
    // Integer lanes: n steps at once equal n single steps.
    static constexpr bool SkipRowsByMultiply = true;

    bool accept(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) const { return true; }
    Edge start(const ScreenVertex& c) const {
        return {{c.x * 256, c.u * 256, c.v * 256, c.depth * 256, c.blue * 256, c.green * 256, c.red * 256}};
    }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return {{fixedStep(to.x, from.x, dy), fixedStep(to.u, from.u, dy), fixedStep(to.v, from.v, dy),
                 fixedStep(to.depth, from.depth, dy), fixedStep(to.blue, from.blue, dy),
                 fixedStep(to.green, from.green, dy), fixedStep(to.red, from.red, dy)}};
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        texturedGouraudRow(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge, shortEdge);
    }
};

} // namespace

void drawTexturedGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                 const ScreenVertex& corner2) {
    TexturedGouraudMode mode;
    walkTriangle(corner0, corner1, corner2, mode);
}

void drawTexturedGouraudSpan(int y, int xLong, int xShort, const TexturedGouraudEdge& longEdge,
                             const TexturedGouraudEdge& shortEdge) {
    if (y < 0 || y >= FrameHeight) return;
    texturedGouraudRow(y, xLong, xShort, longEdge, shortEdge);
}
