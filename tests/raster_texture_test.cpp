#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/textures.h"
#include "raster/texture.h"

namespace {

constexpr uint32_t Untouched = 0x5A5A5A5A;

ScreenVertex corner(int16_t x, int16_t y, int16_t depth, int16_t u, int16_t v) {
    ScreenVertex c{};
    c.x = x;
    c.y = y;
    c.depth = depth;
    c.u = u;
    c.v = v;
    return c;
}
TextureEdge edge(int32_t u, int32_t v, int32_t depth) {
    return {{0, u, v, depth}};
}

// Every SpotMap texel names its own index, with the alpha 0xFF of real SpotMap texels.
uint32_t texel(int row, int column) {
    return 0xFF000000u | static_cast<uint32_t>(row * 512 + column);
}
uint32_t& pixel(int x, int y) {
    return FrameBuffer[y * FrameWidth + x];
}
int32_t& depth(int x, int y) {
    return DepthBuffer[y * FrameWidth + x];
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
        EXPECT_EQ(textureTriangleAccepted(c.c0, c.c1, c.c2), c.accepted);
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
                EXPECT_EQ(pixel(x, y), texel(y, x));
                EXPECT_EQ(depth(x, y), (100 + x + 2 * y) * 256);
            } else {
                EXPECT_EQ(pixel(x, y), Untouched);
                EXPECT_EQ(depth(x, y), FixedDepthClear);
            }
        }
    }
}

TEST_F(TextureRaster, SpanOfTwoColumnsDrawsTheLeftEndOnly) {
    const TextureEdge a = edge(30 * 256, 40 * 256, 500 * 256), b = edge(90 * 256, 2 * 256, 100 * 256);
    struct Case {
        int16_t xLong, xShort;
        uint32_t colour;
        int32_t depth;
    };
    const Case cases[] = {{10, 11, texel(40, 30), 500 * 256}, {11, 10, texel(2, 90), 100 * 256}};
    for (const Case& c : cases) {
        SetUp();
        drawTextureSpan(3, c.xLong, c.xShort, a, b, SpotMap);
        EXPECT_EQ(pixel(10, 3), c.colour);
        EXPECT_EQ(depth(10, 3), c.depth);
        EXPECT_EQ(changedPixels(), 1);
    }
}

TEST_F(TextureRaster, ClippedSpanKeepsTheUnclippedValues) {
    drawTextureSpan(3, -10, 5, edge(0, 7 * 256, 1000 * 256), edge(150 * 256, 7 * 256, 1015 * 256), SpotMap);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixel(x, 3), texel(7, 100 + 10 * x)) << x;
        EXPECT_EQ(depth(x, 3), (1010 + x) * 256) << x;
    }
    EXPECT_EQ(changedPixels(), 5);
}

// One group of four and three single pixels; u, v and depth steps truncate toward zero
// (2106 / 7 = 300.86 gives 300, -2106 / 7 gives -300).
TEST_F(TextureRaster, SevenPixelSpanStepsEveryPixelByTheTruncatedStep) {
    drawTextureSpan(5, 20, 27, edge(1280, 2560, 256000), edge(1280 + 2106, 2560 - 2106, 256000 + 2106),
                    SpotMap);
    const int row[7] = {10, 8, 7, 6, 5, 4, 2};
    const int column[7] = {5, 6, 7, 8, 9, 10, 12};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(pixel(20 + k, 5), texel(row[k], column[k])) << k;
        EXPECT_EQ(depth(20 + k, 5), 256000 + 300 * k) << k;
    }
    EXPECT_EQ(changedPixels(), 7);
}

// Stored depths: equal, farther, nearer, equal | equal, farther. Only lane 1 of the group and
// the last tail pixel pass; equal depths fail and keep both buffers.
TEST_F(TextureRaster, WritesOnlyPixelsWhoseStoredDepthIsFarther) {
    const int32_t z = 2000 * 256;
    const int32_t stored[6] = {z, z + 1, z - 256, z, z, z + 1};
    const bool passes[6] = {false, true, false, false, false, true};
    std::copy(stored, stored + 6, &depth(0, 1));
    drawTextureSpan(1, 0, 6, edge(3 * 256, 4 * 256, z), edge(3 * 256, 4 * 256, z), SpotMap);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pixel(k, 1), passes[k] ? texel(4, 3) : Untouched) << k;
        EXPECT_EQ(depth(k, 1), passes[k] ? z : stored[k]) << k;
    }
}

TEST_F(TextureRaster, StripeTexelsAreCopiedWithTheirAlpha) {
    StripeTexture[0] = 0x00FF0000; // red
    StripeTexture[1] = 0xFFFFFFFF; // white
    drawTextureSpan(0, 0, 2, edge(0, 0, 256), edge(512, 0, 256), StripeTexture);
    EXPECT_EQ(pixel(0, 0), 0x00FF0000u);
    EXPECT_EQ(pixel(1, 0), 0xFFFFFFFFu);
}

} // namespace
