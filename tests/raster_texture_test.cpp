#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/textures.h"
#include "raster/texture.h"
#include "support/raster_buffers.h"

namespace {

ScreenVertex corner(int16_t x, int16_t y, int16_t depth, int16_t u, int16_t v) {
    ScreenVertex c{};
    c.x = x;
    c.y = y;
    c.depth = depth;
    c.u = u;
    c.v = v;
    return c;
}
// Row y alone, from column xLong with the long end's depth and texture coordinate to xShort.
void drawRow(int y, int xLong, ScreenVertex longEnd, int xShort, ScreenVertex shortEnd,
             const uint32_t* table) {
    const RowTriangle row = rowTriangle(y, xLong, longEnd, xShort, shortEnd);
    drawTextureTriangle(row.a, row.b, row.c, table);
}
// A span end's depth and texture coordinate, as whole numbers (the corners' values).
ScreenVertex end(int16_t u, int16_t v, int16_t depth) {
    return corner(0, 0, depth, u, v);
}

// Every SpotMap texel names its own index, with the alpha 0xFF of real SpotMap texels.
uint32_t texel(int row, int column) {
    return 0xFF000000u | static_cast<uint32_t>(row * 512 + column);
}
int changedPixels() {
    return static_cast<int>(FramePixels - std::count(FrameBuffer, FrameBuffer + FramePixels, Untouched));
}

class TextureRaster : public ::testing::Test {
  protected:
    void SetUp() override {
        std::fill(FrameBuffer, FrameBuffer + FramePixels, Untouched);
        std::fill(DepthBuffer, DepthBuffer + FramePixels, FixedDepthClear);
        for (int i = 0; i < TableEntries; ++i) SpotMap[i] = texel(i / 512, i % 512);
    }
};

TEST_F(TextureRaster, RejectsFacesBeyondBothFarEdgesOrWithCoordinatesOutsideTheTable) {
    struct Case {
        const char* name;
        ScreenVertex c0, c1, c2; // sorted by y
        bool accepted, draws;
    };
    const Case cases[] = {
        {"coordinates 0 and 511", corner(10, 10, 5, 0, 0), corner(60, 10, 5, 511, 0),
         corner(10, 60, 5, 0, 511), true, true},
        {"u of 512", corner(10, 10, 5, 0, 0), corner(60, 10, 5, 512, 0), corner(10, 60, 5, 0, 511), false,
         false},
        {"v of 512", corner(10, 10, 5, 0, 512), corner(60, 10, 5, 0, 0), corner(10, 60, 5, 0, 0), false,
         false},
        {"u of -1", corner(10, 10, 5, 0, 0), corner(60, 10, 5, 0, 0), corner(10, 60, 5, -1, 0), false, false},
        {"v of -1", corner(10, 10, 5, 0, 0), corner(60, 10, 5, 0, -1), corner(10, 60, 5, 0, 0), false, false},
        {"below row 449 and right of 799", corner(800, 450, 5, 0, 0), corner(900, 460, 5, 0, 0),
         corner(810, 500, 5, 0, 0), false, false},
        {"below row 449, reaching left of 800", corner(799, 450, 5, 0, 0), corner(900, 460, 5, 0, 0),
         corner(810, 500, 5, 0, 0), true, false},
        {"right of 799, reaching above row 450", corner(800, 449, 5, 0, 0), corner(900, 460, 5, 0, 0),
         corner(810, 500, 5, 0, 0), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The workload count tells a face the mode rejects from one it accepts and finds off the screen.
        FrameWorkload = {};
        drawTextureTriangle(c.c0, c.c1, c.c2, SpotMap, CountPass{});
        EXPECT_EQ(FrameWorkload.rejectedByMode, c.accepted ? 0u : 1u);
        EXPECT_EQ(FrameWorkload.rejectedOffScreen, 0u);
        SetUp();
        drawTextureTriangle(c.c0, c.c1, c.c2, SpotMap);
        EXPECT_EQ(changedPixels() > 0, c.draws);
    }
}

// Texel (row y, column x) lands on pixel (x, y) of the triangle x + y < 8; corners handed
// over out of order.
TEST_F(TextureRaster, MapsEveryCoveredPixelToItsTexelAndDepth) {
    drawTextureTriangle(corner(0, 8, 116, 0, 8), corner(0, 0, 100, 0, 0), corner(8, 0, 108, 8, 0), SpotMap);
    for (int y = 0; y <= 8; ++y) {
        for (int x = 0; x <= 9; ++x) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            if (y < 8 && x < 8 - y) {
                EXPECT_EQ(pixelAt(x, y), texel(y, x));
                EXPECT_EQ(depthAt(x, y), (100 + x + 2 * y) * 256);
            } else {
                EXPECT_EQ(pixelAt(x, y), Untouched);
                EXPECT_EQ(depthAt(x, y), FixedDepthClear);
            }
        }
    }
}

TEST_F(TextureRaster, SpanOfTwoColumnsDrawsTheLeftEndOnly) {
    const ScreenVertex a = end(30, 40, 500), b = end(90, 2, 100);
    struct Case {
        int xLong, xShort;
        uint32_t colour;
        int32_t depth;
    };
    const Case cases[] = {{10, 11, texel(40, 30), 500 * 256}, {11, 10, texel(2, 90), 100 * 256}};
    for (const Case& c : cases) {
        SetUp();
        drawRow(3, c.xLong, a, c.xShort, b, SpotMap);
        EXPECT_EQ(pixelAt(10, 3), c.colour);
        EXPECT_EQ(depthAt(10, 3), c.depth);
        EXPECT_EQ(changedPixels(), 1);
    }
}

TEST_F(TextureRaster, ClippedSpanKeepsTheUnclippedValues) {
    drawRow(3, -10, end(0, 7, 1000), 5, end(150, 7, 1015), SpotMap);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixelAt(x, 3), texel(7, 100 + 10 * x)) << x;
        EXPECT_EQ(depthAt(x, 3), (1010 + x) * 256) << x;
    }
    EXPECT_EQ(changedPixels(), 5);
}

// One group of four and three single pixels; u, v and depth steps truncate toward zero
// (2106 / 7 = 300.86 gives 300, -2106 / 7 gives -300). The span runs from column 20 (u 5, v 10,
// depth 1000) to the long edge's end at column 27, u 1280 + 2106, v 2560 - 2106, depth
// 256000 + 2106 in 24.8, which the edge reaches on row 0.
TEST_F(TextureRaster, SevenPixelSpanStepsEveryPixelByTheTruncatedStep) {
    const SteppedEnds u = steppedTo(1280 + 2106), v = steppedTo(2560 - 2106), z = steppedTo(256000 + 2106);
    const RowTriangle face =
        steppedRowTriangle(27, corner(0, 0, z.top, u.top, v.top), corner(0, 0, z.bottom, u.bottom, v.bottom),
                           20, end(5, 10, 1000));
    drawTextureTriangle(face.a, face.b, face.c, SpotMap);
    const int row[7] = {10, 8, 7, 6, 5, 4, 2};
    const int column[7] = {5, 6, 7, 8, 9, 10, 12};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(pixelAt(20 + k, 0), texel(row[k], column[k])) << k;
        EXPECT_EQ(depthAt(20 + k, 0), 256000 + 300 * k) << k;
    }
    EXPECT_EQ(changedPixels(), 7);
}

// Stored depths: equal, farther, nearer, equal | equal, farther. Only lane 1 of the group and
// the last tail pixel pass; equal depths fail and keep both buffers.
TEST_F(TextureRaster, WritesOnlyPixelsWhoseStoredDepthIsFarther) {
    const int32_t z = 2000 * 256;
    const int32_t stored[6] = {z, z + 1, z - 256, z, z, z + 1};
    const bool passes[6] = {false, true, false, false, false, true};
    std::copy(stored, stored + 6, &depthAt(0, 1));
    drawRow(1, 0, end(3, 4, 2000), 6, end(3, 4, 2000), SpotMap);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pixelAt(k, 1), passes[k] ? texel(4, 3) : Untouched) << k;
        EXPECT_EQ(depthAt(k, 1), passes[k] ? z : stored[k]) << k;
    }
}

// Spans of every width from 1 to 40 pixels, u one texel on per pixel, each span in a row of its
// own: every width class of every program's groups (four or fewer lanes, up to eight, up to
// sixteen, full groups and a last one). The stored depths make every odd pixel fail, so in each
// group the texels of passing and failing lanes are told apart, and nothing beyond the span's
// last pixel is touched.
TEST_F(TextureRaster, SpansOfEveryWidthReadTheTexelOfEachPassingPixel) {
    constexpr int Left = 7, U = 3;
    const int32_t nearer = 100 * 256;
    for (int width = 1; width <= 40; ++width)
        for (int k = 1; k < width; k += 2) depthAt(Left + k, width) = nearer;
    for (int width = 1; width <= 40; ++width)
        drawRow(width, Left, end(U, width, 500), Left + width, end(U + width, width, 500), SpotMap);
    int drawn = 0;
    for (int width = 1; width <= 40; ++width) {
        for (int k = 0; k < width; ++k) {
            SCOPED_TRACE(testing::Message() << "width " << width << " pixel " << k);
            const bool passes = k % 2 == 0;
            EXPECT_EQ(pixelAt(Left + k, width), passes ? texel(width, U + k) : Untouched);
            EXPECT_EQ(depthAt(Left + k, width), passes ? 500 * 256 : nearer);
            drawn += passes;
        }
    }
    EXPECT_EQ(changedPixels(), drawn);
}

TEST_F(TextureRaster, StripeTexelsAreCopiedWithTheirAlpha) {
    StripeTexture[0] = 0x00FF0000; // red
    StripeTexture[1] = 0xFFFFFFFF; // white
    drawRow(0, 0, end(0, 0, 1), 2, end(2, 0, 1), StripeTexture);
    EXPECT_EQ(pixelAt(0, 0), 0x00FF0000u);
    EXPECT_EQ(pixelAt(1, 0), 0xFFFFFFFFu);
}

} // namespace
