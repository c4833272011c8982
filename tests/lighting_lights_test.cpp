/*
 * Checks the random generator and the light set that is filled from it. Both are globals, so the
 * fixtures reset them before each test and no test depends on what an earlier one left behind. The
 * generator tests pin down its sequence, cycle and result range. The light tests then rely on
 * these: a seed fixes the state, the draws fill the directions and colours, and normalising is a
 * separate step that rewrites the directions in place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lighting/lights.h"

namespace {

// Floats are compared exactly, so callers must expect the very same rounding. The checks are
// non-fatal, so one call reports all differing members.
void expectSameLight(const LightSource& a, const LightSource& b) {
    EXPECT_EQ(a.direction.x, b.direction.x);
    EXPECT_EQ(a.direction.y, b.direction.y);
    EXPECT_EQ(a.direction.z, b.direction.z);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(a.diffuse[c], b.diffuse[c]) << "channel " << c;
        EXPECT_EQ(a.ambient[c], b.ambient[c]) << "channel " << c;
        EXPECT_EQ(a.specular[c], b.specular[c]) << "channel " << c;
    }
    EXPECT_EQ(a.exponentSelector, b.exponentSelector);
}

class RandomGeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { resetLightSet(); }
};

// The expected values fit a state scaled to the range: 0x1249 is 4681, and 4681 x 255 / 65536 =
// 18.2, cut to 18.
TEST_F(RandomGeneratorTest, SequenceFromStateZero) {
    EXPECT_EQ(Random.state, 0);
    EXPECT_EQ(Random.next(0, 255), 18);
    EXPECT_EQ(Random.state, 0x1249);
    for (int expected : {52, 88, 124, 129, 161, 229, 46}) EXPECT_EQ(Random.next(0, 255), expected);
}

TEST_F(RandomGeneratorTest, SeedKeepsTheLowSixteenBits) {
    Random.seed(0x12345u);
    EXPECT_EQ(Random.state, 0x2345);
}

// A generator seeded with one of these two values never leaves it, so its draws depend on the
// range alone.
TEST_F(RandomGeneratorTest, FixedPointsStayPut) {
    for (uint16_t point : {uint16_t{0x5E0A}, uint16_t{0x829C}}) {
        Random.seed(point);
        for (int i = 0; i < 3; ++i) {
            Random.next(0, 800);
            EXPECT_EQ(Random.state, point);
        }
    }
}

// The loop shows that 0 does not come back early; the draw after it closes the cycle. As 63331 is
// less than 65536, 2205 states lie off this cycle, the two fixed points among them.
TEST_F(RandomGeneratorTest, StateSequenceFromZeroHasPeriod63331) {
    for (int step = 1; step < 63331; ++step) {
        Random.next(0, 1);
        ASSERT_NE(Random.state, 0) << "step " << step;
    }
    Random.next(0, 1);
    EXPECT_EQ(Random.state, 0);
}

// hi itself is excluded: {220, 255} gives at most 254 and {1, 2} only 1. Each range is tried over
// the whole cycle that starts at state 0.
TEST_F(RandomGeneratorTest, ResultsStayBelowHi) {
    struct Range {
        int16_t lo, hi;
    };
    for (const Range range : {Range{0, 255}, Range{220, 255}, Range{0, 800}, Range{0, 1000}, Range{1, 2}}) {
        Random.seed(0);
        for (int i = 0; i < 63331; ++i) {
            const int32_t value = Random.next(range.lo, range.hi);
            ASSERT_GE(value, range.lo);
            ASSERT_LT(value, range.hi) << "state " << Random.state;
        }
    }
}

class LightSetTest : public ::testing::Test {
  protected:
    void SetUp() override { resetLightSet(); }
};

TEST_F(LightSetTest, DefaultDirectionsNormalise) {
    normalizeLightDirections();
    const Vector3f expected[3] = {{0.0f, 0.0f, -1.0f},
                                  {-0.40824830f, -0.40824830f, -0.81649661f},
                                  {0.40824830f, 0.40824830f, -0.81649661f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LightSet[i].direction.x, expected[i].x) << "light " << i;
        EXPECT_EQ(LightSet[i].direction.y, expected[i].y) << "light " << i;
        EXPECT_EQ(LightSet[i].direction.z, expected[i].z) << "light " << i;
    }
}

// Dividing by the zero length would give NaN, which fails these comparisons.
TEST_F(LightSetTest, ZeroDirectionStaysZero) {
    LightSet[1].direction = {0.0f, 0.0f, 0.0f};
    normalizeLightDirections();
    EXPECT_EQ(LightSet[1].direction.x, 0.0f);
    EXPECT_EQ(LightSet[1].direction.y, 0.0f);
    EXPECT_EQ(LightSet[1].direction.z, 0.0f);
}

// The randomised set comes first so that the defaults have something to replace. They come back as
// set, not normalised: light 1 has -0.5 again.
TEST_F(LightSetTest, ResetRestoresDefaultsAndStateZero) {
    randomizeLightSetWithSeed(0x1234);
    resetLightSet();
    EXPECT_EQ(Random.state, 0);
    const LightSource defaults[3] = {
        {{0.0f, 0.0f, -1.0f}, {1, 1, 1}, {1, 1, 1}, {255, 255, 5}, 5},
        {{-0.5f, -0.5f, -1.0f}, {1, 255, 1}, {1, 1, 1}, {255, 255, 255}, 5},
        {{0.5f, 0.5f, -1.0f}, {13, 1, 1}, {70, 30, 70}, {25, 255, 255}, 5},
    };
    for (int i = 0; i < 3; ++i) expectSameLight(LightSet[i], defaults[i]);
}

// Seeds from a table and one from the time-stamp counter (seed < 0).
TEST_F(LightSetTest, RandomSetsKeepTheirRanges) {
    for (int64_t seed : {0, 1, 0x1234, 0x9248, 0xFFFF, 0xABCDEF, -1}) {
        if (seed < 0)
            randomizeLightSet();
        else
            randomizeLightSetWithSeed(static_cast<uint32_t>(seed));
        // The bounds on direction are the extreme draws: 799 / 400 - 1 = 0.9975 for x and y, and
        // -2 x 999 / 1000 = -1.998 for z.
        for (const LightSource& light : LightSet) {
            EXPECT_GE(light.direction.x, -1.0f);
            EXPECT_LE(light.direction.x, 0.9975f);
            EXPECT_GE(light.direction.y, -1.0f);
            EXPECT_LE(light.direction.y, 0.9975f);
            EXPECT_GE(light.direction.z, -1.998f);
            EXPECT_LE(light.direction.z, 0.0f);
            // The order ambient < diffuse < specular is strict because each brighter value is the
            // excluded upper end of the next draw.
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(light.ambient[c], 1) << "seed " << seed;
                EXPECT_LT(light.ambient[c], light.diffuse[c]) << "seed " << seed;
                EXPECT_GE(light.diffuse[c], 100) << "seed " << seed;
                EXPECT_LT(light.diffuse[c], light.specular[c]) << "seed " << seed;
                EXPECT_GE(light.specular[c], 220) << "seed " << seed;
                EXPECT_LE(light.specular[c], 254) << "seed " << seed;
            }
            EXPECT_EQ(light.exponentSelector, 5);
        }
    }
}

TEST_F(LightSetTest, SameSeedGivesSameSet) {
    randomizeLightSetWithSeed(0x4321);
    const std::vector<LightSource> first(LightSet, LightSet + 3);
    // Another seed in between overwrites the set, so the comparison cannot pass on values left
    // from the first call.
    randomizeLightSetWithSeed(0x7777);
    randomizeLightSetWithSeed(0x54321); // only the low 16 bits seed the generator
    for (int i = 0; i < 3; ++i) expectSameLight(LightSet[i], first[i]);
}

TEST_F(LightSetTest, ThirteenDrawsPerLight) {
    randomizeLightSetWithSeed(0x0BAD);
    const uint16_t after = Random.state;
    Random.seed(0x0BAD);
    // 3 lights x 13 draws = 39. The range passed here does not matter, because a draw moves the
    // state on in the same way for all ranges.
    for (int i = 0; i < 39; ++i) Random.next(0, 1);
    EXPECT_EQ(after, Random.state);
}

// At a fixed point every draw is the same fraction of its range, so all three lights are alike.
TEST_F(LightSetTest, FixedPointSeedsGiveThreeEqualLights) {
    struct Case {
        uint16_t seed;
        LightSource light;
    };
    const Case cases[] = {
        {0x5E0A, {{-0.2675f, -0.2675f, -0.734f}, {148, 148, 148}, {54, 54, 54}, {232, 232, 232}, 5}},
        {0x829C, {{0.02f, 0.02f, -1.02f}, {169, 169, 169}, {86, 86, 86}, {237, 237, 237}, 5}},
    };
    // Seed 0x5E0A is 24074, or 0.3673 of 65536. For x, 800 x 0.3673 is cut to 293, and 293 / 400 -
    // 1 = -0.2675. Specular is 220 + 12 = 232, diffuse 100 + 48 = 148 from the range 100 to 232,
    // and ambient 1 + 53 = 54 from the range 1 to 148.
    for (const Case& c : cases) {
        randomizeLightSetWithSeed(c.seed);
        for (const LightSource& light : LightSet) expectSameLight(light, c.light);
    }
}

} // namespace
