#include "raster/env_texture.h"

#include <type_traits>

#include "lighting/textures.h"
#include "raster/reciprocal.h"
#include "raster/texture.h"

namespace {

constexpr int Coordinates = 4; // texture u and v, environment u and v

// The difference of two 16-bit coordinates, each zero-extended: a signed 32-bit value.
int32_t zeroExtendedDifference(int16_t end, int16_t start) {
    return static_cast<int32_t>(static_cast<uint16_t>(end)) -
           static_cast<int32_t>(static_cast<uint16_t>(start));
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

// The products of a span from its four coordinates in 24.8 (u, v, environment u, environment
// v in one vector): start and step, the lanes of the current group, the current remainder pixel.
struct EnvTexturePixels {
    __m128i start, step;             // at the first drawn pixel, per-pixel steps
    __m128i coordinate[Coordinates]; // lane values of the current group, one vector per coordinate
    __m128i step4[Coordinates];      // four pixels on
    __m128i tail;

    void startGroups() { groupLanes4(start, step, coordinate, step4); }
    __m128i group(__m128i) const {
        const __m128i stripe = gatherTexels<0>(StripeTexture, texelIndices(coordinate[0], coordinate[1]));
        const __m128i spot = gatherTexels<1>(SpotMap, texelIndices(coordinate[2], coordinate[3]));
        return multiplyTexels(stripe, spot);
    }
    void advance() {
        for (int j = 0; j < Coordinates; ++j) coordinate[j] = _mm_add_epi32(coordinate[j], step4[j]);
    }
    // The remainder starts at pixel k: at the span start, or where the groups left their lanes.
    void startTail(int k) { tail = k == 0 ? start : firstLanes(coordinate); }
    // Both texel indices at once: (u >> 8) + (v >> 8) * 512 in lane 0, the environment pair's
    // in lane 2, wrapped like texelIndex.
    uint32_t tailColour() const {
        const __m128i texel = _mm_srai_epi32(tail, 8);
        const __m128i rows = _mm_shuffle_epi32(_mm_slli_epi32(texel, 9), _MM_SHUFFLE(3, 3, 1, 1));
        const __m128i index =
            _mm_and_si128(_mm_add_epi32(texel, rows), _mm_set1_epi32(static_cast<int32_t>(TexelIndexMask)));
        const uint32_t stripe = StripeTexture[static_cast<uint32_t>(_mm_cvtsi128_si32(index))];
        const uint32_t spot = SpotMap[static_cast<uint32_t>(
            _mm_cvtsi128_si32(_mm_shuffle_epi32(index, _MM_SHUFFLE(2, 2, 2, 2))))];
        return static_cast<uint32_t>(_mm_cvtsi128_si32(multiplyTexels(
            _mm_cvtsi32_si128(static_cast<int32_t>(stripe)), _mm_cvtsi32_si128(static_cast<int32_t>(spot)))));
    }
    void nextTail() { tail = _mm_add_epi32(tail, step); }
};

#if FACETLAB_MASKED_TAIL
// GroupLanes products at once: the four coordinates' lanes start + i * step, both tables' texels
// gathered for the passing lanes, multiplied as multiplyTexels does within each 128-bit quarter.
struct EnvTextureGroupPixels {
    __m128i start, step; // (u, v, environment u, environment v) at the first drawn pixel, steps
    GroupVector coordinate[Coordinates], groupStep[Coordinates];

    void startGroups() {
        alignas(16) int32_t starts[Coordinates], steps[Coordinates];
        _mm_store_si128(reinterpret_cast<__m128i*>(starts), start);
        _mm_store_si128(reinterpret_cast<__m128i*>(steps), step);
        for (int j = 0; j < Coordinates; ++j) {
            const GroupVector oneStep = groupSet1(steps[j]);
            coordinate[j] = groupAdd(groupSet1(starts[j]), groupMul(oneStep, groupIota()));
            groupStep[j] = groupSll<GroupShift>(oneStep);
        }
    }
    GroupVector group(GroupMask pass, int lanes) const {
        const GroupVector stripe =
            groupTexels(StripeTexture, groupTexelIndices(coordinate[0], coordinate[1]), pass, lanes);
        const GroupVector spot =
            groupTexels(SpotMap, groupTexelIndices(coordinate[2], coordinate[3]), pass, lanes);
        const GroupVector zero = groupZero();
        const GroupVector low =
            groupSrl16<8>(groupMul16(groupUnpackLo8(stripe, zero), groupUnpackLo8(spot, zero)));
        const GroupVector high =
            groupSrl16<8>(groupMul16(groupUnpackHi8(stripe, zero), groupUnpackHi8(spot, zero)));
        return groupPackus16(low, high);
    }
    void advance() {
        for (int j = 0; j < Coordinates; ++j) coordinate[j] = groupAdd(coordinate[j], groupStep[j]);
    }
};
#endif
// Masked groups where the program's row takes them for this span, else groups of four.
#if FACETLAB_MASKED_TAIL
using RowPixels = std::conditional_t<UsesMaskedProductGroups, EnvTextureGroupPixels, EnvTexturePixels>;
#else
using RowPixels = EnvTexturePixels;
#endif

// Edge state of the walk: x and depth in 24.8, the four coordinates in one vector.
using EnvWalkEdge = CoordinateEdge;

// x and depth step exactly (truncating); the coordinates by 255 / dy through the reciprocal
// estimate, in single precision on four lanes, rounded to nearest even. The scale 255 makes
// the coordinates fall up to two texels short of the end corner.
EnvWalkEdge walkEdgeStep(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) {
    if (dy == 0) return {0, 0, _mm_setzero_si128()};
    const float scale = 255.0f * reciprocalEstimate(static_cast<float>(dy));
    const __m128i difference = _mm_setr_epi32(
        zeroExtendedDifference(to.u, from.u), zeroExtendedDifference(to.v, from.v),
        zeroExtendedDifference(to.envU, from.envU), zeroExtendedDifference(to.envV, from.envV));
    return {fixedStep(to.x, from.x, dy), fixedStep(to.depth, from.depth, dy),
            _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(difference), _mm_set1_ps(scale)))};
}

// One row known to lie on the screen; each end's coordinates in one vector.
template <class Pass>
[[gnu::noinline]] void envTextureRow(int y, int xLong, int xShort, int32_t depthLong, __m128i coordsLong,
                                     int32_t depthShort, __m128i coordsShort) {
    SpanExtent s;
    if (!spanColumns<Pass>(xLong, xShort, s)) return;
    const __m128i leftCoordinates = s.longIsLeft ? coordsLong : coordsShort;
    const __m128i rightCoordinates = s.longIsLeft ? coordsShort : coordsLong;
    const SpanEnds<int32_t> depth = orderEnds(s, depthLong, depthShort);
    // Coordinate steps: one single-precision division on four lanes, rounded to nearest even.
    // Depth step: integer division, truncating. Both over the unclipped width.
    RowPixels pixels;
    // The counting hooks keep the compiler from seeing that the group lanes are set before use.
    if constexpr (Pass::Counts) pixels = decltype(pixels){};
    pixels.step =
        _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(_mm_sub_epi32(rightCoordinates, leftCoordinates)),
                                   _mm_set1_ps(static_cast<float>(s.width))));
    const int32_t depthStep = spanStep(depth.left, depth.right, s.width);
    // The clipped pixels advance every start value (wrapping products).
    pixels.start = s.skipped == 0 ? leftCoordinates
                                  : _mm_add_epi32(leftCoordinates, wrapMulLanes(pixels.step, s.skipped));
    fillSpanGrouped<Pass, ProductLanes>(y, s, spanStart(depth.left, depthStep, s), depthStep, pixels);
}

template <class Pass>
struct EnvTextureMode {
    using Edge = EnvWalkEdge;
    // Integer lanes (the rounded coordinate steps included): n steps at once equal n single steps.

    Edge start(const ScreenVertex& c) const {
        return {c.x * 256, c.depth * 256, _mm_setr_epi32(c.u * 256, c.v * 256, c.envU * 256, c.envV * 256)};
    }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        return walkEdgeStep(from, to, dy);
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        envTextureRow<Pass>(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge.depth, longEdge.coords,
                            shortEdge.depth, shortEdge.coords);
    }
    // The blocks technique: depth truncating, the four coordinates rounded, the products.
    static constexpr BlockValue Values[] = {{1, SpanRule::Truncated},
                                            {2, SpanRule::Rounded},
                                            {3, SpanRule::Rounded},
                                            {4, SpanRule::Rounded},
                                            {5, SpanRule::Rounded}};
    __m128i quarterColours(const __m128i* values, int) const {
        EnvTexturePixels pixels;
        for (int j = 0; j < Coordinates; ++j) pixels.coordinate[j] = values[1 + j];
        return pixels.group(_mm_setzero_si128());
    }
};

} // namespace

template <class Pass, class Technique>
void drawEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                            const ScreenVertex& corner2, Pass pass) {
    EnvTextureMode<Pass> mode;
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawEnvTextureTriangle, const ScreenVertex&, const ScreenVertex&,
                         const ScreenVertex&);
