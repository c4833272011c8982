// Access to the frame and depth buffers for rasterizer tests, and a fixture that resets them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>

#include "frame/frame.h"
#include "raster/skeleton.h"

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
