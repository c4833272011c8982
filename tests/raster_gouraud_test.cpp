// Mode 1: colour channels and depth interpolated in 24.8.
#include <gtest/gtest.h>

#include <vector>

#include "raster/gouraud.h"
#include "support/raster_buffers.h"

namespace {

using Gouraud = IntegerDepthTest;

uint32_t blueAt(int x, int y) {
    return pixelAt(x, y) & 0xFF;
}

ScreenVertex shaded(int x, int y, int depth, int blue, int green, int red) {
    ScreenVertex c = cornerAt(x, y, depth);
    c.blue = static_cast<int16_t>(blue);
    c.green = static_cast<int16_t>(green);
    c.red = static_cast<int16_t>(red);
    return c;
}

// Row y alone, from column xLong with longEnd's depth and channels to xShort with shortEnd's.
void drawRow(int y, int xLong, ScreenVertex longEnd, int xShort, ScreenVertex shortEnd) {
    const RowTriangle row = rowTriangle(y, xLong, longEnd, xShort, shortEnd);
    drawGouraudTriangle(row.a, row.b, row.c);
}

TEST_F(Gouraud, BlueRampOverFourPixels) {
    // Step (255 * 256) / 4 = 16320: blues 0, 63, 127, 191; the right end's colour is never drawn.
    drawRow(5, 0, shaded(0, 0, 1000, 0, 0, 0), 4, shaded(0, 0, 1000, 255, 0, 0));
    const uint32_t expected[] = {0xFF000000, 0xFF00003F, 0xFF00007F, 0xFF0000BF};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(x, 5), expected[x]) << "column " << x;
    EXPECT_EQ(pixelAt(4, 5), 0u);
}

TEST_F(Gouraud, LeftClipAdvancesByWholeColourSteps) {
    // From -1 (blue 2) to 255 (blue 0): step -2, the clipped start 2 + (-2 >> 8) = 1. Column 0
    // gets blue 1; from column 1 on the values fall to 0 and then below it, drawn as 0.
    drawRow(7, 255, shaded(0, 0, 1000, 0, 0, 0), -1, shaded(0, 0, 1000, 2, 0, 0));
    EXPECT_EQ(pixelAt(0, 7), 0xFF000001u);
    for (int x = 1; x < 255; ++x) ASSERT_EQ(pixelAt(x, 7), 0xFF000000u) << "column " << x;
    EXPECT_EQ(pixelAt(255, 7), 0u);
}

TEST_F(Gouraud, SpanWidthsOneToEightDrawTheSamePixelsInEveryProgram) {
    // Left end (blue 10, green 200, red 0, depth 1000.0) to right end (250, 0, 255, 1001.0):
    // pixel k is (channel_left * 256 + k * ((difference * 256) / w)) >> 8, depth likewise in 24.8.
    const ScreenVertex left = shaded(0, 0, 1000, 10, 200, 0), right = shaded(0, 0, 1001, 250, 0, 255);
    for (int w = 1; w <= 8; ++w) {
        SCOPED_TRACE(w);
        clearBuffers(0, FixedDepthClear);
        drawRow(9, 100, left, 100 + w, right);
        const int32_t blueStep = (240 * 256) / w, greenStep = (-200 * 256) / w, redStep = (255 * 256) / w;
        const int32_t depthStep = 256 / w;
        for (int k = 0; k < w; ++k) {
            const uint32_t blue = (10 * 256 + k * blueStep) >> 8;
            const uint32_t green = (200 * 256 + k * greenStep) >> 8;
            const uint32_t red = (k * redStep) >> 8;
            EXPECT_EQ(pixelAt(100 + k, 9), 0xFF000000u | red << 16 | green << 8 | blue) << "pixel " << k;
            EXPECT_EQ(depthAt(100 + k, 9), 256000 + k * depthStep) << "pixel " << k;
        }
        EXPECT_EQ(drawnRange(9), (DrawnRange{100, 100 + w - 1}));
    }
}

TEST_F(Gouraud, SharedCornerColourFillsTheFaceWithExactlyThatColour) {
    drawGouraudTriangle(shaded(-30, 10, 500, 17, 34, 51), shaded(400, 60, 900, 17, 34, 51),
                        shaded(90, 300, 1500, 17, 34, 51));
    int drawn = 0;
    for (int i = 0; i < FramePixels; ++i) {
        if (FrameBuffer[i] == 0) continue;
        ++drawn;
        ASSERT_EQ(FrameBuffer[i], 0xFF332211u) << "pixel " << i;
    }
    EXPECT_GT(drawn, 10000);
}

TEST_F(Gouraud, EdgeChannelsReachTheSpanWithoutFractions) {
    // Long edge from (0, 0) blue 0 to (0, 4) blue 3: 192 per row, so rows 1, 2, 3 start from
    // blue 0, 1, 2 (not 0.75, 1.5, 2.25); the short edge carries blue 0 from (0, 0) to (8, 4).
    drawGouraudTriangle(shaded(0, 0, 100, 0, 0, 0), shaded(8, 4, 100, 0, 0, 0), shaded(0, 4, 100, 3, 0, 0));
    const std::vector<uint32_t> rows[] = {{}, {0, 0}, {1, 0, 0, 0}, {2, 1, 1, 1, 0, 0}};
    for (int y = 0; y < 4; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(drawnRange(y),
                  (DrawnRange{rows[y].empty() ? -1 : 0, static_cast<int>(rows[y].size()) - 1}));
        for (size_t x = 0; x < rows[y].size(); ++x) EXPECT_EQ(blueAt(static_cast<int>(x), y), rows[y][x]);
    }
}

TEST_F(Gouraud, DepthIsTwentyFourEightAndTiesFail) {
    drawGouraudTriangle(shaded(0, 0, 1000, 1, 2, 3), shaded(40, 0, 1000, 1, 2, 3),
                        shaded(0, 40, 1000, 1, 2, 3));
    EXPECT_EQ(depthAt(5, 5), 256000);
    drawGouraudTriangle(shaded(0, 0, 1000, 9, 9, 9), shaded(40, 0, 1000, 9, 9, 9),
                        shaded(0, 40, 1000, 9, 9, 9));
    EXPECT_EQ(pixelAt(5, 5), 0xFF030201u);
}

} // namespace
