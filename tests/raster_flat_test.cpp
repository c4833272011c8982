// Mode 0: flat faces with 16.16 depth.
#include <gtest/gtest.h>

#include <utility>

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
    // From 1000.0 to 1001.0 - 2^-16 in 16.16: the step is 65535 / width, truncated. Row 50's
    // right end is on a long edge from depth 1000 (row 47) to 1002 (row 53), three steps of
    // (2 * 65536) / 6 = 21845 down: 1000.0 + 65535 / 65536. Its left end is the middle corner.
    const struct {
        int width;
        int32_t step;
    } cases[] = {{1, 65535}, {2, 32767}, {3, 21845}, {4, 16383}, {5, 13107}, {7, 9362}, {8, 8191},
                 {9, 7281},  {15, 4369}, {16, 4095}, {17, 3855}, {31, 2114}, {33, 1985}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        clearBuffers(0, FixedDepthClear);
        const int right = 200 + c.width;
        drawFlatTriangle(cornerAt(right, 47, 1000), cornerAt(200, 50, 1000), cornerAt(right, 53, 1002),
                         0xFF102030);
        EXPECT_EQ(drawnRange(50), (DrawnRange{200, 200 + c.width - 1}));
        for (int k = 0; k < c.width; ++k) {
            EXPECT_EQ(pixelAt(200 + k, 50), 0xFF102030u) << "pixel " << k;
            EXPECT_EQ(depthAt(200 + k, 50), 65536000 + k * c.step) << "pixel " << k;
        }
    }
}

// Every pixel of a span decides alone, in whichever group (full or last) and lane it falls: stored
// depths alternately nearer and farther leave every other pixel, and nothing beside the span is
// touched, also where the span ends at the last column of the last row (the end of the buffers).
TEST_F(FlatTriangle, EveryPixelOfEveryGroupDecidesAloneAndNothingBesideTheSpanIsTouched) {
    constexpr uint32_t Background = 0x0A0B0C0D;
    for (int width = 1; width <= 40; ++width) {
        for (const auto& [y, left] : {std::pair{100, 300}, std::pair{449, FrameWidth - width}}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " row " << y);
            clearBuffers(Background, FixedDepthClear);
            const int32_t depth = 1000 * 65536; // equal ends: every pixel at exactly this depth
            for (int k = 0; k < width; ++k) depthAt(left + k, y) = k % 3 == 1 ? depth : depth + 1;
            const RowTriangle row =
                rowTriangle(y, left, cornerAt(0, 0, 1000), left + width, cornerAt(0, 0, 1000));
            drawFlatTriangle(row.a, row.b, row.c, 0x00102030);
            for (int k = 0; k < width; ++k) {
                const bool drawn = k % 3 != 1; // equal depth fails
                EXPECT_EQ(pixelAt(left + k, y), drawn ? 0xFF102030u : Background) << "pixel " << k;
                EXPECT_EQ(depthAt(left + k, y), depth) << "pixel " << k; // drawn or kept
            }
            const int first = y * FrameWidth + left, end = first + width;
            for (int i = 0; i < FramePixels; ++i) {
                if (i >= first && i < end) continue;
                ASSERT_EQ(FrameBuffer[i], Background) << "pixel " << i;
                ASSERT_EQ(DepthBuffer[i], FixedDepthClear) << "pixel " << i;
            }
        }
    }
}

} // namespace
