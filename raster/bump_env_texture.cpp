#include "raster/bump_env_texture.h"

#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/bump_env.h"

namespace {

// Edge state as two 4-lane vectors in 24.8: position (x, z, -, -) and coords (u, v, ex, ey).
// One texture pair serves both the HeightMap and the StripeTexture lookup: the frame driver
// hands over equal pairs, and equal pairs interpolate alike.
struct BumpTextureEdge {
    __m128i position;
    __m128i coords;
    int32_t x() const { return _mm_cvtsi128_si32(position); }
    // The lanes of position, then of coords.
    static constexpr int Lanes = 8;
    void lanes(int32_t* out) const {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), position);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), coords);
    }
    void advance(const BumpTextureEdge& step) {
        position = _mm_add_epi32(position, step.position);
        coords = _mm_add_epi32(coords, step.coords);
    }
    void advance(const BumpTextureEdge& step, int32_t n);
};

// Every byte (a * b) >> 8: the 16-bit products are exact, so 255 * 255 gives 254.
uint32_t modulateBytes(uint32_t a, uint32_t b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wideA = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(a)), zero);
    const __m128i wideB = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(b)), zero);
    const __m128i product = _mm_srli_epi16(_mm_mullo_epi16(wideA, wideB), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(product, zero)));
}

// The bumped SpotMap entry times the stripe texel at (v >> 8, u >> 8); black without reading
// the texture where the displaced position leaves the SpotMap. The stripe texel index is the
// bump centre wrapped into the table.
inline uint32_t bumpEnvTextureColour(uint32_t centre, int32_t ex, int32_t ey) {
    uint32_t spotIndex;
    if (!bumpEnvPosition(centre, ex, ey, spotIndex)) return 0;
    return modulateBytes(SpotMap[spotIndex], StripeTexture[centre & (TableEntries - 1)]);
}

inline int32_t edgeDepth(const BumpTextureEdge& e) {
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(e.position, 1));
}

// The depth step is rounded like the coordinates.
template <class Pass>
inline void bumpEnvTextureRow(int y, int xLong, int xShort, const BumpTextureEdge& longEdge,
                              const BumpTextureEdge& shortEdge) {
    const auto roundedDepthStep = [](int32_t left, int32_t right, int width) {
        return _mm_cvtsi128_si32(roundedSpanSteps(_mm_cvtsi32_si128(left), _mm_cvtsi32_si128(right), width));
    };
    bumpSpanRow<Pass>(y, xLong, xShort, longEdge.coords, edgeDepth(longEdge), shortEdge.coords,
                      edgeDepth(shortEdge), roundedDepthStep, [](uint32_t centre, int32_t ex, int32_t ey) {
                          return bumpEnvTextureColour(centre, ex, ey);
                      });
}

template <class Pass>
struct BumpEnvTextureMode {
    using Edge = BumpTextureEdge;

    Edge start(const ScreenVertex& c) const {
        return {_mm_setr_epi32(c.x * 256, c.depth * 256, 0, 0),
                _mm_setr_epi32(c.u * 256, c.v * 256, c.envU * 256, c.envV * 256)};
    }

    // Every step, x and z included, is difference / (dy / 255): two correctly rounded
    // single-precision divisions, then round to nearest even. The differences are those of the
    // sign-extended 32-bit lane values (corners up to 65535 apart, never wrapped to 16 bits);
    // only dy is a 16-bit difference.
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        if (dy == 0) return {_mm_setzero_si128(), _mm_setzero_si128()};
        const __m128 rowsPer255 = _mm_set1_ps(static_cast<float>(dy) / 255.0f);
        const __m128i position =
            _mm_sub_epi32(_mm_setr_epi32(to.x, to.depth, 0, 0), _mm_setr_epi32(from.x, from.depth, 0, 0));
        const __m128i coords = _mm_sub_epi32(_mm_setr_epi32(to.u, to.v, to.envU, to.envV),
                                             _mm_setr_epi32(from.u, from.v, from.envU, from.envV));
        return {_mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(position), rowsPer255)),
                _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(coords), rowsPer255))};
    }

    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        bumpEnvTextureRow<Pass>(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge, shortEdge);
    }
    // The blocks technique: every step rounded, depth (lane 1) and the coordinates (lanes 4 to 7).
    static constexpr BlockValue Values[] = {{1, SpanRule::Rounded},
                                            {4, SpanRule::Rounded},
                                            {5, SpanRule::Rounded},
                                            {6, SpanRule::Rounded},
                                            {7, SpanRule::Rounded}};
    uint32_t pixelColour(const int32_t* values) const {
        return bumpPixel(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 1)),
            [](uint32_t centre, int32_t ex, int32_t ey) { return bumpEnvTextureColour(centre, ex, ey); });
    }
};

void BumpTextureEdge::advance(const BumpTextureEdge& step, int32_t n) {
    position = _mm_add_epi32(position, wrapMulLanes(step.position, n));
    coords = _mm_add_epi32(coords, wrapMulLanes(step.coords, n));
}

} // namespace

template <class Pass, class Technique>
void drawBumpEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                const ScreenVertex& corner2, Pass pass) {
    BumpEnvTextureMode<Pass> mode;
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawBumpEnvTextureTriangle, const ScreenVertex&, const ScreenVertex&,
                         const ScreenVertex&);
