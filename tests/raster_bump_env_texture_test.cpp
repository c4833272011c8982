// Mode 7's texture: the bumped SpotMap entry times a StripeTexture texel, byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/bump_env_texture.h"
#include "support/raster_buffers.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr int32_t T = 256; // one texel in 24.8

class BumpEnvTexture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::fill_n(FrameBuffer, FramePixels, 0x5A5A5A5Au);
        std::fill_n(DepthBuffer, FramePixels, FixedDepthClear);
        std::fill_n(HeightMap, TableEntries, uint8_t{0});
        std::fill_n(SpotMap, TableEntries, 0u);
        std::fill_n(StripeTexture, TableEntries, 0u);
    }

    // One pixel at (4, 3) with texture coordinate (u, v) and EnvCoord (ex, ey) in texels, depth 4:
    // the only row of a triangle with those values at both ends.
    static uint32_t drawPixel(int u, int v, int ex, int ey) {
        ScreenVertex end{};
        end.depth = 4;
        end.u = static_cast<int16_t>(u);
        end.v = static_cast<int16_t>(v);
        end.envU = static_cast<int16_t>(ex);
        end.envV = static_cast<int16_t>(ey);
        const RowTriangle row = rowTriangle(3, 4, end, 5, end);
        drawBumpEnvTextureTriangle(row.a, row.b, row.c);
        EXPECT_EQ(DepthBuffer[3 * FrameWidth + 4], 4 * T);
        return FrameBuffer[3 * FrameWidth + 4];
    }
};

struct ProductCase {
    const char* name;
    uint32_t spot, stripe, pixel;
};

TEST_F(BumpEnvTexture, MultipliesEveryByteAndShiftsBy8) {
    const std::vector<ProductCase> cases = {
        {"white on white", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFEFEFEFEu},
        {"white on red", 0xFFFFFFFFu, 0x00FF0000u, 0x00FE0000u},
        {"halves", 0x80402010u, 0x80808080u, 0x40201008u},
        {"black stripe", 0xFF123456u, 0x00000000u, 0x00000000u},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SpotMap[50 * 512 + 100] = c.spot;
        StripeTexture[200 * 512 + 300] = c.stripe;
        EXPECT_EQ(drawPixel(300, 200, 100, 50), c.pixel);
    }
}

struct WrapCase {
    const char* name;
    int u, v;  // texels
    int texel; // StripeTexture index read
};

TEST_F(BumpEnvTexture, TextureIndexWrapsModulo262144) {
    const std::vector<WrapCase> cases = {
        {"column 515 runs into the next row", 515, 3, 4 * 512 + 3},
        {"row 600 wraps to row 88", 3, 600, 88 * 512 + 3},
        {"negative u: the previous row's last texel", -1, 3, 3 * 512 - 1},
        {"negative v wraps from the top", 3, -1, 511 * 512 + 3},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::fill_n(SpotMap, TableEntries, 0xFFFFFFFFu);
        StripeTexture[c.texel] = 0xFFFFFFFFu;
        EXPECT_EQ(drawPixel(c.u, c.v, 100, 50), 0xFEFEFEFEu);
    }
}

// Keeps StripeTexture unreadable while it lives: the address sanitizer stops at any read.
struct StripeTextureFence {
    StripeTextureFence() {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(StripeTexture, sizeof(StripeTexture));
#endif
    }
    ~StripeTextureFence() {
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(StripeTexture, sizeof(StripeTexture));
#endif
    }
};

TEST_F(BumpEnvTexture, OutsideTheSpotMapIsBlackWithoutReadingTheTexture) {
    std::fill_n(SpotMap, TableEntries, 0xFFFFFFFFu);
    std::fill_n(StripeTexture, TableEntries, 0xFFFFFFFFu);
    HeightMap[10 * 512 + 11] = 1; // hx = -1
    uint32_t pixel;
    {
        const StripeTextureFence fence;
        pixel = drawPixel(10, 10, 0, 50);
    }
    EXPECT_EQ(pixel, 0u);
}

// Corners 65535 columns apart: the x and depth steps come from the full 32-bit differences. The
// short edge from (-32768, 0) to (32767, 255) steps 65535 / 256 columns per row (dy / 255 = 1);
// on row 129 it lies at column floor((-32768 * 256 + 129 * 65535) / 256) = 255, so the row
// draws columns 0..254; on row 128 it is still at column -1 and draws nothing. Its depth runs from
// -32768 to 32767 the same way: on row 129 the span depth step is 8454015 / 33023 rounded, 256,
// and the 32768 clipped pixels bring the depth at column 0 to exactly 0.
TEST_F(BumpEnvTexture, CornersFarApartStepByTheirFullDifference) {
    std::fill_n(SpotMap, TableEntries, 0xFFFFFFFFu);
    std::fill_n(StripeTexture, TableEntries, 0xFFFFFFFFu);
    const auto corner = [](int x, int y, int depth) {
        ScreenVertex c{};
        c.x = static_cast<int16_t>(x);
        c.y = static_cast<int16_t>(y);
        c.depth = static_cast<int16_t>(depth);
        c.u = c.v = 10;
        c.envU = 100;
        c.envV = 50;
        return c;
    };
    drawBumpEnvTextureTriangle(corner(-32768, 0, -32768), corner(32767, 255, 32767),
                               corner(-32768, 255, -32768));
    for (int x = 0; x < FrameWidth; ++x) EXPECT_EQ(FrameBuffer[128 * FrameWidth + x], 0x5A5A5A5Au) << x;
    for (int x = 0; x < 255; ++x) {
        EXPECT_EQ(FrameBuffer[129 * FrameWidth + x], 0xFEFEFEFEu) << x;
        EXPECT_EQ(DepthBuffer[129 * FrameWidth + x], 256 * x) << x;
    }
    EXPECT_EQ(FrameBuffer[129 * FrameWidth + 255], 0x5A5A5A5Au);
}

} // namespace
