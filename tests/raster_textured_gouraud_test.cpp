#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/textures.h"
#include "raster/textured_gouraud.h"
#include "support/raster_buffers.h"

namespace {

constexpr uint32_t Untouched = 0x5A5A5A5A;
constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Red = 0x00FF0000;

// Channels and coordinates in 24.8.
TexturedGouraudEdge edge(int32_t u, int32_t v, int32_t depth, int32_t blue, int32_t green, int32_t red) {
    return {{0, u, v, depth, blue, green, red}};
}
uint32_t& pixel(int x, int y) {
    return FrameBuffer[y * FrameWidth + x];
}
int32_t& depth(int x, int y) {
    return DepthBuffer[y * FrameWidth + x];
}

class TexturedGouraudRaster : public ::testing::Test {
  protected:
    void SetUp() override {
        std::fill(FrameBuffer, FrameBuffer + FramePixels, Untouched);
        std::fill(DepthBuffer, DepthBuffer + FramePixels, FixedDepthClear);
        std::fill(StripeTexture, StripeTexture + TableEntries, 0u);
    }
};

// Blue, green, red = (texel byte * (channel >> 8)) >> 8; the alpha byte is written as 0.
TEST_F(TexturedGouraudRaster, ModulatesTheTexelByTheIntegerPartOfEachChannel) {
    struct Case {
        const char* name;
        uint32_t texel;
        int32_t blue, green, red;
        uint32_t expected;
    };
    const Case cases[] = {
        {"white under 255", White, 255 * 256, 255 * 256, 255 * 256, 0x00FEFEFE},
        {"white under 0", White, 0, 0, 0, 0x00000000},
        {"red under blue 100 green 200 red 50", Red, 100 * 256, 200 * 256, 50 * 256, 0x00310000},
        {"fraction dropped", White, 128 * 256 + 255, 128 * 256 + 255, 128 * 256 + 255, 0x007F7F7F},
        {"channels kept apart", White, 255 * 256, 0, 128 * 256, 0x007F00FE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StripeTexture[3 * 512 + 5] = c.texel;
        const TexturedGouraudEdge e = edge(5 * 256, 3 * 256, 100 * 256, c.blue, c.green, c.red);
        drawTexturedGouraudSpan(2, 10, 11, e, e);
        EXPECT_EQ(pixel(10, 2), c.expected);
        EXPECT_EQ(depth(10, 2), 100 * 256);
        EXPECT_EQ(pixel(11, 2), Untouched);
    }
}

TEST_F(TexturedGouraudRaster, TexelIndexWrapsModuloTheTable) {
    struct Case {
        const char* name;
        int32_t u, v; // 24.8
        int row, column;
    };
    const Case cases[] = {
        {"column 515 of row 3", 515 * 256, 3 * 256, 4, 3},
        {"row 513", 2 * 256, 513 * 256, 1, 2},
        {"column -1 of row 5", -1, 5 * 256, 4, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StripeTexture[c.row * 512 + c.column] = White;
        const TexturedGouraudEdge e = edge(c.u, c.v, 100 * 256, 255 * 256, 255 * 256, 255 * 256);
        drawTexturedGouraudSpan(0, 0, 1, e, e);
        EXPECT_EQ(pixel(0, 0), 0x00FEFEFEu);
    }
}

// Red and u step over the unclipped width -10..5; the skipped ten pixels advance both.
TEST_F(TexturedGouraudRaster, ClippedSpanKeepsTheUnclippedValues) {
    for (int x = 0; x < 5; ++x) StripeTexture[7 * 512 + 100 + 10 * x] = White;
    drawTexturedGouraudSpan(0, 5, -10, edge(150 * 256, 7 * 256, 1015 * 256, 0, 255 * 256, 150 * 256),
                            edge(0, 7 * 256, 1000 * 256, 0, 255 * 256, 0));
    const uint32_t red[5] = {99, 109, 119, 129, 139}; // (100 + 10x) * 255 >> 8
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixel(x, 0), red[x] << 16 | 0xFE00u) << x;
        EXPECT_EQ(depth(x, 0), (1010 + x) * 256) << x;
    }
    EXPECT_EQ(pixel(5, 0), Untouched);
}

// Corners with u far outside 0..511 are still drawn, rows 0..7 only and each row left of its
// right end.
TEST_F(TexturedGouraudRaster, CoversTopRowToAboveBottomRow) {
    std::fill(StripeTexture, StripeTexture + TableEntries, White);
    ScreenVertex c[3] = {};
    const int16_t xy[3][2] = {{0, 0}, {8, 0}, {0, 8}};
    for (int i = 0; i < 3; ++i) {
        c[i].x = xy[i][0];
        c[i].y = xy[i][1];
        c[i].depth = 100;
        c[i].blue = c[i].green = c[i].red = 255;
        c[i].u = static_cast<int16_t>(600 + 30 * i);
        c[i].v = 700;
    }
    drawTexturedGouraudTriangle(c[0], c[1], c[2]);
    expectCornerTriangle(0x00FEFEFEu, 100 * 256, Untouched);
}

} // namespace
