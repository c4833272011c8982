// Access to the frame and depth buffers for rasterizer tests, and a fixture that resets them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "frame/frame.h"
#include "raster/skeleton.h"

// What the tests fill the colour buffer with before drawing: no mode draws it (its alpha is not
// 0xFF), so every pixel left so was not drawn.
inline constexpr uint32_t Untouched = 0x5A5A5A5Au;

inline uint32_t& pixelAt(int x, int y) {
    return FrameBuffer[y * FrameWidth + x];
}
inline int32_t& depthAt(int x, int y) {
    return DepthBuffer[y * FrameWidth + x];
}
inline uint32_t floatDepthBitsAt(int x, int y) {
    return static_cast<uint32_t>(depthAt(x, y));
}

inline void clearBuffers(uint32_t colour, int32_t depth) {
    std::fill_n(FrameBuffer, FramePixels, colour);
    std::fill_n(DepthBuffer, FramePixels, depth);
}

inline ScreenVertex cornerAt(int x, int y, int depth = 0) {
    ScreenVertex c{};
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.depth = static_cast<int16_t>(depth);
    return c;
}

// A triangle that draws one row of a span: the tests reach a mode's span through its triangle
// routine, as the frame does.
struct RowTriangle {
    ScreenVertex a, b, c;
};

// Corners a and b on row y, at columns xLong and xShort, and c one row below a: the walk starts
// the long edge (a to c) at a and the short edge (b to c) at b and draws row y alone, before any
// step, so that the span's long end has exactly a's attributes and its short end b's (each
// integer attribute 256 times the corner's value in 24.8).
inline RowTriangle rowTriangle(int y, int xLong, ScreenVertex longEnd, int xShort, ScreenVertex shortEnd) {
    longEnd.x = static_cast<int16_t>(xLong);
    longEnd.y = static_cast<int16_t>(y);
    shortEnd.x = static_cast<int16_t>(xShort);
    shortEnd.y = static_cast<int16_t>(y);
    ScreenVertex below = longEnd;
    below.y = static_cast<int16_t>(y + 1);
    return {longEnd, shortEnd, below};
}

// The row of mode 9 from column xLong with float depth depthLong to xShort with depthShort.
inline RowTriangle floatDepthRow(int y, int xLong, float depthLong, int xShort, float depthShort) {
    ScreenVertex longEnd{}, shortEnd{};
    longEnd.floatDepth = depthLong;
    shortEnd.floatDepth = depthShort;
    return rowTriangle(y, xLong, longEnd, xShort, shortEnd);
}

// A 24.8 span end with a fraction, for the modes whose edge step of a 16-bit attribute is the
// truncated (corner difference * 256) / dy: a long edge from row -255 (value top) to row 1
// (value bottom) steps by exactly bottom - top per row (dy = 256), so on row 0, 255 steps down,
// it holds 256 * top + 255 * (bottom - top). For a value t: bottom = t >> 8 and top = bottom +
// (t & 255).
struct SteppedEnds {
    int16_t top, bottom;
};
inline SteppedEnds steppedTo(int32_t t) {
    return {static_cast<int16_t>((t >> 8) + (t & 255)), static_cast<int16_t>(t >> 8)};
}
// Row 0 alone, its long end at column xLong with the values steppedTo put into top (row -255) and
// bottom (row 1), its short end at column xShort with exactly shortEnd's attributes. The rows above
// the screen are skipped, the edges advanced past them at once.
inline RowTriangle steppedRowTriangle(int xLong, ScreenVertex top, ScreenVertex bottom, int xShort,
                                      ScreenVertex shortEnd) {
    top.x = bottom.x = static_cast<int16_t>(xLong);
    top.y = -255;
    bottom.y = 1;
    shortEnd.x = static_cast<int16_t>(xShort);
    shortEnd.y = 0;
    return {top, shortEnd, bottom};
}

// Black frame and the depth clear of the integer depth modes.
struct IntegerDepthTest : ::testing::Test {
    void SetUp() override { clearBuffers(0, FixedDepthClear); }
};

// Black frame and the float depth clear of mode 9.
struct FloatDepthTest : ::testing::Test {
    void SetUp() override { clearBuffers(0, static_cast<int32_t>(FloatDepthClearBits)); }
};

// Columns of row y whose pixel differs from `background`, as [first, last]; {-1, -1} if none.
struct DrawnRange {
    int first, last;
    bool operator==(const DrawnRange&) const = default;
};
inline DrawnRange drawnRange(int y, uint32_t background = 0) {
    DrawnRange r{-1, -1};
    for (int x = 0; x < FrameWidth; ++x) {
        if (pixelAt(x, y) == background) continue;
        if (r.first < 0) r.first = x;
        r.last = x;
    }
    return r;
}
inline void PrintTo(const DrawnRange& r, std::ostream* os) {
    *os << "[" << r.first << ", " << r.last << "]";
}

// The triangle (0, 0), (8, 0), (0, 8) covers rows 0..7, each left of its right end: every
// covered pixel holds `colour` and `depth`, the rest of the 10 x 9 corner keeps `background`
// and the integer depth clear.
inline void expectCornerTriangle(uint32_t colour, int32_t depth, uint32_t background) {
    for (int y = 0; y <= 8; ++y) {
        for (int x = 0; x <= 9; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            const bool covered = y < 8 && x < 8 - y;
            EXPECT_EQ(pixelAt(x, y), covered ? colour : background);
            EXPECT_EQ(depthAt(x, y), covered ? depth : FixedDepthClear);
        }
    }
}
