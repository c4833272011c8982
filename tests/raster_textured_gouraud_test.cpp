/*
 * Draws small triangles with drawTexturedGouraudTriangle into the shared FrameBuffer and
 * DepthBuffer and checks the colour and depth left in single pixels. The texels come from
 * StripeTexture, which each test fills before it draws. Most cases shrink the triangle to one row,
 * so an expected value can be worked out by hand from the two ends of a span. All three buffers
 * are global, so SetUp has to run before each drawing whose result is judged alone.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lighting/textures.h"
#include "raster/textured_gouraud.h"
#include "support/raster_buffers.h"

namespace {

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Red = 0x00FF0000;

// A corner's texture coordinate, depth and channels (whole numbers).
ScreenVertex vertex(int u, int v, int depth, int blue, int green, int red) {
    ScreenVertex c{};
    c.u = static_cast<int16_t>(u);
    c.v = static_cast<int16_t>(v);
    c.depth = static_cast<int16_t>(depth);
    c.blue = static_cast<int16_t>(blue);
    c.green = static_cast<int16_t>(green);
    c.red = static_cast<int16_t>(red);
    return c;
}
// The one pixel of row 0 at column 0 (the long end, with the 24.8 values given, reached down a
// long edge), the span ending at column 1.
void drawPixel(int32_t u, int32_t v, int32_t depth, int32_t blue, int32_t green, int32_t red) {
    // Corner fields are 16-bit whole numbers, so a value such as 128 * 256 + 255 cannot be put in
    // one. Each value is instead given as a top and a bottom corner value between which the long
    // edge steps to it.
    const SteppedEnds su = steppedTo(u), sv = steppedTo(v), sd = steppedTo(depth), sb = steppedTo(blue),
                      sg = steppedTo(green), sr = steppedTo(red);
    const RowTriangle row =
        steppedRowTriangle(0, vertex(su.top, sv.top, sd.top, sb.top, sg.top, sr.top),
                           vertex(su.bottom, sv.bottom, sd.bottom, sb.bottom, sg.bottom, sr.bottom), 1,
                           vertex(0, 0, 100, 0, 0, 0));
    drawTexturedGouraudTriangle(row.a, row.b, row.c);
}

class TexturedGouraudRaster : public ::testing::Test {
  protected:
    void SetUp() override {
        std::fill(FrameBuffer, FrameBuffer + FramePixels, Untouched);
        std::fill(DepthBuffer, DepthBuffer + FramePixels, FixedDepthClear);
        // A zeroed texture makes a lookup at the wrong index give black, so it cannot pass for the
        // one texel a case sets.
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
    // White under 255 gives 255 * 255 = 65025, and 65025 >> 8 = 254 = 0xFE, so full light still
    // darkens by one. Red under 50 gives 12750 >> 8 = 49 = 0x31.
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
        drawPixel(5 * 256, 3 * 256, 100 * 256, c.blue, c.green, c.red);
        EXPECT_EQ(pixelAt(0, 0), c.expected);
        EXPECT_EQ(depthAt(0, 0), 100 * 256);
        EXPECT_EQ(pixelAt(1, 0), Untouched);
    }
}

TEST_F(TexturedGouraudRaster, TexelIndexWrapsModuloTheTable) {
    struct Case {
        const char* name;
        int32_t u, v; // 24.8
        int row, column;
    };
    // The index is row * 512 + column: 3 * 512 + 515 = 2051 = 4 * 512 + 3. A u of -1 is 1/256
    // below zero and rounds down to column -1, so row 5 gives 2559, row 4 column 511.
    const Case cases[] = {
        {"column 515 of row 3", 515 * 256, 3 * 256, 4, 3},
        {"row 513", 2 * 256, 513 * 256, 1, 2},
        {"column -1 of row 5", -1, 5 * 256, 4, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StripeTexture[c.row * 512 + c.column] = White;
        drawPixel(c.u, c.v, 100 * 256, 255 * 256, 255 * 256, 255 * 256);
        EXPECT_EQ(pixelAt(0, 0), 0x00FEFEFEu);
    }
}

// Red and u step over the unclipped width -10..5; the skipped ten pixels advance both.
TEST_F(TexturedGouraudRaster, ClippedSpanKeepsTheUnclippedValues) {
    // u runs from 0 to 150 over 15 columns, 10 a column, so column 0 of the screen reads texel
    // column 100.
    for (int x = 0; x < 5; ++x) StripeTexture[7 * 512 + 100 + 10 * x] = White;
    const RowTriangle row =
        rowTriangle(0, 5, vertex(150, 7, 1015, 0, 255, 150), -10, vertex(0, 7, 1000, 0, 255, 0));
    drawTexturedGouraudTriangle(row.a, row.b, row.c);
    const uint32_t red[5] = {99, 109, 119, 129, 139}; // (100 + 10x) * 255 >> 8
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(pixelAt(x, 0), red[x] << 16 | 0xFE00u) << x;
        EXPECT_EQ(depthAt(x, 0), (1010 + x) * 256) << x;
    }
    EXPECT_EQ(pixelAt(5, 0), Untouched);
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
        // With every texel white, the wrapped coordinates cannot change the colour, and only the
        // coverage is tested.
        c[i].u = static_cast<int16_t>(600 + 30 * i);
        c[i].v = 700;
    }
    drawTexturedGouraudTriangle(c[0], c[1], c[2]);
    expectCornerTriangle(0x00FEFEFEu, 100 * 256, Untouched);
}

} // namespace
