#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lighting/textures.h"
#include "raster/env_texture.h"
#include "raster/reciprocal.h"
#include "support/raster_buffers.h"

namespace {

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Red = 0x00FF0000;
constexpr uint32_t Spot = 0xFF3264C8; // blue 200, green 100, red 50, alpha 255

// A span end: texture coordinate, EnvCoord and depth of a corner (whole numbers; 256 times each
// in 24.8).
ScreenVertex end(int u, int v, int envU, int envV, int depth) {
    ScreenVertex c{};
    c.u = static_cast<int16_t>(u);
    c.v = static_cast<int16_t>(v);
    c.envU = static_cast<int16_t>(envU);
    c.envV = static_cast<int16_t>(envV);
    c.depth = static_cast<int16_t>(depth);
    return c;
}
// Row y alone, from column xLong with longEnd's values to xShort with shortEnd's.
void drawRow(int y, int xLong, const ScreenVertex& longEnd, int xShort, const ScreenVertex& shortEnd) {
    const RowTriangle row = rowTriangle(y, xLong, longEnd, xShort, shortEnd);
    drawEnvTextureTriangle(row.a, row.b, row.c);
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
    }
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
        drawRow(2, 10, end(5, 3, 9, 7, 100), 15, end(5, 3, 9, 7, 100));
        for (int x = 10; x < 15; ++x) EXPECT_EQ(pixelAt(x, 2), c.expected) << x;
        EXPECT_EQ(pixelAt(15, 2), Untouched);
    }
}

TEST_F(EnvTextureRaster, GroupAcrossAStripeBoundaryGivesEachPixelItsOwnProduct) {
    StripeTexture[2] = StripeTexture[3] = Red;
    drawRow(0, 0, end(0, 0, 0, 0, 1), 4, end(4, 0, 0, 0, 1));
    const uint32_t expected[4] = {0xFE3163C7, 0xFE3163C7, 0x00310000, 0x00310000};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(x, 0), expected[x]) << x;
}

// A group and two single pixels, from column 20 (u 0, environment u 10, depth 1000) to the long
// end at column 26 (u 4, environment u 6, depth 1004). Coordinate steps round to nearest: 1024 / 6
// = 170.67 gives 171 and -171, so pixel 3 is at u 513 (column 2) and environment u 2047 (column
// 7), where 170 would give 510 (column 1) and 2050 (column 8); the depth step truncates, 170.
TEST_F(EnvTextureRaster, SixPixelSpanRoundsCoordinateStepsAndTruncatesTheDepthStep) {
    fillPatterns();
    drawRow(4, 26, end(4, 1, 6, 2, 1004), 20, end(0, 1, 10, 2, 1000));
    const int column[6] = {0, 0, 1, 2, 2, 3};
    const int envColumn[6] = {10, 9, 8, 7, 7, 6};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pixelAt(20 + k, 4), productOf(1, column[k], 2, envColumn[k])) << k;
        EXPECT_EQ(depthAt(20 + k, 4), 256000 + 170 * k) << k;
    }
    EXPECT_EQ(pixelAt(26, 4), Untouched);
}

TEST_F(EnvTextureRaster, ClippedSpanKeepsTheUnclippedValues) {
    fillPatterns();
    drawRow(0, -10, end(0, 0, 3, 0, 1000), 5, end(150, 0, 3, 30, 1015));
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixelAt(x, 0), productOf(0, 100 + 10 * x, 20 + 2 * x, 3)) << x;
        EXPECT_EQ(depthAt(x, 0), (1010 + x) * 256) << x;
    }
    EXPECT_EQ(pixelAt(5, 0), Untouched);
}

// Stored depths: equal, nearer, farther, equal | equal. Only lane 2 passes.
TEST_F(EnvTextureRaster, WritesOnlyPixelsWhoseStoredDepthIsFarther) {
    const int32_t z = 3000 * 256;
    const int32_t stored[5] = {z, z - 5, z + 1, z, z};
    std::copy(stored, stored + 5, &depthAt(0, 6));
    drawRow(6, 0, end(0, 0, 0, 0, 3000), 5, end(0, 0, 0, 0, 3000));
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(pixelAt(k, 6), k == 2 ? 0xFE3163C7u : Untouched) << k;
        EXPECT_EQ(depthAt(k, 6), k == 2 ? z : stored[k]) << k;
    }
}

// Coordinates a little below 0 wrap the whole index: column -1 is the previous row's last
// texel, row -1 is row 511.
TEST_F(EnvTextureRaster, SpotIndexWrapsBelowZero) {
    struct Case {
        int32_t envU, envV;
        int envRow, envColumn;
    };
    const Case cases[] = {{-1, 5, 4, 511}, {3, -1, 511, 3}}; // whole texels
    for (const Case& c : cases) {
        SetUp();
        fillPatterns();
        drawRow(0, 0, end(1, 0, c.envU, c.envV, 1), 1, end(1, 0, c.envU, c.envV, 1));
        EXPECT_EQ(pixelAt(0, 0), productOf(0, 1, c.envRow, c.envColumn));
    }
}

// The edge step of a coordinate: its zero-extended 16-bit difference times 255 times the
// processor's estimate of 1 / dy (rcpss, whose bits differ between processor makers; on ARM
// frecpe refined once), in single precision, rounded to nearest even.
int32_t coordinateStep(int16_t to, int16_t from, int32_t dy) {
    const int32_t difference = static_cast<int32_t>(static_cast<uint16_t>(to)) - static_cast<uint16_t>(from);
    const float scale = 255.0f * reciprocalEstimate(static_cast<float>(dy));
    return static_cast<int32_t>(std::lrint(static_cast<float>(difference) * scale));
}

// x and depth step exactly (truncating), the coordinates by the estimate. The long edge runs from
// `from` on row -256 down to `to`, dy rows further; row 0, 256 steps down, starts at x, depth and
// coordinates of `from` advanced by 256 steps, so its first pixel shows each step whole: column
// from.x + x step, texels from.u + u step and so on. The short edge ends dy columns right of the
// long one, so the row is drawn.
TEST_F(EnvTextureRaster, EdgeStepsScaleCoordinatesBy255TimesTheEstimate) {
    fillPatterns();
    struct Case {
        const char* name;
        int x; // of `from`; `to` lies 3 columns right of it
        ScreenVertex from, to;
        int32_t dy;
        int depth; // of row 0's first pixel, in 24.8
    };
    // x 3 in 300 rows: 768 / 300 = 2.56 truncates to 2, so row 0 starts at column x + 2; depth 4 in
    // 300 rows: 3.41 truncates to 3, -2 in 300 rows: -1.71 to -1.
    const Case cases[] = {
        {"u rises by 100 in 300 rows", 10, end(128, 200, 0, 510, 100), end(228, 100, 4, 510, 104), 300,
         (100 + 3) * 256},
        // Environment u from 65535 (not -1) to 0.
        {"zero-extended coordinates", 0, end(0, 0, -1, 0, 0), end(1, 3, 0, 0, -2), 300, -256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fillPatterns();
        ScreenVertex top = c.from, right = c.from, bottom = c.to;
        top.x = static_cast<int16_t>(c.x);
        bottom.x = static_cast<int16_t>(c.x + 3);
        right.x = static_cast<int16_t>(bottom.x + c.dy);
        top.y = right.y = -256;
        bottom.y = static_cast<int16_t>(-256 + c.dy);
        drawEnvTextureTriangle(top, right, bottom);
        const int column = c.x + 2;
        EXPECT_EQ(drawnRange(0, Untouched).first, column);
        const int u = c.from.u + coordinateStep(c.to.u, c.from.u, c.dy);
        const int v = c.from.v + coordinateStep(c.to.v, c.from.v, c.dy);
        const int envU = c.from.envU + coordinateStep(c.to.envU, c.from.envU, c.dy);
        const int envV = c.from.envV + coordinateStep(c.to.envV, c.from.envV, c.dy);
        const auto index = [](int column, int row) {
            return static_cast<uint32_t>(row * 512 + column) & (TableEntries - 1);
        };
        const uint32_t stripe = StripeTexture[index(u, v)], spot = SpotMap[index(envU, envV)];
        uint32_t product = 0;
        for (int shift = 0; shift < 32; shift += 8)
            product |= (((stripe >> shift & 0xFF) * (spot >> shift & 0xFF)) >> 8) << shift;
        EXPECT_EQ(pixelAt(column, 0), product);
        EXPECT_EQ(depthAt(column, 0), c.depth);
    }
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
