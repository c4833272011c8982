#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/textures.h"
#include "raster/env_texture.h"
#include "raster/reciprocal.h"
#include "support/raster_buffers.h"

namespace {

constexpr uint32_t Untouched = 0x5A5A5A5A;
constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Red = 0x00FF0000;
constexpr uint32_t Spot = 0xFF3264C8; // blue 200, green 100, red 50, alpha 255

// Coordinates in 24.8.
EnvTextureEdge edge(int32_t u, int32_t v, int32_t envU, int32_t envV, int32_t depth) {
    return {{0, depth, u, v, envU, envV}};
}
uint32_t& pixel(int x, int y) {
    return FrameBuffer[y * FrameWidth + x];
}
int32_t& depth(int x, int y) {
    return DepthBuffer[y * FrameWidth + x];
}

// The pixel of stripe texel (row, column) under spot texel (envRow, envColumn):
// (stripe byte * spot byte) >> 8 for each of the four bytes.
uint32_t productOf(int row, int column, int envRow, int envColumn) {
    const uint32_t a = StripeTexture[row * 512 + column], b = SpotMap[envRow * 512 + envColumn];
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((a >> shift & 0xFF) * (b >> shift & 0xFF)) >> 8) << shift;
    return out;
}

class EnvTextureRaster : public ::testing::Test {
  protected:
    void SetUp() override {
        std::fill(FrameBuffer, FrameBuffer + FramePixels, Untouched);
        std::fill(DepthBuffer, DepthBuffer + FramePixels, FixedDepthClear);
        std::fill(StripeTexture, StripeTexture + TableEntries, White);
        std::fill(SpotMap, SpotMap + TableEntries, Spot);
        UseExactReciprocal = false;
    }
    void TearDown() override { UseExactReciprocal = false; }
    // Distinct bytes in every texel of both tables, so a pixel tells which two it was made of.
    static void fillPatterns() {
        for (int i = 0; i < TableEntries; ++i) {
            StripeTexture[i] = static_cast<uint32_t>(i) * 2654435761u;
            SpotMap[i] = static_cast<uint32_t>(i) * 2246822519u + 0x9E3779B9u;
        }
    }
};

// Five pixels: a group of four and one single pixel, both forming the same product.
TEST_F(EnvTextureRaster, MultipliesStripeAndSpotBytes) {
    struct Case {
        const char* name;
        uint32_t stripe, expected;
    };
    const Case cases[] = {{"white stripe", White, 0xFE3163C7}, {"red stripe", Red, 0x00310000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StripeTexture[3 * 512 + 5] = c.stripe;
        const EnvTextureEdge e = edge(5 * 256, 3 * 256, 9 * 256, 7 * 256, 100 * 256);
        drawEnvTextureSpan(2, 10, 15, e, e);
        for (int x = 10; x < 15; ++x) EXPECT_EQ(pixel(x, 2), c.expected) << x;
        EXPECT_EQ(pixel(15, 2), Untouched);
    }
}

TEST_F(EnvTextureRaster, GroupAcrossAStripeBoundaryGivesEachPixelItsOwnProduct) {
    StripeTexture[2] = StripeTexture[3] = Red;
    drawEnvTextureSpan(0, 0, 4, edge(0, 0, 0, 0, 256), edge(4 * 256, 0, 0, 0, 256));
    const uint32_t expected[4] = {0xFE3163C7, 0xFE3163C7, 0x00310000, 0x00310000};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(x, 0), expected[x]) << x;
}

// A group and two single pixels. Coordinate steps round to nearest: 1541 / 6 = 256.83 gives
// 257 and -257; the depth step truncates: 2105 / 6 = 350.83 gives 350.
TEST_F(EnvTextureRaster, SixPixelSpanRoundsCoordinateStepsAndTruncatesTheDepthStep) {
    fillPatterns();
    drawEnvTextureSpan(4, 26, 20, edge(255 + 1541, 266, 10 * 256 - 1541, 522, 256000 + 2105),
                       edge(255, 266, 10 * 256, 522, 256000));
    const int column[6] = {0, 2, 3, 4, 5, 6};
    const int envColumn[6] = {10, 8, 7, 6, 5, 4};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pixel(20 + k, 4), productOf(1, column[k], 2, envColumn[k])) << k;
        EXPECT_EQ(depth(20 + k, 4), 256000 + 350 * k) << k;
    }
    EXPECT_EQ(pixel(26, 4), Untouched);
}

TEST_F(EnvTextureRaster, ClippedSpanKeepsTheUnclippedValues) {
    fillPatterns();
    drawEnvTextureSpan(0, -10, 5, edge(0, 0, 3 * 256, 0, 1000 * 256),
                       edge(150 * 256, 0, 3 * 256, 30 * 256, 1015 * 256));
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixel(x, 0), productOf(0, 100 + 10 * x, 20 + 2 * x, 3)) << x;
        EXPECT_EQ(depth(x, 0), (1010 + x) * 256) << x;
    }
    EXPECT_EQ(pixel(5, 0), Untouched);
}

// Stored depths: equal, nearer, farther, equal | equal. Only lane 2 passes.
TEST_F(EnvTextureRaster, WritesOnlyPixelsWhoseStoredDepthIsFarther) {
    const int32_t z = 3000 * 256;
    const int32_t stored[5] = {z, z - 5, z + 1, z, z};
    std::copy(stored, stored + 5, &depth(0, 6));
    const EnvTextureEdge e = edge(0, 0, 0, 0, z);
    drawEnvTextureSpan(6, 0, 5, e, e);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(pixel(k, 6), k == 2 ? 0xFE3163C7u : Untouched) << k;
        EXPECT_EQ(depth(k, 6), k == 2 ? z : stored[k]) << k;
    }
}

// Coordinates a little below 0 wrap the whole index: column -1 is the previous row's last
// texel, row -1 is row 511.
TEST_F(EnvTextureRaster, SpotIndexWrapsBelowZero) {
    struct Case {
        int32_t envU, envV;
        int envRow, envColumn;
    };
    const Case cases[] = {{-1, 5 * 256, 4, 511}, {3 * 256, -1, 511, 3}};
    for (const Case& c : cases) {
        SetUp();
        fillPatterns();
        const EnvTextureEdge e = edge(256, 0, c.envU, c.envV, 256);
        drawEnvTextureSpan(0, 0, 1, e, e);
        EXPECT_EQ(pixel(0, 0), productOf(0, 1, c.envRow, c.envColumn));
    }
}

// x and depth step exactly; the coordinates by difference * 255 / dy, rounded to nearest even,
// with each 16-bit coordinate zero-extended (-1 is 65535).
TEST_F(EnvTextureRaster, EdgeStepsScaleCoordinatesBy255) {
    UseExactReciprocal = true;
    struct Case {
        const char* name;
        int16_t from[6], to[6]; // x, depth, u, v, envU, envV
        int32_t dy;
        int32_t step[6];
    };
    const Case cases[] = {
        {"u rises by 100 in 4 rows",
         {10, 100, 128, 200, 0, 510},
         {30, 104, 228, 100, 4, 510},
         4,
         {1280, 256, 6375, -6375, 255, 0}},
        {"halves round to even",
         {0, 0, 0, 0, -1, 0},
         {3, -1, 1, 3, 0, 0},
         2,
         {384, -128, 128, 382, -8355712, 0}},
        {"no rows", {0, 0, 0, 0, 0, 0}, {5, 5, 5, 5, 5, 5}, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenVertex from{}, to{};
        int16_t* fromFields[6] = {&from.x, &from.depth, &from.u, &from.v, &from.envU, &from.envV};
        int16_t* toFields[6] = {&to.x, &to.depth, &to.u, &to.v, &to.envU, &to.envV};
        for (int i = 0; i < 6; ++i) *fromFields[i] = c.from[i], *toFields[i] = c.to[i];
        const EnvTextureEdge s = envTextureEdgeStep(from, to, c.dy);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(s.v[i], c.step[i]) << i;
    }
}

// The processor's estimate of 1/4 moves the coordinate step by at most a few units.
TEST_F(EnvTextureRaster, EdgeStepWithTheReciprocalEstimate) {
    ScreenVertex from{}, to{};
    from.x = 10, from.depth = 100, from.u = 128;
    to.x = 30, to.depth = 104, to.u = 228;
    const EnvTextureEdge s = envTextureEdgeStep(from, to, 4);
    EXPECT_EQ(s.v[EnvTextureX], 1280);
    EXPECT_EQ(s.v[EnvTextureDepth], 256);
    EXPECT_NEAR(s.v[EnvTextureU], 6375, 3);
}

// Rows 0..7 only and each row left of its right end.
TEST_F(EnvTextureRaster, CoversTopRowToAboveBottomRow) {
    ScreenVertex c[3] = {};
    const int16_t xy[3][2] = {{0, 0}, {8, 0}, {0, 8}};
    for (int i = 0; i < 3; ++i) {
        c[i].x = xy[i][0];
        c[i].y = xy[i][1];
        c[i].depth = 100;
        c[i].u = c[i].v = 200;
        c[i].envU = c[i].envV = 300;
    }
    drawEnvTextureTriangle(c[0], c[1], c[2]);
    expectCornerTriangle(0xFE3163C7u, 100 * 256, Untouched);
}

} // namespace
