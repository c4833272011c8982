/*
 * Holds the stripe texture, the height map and the trail pass to exact expected values. The height
 * map is built once for its suite, whose tests share it and the generator state saved after the
 * build. The trail tests set up the shared frame buffer, run drawTrailBackground once and read the
 * pixels back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "frame/frame.h"
#include "frame/trail.h"
#include "lighting/textures.h"
#include "support/raster_buffers.h"

namespace {

TEST(StripeTexture, WhiteAndRedColumns) {
    buildStripeTexture();
    for (int row : {0, 255, 511}) {
        EXPECT_EQ(StripeTexture[row * TableSize + 15], 0xFFFFFFFFu) << "row " << row;
        EXPECT_EQ(StripeTexture[row * TableSize + 16], 0x00FF0000u) << "row " << row;
        // The pattern repeats after 32 columns, 16 white then 16 red; 496 is 15 x 32 + 16, so a
        // row ends in a full red stripe.
        for (int column = 496; column < 512; ++column)
            EXPECT_EQ(StripeTexture[row * TableSize + column], 0x00FF0000u) << row << ", " << column;
    }
    for (int i = 0; i < TableEntries; ++i)
        ASSERT_EQ(StripeTexture[i], (i % TableSize) % 32 < 16 ? 0xFFFFFFFFu : 0x00FF0000u) << "entry " << i;
}

// The map is built from generator state 0, as at program start.
class HeightMapTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The expected numbers below presuppose generator state 0 at this point, which this
        // function does not set itself.
        resetLightSet();
        buildHeightMap();
        StateAfterBuild = Random.state;
    }
    static inline uint16_t StateAfterBuild = 0;
};

TEST_F(HeightMapTest, FirstCellsOfRowZero) {
    const uint8_t expected[8] = {105, 112, 116, 111, 106, 103, 100, 98};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(HeightMap[i], expected[i]) << "cell " << i;
}

TEST_F(HeightMapTest, RangeAndSum) {
    uint64_t sum = 0;
    for (uint8_t cell : HeightMap) sum += cell;
    EXPECT_EQ(*std::min_element(HeightMap, HeightMap + TableEntries), 83);
    EXPECT_EQ(*std::max_element(HeightMap, HeightMap + TableEntries), 161);
    // Over 262144 cells this is a mean of about 124.0. The sum notices changed cells that leave
    // both extremes alone.
    EXPECT_EQ(sum, 32506614u);
}

// The noise takes one draw per cell and the smoothing none.
TEST_F(HeightMapTest, DrawsOncePerCell) {
    RandomGenerator reference = {0};
    for (int i = 0; i < TableEntries; ++i) reference.next(0, 255);
    EXPECT_EQ(StateAfterBuild, reference.state);
}

uint32_t grey(uint32_t level) {
    // Copies the level into all four bytes, alpha included: 31 gives 0x1F1F1F1F. Levels above 255
    // would carry into the next byte.
    return level * 0x01010101u;
}

class TrailTest : public ::testing::Test {
  protected:
    void SetUp() override { std::fill(FrameBuffer, FrameBuffer + FramePixels, 0u); }
};

TEST_F(TrailTest, BlackStaysBlack) {
    drawTrailBackground();
    for (int i = 0; i < FramePixels; ++i) ASSERT_EQ(FrameBuffer[i], 0u) << "pixel " << i;
}

TEST_F(TrailTest, SingleWhitePixelSpreads) {
    pixelAt(400, 200) = 0xFFFFFFFFu;
    drawTrailBackground();
    struct Case {
        int x, y;
        uint32_t level;
    };
    const Case cases[] = {
        {400, 200, 31}, {400, 199, 63}, {396, 200, 63}, {404, 199, 15},
        {396, 201, 15}, {404, 200, 11}, {400, 201, 11}, {404, 201, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(pixelAt(c.x, c.y), grey(c.level)) << c.x << ", " << c.y;
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            // Pixels more than 8 columns or 2 rows away must still be black; inside that box just
            // the eight listed above are checked.
            const bool far = std::abs(x - 400) > 8 || std::abs(y - 200) > 2;
            ASSERT_TRUE(!far || pixelAt(x, y) == 0u) << x << ", " << y;
        }
    }
}

// A frame full of content: row 0 and row 447 come out black, rows 448 and 449 keep what was drawn.
TEST_F(TrailTest, BorderRows) {
    std::fill(FrameBuffer, FrameBuffer + FramePixels, 0xFFFFFFFFu);
    for (int x = 0; x < FrameWidth; ++x) {
        // The values change from column to column, so a shifted row fails as surely as a cleared
        // one.
        pixelAt(x, 448) = 0x12345678u + x;
        pixelAt(x, 449) = 0x9ABCDEF0u - x;
    }
    drawTrailBackground();
    for (int x = 0; x < FrameWidth; ++x) {
        ASSERT_EQ(pixelAt(x, 0), 0u) << "column " << x;
        ASSERT_EQ(pixelAt(x, 447), 0u) << "column " << x;
        ASSERT_EQ(pixelAt(x, 448), 0x12345678u + x) << "column " << x;
        ASSERT_EQ(pixelAt(x, 449), 0x9ABCDEF0u - x) << "column " << x;
    }
}

} // namespace
