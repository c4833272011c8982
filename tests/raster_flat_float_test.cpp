// Mode 9: flat faces with float depth; lane width 16 in the AVX-512 program, 8 in the AVX2 and AVX
// programs (the AVX program with a serial remainder), 4 in the others.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "raster/flat_float.h"
#include "support/raster_buffers.h"

namespace {

// Row y alone, from column xLong with depth depthLong to xShort with depthShort.
void drawRow(int y, int xLong, float depthLong, int xShort, float depthShort, uint32_t colour) {
    const RowTriangle row = floatDepthRow(y, xLong, depthLong, xShort, depthShort);
    drawFlatTriangleFloatDepth(row.a, row.b, row.c, colour);
}

using FloatFlat = FloatDepthTest;

float fromBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

void expectDepthBits(int y, int left, const std::vector<uint32_t>& bits) {
    for (size_t k = 0; k < bits.size(); ++k) {
        EXPECT_EQ(floatDepthBitsAt(left + static_cast<int>(k), y), bits[k]) << "pixel " << k;
        EXPECT_EQ(pixelAt(left + static_cast<int>(k), y), 0xFF445566u) << "pixel " << k;
    }
    EXPECT_EQ(pixelAt(left + static_cast<int>(bits.size()), y), 0u);
}

// Span from 1.0 to 2.0 over 5 pixels, step 0.2f.
const std::vector<uint32_t> WidthFiveFourLanes = {0x3f800000, 0x3f99999a, 0x3fb33333, 0x3fcccccd, 0x3fe66666};
// All five are remainder pixels: each the previous depth + step.
const std::vector<uint32_t> WidthFiveSerial = {0x3f800000, 0x3f99999a, 0x3fb33334, 0x3fccccce, 0x3fe66668};
// Span from 1.0 to 2.0 over 7 pixels, step 0x3e124925: one group, then lanes 0, 1, 2 after one
// group step; or seven serial pixels.
const std::vector<uint32_t> WidthSevenFourLanes = {0x3f800000, 0x3f924925, 0x3fa49249, 0x3fb6db6e,
                                                   0x3fc92492, 0x3fdb6db8, 0x3fedb6dc};
const std::vector<uint32_t> WidthSevenSerial = {0x3f800000, 0x3f924925, 0x3fa4924a, 0x3fb6db6f,
                                                0x3fc92494, 0x3fdb6db9, 0x3fedb6de};
// Span from 1.0 to 2.0 over 12 pixels, step 0x3daaaaab.
const std::vector<uint32_t> WidthTwelveFourLanes = {0x3f800000, 0x3f8aaaab, 0x3f955555, 0x3fa00000,
                                                    0x3faaaaab, 0x3fb55556, 0x3fc00000, 0x3fcaaaab,
                                                    0x3fd55556, 0x3fe00001, 0x3feaaaab, 0x3ff55556};
// One group of eight, then lane 0 + 8 steps and one serial step further.
const std::vector<uint32_t> WidthTwelveEightLanes = {0x3f800000, 0x3f8aaaab, 0x3f955555, 0x3fa00000,
                                                     0x3faaaaab, 0x3fb55556, 0x3fc00000, 0x3fcaaaab,
                                                     0x3fd55556, 0x3fe00001, 0x3feaaaac, 0x3ff55557};

// The AVX2 and AVX-512 programs draw the last group through a mask: every pixel takes its lane's
// value, left + step * i, plus as many group steps as lie before it. Up to a span of 8 both agree;
// pixel 5 of width 7 is left + step * 5, where the four-lane programs add four steps to lane 1.
const std::vector<uint32_t> WidthSevenWideLanes = {0x3f800000, 0x3f924925, 0x3fa49249, 0x3fb6db6e,
                                                   0x3fc92492, 0x3fdb6db7, 0x3fedb6dc};
// One group of eight, then lanes 0 to 3 after one group step (eight steps in one addition).
const std::vector<uint32_t> WidthTwelveEightMaskedLanes = {0x3f800000, 0x3f8aaaab, 0x3f955555, 0x3fa00000,
                                                           0x3faaaaab, 0x3fb55556, 0x3fc00000, 0x3fcaaaab,
                                                           0x3fd55556, 0x3fe00000, 0x3feaaaaa, 0x3ff55556};
// All twelve in the lanes of one group of sixteen.
const std::vector<uint32_t> WidthTwelveSixteenLanes = {0x3f800000, 0x3f8aaaab, 0x3f955555, 0x3fa00000,
                                                       0x3faaaaab, 0x3fb55556, 0x3fc00000, 0x3fcaaaab,
                                                       0x3fd55556, 0x3fe00000, 0x3feaaaab, 0x3ff55556};
// Span from 1.0 to 2.0 over 20 pixels, step 0x3d4ccccd: groups of 8 (8 + 8 + 4) against groups of
// 16 (16 + 4).
const std::vector<uint32_t> WidthTwentyEightMaskedLanes = {
    0x3f800000, 0x3f866666, 0x3f8ccccd, 0x3f933333, 0x3f99999a, 0x3fa00000, 0x3fa66666,
    0x3faccccd, 0x3fb33333, 0x3fb99999, 0x3fc00000, 0x3fc66666, 0x3fcccccd, 0x3fd33333,
    0x3fd99999, 0x3fe00000, 0x3fe66666, 0x3feccccc, 0x3ff33333, 0x3ff99999};
const std::vector<uint32_t> WidthTwentySixteenLanes = {
    0x3f800000, 0x3f866666, 0x3f8ccccd, 0x3f933333, 0x3f99999a, 0x3fa00000, 0x3fa66666,
    0x3faccccd, 0x3fb33333, 0x3fb9999a, 0x3fc00000, 0x3fc66666, 0x3fcccccd, 0x3fd33334,
    0x3fd9999a, 0x3fe00000, 0x3fe66666, 0x3feccccc, 0x3ff33334, 0x3ff9999a};

const std::vector<uint32_t>& expectedWidthFive() {
    return FloatDepthLanes == 8 && !UsesMaskedTail ? WidthFiveSerial : WidthFiveFourLanes;
}
const std::vector<uint32_t>& expectedWidthSeven() {
    if (UsesMaskedTail) return WidthSevenWideLanes;
    return FloatDepthLanes == 8 ? WidthSevenSerial : WidthSevenFourLanes;
}
const std::vector<uint32_t>& expectedWidthTwelve() {
    if (UsesMaskedTail) return FloatDepthLanes == 16 ? WidthTwelveSixteenLanes : WidthTwelveEightMaskedLanes;
    return FloatDepthLanes == 8 ? WidthTwelveEightLanes : WidthTwelveFourLanes;
}

TEST_F(FloatFlat, LaneDepthsFollowTheProgramsLaneWidth) {
    drawRow(10, 0, 1.0f, 5, 2.0f, 0x00445566);
    expectDepthBits(10, 0, expectedWidthFive());
    drawRow(11, 7, 2.0f, 0, 1.0f, 0x00445566); // long end right
    expectDepthBits(11, 0, expectedWidthSeven());
    drawRow(12, 0, 1.0f, 12, 2.0f, 0x00445566);
    expectDepthBits(12, 0, expectedWidthTwelve());
    if (UsesMaskedTail) {
        drawRow(13, 0, 1.0f, 20, 2.0f, 0x00445566);
        expectDepthBits(13, 0, FloatDepthLanes == 16 ? WidthTwentySixteenLanes : WidthTwentyEightMaskedLanes);
    }
}

TEST_F(FloatFlat, LeftClipAdvancesByOneMultiplication) {
    // -3 to 9 from 1.0 to 2.0: depth_left = 1.0 + 3 * 0x3daaaaab = 1.25 exactly, where three
    // additions would give 0x3fa00001. The nine pixels agree in every program.
    drawRow(20, -3, 1.0f, 9, 2.0f, 0x00445566);
    expectDepthBits(20, 0,
                    {0x3fa00000, 0x3faaaaab, 0x3fb55555, 0x3fc00000, 0x3fcaaaab, 0x3fd55556, 0x3fe00000,
                     0x3feaaaab, 0x3ff55556});
}

TEST_F(FloatFlat, EqualDepthFailsInGroupsAndRemainder) {
    const std::vector<uint32_t>& depths = expectedWidthTwelve();
    for (size_t k = 0; k < depths.size(); ++k)
        depthAt(static_cast<int>(k), 30) = static_cast<int32_t>(depths[k]);
    drawRow(30, 0, 1.0f, 12, 2.0f, 0x00445566);
    EXPECT_EQ(drawnRange(30), (DrawnRange{-1, -1}));
    // One unit in the last place farther away, and every pixel passes.
    for (size_t k = 0; k < depths.size(); ++k)
        depthAt(static_cast<int>(k), 30) = static_cast<int32_t>(depths[k] + 1);
    drawRow(30, 0, 1.0f, 12, 2.0f, 0x00445566);
    expectDepthBits(30, 0, depths);
}

TEST_F(FloatFlat, DepthLimitOfTheClearedBuffer) {
    const struct {
        float depth;
        bool drawn;
    } cases[] = {{fromBits(FloatDepthClearBits), false},
                 {6000.1f, false},
                 {1e30f, false},
                 {INFINITY, false},
                 {NAN, false},
                 {fromBits(FloatDepthClearBits - 1), true},
                 {6000.0f, true},
                 {-1e30f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        clearBuffers(0, static_cast<int32_t>(FloatDepthClearBits));
        ScreenVertex a = cornerAt(100, 100), b = cornerAt(160, 100), d = cornerAt(100, 160);
        a.floatDepth = b.floatDepth = d.floatDepth = c.depth;
        drawFlatTriangleFloatDepth(a, b, d, 0x00000000);
        EXPECT_EQ(pixelAt(110, 110), c.drawn ? 0xFF000000u : 0u);
    }
}

TEST_F(FloatFlat, EqualCornerDepthsStoreExactlyThatDepth) {
    ScreenVertex a = cornerAt(-20, 3), b = cornerAt(300, 40), c = cornerAt(37, 250);
    a.floatDepth = b.floatDepth = c.floatDepth = 1234.567f;
    drawFlatTriangleFloatDepth(a, b, c, 0x00102030);
    int drawn = 0;
    for (int i = 0; i < FramePixels; ++i) {
        if (FrameBuffer[i] == 0) continue;
        ++drawn;
        ASSERT_EQ(FrameBuffer[i], 0xFF102030u);
        ASSERT_EQ(std::bit_cast<float>(DepthBuffer[i]), 1234.567f) << "pixel " << i;
    }
    EXPECT_GT(drawn, 10000);
}

TEST_F(FloatFlat, EdgeDepthAccumulatesRowByRowFromAboveTheScreen) {
    // Long edge at column 0 from row -5 (1.0) to row 10 (2.0): step 1/15 rounded, 0x3d888889, and
    // row y holds y + 5 float additions of it, also for the rows above the screen.
    ScreenVertex top = cornerAt(0, -5), right = cornerAt(20, 10), bottom = cornerAt(0, 10);
    top.floatDepth = 1.0f;
    right.floatDepth = 1.5f;
    bottom.floatDepth = 2.0f;
    drawFlatTriangleFloatDepth(top, right, bottom, 0);
    const uint32_t rows[] = {0x3faaaaad, 0x3fb33336, 0x3fbbbbbf, 0x3fc44448, 0x3fccccd1,
                             0x3fd5555a, 0x3fdddde3, 0x3fe6666c, 0x3feeeef5, 0x3ff7777e};
    for (int y = 0; y < 10; ++y) EXPECT_EQ(floatDepthBitsAt(0, y), rows[y]) << "row " << y;
}

} // namespace
