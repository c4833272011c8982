// Modes 3 and 7 share the triangle walk, the span rules and the bumped lookup position; the
// tests of those run against both rasterizers. Mode 7's texture is in its own test file.
#include <gtest/gtest.h>

#include <bit>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/bump_env.h"
#include "raster/bump_env_texture.h"
#include "raster/reciprocal.h"
#include "support/raster_buffers.h"

namespace {

enum class BumpMode { Env, EnvTexture };

void PrintTo(BumpMode mode, std::ostream* os) {
    *os << (mode == BumpMode::Env ? "mode 3" : "mode 7");
}

// A SpotMap entry that names its own position; alpha 0xFF as in the real table.
constexpr uint32_t spotEntry(int row, int column) {
    return 0xFF000000u | static_cast<uint32_t>(row * 512 + column);
}

// What a pixel shows for SpotMap entry e: mode 3 shows e; mode 7 multiplies it by the white
// stripe texel of the fixture, which takes one from every non-zero byte.
uint32_t shown(BumpMode mode, uint32_t e) {
    if (mode == BumpMode::Env) return e;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t byte = (e >> shift) & 0xFF;
        result |= (byte == 0 ? 0 : byte - 1) << shift;
    }
    return result;
}

void drawTriangle(BumpMode mode, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    if (mode == BumpMode::Env)
        drawBumpEnvTriangle(a, b, c);
    else
        drawBumpEnvTextureTriangle(a, b, c);
}

// One end of a span: the corner's depth, texture coordinate and EnvCoord (whole numbers; 256
// times each in 24.8).
struct SpanEnd {
    int z, u, v, ex, ey;
};
ScreenVertex endCorner(const SpanEnd& e) {
    ScreenVertex c{};
    c.depth = static_cast<int16_t>(e.z);
    c.u = static_cast<int16_t>(e.u);
    c.v = static_cast<int16_t>(e.v);
    c.envU = static_cast<int16_t>(e.ex);
    c.envV = static_cast<int16_t>(e.ey);
    return c;
}
// Row y alone, from column xLong with the values of l to xShort with those of s.
void drawRow(BumpMode mode, int y, int xLong, int xShort, const SpanEnd& l, const SpanEnd& s) {
    const RowTriangle row = rowTriangle(y, xLong, endCorner(l), xShort, endCorner(s));
    drawTriangle(mode, row.a, row.b, row.c);
}

// Corner at (x, y), depth 100, texture coordinate (200, 200), EnvCoord (ex, ey).
ScreenVertex corner(int x, int y, int ex = 100, int ey = 50) {
    ScreenVertex c{};
    c.x = static_cast<int16_t>(x);
    c.y = static_cast<int16_t>(y);
    c.depth = 100;
    c.u = c.v = 200;
    c.envU = static_cast<int16_t>(ex);
    c.envV = static_cast<int16_t>(ey);
    return c;
}

struct RowRun {
    int y, first, end; // columns first .. end - 1 of row y
};

class BumpModes : public ::testing::TestWithParam<BumpMode> {
  protected:
    void SetUp() override {
        std::fill_n(FrameBuffer, FramePixels, Untouched);
        std::fill_n(DepthBuffer, FramePixels, FixedDepthClear);
        std::fill_n(HeightMap, TableEntries, uint8_t{0});
        std::fill_n(StripeTexture, TableEntries, 0xFFFFFFFFu);
        for (int i = 0; i < TableEntries; ++i) SpotMap[i] = spotEntry(i / 512, i % 512);
    }
    static bool written(int x, int y) { return DepthBuffer[y * FrameWidth + x] != FixedDepthClear; }
    // The written columns of row y, which must form one run.
    static RowRun writtenRun(int y) {
        RowRun r{y, 0, 0};
        while (r.first < FrameWidth && !written(r.first, y)) ++r.first;
        r.end = r.first;
        while (r.end < FrameWidth && written(r.end, y)) ++r.end;
        for (int x = r.end; x < FrameWidth; ++x)
            EXPECT_FALSE(written(x, y)) << "row " << y << " column " << x;
        if (r.first == r.end) r.first = r.end = 0;
        return r;
    }
    static void expectRuns(const std::vector<RowRun>& runs, bool otherRowsEmpty) {
        for (int y = 0; y < FrameHeight; ++y) {
            const auto expected =
                std::find_if(runs.begin(), runs.end(), [y](const RowRun& r) { return r.y == y; });
            if (expected == runs.end() && !otherRowsEmpty) continue;
            const RowRun want = expected == runs.end() ? RowRun{y, 0, 0} : *expected;
            const RowRun got = writtenRun(y);
            EXPECT_EQ(got.first, want.first) << "row " << y;
            EXPECT_EQ(got.end, want.end) << "row " << y;
        }
    }
};

struct CoverageCase {
    const char* name;
    ScreenVertex a, b, c;
    std::vector<RowRun> env, envTexture; // rows drawn by mode 3 and by mode 7
    bool otherRowsEmpty;
};

TEST_P(BumpModes, TriangleRowsAndEdges) {
    const std::vector<CoverageCase> cases = {
        {"one row", corner(10, 5), corner(20, 5), corner(15, 5), {}, {}, true},
        {"flat top: lower half only",
         corner(0, 0),
         corner(4, 0),
         corner(0, 4),
         {{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}},
         {{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}},
         true},
        // Mode 7 steps x by 255 per row instead of 256, so its long edge falls behind.
        {"flat bottom: upper half only",
         corner(0, 0),
         corner(0, 4),
         corner(4, 4),
         {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}},
         {{2, 0, 1}, {3, 0, 2}},
         true},
        {"both halves, short edge restarts at the middle corner",
         corner(0, 0),
         corner(8, 4),
         corner(0, 8),
         {{1, 0, 2}, {2, 0, 4}, {3, 0, 6}, {4, 0, 8}, {5, 0, 6}, {6, 0, 4}, {7, 0, 2}},
         {{1, 0, 1}, {2, 0, 3}, {3, 0, 5}, {4, 0, 8}, {5, 0, 6}, {6, 0, 4}, {7, 0, 2}},
         true},
        // The long edge from (0, 0) to (256, 256) lies at x = 255 on row 255 in mode 3, at 254 in mode 7.
        {"edge scale",
         corner(0, 0),
         corner(400, 0),
         corner(256, 256),
         {{255, 255, 256}},
         {{255, 254, 257}},
         false},
        // Rows from -100 on are stepped: row 0 starts 100 rows down the long edge.
        {"rows off screen stepped",
         corner(0, -100),
         corner(0, 600),
         corner(700, 600),
         {{0, 0, 100}, {449, 0, 549}},
         {{0, 0, 99}, {449, 0, 546}},
         false},
        {"all x negative", corner(-1, 0), corner(-2, 10), corner(-3, 5), {}, {}, true},
        {"all y negative", corner(0, -1), corner(10, -2), corner(5, -3), {}, {}, true},
        {"two x negative",
         corner(-1, 0),
         corner(-2, 4),
         corner(3, 4),
         {{2, 0, 1}, {3, 0, 2}},
         {{3, 0, 1}},
         true},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        drawTriangle(GetParam(), c.a, c.b, c.c);
        expectRuns(GetParam() == BumpMode::Env ? c.env : c.envTexture, c.otherRowsEmpty);
    }
}

struct SpanCase {
    const char* name;
    int y, xLong, xShort;
    SpanEnd longEnd, shortEnd;
    int first, end; // columns drawn
    int probe;      // a drawn column and what it holds
    int32_t depthEnv, depthEnvTexture;
    int spotRow, spotColumn; // -1: black
};

constexpr int32_t T = 256; // one texel in 24.8

// The ends are corners, whole numbers in 24.8; steps with a fraction come from wide spans (512
// pixels: half a unit per pixel for a difference of 1).
TEST_P(BumpModes, SpanOrderClipAndSteps) {
    const SpanEnd flat{4, 200, 200, 100, 50};
    const std::vector<SpanCase> cases = {
        // Width 15: ex and z step one unit per pixel; column 0 is the sixth pixel.
        {"clipped at x = 0", 5, -5, 10, flat, {19, 200, 200, 115, 50}, 0, 10, 0, 9 * T, 9 * T, 50, 105},
        {"ends at x = 799",
         5,
         790,
         900,
         flat,
         {114, 200, 200, 210, 50},
         790,
         800,
         799,
         13 * T,
         13 * T,
         50,
         109},
        {"long end on the right", 5, 7, 3, {9, 200, 200, 104, 50}, flat, 3, 7, 3, 4 * T, 4 * T, 50, 100},
        // Depth difference 3 over width 512: mode 3 truncates 1.5 to 1, mode 7 rounds it to 2.
        {"depth step",
         5,
         10,
         522,
         {0, 200, 200, 100, 50},
         {3, 200, 200, 100, 50},
         10,
         522,
         11,
         1,
         2,
         50,
         100},
        // Coordinate steps round to nearest even: 5 / 2 gives 2 (pixel 100: ex 200, still texel 0),
        // 7 / 2 gives 4 (pixel 70: ey 280, texel 1).
        {"coordinate step tie",
         5,
         20,
         532,
         {4, 200, 200, 0, 50},
         {4, 200, 200, 5, 50},
         20,
         532,
         120,
         4 * T,
         4 * T,
         50,
         0},
        {"coordinate step rounds",
         5,
         20,
         532,
         {4, 200, 200, 50, 0},
         {4, 200, 200, 50, 7},
         20,
         532,
         90,
         4 * T,
         4 * T,
         1,
         50},
        // ex 1 to -2 over width 512: the step -1.5 rounds to -2 and drives ex below 0 at pixel 200
        // (256 - 400; truncated to -1 it would be 56, texel 0).
        {"ex rounded below 0",
         5,
         0,
         512,
         {4, 200, 200, 1, 50},
         {4, 200, 200, -2, 50},
         0,
         512,
         200,
         4 * T,
         4 * T,
         -1,
         -1},
        {"equal columns", 5, 3, 3, flat, flat, 0, 0, 0, 0, 0, 0, 0},
        {"row -1", -1, 0, 10, flat, flat, 0, 0, 0, 0, 0, 0, 0},
        {"row 450", 450, 0, 10, flat, flat, 0, 0, 0, 0, 0, 0, 0},
        {"left at 800", 5, 800, 900, flat, flat, 0, 0, 0, 0, 0, 0, 0},
        {"right at 0", 5, -10, 0, flat, flat, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        drawRow(GetParam(), c.y, c.xLong, c.xShort, c.longEnd, c.shortEnd);
        expectRuns(c.first == c.end ? std::vector<RowRun>{} : std::vector<RowRun>{{c.y, c.first, c.end}},
                   true);
        if (c.first == c.end) continue;
        const int at = c.y * FrameWidth + c.probe;
        EXPECT_EQ(DepthBuffer[at], GetParam() == BumpMode::Env ? c.depthEnv : c.depthEnvTexture);
        EXPECT_EQ(FrameBuffer[at],
                  c.spotRow < 0 ? 0u : shown(GetParam(), spotEntry(c.spotRow, c.spotColumn)));
        EXPECT_EQ(FrameBuffer[at + FrameWidth - c.probe], Untouched); // the next row's first pixel
    }
}

struct Height {
    int index, value;
};

struct LookupCase {
    const char* name;
    int u, v, ex, ey; // texels
    std::vector<Height> heights;
    int row, column; // of the SpotMap entry shown; -1: black with alpha 0
};

TEST_P(BumpModes, NeighbourWrapAndLookupRange) {
    const std::vector<LookupCase> cases = {
        {"flat neighbourhood", 100, 200, 300, 40, {}, 40, 300},
        {"centre texel not read", 10, 10, 100, 100, {{10 * 512 + 10, 255}}, 100, 100},
        {"all four slopes",
         10,
         10,
         100,
         100,
         {{10 * 512 + 9, 50}, {10 * 512 + 11, 20}, {9 * 512 + 10, 5}, {11 * 512 + 10, 25}},
         80,
         130},
        {"column 0: left is the previous row's last", 0, 5, 100, 100, {{5 * 512 - 1, 7}}, 100, 107},
        {"column 0 of row 0: left is row 511's last", 0, 0, 100, 100, {{262143, 7}}, 100, 107},
        {"column 511: right is the next row's first", 511, 5, 100, 100, {{6 * 512, 7}}, 100, 93},
        {"row 0: above is in row 511", 7, 0, 100, 100, {{511 * 512 + 7, 9}}, 109, 100},
        {"row 511: below is in row 0", 7, 511, 100, 100, {{7, 9}}, 91, 100},
        {"row 512 wraps to row 0", 3, 512, 100, 100, {{4, 6}}, 100, 94},
        {"displaced to column 0", 10, 10, 1, 100, {{10 * 512 + 11, 1}}, 100, 0},
        {"displaced to column 511", 10, 10, 510, 100, {{10 * 512 + 9, 1}}, 100, 511},
        {"displaced to column -1", 10, 10, 0, 100, {{10 * 512 + 11, 1}}, -1, -1},
        {"displaced to column 512", 10, 10, 511, 100, {{10 * 512 + 9, 1}}, -1, -1},
        {"displaced to row -1", 10, 10, 100, 0, {{11 * 512 + 10, 1}}, -1, -1},
        {"displaced to row 512", 10, 10, 100, 511, {{9 * 512 + 10, 1}}, -1, -1},
        {"negative ex whatever the slope", 10, 10, -1, 100, {{10 * 512 + 9, 255}}, -1, -1},
        {"negative ey whatever the slope", 10, 10, 100, -1, {{9 * 512 + 10, 255}}, -1, -1},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (const Height& h : c.heights) HeightMap[h.index] = static_cast<uint8_t>(h.value);
        const uint32_t spot = c.row < 0 ? 0u : spotEntry(c.row, c.column);
        // One pixel; the depth is written even where the lookup is black.
        const SpanEnd end{4, c.u, c.v, c.ex, c.ey};
        drawRow(GetParam(), 3, 4, 5, end, end);
        EXPECT_EQ(FrameBuffer[3 * FrameWidth + 4], shown(GetParam(), spot));
        EXPECT_EQ(DepthBuffer[3 * FrameWidth + 4], 4 * T);
    }
}

TEST_P(BumpModes, EqualDepthIsNotDrawnAndDrawingTwiceChangesNothing) {
    // Corner depth 100 everywhere: every pixel gets z = 100 * 256.
    DepthBuffer[1 * FrameWidth + 1] = 100 * 256;
    DepthBuffer[0 * FrameWidth + 2] = 100 * 256 + 1;
    drawTriangle(GetParam(), corner(0, 0), corner(4, 0), corner(0, 4));
    EXPECT_EQ(FrameBuffer[1 * FrameWidth + 1], Untouched);
    EXPECT_EQ(DepthBuffer[1 * FrameWidth + 1], 100 * 256);
    EXPECT_EQ(FrameBuffer[0 * FrameWidth + 2], shown(GetParam(), spotEntry(50, 100)));
    EXPECT_EQ(DepthBuffer[0 * FrameWidth + 2], 100 * 256);

    const std::vector<uint32_t> colours(FrameBuffer, FrameBuffer + FramePixels);
    const std::vector<int32_t> depths(DepthBuffer, DepthBuffer + FramePixels);
    for (int i = 0; i < FramePixels; ++i) FrameBuffer[i] ^= 1; // a second draw would restore bit 0
    drawTriangle(GetParam(), corner(0, 0), corner(4, 0), corner(0, 4));
    for (int i = 0; i < FramePixels; ++i) ASSERT_EQ(FrameBuffer[i], colours[i] ^ 1) << "pixel " << i;
    EXPECT_TRUE(std::equal(depths.begin(), depths.end(), DepthBuffer));
}

// Along an edge the coordinates advance by 255/256 of their rate: EnvCoord x from 0 to 256
// over 256 rows reaches 255 * 255 / 256 = 254 texels on row 255, where x itself is exact in mode 3.
TEST_P(BumpModes, EdgeCoordinatesAdvanceAt255Over256) {
    drawTriangle(GetParam(), corner(0, 0, 0, 0), corner(300, 0, 0, 0), corner(0, 256, 256, 0));
    EXPECT_EQ(FrameBuffer[255 * FrameWidth + 0], shown(GetParam(), spotEntry(0, 254)));
}

INSTANTIATE_TEST_SUITE_P(Modes, BumpModes, ::testing::Values(BumpMode::Env, BumpMode::EnvTexture),
                         [](const ::testing::TestParamInfo<BumpMode>& info) {
                             return info.param == BumpMode::Env ? std::string("BumpEnv")
                                                                : std::string("BumpEnvTexture");
                         });

// The fingerprint that --version prints describes the estimate the edge steps take: FNV-1a 64
// over reciprocalEstimate(x) for every float x in [1, 2), each result's bytes low first.
TEST(ReciprocalEstimate, FingerprintIsThatOfTheEstimateTheStepsTake) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint32_t bits = 0x3f800000u; bits < 0x40000000u; ++bits) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const float estimate = reciprocalEstimate(x);
        uint8_t bytes[4];
        std::memcpy(bytes, &estimate, sizeof bytes);
        for (const uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3u;
    }
    EXPECT_EQ(reciprocalFingerprint(), hash);
    EXPECT_EQ(std::strlen(reciprocalFingerprintText().text), 16u);
}

// The edge steps' estimate of 1 / d is within a relative error of 1.5 x 2^-12 in every program:
// rcpss is, and ARM's frecpe refined once. Every float of [1, 2), whose estimates the other
// binades' are scaled by powers of two, and a few values of other binades and signs.
TEST(ReciprocalEstimate, WithinTheEstimateError) {
    const double bound = 1.5 * std::ldexp(1.0, -12);
    double worst = 0.0;
    float worstAt = 1.0f;
    for (uint32_t bits = 0x3f800000u; bits < 0x40000000u; ++bits) {
        const float x = std::bit_cast<float>(bits);
        const double error = std::fabs(reciprocalEstimate(x) * static_cast<double>(x) - 1.0);
        if (error > worst) {
            worst = error;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, bound) << "at " << worstAt;
    for (const float x : {3.0f, 255.0f, 256.0f, 449.0f, -7.0f, 65535.0f}) {
        const double exact = 1.0 / x;
        EXPECT_LE(std::fabs(reciprocalEstimate(x) - exact), bound * std::fabs(exact)) << x;
    }
}

#if defined(__aarch64__)
// frecpe's bits are the architecture's: 1 / 3 is estimated as 341 / 1024 and 1 as 511 / 512; the
// step e0 x (2 - d x e0) rounds nothing here: 341 x 1025 / 2^20 (0x3eaaaaa0) and 1 - 2^-18
// (0x3f7fffc0), on every ARM processor.
TEST(ReciprocalEstimate, ArmEstimateIsFrecpeRefinedOnce) {
    EXPECT_EQ(std::bit_cast<uint32_t>(reciprocalEstimate(3.0f)), 0x3eaaaaa0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(reciprocalEstimate(1.0f)), 0x3f7fffc0u);
}
#endif

} // namespace
