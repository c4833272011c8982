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
// the 24.8 channel is dropped before the product, the low 16 bits of the product are kept.
// The alpha lane is multiplied by 0, so the written alpha byte is 0.
uint32_t modulate(uint32_t texel, int32_t blue, int32_t green, int32_t red) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(texel)), zero);
    const __m128i colour = _mm_setr_epi16(static_cast<int16_t>(blue >> 8), static_cast<int16_t>(green >> 8),
                                          static_cast<int16_t>(red >> 8), 0, 0, 0, 0, 0);
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(bytes, colour), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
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
        drawTexturedGouraudSpan(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge, shortEdge);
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
    SpanExtent s;
    if (!spanExtent(y, xLong, xShort, s)) return;
    const TexturedGouraudEdge& left = s.longIsLeft ? longEdge : shortEdge;
    const TexturedGouraudEdge& right = s.longIsLeft ? shortEdge : longEdge;
    // Steps over the unclipped width, truncating; the clipped pixels advance every start value.
    TexturedGouraudEdge value = left, step{};
    for (int i = TexturedGouraudU; i < TexturedGouraudLanes; ++i)
        step.v[i] = spanStep(left.v[i], right.v[i], s.width);
    value.advance(step, s.skipped);
    uint32_t* colourRow = FrameBuffer + y * FrameWidth + s.left;
    int32_t* depthRow = DepthBuffer + y * FrameWidth + s.left;
    for (int k = 0; k < s.count; ++k, value.advance(step)) {
        const int32_t depth = value.v[TexturedGouraudDepth];
        if (depthRow[k] <= depth) continue;
        depthRow[k] = depth;
        const uint32_t texel =
            StripeTexture[stripeIndex(value.v[TexturedGouraudU], value.v[TexturedGouraudV])];
        colourRow[k] = modulate(texel, value.v[TexturedGouraudBlue], value.v[TexturedGouraudGreen],
                                value.v[TexturedGouraudRed]);
    }
}
