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
#include <bit>
#include <concepts>
#include <cstdint>
#include <utility>

#include "raster/pass.h"
#include "screen/screen.h"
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
// Reciprocals of the divisors 1..1023 (the widths and heights of nearly every span and edge),
// each 1/d rounded toward +infinity in double, so that a truncating quotient is one product.
// For every int32 n the truncated double product n * r is exactly n / d: |n| * r is never below
// |n| / d (and, rounded to double, never below an integer quotient, which is representable); it
// exceeds |n| / d by less than |n| * 2^-51 / d for r and 2^-22 for the rounding of the product,
// together less than the 1 / d between a non-integer quotient and the next integer.
inline constexpr int32_t ReciprocalDivisors = 1024; // divisors 1..1023; entry 0 unused
struct ReciprocalTable {
    double entries[ReciprocalDivisors];
};
// 1/d = m * 2^-(52 + k) with 2^(k-1) < d <= 2^k and m = ceil(2^(52 + k) / d), a 53-bit integer.
constexpr ReciprocalTable makeReciprocals() {
    ReciprocalTable t{};
    for (int32_t d = 1; d < ReciprocalDivisors; ++d) {
        int k = 0;
        while ((int32_t{1} << k) < d) ++k;
        const uint64_t scaled = uint64_t{1} << (52 + k);
        const uint64_t m = (scaled + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
        t.entries[d] =
            std::bit_cast<double>((static_cast<uint64_t>(1023 - k) << 52) | (m - (uint64_t{1} << 52)));
    }
    return t;
}
alignas(64) inline constexpr ReciprocalTable Reciprocals = makeReciprocals();
inline bool hasReciprocal(int32_t d) {
    return static_cast<uint32_t>(d) - 1u < static_cast<uint32_t>(ReciprocalDivisors - 1);
}

// Signed division truncating toward zero. A zero divisor gives 0 (an edge with dy = 0 has
// no steps); -1 negates with wrap-around instead of trapping on INT32_MIN. One quotient stays on
// the integer divider: the table's product and its two conversions measured no faster.
inline int32_t divTrunc(int32_t n, int32_t d) {
    if (d == 0) return 0;
    if (d == -1) return wrapSub(0, n);
    return n / d;
}
// Truncating quotients of int32 lanes by int32 divisors other than 0, on the floating-point
// divider, which here is more than twice as fast as the integer one when several quotients are
// wanted at once. In double the quotient of two int32 values is exact when it is an integer,
// and otherwise lies within |n| / |d| * 2^-53 < 2^-22 / |d| of the true quotient, closer than
// the 1 / |d| that separates a non-integer quotient from the nearest integer; so the truncating
// conversion (the rounding an integer division asks for, not the rounding of an attribute)
// yields exactly n / d. INT32_MIN / -1 converts to the integer indefinite 0x80000000, the
// wrapped result divTrunc gives. Divisors of the reciprocal table multiply instead.
// divTruncLanes divides all four lanes of n by one divisor.
inline __m128i divTruncLanes(__m128i n, int32_t divisor) {
    const __m128d low = _mm_cvtepi32_pd(n);
    const __m128d high = _mm_cvtepi32_pd(_mm_unpackhi_epi64(n, n));
    if (hasReciprocal(divisor)) {
        const __m128d r = _mm_set1_pd(Reciprocals.entries[divisor]);
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(low, r)),
                                  _mm_cvttpd_epi32(_mm_mul_pd(high, r)));
    }
    const __m128d d = _mm_set1_pd(divisor);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_div_pd(low, d)), _mm_cvttpd_epi32(_mm_div_pd(high, d)));
}

// Edge step of a 16-bit quantity in 24.8: (16-bit difference * 256) / dy.
inline int32_t fixedStep(int16_t end, int16_t start, int32_t dy) {
    return divTrunc(delta16(end, start) * 256, dy);
}

// Setup step 1 (docs/pixels.md): sort by y, signed; equal rows are never swapped. The corners stay
// where they are; the three pointers are put in order.
inline void sortCorners(const ScreenVertex*& c0, const ScreenVertex*& c1, const ScreenVertex*& c2) {
    for (;;) {
        if (c0->y > c1->y) std::swap(c0, c1);
        if (c1->y > c2->y) {
            std::swap(c1, c2);
            continue;
        }
        return;
    }
}

// Setup step 2 (docs/pixels.md): all three x negative, or all three y negative.
inline bool rejectTrivially(const ScreenVertex& c0, const ScreenVertex& c1, const ScreenVertex& c2) {
    return (c0.x < 0 && c1.x < 0 && c2.x < 0) || (c0.y < 0 && c1.y < 0 && c2.y < 0);
}

// Integer edge state of N lanes: lane 0 is x in 24.8, the others the mode's attributes.
template <int N>
struct FixedEdge {
    int32_t v[N];
    int32_t x() const { return v[0]; }
    // Its values as int32 lanes, x first, for the blocks technique (raster/blocks.h).
    static constexpr int Lanes = N;
    void lanes(int32_t* out) const {
        for (int i = 0; i < N; ++i) out[i] = v[i];
    }
    void advance(const FixedEdge& step) {
        for (int i = 0; i < N; ++i) v[i] = wrapAdd(v[i], step.v[i]);
    }
    // n single steps at once; wrapping arithmetic makes this identical to n additions.
    void advance(const FixedEdge& step, int32_t n) {
        for (int i = 0; i < N; ++i) v[i] = wrapAdd(v[i], wrapMul(step.v[i], n));
    }
};

// Lane-wise wrapping product of four 32-bit lanes by n (SSE2 has no 32-bit lane multiply; the
// callers need it only for clipped and skipped rows and pixels).
inline __m128i wrapMulLanes(__m128i lanes, int32_t n) {
    alignas(16) int32_t v[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(v), lanes);
    for (int32_t& lane : v) lane = wrapMul(lane, n);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

// Lane i of v in all four lanes.
template <int I>
inline __m128i broadcastLane(__m128i v) {
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(I, I, I, I));
}
// The lanes of a group from one attribute's start and step (each broadcast to all lanes):
// start + i * step for lane i, as the wrapping sums start, start + s, start + (s + s), ...
inline __m128i groupLanes(__m128i start, __m128i step) {
    const __m128i two = _mm_add_epi32(step, step);
    const __m128i offsets = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_setzero_si128(), step),
                                               _mm_unpacklo_epi32(two, _mm_add_epi32(two, step)));
    return _mm_add_epi32(start, offsets);
}

// The group lanes of four attributes at once, from their start and step vectors: lanes[j]
// holds attribute j of pixels 0..3 (start + i * step as the wrapping sums start, start + step,
// ...), fourSteps[j] four steps of attribute j in every lane.
inline void groupLanes4(__m128i start, __m128i step, __m128i (&lanes)[4], __m128i (&fourSteps)[4]) {
    const __m128i p1 = _mm_add_epi32(start, step);
    const __m128i p2 = _mm_add_epi32(p1, step);
    const __m128i p3 = _mm_add_epi32(p2, step);
    const __m128i t0 = _mm_unpacklo_epi32(start, p1); // a0 a1 b0 b1
    const __m128i t1 = _mm_unpacklo_epi32(p2, p3);    // a2 a3 b2 b3
    const __m128i t2 = _mm_unpackhi_epi32(start, p1); // c0 c1 d0 d1
    const __m128i t3 = _mm_unpackhi_epi32(p2, p3);    // c2 c3 d2 d3
    lanes[0] = _mm_unpacklo_epi64(t0, t1);
    lanes[1] = _mm_unpackhi_epi64(t0, t1);
    lanes[2] = _mm_unpacklo_epi64(t2, t3);
    lanes[3] = _mm_unpackhi_epi64(t2, t3);
    const __m128i four = _mm_slli_epi32(step, 2);
    fourSteps[0] = broadcastLane<0>(four);
    fourSteps[1] = broadcastLane<1>(four);
    fourSteps[2] = broadcastLane<2>(four);
    fourSteps[3] = broadcastLane<3>(four);
}

// Lane 0 of each of four group lane vectors, as one vector: after the groups, the values at the
// first remainder pixel.
inline __m128i firstLanes(const __m128i (&lanes)[4]) {
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(lanes[0], lanes[1]), _mm_unpacklo_epi32(lanes[2], lanes[3]));
}

// Edge state with x in 24.8 and the mode's attributes in Vectors 4-lane vectors (24.8 each),
// so that a row reads them straight from registers.
template <int Vectors>
struct VectorEdge {
    int32_t xFixed;
    __m128i values[Vectors];
    int32_t x() const { return xFixed; }
    // x, then the lanes of each vector.
    static constexpr int Lanes = 1 + 4 * Vectors;
    void lanes(int32_t* out) const {
        out[0] = xFixed;
        for (int i = 0; i < Vectors; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 + 4 * i), values[i]);
    }
    void advance(const VectorEdge& step) {
        xFixed = wrapAdd(xFixed, step.xFixed);
        for (int i = 0; i < Vectors; ++i) values[i] = _mm_add_epi32(values[i], step.values[i]);
    }
    // n single steps at once; wrapping arithmetic makes this identical to n additions.
    void advance(const VectorEdge& step, int32_t n) {
        xFixed = wrapAdd(xFixed, wrapMul(step.xFixed, n));
        for (int i = 0; i < Vectors; ++i)
            values[i] = _mm_add_epi32(values[i], wrapMulLanes(step.values[i], n));
    }
};

// Edge state with x and depth in 24.8 as scalars and four more 24.8 attributes in one vector.
struct CoordinateEdge {
    int32_t xFixed, depth;
    __m128i coords;
    int32_t x() const { return xFixed; }
    // x, depth, then the four coordinates.
    static constexpr int Lanes = 6;
    void lanes(int32_t* out) const {
        out[0] = xFixed;
        out[1] = depth;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), coords);
    }
    void advance(const CoordinateEdge& step) {
        xFixed = wrapAdd(xFixed, step.xFixed);
        depth = wrapAdd(depth, step.depth);
        coords = _mm_add_epi32(coords, step.coords);
    }
    // n single steps at once; wrapping arithmetic makes this identical to n additions.
    void advance(const CoordinateEdge& step, int32_t n) {
        xFixed = wrapAdd(xFixed, wrapMul(step.xFixed, n));
        depth = wrapAdd(depth, wrapMul(step.depth, n));
        coords = _mm_add_epi32(coords, wrapMulLanes(step.coords, n));
    }
};

// The protocol of a triangle mode, which the walk below is instantiated for. A mode provides
//   using Edge;                       edge state with x() in 24.8 and advance(step)
//   Edge start(const ScreenVertex&)   edge values at a corner
//   Edge step(from, to, dy)           per-row steps of an edge; dy is the 16-bit row difference
//   void span(y, longEdge, shortEdge) one row, y in 0..449, drawn and counted as the pass Pass
//                                     that the mode is instantiated for
// and may provide
//   bool accept(c0, c1, c2)           extra rejections after the trivial one (sorted corners);
//                                     without it every face is accepted
// Rows skipped above the screen or band are skipped by multiplying the steps when the edge has
// advance(step, n) (its lanes step exactly, as integers), one step at a time otherwise.
template <class Mode>
concept TriangleMode = requires(Mode& mode, const ScreenVertex& c, int32_t dy, int y,
                                typename Mode::Edge& edge, const typename Mode::Edge& step) {
    { mode.start(c) } -> std::same_as<typename Mode::Edge>;
    { mode.step(c, c, dy) } -> std::same_as<typename Mode::Edge>;
    mode.span(y, step, step);
    { step.x() } -> std::convertible_to<int32_t>;
    edge.advance(step);
};
template <class Mode>
inline constexpr bool SkipsRowsByMultiply = requires(typename Mode::Edge& edge,
                                                     const typename Mode::Edge& step, int32_t n) {
    edge.advance(step, n);
};
template <class Mode>
inline bool acceptsFace(Mode& mode, const ScreenVertex& c0, const ScreenVertex& c1, const ScreenVertex& c2) {
    if constexpr (requires { mode.accept(c0, c1, c2); })
        return mode.accept(c0, c1, c2);
    else
        return true;
}

// The rows of one half: y .. yEnd - 1. Rows above the screen (above the band of a banded pass)
// are skipped, by multiplying the steps when the mode's edges step exactly (integer lanes) and
// one step at a time otherwise, so that the first row drawn starts from exactly the values the
// row-by-row walk reaches there; rows from 450 (the band's end) on draw nothing, and once one is
// reached the rest of the triangle lies below too. So the span routine only ever sees rows
// 0..449 (the band's).
// A setup pass walks the rows but hands none of them on. The walk is always inlined into each
// mode's triangle routine: left to the compiler's weighing, an unrelated edit can move it out
// of line, which costs the flat mode a fifth of its frame (a program test checks the symbols).
template <class Pass = DrawPass, TriangleMode Mode, class Edge>
[[gnu::always_inline]] inline void walkRows(Mode& mode, int y, int yEnd, Edge& longEdge, const Edge& longStep,
                                            Edge& shortEdge, const Edge& shortStep, Pass pass) {
    if (y >= yEnd) return;
    const int top = firstRow(pass);
    if (y < top) {
        if constexpr (SkipsRowsByMultiply<Mode>) {
            const int n = std::min(yEnd, top) - y;
            longEdge.advance(longStep, n);
            shortEdge.advance(shortStep, n);
            y += n;
        } else {
            for (; y < top && y < yEnd; ++y) {
                longEdge.advance(longStep);
                shortEdge.advance(shortStep);
            }
        }
    }
    const int last = std::min(yEnd, endRow(pass));
    for (; y < last; ++y) {
        countWork<Pass>([](Workload& w) { ++w.rows; });
        if constexpr (Pass::Through == FrameStage::Spans)
            mode.span(y, longEdge, shortEdge);
        else
            keepValues(longEdge, shortEdge);
        longEdge.advance(longStep);
        shortEdge.advance(shortStep);
    }
}

// Setup steps 1 and 2 and the mode's own rejections, which every technique takes: the corners put
// in order, false for a face that draws nothing.
template <class Pass, TriangleMode Mode>
[[gnu::always_inline]] inline bool setUpTriangle(const ScreenVertex*& p0, const ScreenVertex*& p1,
                                                 const ScreenVertex*& p2, Mode& mode) {
    sortCorners(p0, p1, p2);
    const ScreenVertex &c0 = *p0, &c1 = *p1, &c2 = *p2;
    countWork<Pass>([](Workload& w) { ++w.faces; });
    if (rejectTrivially(c0, c1, c2)) {
        countWork<Pass>([](Workload& w) { ++w.rejectedOffScreen; });
        return false;
    }
    if (!acceptsFace(mode, c0, c1, c2)) {
        countWork<Pass>([](Workload& w) { ++w.rejectedByMode; });
        return false;
    }
    return true;
}

template <class Pass = DrawPass, TriangleMode Mode>
[[gnu::always_inline]] inline void walkTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                                const ScreenVertex& corner2, Mode& mode, Pass pass = {}) {
    const ScreenVertex *p0 = &corner0, *p1 = &corner1, *p2 = &corner2;
    if (!setUpTriangle<Pass>(p0, p1, p2, mode)) return;
    const ScreenVertex &c0 = *p0, &c1 = *p1, &c2 = *p2;
    [[maybe_unused]] uint64_t testedBefore = 0;
    countWork<Pass>([&](Workload& w) { testedBefore = w.pixelsTested; });
    using Edge = typename Mode::Edge;
    const Edge step01 = mode.step(c0, c1, delta16(c1.y, c0.y));
    const Edge step02 = mode.step(c0, c2, delta16(c2.y, c0.y));
    const Edge step12 = mode.step(c1, c2, delta16(c2.y, c1.y));
    Edge longEdge = mode.start(c0);
    Edge shortEdge = longEdge;
    walkRows<Pass>(mode, c0.y, c1.y, longEdge, step02, shortEdge, step01, pass);
    shortEdge = mode.start(c1);
    walkRows<Pass>(mode, c1.y, c2.y, longEdge, step02, shortEdge, step12, pass);
    countWork<Pass>([&](Workload& w) { w.clipped += w.pixelsTested == testedBefore; });
}

// The prescribed technique: rows one by one from the top, each span filled from the left.
struct ScanlineWalk {
    template <class Pass, TriangleMode Mode>
    [[gnu::always_inline]] static void triangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                                const ScreenVertex& corner2, Mode& mode, Pass pass) {
        walkTriangle<Pass>(corner0, corner1, corner2, mode, pass);
    }
};

// The columns a span covers after ordering and clipping.
struct SpanExtent {
    int left;        // first column drawn, >= 0
    int count;       // pixels drawn, >= 1
    int width;       // unclipped width right - left, the divisor of the per-pixel steps
    int skipped;     // pixels clipped off the left end; start values advance by this many steps
    bool longIsLeft; // the long edge's end is the left end
};

// Span steps 2, 3 and the clipping of step 5 (docs/pixels.md) for a row already known to lie on
// the screen: false when the row draws nothing.
template <class Pass = DrawPass>
inline bool spanColumns(int xLong, int xShort, SpanExtent& s) {
    if (xLong == xShort) return false;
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
    countWork<Pass>([&](Workload& w) {
        ++w.spans;
        ++w.spanWidths[spanWidthClass(s.count)];
    });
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
    // A span's width is at least 1, so neither of divTrunc's special divisors occurs.
    return wrapSub(rightValue, leftValue) / width;
}
// The value at the first drawn column: the left end advanced past the clipped pixels in one
// wrapping multiplication, which equals that many single steps.
inline int32_t spanStart(int32_t leftValue, int32_t step, const SpanExtent& s) {
    if (s.skipped == 0) [[likely]]
        return leftValue;
    return wrapAdd(leftValue, wrapMul(step, s.skipped));
}

// The grouped fill of a span with integer depth (modes 0, 1, 2, 4, 6): groups of four from the
// left, then the remaining count mod 4 one by one from the lane values. Pixels provides
//   __m128i group(__m128i pass)  the four colours of the current group (only called when a lane passes)
//   void advance()               every lane four pixels on
// and either
//   uint32_t lane(int i)         the colour of lane i of the current group
// or a remainder walk of its own, which most spans (narrower than four pixels) reach without
// ever building the group lanes:
//   void startGroups()           builds the lanes of the first group (called once, before it)
//   void startTail(int k)        positions the remainder at pixel k of the span
//   uint32_t tailColour()        the colour of the current remainder pixel
//   void nextTail()              the remainder one pixel on
// Lane i of the group at pixel k holds depth + (k + i) * step; the remainder pixel k + i takes
// the same value, counted on from lane 0 by single steps (wrapping, so it is the same number).
template <class Pass = DrawPass, class Pixels>
inline void fillSpan4(int y, const SpanExtent& s, int32_t depth, int32_t depthStep, Pixels& pixels) {
    constexpr bool OwnTail = requires {
        pixels.startTail(0);
    };
    const int offset = y * FrameWidth + s.left;
    uint32_t* colourRow = FrameBuffer + offset;
    int32_t* depthRow = DepthBuffer + offset;
    const int count = s.count;
    int k = 0;
    if (count >= 4) {
        if constexpr (OwnTail) pixels.startGroups();
        const __m128i oneStep = _mm_set1_epi32(depthStep);
        __m128i z = groupLanes(_mm_set1_epi32(depth), oneStep);
        const __m128i zStep = _mm_slli_epi32(oneStep, 2);
        do {
            __m128i* stored = reinterpret_cast<__m128i*>(depthRow + k);
            const __m128i pass = _mm_cmpgt_epi32(_mm_loadu_si128(stored), z);
            countWork<Pass>([&](Workload& w) { countGroup(w, 4, _mm_movemask_ps(_mm_castsi128_ps(pass))); });
            if (_mm_movemask_epi8(pass) != 0)
                writeGroup(colourRow + k, depthRow + k, pass, pixels.group(pass), z);
            z = _mm_add_epi32(z, zStep);
            pixels.advance();
            k += 4;
        } while (k + 4 <= count);
        depth = _mm_cvtsi128_si32(z);
    }
    const int remaining = count - k;
    if (remaining == 0) return;
    // The 1 to 3 remaining pixels one by one, unrolled into nested tests of their number (which
    // the branch predictor follows better than a loop exit or a jump table).
    uint32_t* colour = colourRow + k;
    int32_t* stored = depthRow + k;
    if constexpr (OwnTail) pixels.startTail(k);
    int i = 0;
    const auto pixel = [&] {
        countWork<Pass>([&](Workload& w) { countSingle(w, *stored > depth); });
        if (*stored > depth) {
            if constexpr (OwnTail)
                *colour = pixels.tailColour();
            else
                *colour = pixels.lane(i);
            *stored = depth;
        }
        depth = wrapAdd(depth, depthStep);
        ++colour;
        ++stored;
        if constexpr (OwnTail)
            pixels.nextTail();
        else
            ++i;
    };
    pixel();
    if (remaining > 1) {
        pixel();
        if (remaining > 2) pixel();
    }
}

#if FACETLAB_MASKED_TAIL
// The grouped fill of a span with integer depth in the AVX2 and AVX-512 programs: groups of
// GroupLanes pixels from the left, the last one (1 to GroupLanes pixels) drawn as one group
// through a lane mask, so that no pixel is drawn alone and a span of any width takes the same
// few branches. Pixels provides
//   void startGroups()                   builds the lanes of the first group
//   GroupVector group(GroupMask pass, int lanes)
//                                        the colours of the current group (only called when a lane
//                                        passes; pass holds the passing lanes, all among its first
//                                        lanes, which lie within the span: GroupLanes in a full
//                                        group, 1 to GroupLanes in the last)
//   void advance()                       every lane GroupLanes pixels on
// Lane i of the group at pixel k holds depth + (k + i) * step, the value the 4-pixel groups and
// their one-by-one remainder give that pixel (wrapping sums and products are the same number).
template <class Pass = DrawPass, class Pixels>
inline void fillSpanGroups(int y, const SpanExtent& s, int32_t depth, int32_t depthStep, Pixels& pixels) {
    const int offset = y * FrameWidth + s.left;
    uint32_t* colourRow = FrameBuffer + offset;
    int32_t* depthRow = DepthBuffer + offset;
    const int count = s.count;
    const GroupVector oneStep = groupSet1(depthStep);
    GroupVector z = groupAdd(groupSet1(depth), groupMul(oneStep, groupIota()));
    const GroupVector zStep = groupSll<GroupShift>(oneStep);
    pixels.startGroups();
    int k = 0;
    for (; count - k > GroupLanes; k += GroupLanes) {
        const GroupVector stored = groupLoad(depthRow + k);
        const GroupMask pass = groupGreater(stored, z);
        countWork<Pass>([&](Workload& w) { countGroup(w, GroupLanes, groupBits(pass)); });
        if (groupAny(pass))
            writeFullGroup(colourRow + k, depthRow + k, pass, pixels.group(pass, GroupLanes), z, stored);
        z = groupAdd(z, zStep);
        pixels.advance();
    }
    const GroupMask inSpan = groupFirstLanes(count - k);
    const GroupMask pass = groupAndMask(groupGreater(groupLoadMasked(depthRow + k, inSpan), z), inSpan);
    countWork<Pass>([&](Workload& w) { countGroup(w, count - k, groupBits(pass)); });
    if (groupAny(pass)) writeLastGroup(colourRow + k, depthRow + k, pass, pixels.group(pass, count - k), z);
}
#endif

// The grouped fill of a mode whose integer-depth span goes in groups, as this program takes it:
// masked groups of GroupLanes (fillSpanGroups, with its Pixels of GroupVector lanes), or groups of
// four and a remainder one by one (fillSpan4). Lanes is the span's group width in this program
// (GroupLanes, or a column of the program's row that says 4 for its span).
template <class Pass, int Lanes = GroupLanes, class Pixels>
[[gnu::always_inline]] inline void fillSpanGrouped(int y, const SpanExtent& s, int32_t depth,
                                                   int32_t depthStep, Pixels& pixels) {
#if FACETLAB_MASKED_TAIL
    if constexpr (Lanes == GroupLanes)
        fillSpanGroups<Pass>(y, s, depth, depthStep, pixels);
    else
        fillSpan4<Pass>(y, s, depth, depthStep, pixels);
#else
    static_assert(Lanes == 4);
    fillSpan4<Pass>(y, s, depth, depthStep, pixels);
#endif
}
