#include <gtest/gtest.h>

#include <cstdint>

#include "lighting/tables.h"

namespace {

uint32_t entry(const uint32_t* table, int row, int column) {
    return table[row * TableSize + column];
}

// Both tables from the default light set, built once: each build is 3 x 262144 shadings.
class DefaultTablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        resetLightSet();
        normalizeLightDirections();
        buildSpotMap();
        buildShadeMap();
    }
};

TEST_F(DefaultTablesTest, KnownEntries) {
    struct Case {
        const uint32_t* table;
        int row, column;
        uint32_t colour;
    };
    const Case cases[] = {
        {ShadeMap, 256, 256, 0x005F8234u}, // light 0 has t = 1 and is left out
        {ShadeMap, 256, 257, 0x005FFFFFu}, // light 0 counts with t just below 1
        {ShadeMap, 0, 0, 0x00000000u},     // every t outside (0, 1)
        {SpotMap, 256, 256, 0xFF37FFFFu},  // centre of light 0's spot
    };
    for (const Case& c : cases)
        EXPECT_EQ(entry(c.table, c.row, c.column), c.colour) << c.row << ", " << c.column;
}

TEST_F(DefaultTablesTest, AlphaIsZeroInShadeMapAndFullInSpotMap) {
    for (int i = 0; i < TableEntries; ++i) {
        ASSERT_EQ(ShadeMap[i] >> 24, 0x00u) << "entry " << i;
        ASSERT_EQ(SpotMap[i] >> 24, 0xFFu) << "entry " << i;
    }
}

class ShadeLightTest : public ::testing::Test {
  protected:
    void SetUp() override { resetLightSet(); }
};

// t = 1 reaches the specular triple; t = 0 gives each channel's floor a x s / (d + a + s).
TEST_F(ShadeLightTest, EndsOfTheIntensityRange) {
    struct Case {
        int light;
        double t;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 1.0, 0x0005FFFFu}, {1, 1.0, 0x00FFFFFFu},
        {2, 1.0, 0x00FFFF19u}, {0, 0.0, 0x00010101u}, // 255/257, 255/257, 5/7
        {1, 0.0, 0x00010001u},                        // green 255/511 just below one half
        {2, 0.0, 0x00371B10u},                        // 1750/108, 7650/286, 17850/326
    };
    for (const Case& c : cases)
        EXPECT_EQ(shadeLight(c.t, LightSet[c.light]), c.colour) << "light " << c.light << ", t " << c.t;
}

TEST_F(ShadeLightTest, ExponentSelectorPicksTheHighlightPower) {
    // Only the highlight term: value = 255 x t^n, so t = 0.5 gives 255/256 for n = 8 and
    // practically 0 for n = 64.
    LightSource light = {{0.0f, 0.0f, -1.0f}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, 5};
    EXPECT_EQ(shadeLight(0.5, light), 0x00010101u);
    light.exponentSelector = 255;
    EXPECT_EQ(shadeLight(0.5, light), 0x00000000u);
}

// All three lights with a zero direction: the ShadeMap stays black and every spot is centred
// on row 256, column 256, so the SpotMap is symmetric about that entry.
class ZeroDirectionTablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        resetLightSet();
        for (LightSource& light : LightSet) light.direction = {0.0f, 0.0f, 0.0f};
        buildShadeMap();
        buildSpotMap();
    }
};

TEST_F(ZeroDirectionTablesTest, ShadeMapIsBlack) {
    for (int i = 0; i < TableEntries; ++i) ASSERT_EQ(ShadeMap[i], 0u) << "entry " << i;
}

TEST_F(ZeroDirectionTablesTest, SpotsAreCentred) {
    EXPECT_EQ(entry(SpotMap, 256, 256), 0xFFFFFFFFu); // every light at t = 1
    for (int dy = -255; dy <= 255; ++dy)
        for (int dx = -255; dx <= 255; ++dx)
            ASSERT_EQ(entry(SpotMap, 256 + dy, 256 + dx), entry(SpotMap, 256 - dy, 256 - dx))
                << dx << ", " << dy;
    // At distance 256 and beyond only the ambient floors remain.
    EXPECT_EQ(entry(SpotMap, 256, 0), 0xFF371B10u);
    EXPECT_EQ(entry(SpotMap, 0, 0), 0xFF371B10u);
}

} // namespace
