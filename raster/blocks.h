// The blocks technique: the same triangles, the same pixels, walked for wide vectors. The set-up
// of a triangle is the scanline walk's (sort, rejection, the mode's edge steps and its own
// rejections). Then its rows are set up BlockLanes at a time, one row to a lane: the two edge
// columns, the ordering of the ends, the empty and off-screen tests, each value's per-pixel step
// and the left clip; and the rows are filled in blocks of four adjacent columns of BlockLanes / 4
// rows, each tested against the depth buffer in one comparison and written through the mask.
//
// Every pixel gets the value the scanline walk gives it, by the same arithmetic in other lanes:
//   - a row's edge values are the corner's plus k steps, as one wrapping product (k additions);
//     edges that step in float (mode 9's depth) are walked row by row as the scanline walk does;
//   - a span's steps divide as its routine divides (truncating, exactly, on the floating-point
//     divider; rounded from a correctly rounded single-precision quotient; mode 9's in double);
//   - a pixel's integer value is its row's start plus (column - first column) steps, one wrapping
//     product, as the grouped fills' lanes are; a float depth follows the program's float lanes
//     (raster/flat_float.cpp), lane for lane.
// Within one face every pixel is tested and written at most once, so the order of the blocks
// changes nothing; faces keep their order.
//
// A mode is drawn by it when it provides, besides the TriangleMode protocol,
//   static constexpr BlockValue Values[]  what its span interpolates: Values[0] its depth, each
//                                          the lane of its edges (Edge::lanes, x in lane 0) and the
//                                          span rule that steps and clips it
//   __m128i quarterColours(const __m128i* values, int pass) const
//                                          the colours of four adjacent pixels of a row, values[j]
//                                          the lanes of Values[j]; pass holds a bit for every lane
//                                          that is written, the others' colours are never written
// or, where its span goes pixel by pixel,
//   uint32_t pixelColour(const int32_t* values) const
//                                          the colour of one pixel, values[j] its Values[j]; a
//                                          block's passing pixels are then written one by one
// and, where its span takes its columns as 16-bit values, SixteenBitColumns = true.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "raster/skeleton.h"
#include "variants/lanes.h"

// How a span steps and clips one of its values (docs/pixels.md, span steps 4 and 5).
enum class SpanRule {
    Truncated, // (right - left) / width, truncating; clipped by the wrapping product
    Channel,   // an integer channel (the edges' value >> 8): ((right - left) * 256) / width,
               // starting at left * 256, clipped by whole steps ((step * n) >> 8)
    Rounded,   // float(right - left) / float(width), rounded to nearest even; the wrapping product
    FloatDepth // float lanes: (right - left) / width in double rounded to float, clipped in double
};
struct BlockValue {
    int lane;
    SpanRule rule;
};

template <class Mode>
inline constexpr bool PixelByPixel = requires(const Mode& mode, const int32_t* values) {
    mode.pixelColour(values);
};
template <class Mode>
concept BlockMode = TriangleMode<Mode> && requires(const Mode& mode, const __m128i* values) {
    Mode::Values[0];
    Mode::Edge::Lanes;
} &&(PixelByPixel<Mode> ||
     requires(const Mode& mode, const __m128i* values) { mode.quarterColours(values, 1); });

namespace blocks {

inline constexpr int32_t SignBit = INT32_MIN;

template <class Mode>
inline constexpr int ValueCount = sizeof Mode::Values / sizeof Mode::Values[0];
template <class Mode>
inline constexpr bool SixteenBitColumns = requires {
    requires Mode::SixteenBitColumns;
};
template <class Mode>
inline constexpr bool FloatDepth = Mode::Values[0].rule == SpanRule::FloatDepth;

// One edge's lanes as int32 values (x first), for the broadcasts of the row set-up.
template <class Edge>
struct EdgeLanes {
    int32_t v[Edge::Lanes];
};
template <class Edge>
inline EdgeLanes<Edge> lanesOf(const Edge& e) {
    EdgeLanes<Edge> l;
    e.lanes(l.v);
    return l;
}

// The rows of one group, set up, one to a lane: each row's pixels and each value's start and
// step, and where each block row's blocks lie (in the lane of its first row).
template <int Values>
struct RowSpans {
    RowVector lead;          // pixels from the block row's first column to the row's first pixel
    RowVector count;         // pixels drawn, 0 for a row that draws none
    RowVector start[Values]; // integers: at the block row's first column; float depth: at the first pixel
    RowVector step[Values];
    alignas(64) int32_t column[BlockLanes]; // the block row's first column
    alignas(64) int32_t blocks[BlockLanes]; // its blocks
};

// The long and the short edge's lanes of every row of a group.
template <int Lanes>
struct GroupEdges {
    RowVector longLane[Lanes], shortLane[Lanes];
};

// f(j) for the mode's values j = 0 .. N - 1, each a compile-time index, so that each value's rule
// is chosen while compiling.
template <class F, int... J>
[[gnu::always_inline]] inline void eachIndex(F&& f, std::integer_sequence<int, J...>) {
    (f(std::integral_constant<int, J>{}), ...);
}
template <int N, class F>
[[gnu::always_inline]] inline void eachValue(F&& f) {
    eachIndex(f, std::make_integer_sequence<int, N>{});
}

// The parts of a block (its rows) 0 .. BlockRows - 1, and the quarters of a part, each a
// compile-time index.
template <class F>
[[gnu::always_inline]] inline void eachPart(F&& f) {
    eachIndex(f, std::make_integer_sequence<int, BlockRows>{});
}
template <class F>
[[gnu::always_inline]] inline void eachQuarter(F&& f) {
    eachIndex(f, std::make_integer_sequence<int, BlockColumns / QuarterLanes>{});
}

// Pixels k (from the row's first) of the float lanes of this program's float-depth span, for the
// lanes of a block's column index: lane i of a group of FloatDepthLanes starts at
// start + step * i and advances by step * FloatDepthLanes per group (raster/flat_float.cpp).
struct FloatLanes {
    static constexpr int Chunks = FloatDepthLanes / BlockColumns; // block columns in one float group
    RowVector start, step, groupStep;
    RowVector history[Chunks]; // the last Chunks blocks' depths
    float serial;              // the running sum of a serial remainder
    RowVector direct(RowVector k) const { return rowAddFloat(start, rowMulFloat(step, rowToFloat(k))); }
    // The depths of block column c, whose lanes hold pixels k: a pixel of the first group takes
    // its lane's start, a later one the same lane FloatDepthLanes pixels before it (the same lane
    // Chunks blocks before) plus the group step.
    RowVector at(int c, RowVector k) {
        RowVector z = direct(k);
        if (c >= Chunks)
            z = rowSelect(rowGreater(rowSet1(FloatDepthLanes), k), z,
                          rowAddFloat(history[c % Chunks], groupStep));
        history[c % Chunks] = z;
        return z;
    }
};

} // namespace blocks

struct BlockWalk {
    // The edge lanes of every row of a group, rows y .. y + BlockLanes - 1: a corner's lanes plus
    // k steps in one wrapping product each, the short edge restarted at corner 1 from row y1.
    template <class Mode, class Edge = typename Mode::Edge>
    [[gnu::always_inline]] static void
    edgeRows(blocks::GroupEdges<Edge::Lanes>& rows, RowVector y, int y0, int y1,
             const blocks::EdgeLanes<Edge>& start0, const blocks::EdgeLanes<Edge>& start1,
             const blocks::EdgeLanes<Edge>& step01, const blocks::EdgeLanes<Edge>& step02,
             const blocks::EdgeLanes<Edge>& step12) {
        const RowVector fromTop = rowSub(y, rowSet1(y0));
        const RowVector fromMiddle = rowSub(y, rowSet1(y1));
        const RowMask upper = rowGreater(rowSet1(y1), y);
        const auto lane = [&](int j) {
            rows.longLane[j] = rowAdd(rowSet1(start0.v[j]), rowMul(fromTop, rowSet1(step02.v[j])));
            rows.shortLane[j] =
                rowSelect(upper, rowAdd(rowSet1(start0.v[j]), rowMul(fromTop, rowSet1(step01.v[j]))),
                          rowAdd(rowSet1(start1.v[j]), rowMul(fromMiddle, rowSet1(step12.v[j]))));
        };
        lane(0);
        blocks::eachValue<blocks::ValueCount<Mode>>([&](auto j) { lane(Mode::Values[j].lane); });
    }

    template <class Pass, BlockMode Mode>
    [[gnu::always_inline]] static void triangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                                const ScreenVertex& corner2, Mode& mode, Pass pass) {
        using Edge = typename Mode::Edge;
        using namespace blocks;
        const ScreenVertex *p0 = &corner0, *p1 = &corner1, *p2 = &corner2;
        if (!setUpTriangle<Pass>(p0, p1, p2, mode)) return;
        const ScreenVertex &c0 = *p0, &c1 = *p1, &c2 = *p2;
        [[maybe_unused]] uint64_t testedBefore = 0;
        countWork<Pass>([&](Workload& w) { testedBefore = w.pixelsTested; });
        const Edge step01 = mode.step(c0, c1, delta16(c1.y, c0.y));
        const Edge step02 = mode.step(c0, c2, delta16(c2.y, c0.y));
        const Edge step12 = mode.step(c1, c2, delta16(c2.y, c1.y));
        const Edge start0 = mode.start(c0), start1 = mode.start(c1);
        const int y0 = c0.y, y1 = c1.y;
        const int top = std::max<int>(y0, firstRow(pass));
        const int end = std::min<int>(c2.y, endRow(pass));
        if constexpr (SkipsRowsByMultiply<Mode>) {
            const EdgeLanes<Edge> s0 = lanesOf(start0), s1 = lanesOf(start1), d01 = lanesOf(step01),
                                  d02 = lanesOf(step02), d12 = lanesOf(step12);
            for (int y = top; y < end; y += BlockLanes) {
                GroupEdges<Edge::Lanes> rows;
                edgeRows<Mode>(rows, rowAdd(rowSet1(y), rowIota()), y0, y1, s0, s1, d01, d02, d12);
                group<Pass>(mode, y, std::min(end - y, BlockLanes), rows);
            }
        } else {
            // Float edges step one row at a time, from the top corner, as the scanline walk steps
            // them; rows above the screen (the band) are stepped through.
            Edge longEdge = start0, shortEdge = start0;
            int y = y0;
            const auto advance = [&] {
                longEdge.advance(step02);
                shortEdge.advance(y < y1 ? step01 : step12);
                ++y;
                if (y == y1) shortEdge = start1;
            };
            if (y == y1) shortEdge = start1;
            while (y < top) advance();
            while (y < end) {
                alignas(64) int32_t longLanes[Edge::Lanes][BlockLanes];
                alignas(64) int32_t shortLanes[Edge::Lanes][BlockLanes];
                const int first = y, rows = std::min(end - y, BlockLanes);
                for (int r = 0; r < rows; ++r) {
                    int32_t l[Edge::Lanes], s[Edge::Lanes];
                    longEdge.lanes(l);
                    shortEdge.lanes(s);
                    for (int j = 0; j < Edge::Lanes; ++j) {
                        longLanes[j][r] = l[j];
                        shortLanes[j][r] = s[j];
                    }
                    advance();
                }
                // The lanes past the last row are loaded with the rest and never used: they are
                // set, so that no load reads a value never written.
                for (int r = rows; r < BlockLanes; ++r)
                    for (int j = 0; j < Edge::Lanes; ++j) longLanes[j][r] = shortLanes[j][r] = 0;
                GroupEdges<Edge::Lanes> lanes;
                for (int j = 0; j < Edge::Lanes; ++j) {
                    lanes.longLane[j] = rowLoad(longLanes[j]);
                    lanes.shortLane[j] = rowLoad(shortLanes[j]);
                }
                group<Pass>(mode, first, rows, lanes);
            }
        }
        countWork<Pass>([&](Workload& w) { w.clipped += w.pixelsTested == testedBefore; });
    }

    // Rows y .. y + rows - 1 (rows 1 to BlockLanes), all on the screen (in the band): their spans
    // set up and filled. A setup pass stops at their edge values.
    template <class Pass, class Mode, int Lanes>
    [[gnu::always_inline]] static void group(const Mode& mode, int y, int rows,
                                             const blocks::GroupEdges<Lanes>& edges) {
        using namespace blocks;
        countWork<Pass>([&](Workload& w) {
            ++w.rowGroups;
            w.rows += rows;
        });
        if constexpr (Pass::Through != FrameStage::Spans) {
            keepValues(edges);
        } else {
            RowSpans<ValueCount<Mode>> spans;
            if (!setUpRows<Pass, Mode>(spans, rows, edges)) return;
            eachIndex([&](auto b) { fillBlocks<Pass, decltype(b)::value>(mode, spans, y, rows); },
                      std::make_integer_sequence<int, BlockLanes / BlockRows>{});
        }
    }

    // Span steps 2 to 5 (docs/pixels.md) for every row of the group at once, and where each block
    // row's blocks lie: false when no row draws.
    template <class Pass, class Mode, int Lanes>
    [[gnu::always_inline]] static bool setUpRows(blocks::RowSpans<blocks::ValueCount<Mode>>& g, int rows,
                                                 const blocks::GroupEdges<Lanes>& edges) {
        using namespace blocks;
        RowVector longColumn = rowSra<8>(edges.longLane[0]), shortColumn = rowSra<8>(edges.shortLane[0]);
        if constexpr (SixteenBitColumns<Mode>) {
            longColumn = rowSra<16>(rowSll<16>(longColumn));
            shortColumn = rowSra<16>(rowSll<16>(shortColumn));
        }
        const RowMask longIsLeft = rowGreater(shortColumn, longColumn);
        const RowVector left = rowSelect(longIsLeft, longColumn, shortColumn);
        const RowVector right = rowSelect(longIsLeft, shortColumn, longColumn);
        RowMask draws =
            rowMaskAnd(rowGreater(rowSet1(rows), rowIota()), rowNotEqual(longColumn, shortColumn));
        draws = rowMaskAnd(draws,
                           rowMaskAnd(rowGreater(rowSet1(FrameWidth), left), rowGreater(right, rowSet1(0))));
        if (!rowAny(draws)) return false;
        const RowVector width = rowSelect(draws, rowSub(right, left), rowSet1(1));
        const RowVector skipped = rowMax(rowSub(rowSet1(0), left), rowSet1(0));
        const RowVector first = rowAdd(left, skipped);
        const RowVector end = rowSelect(draws, rowMin(right, rowSet1(FrameWidth)), rowSet1(0));
        g.count = rowSelect(draws, rowSub(end, first), rowSet1(0));
        // A block row's blocks cover its rows' pixels from the leftmost to the rightmost, from that
        // column on, or further left where the last block would reach beyond the row: every block
        // lies within columns 0 .. 799.
        const RowVector blockFirst = rowMinOfBlockRows(rowSelect(draws, first, rowSet1(FrameWidth)));
        const RowVector blockEnd = rowMaxOfBlockRows(end);
        const RowVector blockCount = rowSra<BlockColumnShift>(
            rowMax(rowAdd(rowSub(blockEnd, blockFirst), rowSet1(BlockColumns - 1)), rowSet1(0)));
        const RowVector column =
            rowMin(blockFirst, rowSub(rowSet1(FrameWidth), rowSll<BlockColumnShift>(blockCount)));
        g.lead = rowSub(first, column);
        rowStore(g.column, column);
        rowStore(g.blocks, blockCount);
        countWork<Pass>([&](Workload& w) {
            alignas(64) int32_t count[BlockLanes];
            rowStore(count, g.count);
            for (int r = 0; r < rows; ++r) {
                if (count[r] == 0) continue;
                ++w.spans;
                ++w.spanWidths[spanWidthClass(count[r])];
            }
        });
        eachValue<ValueCount<Mode>>([&](auto j) {
            constexpr BlockValue value = Mode::Values[j];
            const RowVector leftValue =
                rowSelect(longIsLeft, edges.longLane[value.lane], edges.shortLane[value.lane]);
            const RowVector rightValue =
                rowSelect(longIsLeft, edges.shortLane[value.lane], edges.longLane[value.lane]);
            RowVector start, step;
            if constexpr (value.rule == SpanRule::Truncated) {
                step = rowDivTrunc(rowSub(rightValue, leftValue), width);
                start = rowAdd(leftValue, rowMul(step, skipped));
            } else if constexpr (value.rule == SpanRule::Channel) {
                const RowVector l = rowSra<8>(leftValue), r = rowSra<8>(rightValue);
                step = rowDivTrunc(rowSll<8>(rowSub(r, l)), width);
                start = rowSll<8>(rowAdd(l, rowSra<8>(rowMul(step, skipped))));
            } else if constexpr (value.rule == SpanRule::Rounded) {
                step = rowDivRound(rowSub(rightValue, leftValue), width);
                start = rowAdd(leftValue, rowMul(step, skipped));
            } else {
                step = rowFloatStep(leftValue, rightValue, width);
                start = rowSelect(rowGreater(skipped, rowSet1(0)), rowFloatAdvance(leftValue, step, skipped),
                                  leftValue);
            }
            // Integer values start at the block row's first column, lead pixels before the row's first.
            if constexpr (value.rule != SpanRule::FloatDepth) start = rowSub(start, rowMul(g.lead, step));
            g.start[j] = start;
            g.step[j] = step;
        });
        return true;
    }

    // The blocks of block row B of a group (its rows y + B * BlockRows ..), column by column.
    template <class Pass, int B, class Mode>
    [[gnu::always_inline]] static void
    fillBlocks(const Mode& mode, const blocks::RowSpans<blocks::ValueCount<Mode>>& g, int y, int rows) {
        using namespace blocks;
        constexpr int N = ValueCount<Mode>;
        constexpr int Row0 = B * BlockRows;
        if (Row0 >= rows) return;
        const int columns = g.blocks[Row0];
        if (columns == 0) return;
        // The rows of the block row in the group; a part beyond them reads its last row's depths
        // and is never written (its lanes lie outside every span).
        const int here = std::min(rows - Row0, BlockRows);
        int rowOffset[BlockRows];
        eachPart([&](auto q) { rowOffset[q] = std::min<int>(q, here - 1) * FrameWidth; });
        const int origin = (y + Row0) * FrameWidth + g.column[Row0];
        // Lane (q, i) of a block: pixel k = BlockColumns * c + i - lead of row q at block column c.
        const RowVector partLane = rowPartIota();
        RowVector k = rowSub(partLane, rowSpreadRows<B>(g.lead));
        const RowVector countBiased = rowAdd(rowSpreadRows<B>(g.count), rowSet1(SignBit));
        RowVector value[N], columnSteps[N];
        [[maybe_unused]] FloatLanes floats{};
        eachValue<N>([&](auto j) {
            const RowVector step = rowSpreadRows<B>(g.step[j]);
            if constexpr (Mode::Values[j].rule == SpanRule::FloatDepth) {
                floats.start = rowSpreadRows<B>(g.start[j]);
                floats.step = step;
                floats.groupStep =
                    rowMulFloat(step, rowSet1(std::bit_cast<int32_t>(static_cast<float>(FloatDepthLanes))));
            } else {
                value[j] = rowAdd(rowSpreadRows<B>(g.start[j]), rowMul(partLane, step));
                columnSteps[j] = rowSll<BlockColumnShift>(step);
            }
        });
        for (int c = 0; c < columns; ++c) {
            const int at = origin + BlockColumns * c;
            if constexpr (FloatDepth<Mode>)
                value[0] = floatDepths<Mode>(floats, g, rowSpreadRows<B>(g.count), c, k);
            // Lanes within the row's pixels: 0 <= k < count, as one signed comparison of the
            // biased values (k below 0 becomes large).
            const RowMask covered = rowGreater(countBiased, rowAdd(k, rowSet1(SignBit)));
            BlockPart stored[BlockRows];
            eachPart([&](auto q) { stored[q] = partLoad(DepthBuffer + at + rowOffset[q]); });
            const RowVector storedDepths = blockFromParts(stored);
            const RowMask nearer = FloatDepth<Mode> ? rowGreaterFloat(storedDepths, value[0])
                                                    : rowGreater(storedDepths, value[0]);
            const RowMask pass = rowMaskAnd(covered, nearer);
            countWork<Pass>([&](Workload& w) {
                const int used = countSetBits(static_cast<uint32_t>(rowBits(covered)));
                ++w.blocks;
                w.blockLanesUsed += used;
                w.blockLanesEmpty += BlockLanes - used;
                countGroup(w, used, rowBits(pass));
            });
            if constexpr (PixelByPixel<Mode>) {
                if (rowAny(pass)) {
                    alignas(64) int32_t lanes[N][BlockLanes];
                    for (int j = 0; j < N; ++j) rowStore(lanes[j], value[j]);
                    eachPart([&](auto q) {
                        constexpr int Q = decltype(q)::value;
                        for (auto bits = static_cast<unsigned>(partBits(partMask<Q>(pass))); bits != 0;
                             bits &= bits - 1) {
                            const int i = std::countr_zero(bits);
                            int32_t pixel[N];
                            for (int j = 0; j < N; ++j) pixel[j] = lanes[j][Q * BlockColumns + i];
                            FrameBuffer[at + rowOffset[Q] + i] = mode.pixelColour(pixel);
                            DepthBuffer[at + rowOffset[Q] + i] = pixel[0];
                        }
                    });
                }
            } else if (rowAny(pass)) {
                eachPart([&](auto q) {
                    constexpr int Q = decltype(q)::value;
                    const PartMask m = partMask<Q>(pass);
                    const int bits = partBits(m);
                    BlockPart values[N];
                    for (int j = 0; j < N; ++j) values[j] = blockPart<Q>(value[j]);
                    __m128i colours[BlockColumns / QuarterLanes];
                    eachQuarter([&](auto i) {
                        constexpr int I = decltype(i)::value;
                        __m128i quarter[N];
                        for (int j = 0; j < N; ++j) quarter[j] = partQuarter<I>(values[j]);
                        colours[I] = mode.quarterColours(quarter, (bits >> (QuarterLanes * I)) & 15);
                    });
                    writePart(FrameBuffer + at + rowOffset[Q], DepthBuffer + at + rowOffset[Q], m,
                              partFromQuarters(colours), values[0]);
                });
            }
            eachValue<N>([&](auto j) {
                if constexpr (Mode::Values[j].rule != SpanRule::FloatDepth)
                    value[j] = rowAdd(value[j], columnSteps[j]);
            });
            k = rowAdd(k, rowSet1(BlockColumns));
        }
    }

    // The float depths of block column c (lanes at pixels k). Where the program's float span
    // ends with pixels one by one from a running sum (8 float lanes without masked tail), those
    // pixels are summed here too, one row to a block.
    template <class Mode>
    static RowVector floatDepths(blocks::FloatLanes& floats,
                                 [[maybe_unused]] const blocks::RowSpans<blocks::ValueCount<Mode>>& g,
                                 [[maybe_unused]] RowVector count, int c, RowVector k) {
        RowVector z = floats.at(c, k);
#if FACETLAB_FLOAT_DEPTH_LANES == 8 && !FACETLAB_MASKED_TAIL
        {
            static_assert(BlockLanes == 4,
                          "the serial remainder of eight float lanes is drawn one row to a block");
            // One row: every lane holds its count, and lane 0 pixel k0.
            const int pixels = _mm_cvtsi128_si32(count);
            const int serialFrom = pixels & ~7; // the first pixel after the groups of eight
            const int k0 = _mm_cvtsi128_si32(k);
            if (k0 + 3 >= serialFrom) {
                alignas(16) float lanes[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), z);
                const float step = _mm_cvtss_f32(_mm_castsi128_ps(floats.step));
                for (int i = 0; i < 4; ++i) {
                    const int pixel = k0 + i;
                    if (pixel == serialFrom)
                        floats.serial = lanes[i];
                    else if (pixel > serialFrom && pixel < pixels)
                        lanes[i] = floats.serial = floats.serial + step;
                }
                z = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
            }
        }
#endif
        return z;
    }
};
