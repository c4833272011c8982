// The skeleton every triangle rasterizer shares: corner sort, trivial rejection, edge steps,
// the two-half row walk, span ordering and clipping, and the grouped depth-tested span fill.
// A mode contributes its edge values, its steps and its pixels; the walk itself is here once.
//
// Fixed-point formats:
//   24.8  edge x and every integer attribute along edges and spans: value * 256 in int32.
//         Corner values are signed 16-bit, so a start value fits in 24 bits; steps are
//         (16-bit difference * 256) / dy and fit as well. Running sums may leave the range
//         for corners far off screen; they wrap as plain 32-bit adds (done in unsigned).
//   16.16 depth of mode 0: depth * 65536; a 16-bit difference * 65536 still fits int32.
//   float depth of mode 9.
// A 24.8 edge x becomes a pixel column by an arithmetic shift right by 8 (floor).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "frame/frame.h"
#include "variants/groups.h"

// One projected corner with every attribute any mode uses; the frame driver fills the
// ones the current mode needs.
struct ScreenVertex {
    int16_t x, y;
    int16_t depth;            // integer depth, modes 0 to 8
    int16_t blue, green, red; // ShadeColour channels 0..255, modes 1, 5, 8
    int16_t u, v;             // texture coordinate (mode 2: EnvCoord; modes 3 to 7: VertexTexCoords)
    int16_t envU, envV;       // EnvCoord, modes 3, 6, 7
    float floatDepth;         // mode 9
};

// Wrapping 32-bit arithmetic of the running fixed-point values.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// The difference of two 16-bit values as a 16-bit value (wraps for far-apart corners).
inline int32_t delta16(int16_t end, int16_t start) {
    return static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint16_t>(end) - static_cast<uint16_t>(start)));
}
// Signed division truncating toward zero. A zero divisor gives 0 (an edge with dy = 0 has
// no steps); -1 negates with wrap-around instead of trapping on INT32_MIN.
inline int32_t divTrunc(int32_t n, int32_t d) {
    if (d == 0) return 0;
    if (d == -1) return wrapSub(0, n);
    return n / d;
}
// Edge step of a 16-bit quantity in 24.8: (16-bit difference * 256) / dy.
inline int32_t fixedStep(int16_t end, int16_t start, int32_t dy) {
    return divTrunc(delta16(end, start) * 256, dy);
}

// Setup step 1: sort by y, signed; equal rows are never swapped.
inline void sortCorners(ScreenVertex& c0, ScreenVertex& c1, ScreenVertex& c2) {
    for (;;) {
        if (c0.y > c1.y) std::swap(c0, c1);
        if (c1.y > c2.y) {
            std::swap(c1, c2);
            continue;
        }
        return;
    }
}

// Setup step 2: all three x negative, or all three y negative.
inline bool rejectTrivially(const ScreenVertex& c0, const ScreenVertex& c1, const ScreenVertex& c2) {
    return (c0.x < 0 && c1.x < 0 && c2.x < 0) || (c0.y < 0 && c1.y < 0 && c2.y < 0);
}

// Integer edge state of N lanes: lane 0 is x in 24.8, the others the mode's attributes.
template <int N>
struct FixedEdge {
    int32_t v[N];
    int32_t x() const { return v[0]; }
    void advance(const FixedEdge& step) {
        for (int i = 0; i < N; ++i) v[i] = wrapAdd(v[i], step.v[i]);
    }
    // n single steps at once; wrapping arithmetic makes this identical to n additions.
    void advance(const FixedEdge& step, int32_t n) {
        for (int i = 0; i < N; ++i) v[i] = wrapAdd(v[i], wrapMul(step.v[i], n));
    }
};

// The rows of one half: y .. yEnd - 1. Rows above the screen are skipped by multiplying the
// steps when the mode's edges step exactly (integer lanes); rows from 450 on draw nothing,
// and once one is reached the rest of the triangle is below the screen too.
template <class Mode, class Edge>
void walkRows(Mode& mode, int y, int yEnd, Edge& longEdge, const Edge& longStep, Edge& shortEdge,
              const Edge& shortStep) {
    if (y >= yEnd) return;
    if constexpr (Mode::SkipRowsByMultiply) {
        if (y < 0) {
            const int n = std::min(yEnd, 0) - y;
            longEdge.advance(longStep, n);
            shortEdge.advance(shortStep, n);
            y += n;
        }
    }
    const int last = std::min(yEnd, FrameHeight);
    for (; y < last; ++y) {
        mode.span(y, longEdge, shortEdge);
        longEdge.advance(longStep);
        shortEdge.advance(shortStep);
    }
}

// A mode provides:
//   using Edge;                       edge state with x() in 24.8 and advance(step)
//   static constexpr bool SkipRowsByMultiply;
//   bool accept(c0, c1, c2)           extra rejections after the trivial one (sorted corners)
//   Edge start(const ScreenVertex&)   edge values at a corner
//   Edge step(from, to, dy)           per-row steps of an edge; dy is the 16-bit row difference
//   void span(y, longEdge, shortEdge) one row
template <class Mode>
void walkTriangle(ScreenVertex c0, ScreenVertex c1, ScreenVertex c2, Mode& mode) {
    sortCorners(c0, c1, c2);
    if (rejectTrivially(c0, c1, c2) || !mode.accept(c0, c1, c2)) return;
    using Edge = typename Mode::Edge;
    const Edge step01 = mode.step(c0, c1, delta16(c1.y, c0.y));
    const Edge step02 = mode.step(c0, c2, delta16(c2.y, c0.y));
    const Edge step12 = mode.step(c1, c2, delta16(c2.y, c1.y));
    Edge longEdge = mode.start(c0);
    Edge shortEdge = longEdge;
    walkRows(mode, c0.y, c1.y, longEdge, step02, shortEdge, step01);
    shortEdge = mode.start(c1);
    walkRows(mode, c1.y, c2.y, longEdge, step02, shortEdge, step12);
}

// The columns a span covers after ordering and clipping.
struct SpanExtent {
    int left;        // first column drawn, >= 0
    int count;       // pixels drawn, >= 1
    int width;       // unclipped width right - left, the divisor of the per-pixel steps
    int skipped;     // pixels clipped off the left end; start values advance by this many steps
    bool longIsLeft; // the long edge's end is the left end
};

// Span steps 1 to 3 and the clipping of step 5: false when the row draws nothing.
inline bool spanExtent(int y, int xLong, int xShort, SpanExtent& s) {
    if (y < 0 || y >= FrameHeight || xLong == xShort) return false;
    s.longIsLeft = xLong < xShort;
    int left = s.longIsLeft ? xLong : xShort;
    int right = s.longIsLeft ? xShort : xLong;
    if (left >= FrameWidth || right <= 0) return false;
    s.width = right - left;
    s.skipped = left < 0 ? -left : 0;
    left += s.skipped;
    right = std::min(right, FrameWidth);
    s.left = left;
    s.count = right - left;
    return true;
}

// A value of each end of the span, as left and right (the long edge's end is not always left).
template <class T>
struct SpanEnds {
    T left, right;
};
template <class T>
inline SpanEnds<T> orderEnds(const SpanExtent& s, const T& longValue, const T& shortValue) {
    return s.longIsLeft ? SpanEnds<T>{longValue, shortValue} : SpanEnds<T>{shortValue, longValue};
}

// Per-pixel step over the unclipped width, truncating; for attributes already in fixed point.
inline int32_t spanStep(int32_t leftValue, int32_t rightValue, int width) {
    return divTrunc(wrapSub(rightValue, leftValue), width);
}
// The value at the first drawn column: the left end advanced past the clipped pixels in one
// wrapping multiplication, which equals that many single steps.
inline int32_t spanStart(int32_t leftValue, int32_t step, const SpanExtent& s) {
    return wrapAdd(leftValue, wrapMul(step, s.skipped));
}

// The grouped fill of a span with integer depth (modes 0, 1, 2, 4, 6): groups of four from the
// left, then the remaining count mod 4 one by one from the lane values. Pixels provides
//   __m128i group(__m128i pass)  the four colours of the current group (only called when a lane passes)
//   uint32_t lane(int i)         the colour of lane i of the current group
//   void advance()               every lane four pixels on
template <class Pixels>
inline void fillSpan4(int y, const SpanExtent& s, int32_t depth, int32_t depthStep, Pixels& pixels) {
    uint32_t* colourRow = FrameBuffer + y * FrameWidth + s.left;
    int32_t* depthRow = DepthBuffer + y * FrameWidth + s.left;
    __m128i z = _mm_setr_epi32(depth, wrapAdd(depth, depthStep), wrapAdd(depth, wrapMul(depthStep, 2)),
                               wrapAdd(depth, wrapMul(depthStep, 3)));
    const __m128i zStep = _mm_set1_epi32(wrapMul(depthStep, 4));
    int k = 0;
    for (; k + 4 <= s.count; k += 4) {
        __m128i* stored = reinterpret_cast<__m128i*>(depthRow + k);
        const __m128i pass = _mm_cmpgt_epi32(_mm_loadu_si128(stored), z);
        if (_mm_movemask_epi8(pass) != 0)
            writeGroup(colourRow + k, depthRow + k, pass, pixels.group(pass), z);
        z = _mm_add_epi32(z, zStep);
        pixels.advance();
    }
    if (k == s.count) return;
    alignas(16) static int32_t laneDepth[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(laneDepth), z);
    for (int i = 0; k < s.count; ++k, ++i) {
        if (depthRow[k] > laneDepth[i]) {
            colourRow[k] = pixels.lane(i);
            depthRow[k] = laneDepth[i];
        }
    }
}
