// Mode 0: flat faces with 16.16 depth.
#include <gtest/gtest.h>

#include "raster/flat.h"
#include "support/raster_buffers.h"

namespace {

using FlatTriangle = IntegerDepthTest;

void drawSquareHalf(int depth, uint32_t colour) {
    drawFlatTriangle(cornerAt(100, 100, depth), cornerAt(140, 100, depth), cornerAt(100, 140, depth), colour);
}

TEST_F(FlatTriangle, EqualCornerDepthsStoreThatDepthAndOpaqueColour) {
    drawSquareHalf(1000, 0x00123456);
    for (int y = 100; y < 140; ++y) {
        for (int x = 100; x < 240 - y; ++x) {
            ASSERT_EQ(pixelAt(x, y), 0xFF123456u) << x << "," << y;
            ASSERT_EQ(depthAt(x, y), 65536000) << x << "," << y;
        }
        EXPECT_EQ(pixelAt(240 - y, y), 0u) << "right end of row " << y;
    }
    EXPECT_EQ(drawnRange(140), (DrawnRange{-1, -1}));
}

TEST_F(FlatTriangle, DepthLimitOfTheClearedBuffer) {
    const struct {
        int depth;
        bool drawn;
    } cases[] = {{5000, false}, {5001, false}, {32767, false}, {4999, true}, {-32768, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        clearBuffers(0, FixedDepthClear);
        drawSquareHalf(c.depth, 0x00FF00);
        EXPECT_EQ(pixelAt(110, 110), c.drawn ? 0xFF00FF00u : 0u);
    }
}

TEST_F(FlatTriangle, EarlierFaceKeepsTies) {
    drawSquareHalf(1200, 0x0000AA);
    drawSquareHalf(1200, 0x00BB00);
    EXPECT_EQ(pixelAt(110, 110), 0xFF0000AAu);
    drawSquareHalf(1199, 0x00BB00);
    EXPECT_EQ(pixelAt(110, 110), 0xFF00BB00u);
}

TEST_F(FlatTriangle, EdgeDepthStepIsSixteenBitDifferenceScaled) {
    // Depth 0 at the top, 3 at row 7: step (3 * 65536) / 7 = 28086 per row along the long edge.
    drawFlatTriangle(cornerAt(0, 0, 0), cornerAt(50, 0, 0), cornerAt(0, 7, 3), 0x123456);
    for (int y = 0; y < 7; ++y) EXPECT_EQ(depthAt(0, y), 28086 * y) << "row " << y;
}

TEST_F(FlatTriangle, SpanWidthsDrawTheSamePixelsInEveryProgram) {
    // From 1000.0 to 1001.0 - 2^-16 in 16.16: the step is 65535 / width, truncated.
    const struct {
        int width;
        int32_t step;
    } cases[] = {{1, 65535}, {2, 32767}, {3, 21845}, {4, 16383}, {5, 13107}, {7, 9362}, {8, 8191}, {9, 7281}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        clearBuffers(0, FixedDepthClear);
        drawFlatSpan(50, 200, 200 + c.width, 65536000, 65536000 + 65535, 0xFF102030);
        EXPECT_EQ(drawnRange(50), (DrawnRange{200, 200 + c.width - 1}));
        for (int k = 0; k < c.width; ++k) {
            EXPECT_EQ(pixelAt(200 + k, 50), 0xFF102030u) << "pixel " << k;
            EXPECT_EQ(depthAt(200 + k, 50), 65536000 + k * c.step) << "pixel " << k;
        }
    }
}

} // namespace
