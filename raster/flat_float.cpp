// Mode 9: one colour per face, depth carried as 32-bit floats from the corners to the buffer.
#include "raster/flat_float.h"

#include <bit>

namespace {

// x in 24.8 as in every mode; depth a float with a float step, advanced by float additions.
struct FloatEdge {
    int32_t xFixed;
    float depth;
    int32_t x() const { return xFixed; }
    void advance(const FloatEdge& step) {
        xFixed = wrapAdd(xFixed, step.xFixed);
        depth = depth + step.depth;
    }
    // x, then the depth's bits.
    static constexpr int Lanes = 2;
    void lanes(int32_t* out) const {
        out[0] = xFixed;
        out[1] = std::bit_cast<int32_t>(depth);
    }
};

// The remainder after the groups, one pixel at a time; the depth buffer holds float bits here.
template <class Pass>
inline void writeIfNearer(uint32_t* colour, int32_t* depth, float z, uint32_t opaque) {
    countWork<Pass>([&](Workload& w) { countSingle(w, std::bit_cast<float>(*depth) > z); });
    if (std::bit_cast<float>(*depth) > z) {
        *colour = opaque;
        *depth = std::bit_cast<int32_t>(z);
    }
}

#if FACETLAB_MASKED_TAIL
// GroupLanes lanes (8 with AVX2, 16 with AVX-512): z_i = left + step * i, advancing by
// GroupLanes * step (exact: a power of two); the last group, 1 to GroupLanes pixels, takes its
// lanes' values like every other group. So a pixel's depth is left + step * i after as many
// group steps as lie before it: with AVX2 the groups of the AVX program, without its serial
// remainder.
template <class Pass>
inline void fillSpanFloat(uint32_t* colourRow, int32_t* depthRow, int count, float left, float step,
                          uint32_t opaque) {
    GroupFloats z = groupAddf(groupSet1f(left), groupMulf(groupSet1f(step), groupIotaf()));
    const GroupFloats groupStep = groupSet1f(step * static_cast<float>(GroupLanes));
    const GroupVector colours = groupSet1(static_cast<int32_t>(opaque));
    int k = 0;
    for (; count - k > GroupLanes; k += GroupLanes) {
        const GroupFloats stored = groupLoadf(depthRow + k);
        const GroupMask pass = groupGreaterf(stored, z);
        countWork<Pass>([&](Workload& w) { countGroup(w, GroupLanes, groupBits(pass)); });
        if (groupAny(pass))
            writeFullGroup(colourRow + k, depthRow + k, pass, colours, groupFromFloats(z),
                           groupFromFloats(stored));
        z = groupAddf(z, groupStep);
    }
    const GroupMask inSpan = groupFirstLanes(count - k);
    const GroupMask pass = groupAndMask(groupGreaterf(groupLoadMaskedf(depthRow + k, inSpan), z), inSpan);
    countWork<Pass>([&](Workload& w) { countGroup(w, count - k, groupBits(pass)); });
    if (groupAny(pass)) writeLastGroup(colourRow + k, depthRow + k, pass, colours, groupFromFloats(z));
}
#elif FACETLAB_FLOAT_DEPTH_LANES == 8
// Eight lanes: z_i = left + step * i, advancing by 8 * step; the remainder accumulates serially
// from lane 0. A span narrower than one group forms only lane 0, left + step * 0 (which is not
// always left: a NaN or infinite step makes it NaN, and -0 + 0 is +0).
template <class Pass>
inline void fillSpanFloat(uint32_t* colourRow, int32_t* depthRow, int count, float left, float step,
                          uint32_t opaque) {
    int k = 0;
    float depth = left + step * 0.0f;
    if (count >= 8) {
        __m256 z = _mm256_add_ps(_mm256_set1_ps(left),
                                 _mm256_mul_ps(_mm256_set1_ps(step), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)));
        const __m256 groupStep = _mm256_set1_ps(step * 8.0f);
        const __m256 colours = _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(opaque)));
        do {
            float* depths = reinterpret_cast<float*>(depthRow + k);
            const __m256 pass = _mm256_cmp_ps(_mm256_loadu_ps(depths), z, _CMP_GT_OQ);
            countWork<Pass>([&](Workload& w) { countGroup(w, 8, _mm256_movemask_ps(pass)); });
            if (_mm256_movemask_ps(pass) != 0) {
                const __m256i mask = _mm256_castps_si256(pass);
                _mm256_maskstore_ps(reinterpret_cast<float*>(colourRow + k), mask, colours);
                _mm256_maskstore_ps(depths, mask, z);
            }
            z = _mm256_add_ps(z, groupStep);
            k += 8;
        } while (k + 8 <= count);
        depth = _mm256_cvtss_f32(z);
    }
    for (; k < count; ++k) {
        writeIfNearer<Pass>(colourRow + k, depthRow + k, depth, opaque);
        depth = depth + step;
    }
}
#elif FACETLAB_HAS_NEON
// Four NEON lanes, as the four SSE lanes: z_i = left + step * i, advancing by 4 * step; remainder
// pixel j takes lane j.
template <class Pass>
inline void fillSpanFloat(uint32_t* colourRow, int32_t* depthRow, int count, float left, float step,
                          uint32_t opaque) {
    static constexpr float Iota[4] = {0, 1, 2, 3};
    float32x4_t z = vaddq_f32(vdupq_n_f32(left), vmulq_f32(vdupq_n_f32(step), vld1q_f32(Iota)));
    const float32x4_t groupStep = vdupq_n_f32(step * 4.0f);
    const __m128i colours = _mm_set1_epi32(static_cast<int>(opaque));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const uint32x4_t pass = vcgtq_f32(vld1q_f32(reinterpret_cast<const float*>(depthRow + k)), z);
        countWork<Pass>([&](Workload& w) {
            countGroup(w, 4, _mm_movemask_ps(_mm_castsi128_ps(simde__m128i_from_neon_u32(pass))));
        });
        if (vmaxvq_u32(pass) != 0)
            writeGroup(colourRow + k, depthRow + k, simde__m128i_from_neon_u32(pass), colours,
                       simde__m128i_from_neon_f32(z));
        z = vaddq_f32(z, groupStep);
    }
    float lanes[4];
    vst1q_f32(lanes, z);
    for (int j = 0; k < count; ++k, ++j) writeIfNearer<Pass>(colourRow + k, depthRow + k, lanes[j], opaque);
}
#else
// Four lanes: z_i = left + step * i, advancing by 4 * step; remainder pixel j takes lane j.
template <class Pass>
inline void fillSpanFloat(uint32_t* colourRow, int32_t* depthRow, int count, float left, float step,
                          uint32_t opaque) {
    __m128 z = _mm_add_ps(_mm_set1_ps(left), _mm_mul_ps(_mm_set1_ps(step), _mm_setr_ps(0, 1, 2, 3)));
    const __m128 groupStep = _mm_set1_ps(step * 4.0f);
    const __m128i colours = _mm_set1_epi32(static_cast<int>(opaque));
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128 pass = _mm_cmpgt_ps(_mm_loadu_ps(reinterpret_cast<const float*>(depthRow + k)), z);
        countWork<Pass>([&](Workload& w) { countGroup(w, 4, _mm_movemask_ps(pass)); });
        if (_mm_movemask_ps(pass) != 0)
            writeGroup(colourRow + k, depthRow + k, _mm_castps_si128(pass), colours, _mm_castps_si128(z));
        z = _mm_add_ps(z, groupStep);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, z);
    for (int j = 0; k < count; ++k, ++j) writeIfNearer<Pass>(colourRow + k, depthRow + k, lanes[j], opaque);
}
#endif

// One row known to lie on the screen.
template <class Pass>
inline void flatFloatRow(int y, int xLong, int xShort, float depthLong, float depthShort, uint32_t opaque) {
    SpanExtent s;
    if (!spanColumns<Pass>(xLong, xShort, s)) return;
    const SpanEnds<float> depth = orderEnds(s, depthLong, depthShort);
    // Step and clipped start in double, each rounded to float once; the clipped pixels are
    // skipped in one multiplication.
    const float step =
        static_cast<float>((static_cast<double>(depth.right) - static_cast<double>(depth.left)) / s.width);
    float left = depth.left;
    if (s.skipped > 0)
        left = static_cast<float>(static_cast<double>(left) + static_cast<double>(step) * s.skipped);
    const int offset = y * FrameWidth + s.left;
    fillSpanFloat<Pass>(FrameBuffer + offset, DepthBuffer + offset, s.count, left, step, opaque);
}

template <class Pass>
struct FlatFloatMode {
    using Edge = FloatEdge;
    // n float additions are not one multiplication, so rows above the screen are stepped one by one.
    uint32_t opaque; // the face colour with alpha 0xFF

    Edge start(const ScreenVertex& c) const { return {c.x * 256, c.floatDepth}; }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) const {
        if (dy == 0) return {0, 0.0f};
        // Difference and quotient in double, rounded to float once.
        const double difference = static_cast<double>(to.floatDepth) - static_cast<double>(from.floatDepth);
        return {fixedStep(to.x, from.x, dy), static_cast<float>(difference / dy)};
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) const {
        flatFloatRow<Pass>(y, longEdge.x() >> 8, shortEdge.x() >> 8, longEdge.depth, shortEdge.depth, opaque);
    }
    // The blocks technique: the float depth in this program's float lanes; the face colour.
    static constexpr BlockValue Values[] = {{1, SpanRule::FloatDepth}};
    __m128i quarterColours(const __m128i*, int) const { return _mm_set1_epi32(static_cast<int>(opaque)); }
};

} // namespace

template <class Pass, class Technique>
void drawFlatTriangleFloatDepth(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                const ScreenVertex& corner2, uint32_t colour, Pass pass) {
    FlatFloatMode<Pass> mode{colour | 0xFF000000u};
    Technique::triangle(corner0, corner1, corner2, mode, pass);
}
FACETLAB_TRIANGLE_PASSES(drawFlatTriangleFloatDepth, const ScreenVertex&, const ScreenVertex&,
                         const ScreenVertex&, uint32_t);
