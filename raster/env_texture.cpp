#include "raster/env_texture.h"

#include "lighting/textures.h"
#include "raster/reciprocal.h"
#include "raster/texture.h"

namespace {

constexpr int Coordinates = 4; // lanes EnvTextureU .. EnvTextureEnvV

// The difference of two 16-bit coordinates, each zero-extended: a signed 32-bit value.
int32_t zeroExtendedDifference(int16_t end, int16_t start) {
    return static_cast<int32_t>(static_cast<uint16_t>(end)) -
           static_cast<int32_t>(static_cast<uint16_t>(start));
}

__m128i loadCoordinates(const EnvTextureEdge& e) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.v + EnvTextureU));
}

// (stripe byte * spot byte) >> 8 for all sixteen bytes of four pixels, on 16-bit lanes;
// both factors are at most 255, so the narrowing never saturates.
__m128i multiplyTexels(__m128i stripe, __m128i spot) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(stripe, zero), _mm_unpacklo_epi8(spot, zero)), 8);
    const __m128i high =
        _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(stripe, zero), _mm_unpackhi_epi8(spot, zero)), 8);
    return _mm_packus_epi16(low, high);
}

// The products of a group, or one of them for the tail, from the lane coordinates.
struct EnvTexturePixels {
    __m128i coordinate[Coordinates]; // lane values, 24.8: u, v, environment u, environment v
    __m128i step4[Coordinates];      // four pixels on
    alignas(16) int32_t step[Coordinates];

    __m128i group(__m128i) const {
        const __m128i stripe = gatherTexels<0>(StripeTexture, texelIndices(coordinate[0], coordinate[1]));
        const __m128i spot = gatherTexels<1>(SpotMap, texelIndices(coordinate[2], coordinate[3]));
        return multiplyTexels(stripe, spot);
    }
    uint32_t lane(int i) const {
        int32_t c[Coordinates];
        for (int j = 0; j < Coordinates; ++j)
            c[j] = wrapAdd(_mm_cvtsi128_si32(coordinate[j]), wrapMul(step[j], i));
        const uint32_t stripe = StripeTexture[texelIndex(c[0], c[1])];
        const uint32_t spot = SpotMap[texelIndex(c[2], c[3])];
        return static_cast<uint32_t>(_mm_cvtsi128_si32(multiplyTexels(
            _mm_cvtsi32_si128(static_cast<int32_t>(stripe)), _mm_cvtsi32_si128(static_cast<int32_t>(spot)))));
    }
    void advance() {
        for (int j = 0; j < Coordinates; ++j) coordinate[j] = _mm_add_epi32(coordinate[j], step4[j]);
    }
};

struct EnvTextureMode {
    using Edge = EnvTextureEdge;
    // Integer lanes (the rounded coordinate steps included): n steps at once equal n single steps.
    static constexpr bool SkipRowsByMultiply = true;

    bool accept(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) const { return true; }
    Edge start(const ScreenVertex& c) const {
        return {{c.x * 256, c.depth * 256, c.u * 256, c.v * 256, c.envU * 256, c.envV * 256}};
    }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return envTextureEdgeStep(from, to, dy);
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        drawEnvTextureSpan(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge, shortEdge);
    }
};

} // namespace

// x and depth step exactly (truncating); the coordinates by 255 / dy through the reciprocal
// estimate, in single precision on four lanes, rounded to nearest even. The scale 255 makes
// the coordinates fall up to two texels short of the end corner.
EnvTextureEdge envTextureEdgeStep(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) {
    EnvTextureEdge s{};
    if (dy == 0) return s;
    s.v[EnvTextureX] = fixedStep(to.x, from.x, dy);
    s.v[EnvTextureDepth] = fixedStep(to.depth, from.depth, dy);
    const float scale = 255.0f * reciprocalEstimate(static_cast<float>(dy));
    const __m128i difference = _mm_setr_epi32(
        zeroExtendedDifference(to.u, from.u), zeroExtendedDifference(to.v, from.v),
        zeroExtendedDifference(to.envU, from.envU), zeroExtendedDifference(to.envV, from.envV));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.v + EnvTextureU),
                     _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(difference), _mm_set1_ps(scale))));
    return s;
}

void drawEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                            const ScreenVertex& corner2) {
    EnvTextureMode mode;
    walkTriangle(corner0, corner1, corner2, mode);
}

void drawEnvTextureSpan(int y, int xLong, int xShort, const EnvTextureEdge& longEdge,
                        const EnvTextureEdge& shortEdge) {
    SpanExtent s;
    if (!spanExtent(y, xLong, xShort, s)) return;
    const EnvTextureEdge& left = s.longIsLeft ? longEdge : shortEdge;
    const EnvTextureEdge& right = s.longIsLeft ? shortEdge : longEdge;
    // Coordinate steps: one single-precision division on four lanes, rounded to nearest even.
    // Depth step: integer division, truncating. Both over the unclipped width.
    const __m128i leftCoordinates = loadCoordinates(left);
    const __m128i difference = _mm_sub_epi32(loadCoordinates(right), leftCoordinates);
    EnvTexturePixels pixels;
    _mm_store_si128(
        reinterpret_cast<__m128i*>(pixels.step),
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(difference), _mm_set1_ps(static_cast<float>(s.width)))));
    const int32_t depthStep = spanStep(left.v[EnvTextureDepth], right.v[EnvTextureDepth], s.width);
    // The clipped pixels advance every start value (wrapping products).
    const int32_t depth = wrapAdd(left.v[EnvTextureDepth], wrapMul(depthStep, s.skipped));
    for (int j = 0; j < Coordinates; ++j) {
        const int32_t start = wrapAdd(left.v[EnvTextureU + j], wrapMul(pixels.step[j], s.skipped));
        pixels.coordinate[j] = laneValues(start, pixels.step[j]);
        pixels.step4[j] = _mm_set1_epi32(wrapMul(pixels.step[j], 4));
    }
    fillSpan4(y, s, depth, depthStep, pixels);
}
