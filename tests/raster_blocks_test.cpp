// The blocks technique draws exactly the scanline technique's pixels and depths: the same faces
// drawn by both into separate buffers compare byte for byte, in every triangle mode, for random
// faces and the far-off ones (corners at the 16-bit limits, zoomed in far, rows from above the
// screen to below it, spans clipped at both sides), whole and in bands; and the lane division it
// sets rows up with gives every truncating quotient.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/bump_env.h"
#include "raster/bump_env_texture.h"
#include "raster/depth_grey.h"
#include "raster/env_texture.h"
#include "raster/flat.h"
#include "raster/flat_float.h"
#include "raster/gouraud.h"
#include "raster/texture.h"
#include "raster/textured_gouraud.h"
#include "support/extreme_corners.h"
#include "support/raster_buffers.h"

namespace {

constexpr int32_t Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Max = std::numeric_limits<int32_t>::max();

int32_t laneOf(RowVector v, int i) {
    alignas(64) int32_t lanes[BlockLanes];
    rowStore(lanes, v);
    return lanes[i];
}

// Every lane against the scalar truncating division (divTrunc), with each lane its own divisor:
// the ends of the range, +-1, numerators one off a multiple of the divisor (quotients just beside
// an integer) and random ones.
TEST(BlockDivision, LanesGiveTheTruncatedQuotient) {
    std::vector<std::pair<int32_t, int32_t>> cases = {
        {Min, 1},         {Min, -1},    {Max, 1},   {Max, -1},      {Min, 2},
        {Min, Max},       {Max, Min},   {Max, Max}, {Min, Min},     {Max - 1, Max},
        {-1, 800},        {1, -800},    {7, 2},     {-7, 2},        {7, -2},
        {-7, -2},         {0, 5},       {0, -1},    {255 * 256, 4}, {-(1 << 30), -32768},
        {1 << 30, 32767}, {Min + 1, -1}};
    std::mt19937 random(33u);
    std::uniform_int_distribution<int32_t> any(Min, Max);
    std::uniform_int_distribution<int32_t> width(1, 1 << 16);
    for (int i = 0; i < 20000; ++i) {
        const int32_t d = (i & 1) ? width(random) : any(random);
        if (d == 0) continue;
        const int64_t q = any(random) / d;
        for (int64_t e : {int64_t{-1}, int64_t{0}, int64_t{1}}) {
            const int64_t n = q * d + e;
            if (n >= Min && n <= Max) cases.push_back({static_cast<int32_t>(n), d});
        }
        cases.push_back({any(random), d});
    }
    for (size_t i = 0; i < cases.size(); i += BlockLanes) {
        alignas(64) int32_t n[BlockLanes], d[BlockLanes];
        for (int j = 0; j < BlockLanes; ++j) {
            const auto& c = cases[std::min(i + j, cases.size() - 1)];
            n[j] = c.first;
            d[j] = c.second;
        }
        const RowVector q = rowDivTrunc(rowLoad(n), rowLoad(d));
        for (int j = 0; j < BlockLanes; ++j)
            ASSERT_EQ(laneOf(q, j), divTrunc(n[j], d[j])) << n[j] << " / " << d[j];
    }
}

// The triangle modes, each drawn by either technique.
enum class Mode {
    Flat,
    Gouraud,
    Environment,
    BumpEnv,
    Texture,
    TexturedGouraud,
    EnvTexture,
    BumpEnvTexture,
    FloatDepth,
    DepthGrey
};
struct ModeCase {
    Mode mode;
    const char* name;
};
const ModeCase Modes[] = {
    {Mode::Flat, "flat"},
    {Mode::Gouraud, "Gouraud"},
    {Mode::Environment, "environment"},
    {Mode::BumpEnv, "bump environment"},
    {Mode::Texture, "texture"},
    {Mode::TexturedGouraud, "texture x light"},
    {Mode::EnvTexture, "env x texture"},
    {Mode::BumpEnvTexture, "bump env x texture"},
    {Mode::FloatDepth, "flat, float depth"},
#if FACETLAB_EXAMPLE_MODE
    {Mode::DepthGrey, "depth as grey"},
#endif
};

template <class Technique, class Pass>
void drawAs(Mode mode, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, uint32_t colour,
            Pass pass) {
    switch (mode) {
    case Mode::Flat:
        return drawFlatTriangle<Pass, Technique>(a, b, c, colour, pass);
    case Mode::Gouraud:
        return drawGouraudTriangle<Pass, Technique>(a, b, c, pass);
    case Mode::Environment:
        return drawTextureTriangle<Pass, Technique>(a, b, c, SpotMap, pass);
    case Mode::BumpEnv:
        return drawBumpEnvTriangle<Pass, Technique>(a, b, c, pass);
    case Mode::Texture:
        return drawTextureTriangle<Pass, Technique>(a, b, c, StripeTexture, pass);
    case Mode::TexturedGouraud:
        return drawTexturedGouraudTriangle<Pass, Technique>(a, b, c, pass);
    case Mode::EnvTexture:
        return drawEnvTextureTriangle<Pass, Technique>(a, b, c, pass);
    case Mode::BumpEnvTexture:
        return drawBumpEnvTextureTriangle<Pass, Technique>(a, b, c, pass);
    case Mode::FloatDepth:
        return drawFlatTriangleFloatDepth<Pass, Technique>(a, b, c, colour, pass);
    case Mode::DepthGrey:
#if FACETLAB_EXAMPLE_MODE
        return drawDepthGreyTriangle<Pass, Technique>(a, b, c, pass);
#else
        return;
#endif
    }
}

struct Face {
    ScreenVertex a, b, c;
    uint32_t colour;
};

// Random attributes within what the frame hands over (depths around a plane, so that faces tie
// and overlap; coordinates in the tables' range), sometimes wild.
struct FaceRandom {
    CornerRandom corners;
    std::mt19937 random;
    explicit FaceRandom(uint32_t seed) : corners{seed}, random(seed) {}
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    ScreenVertex attributes(ScreenVertex c, bool wild) {
        if (wild) {
            const ScreenVertex w = corners.corner();
            c.depth = w.depth;
            c.u = w.u;
            c.v = w.v;
            c.envU = w.envU;
            c.envV = w.envV;
            c.floatDepth = w.floatDepth;
        } else {
            c.depth = static_cast<int16_t>(between(900, 1100));
            c.u = static_cast<int16_t>(between(0, 511));
            c.v = static_cast<int16_t>(between(0, 511));
            c.envU = static_cast<int16_t>(between(0, 510));
            c.envV = static_cast<int16_t>(between(0, 510));
            c.floatDepth = static_cast<float>(c.depth) + static_cast<float>(between(0, 1000)) / 997.0f;
        }
        c.blue = static_cast<int16_t>(between(0, 255));
        c.green = static_cast<int16_t>(between(0, 255));
        c.red = static_cast<int16_t>(between(0, 255));
        return c;
    }
    ScreenVertex at(int x, int y, bool wild = false) {
        ScreenVertex c{};
        c.x = static_cast<int16_t>(x);
        c.y = static_cast<int16_t>(y);
        return attributes(c, wild);
    }
    uint32_t colour() { return static_cast<uint32_t>(random()); }
};

// The face sets: small faces on and around the screen (the sample's kind), faces zoomed in 40
// times and beyond, corners anywhere in the 16-bit range and at its limits, faces from row -100
// to 600, and single rows whose spans run from -5 to 10 and from 790 to 900.
std::vector<Face> faceSet(const std::string& kind, uint32_t seed) {
    FaceRandom r(seed);
    std::vector<Face> faces;
    const auto add = [&](ScreenVertex a, ScreenVertex b, ScreenVertex c) {
        faces.push_back({a, b, c, r.colour()});
    };
    if (kind == "small") {
        for (int i = 0; i < 3000; ++i) {
            const int x = r.between(-30, 830), y = r.between(-30, 480), size = r.between(1, 40);
            add(r.at(x + r.between(-size, size), y + r.between(-size, size)),
                r.at(x + r.between(-size, size), y + r.between(-size, size)),
                r.at(x + r.between(-size, size), y + r.between(-size, size)));
        }
    } else if (kind == "zoomed") {
        for (int i = 0; i < 300; ++i) {
            const int zoom = r.between(40, 140), spread = 20 * zoom;
            add(r.at(400 + r.between(-spread, spread), 225 + r.between(-spread, spread)),
                r.at(400 + r.between(-spread, spread), 225 + r.between(-spread, spread)),
                r.at(400 + r.between(-spread, spread), 225 + r.between(-spread, spread)));
        }
    } else if (kind == "limits") {
        for (int i = 0; i < 1500; ++i) {
            ScreenVertex a = r.corners.corner(), b = r.corners.corner(), c = r.corners.corner();
            add(r.attributes(a, i % 3 == 0), r.attributes(b, i % 3 == 0), r.attributes(c, i % 3 == 0));
        }
    } else if (kind == "tall") {
        for (int i = 0; i < 200; ++i)
            add(r.at(r.between(-50, 850), -100), r.at(r.between(-50, 850), 600),
                r.at(r.between(-50, 850), r.between(-100, 600)));
    } else if (kind == "clipped rows") {
        // One row each (rows 0 to 449), its ends at -5 and 10 or at 790 and 900, either end long,
        // and a fraction on the long end's values (steppedRowTriangle).
        for (int y = 0; y < FrameHeight; ++y) {
            const bool leftSide = y % 2 == 0, longLeft = y % 4 < 2;
            const int from = leftSide ? -5 : 790, to = leftSide ? 10 : 900;
            const ScreenVertex a = r.at(longLeft ? from : to, y), b = r.at(longLeft ? to : from, y);
            ScreenVertex below = a;
            below.y = static_cast<int16_t>(y + 1);
            add(a, b, below);
            const RowTriangle stepped = steppedRowTriangle(longLeft ? from : to, r.at(0, 0), r.at(0, 0),
                                                           longLeft ? to : from, r.at(0, 0));
            add(stepped.a, stepped.b, stepped.c);
        }
    }
    return faces;
}

// The tables the modes read, filled with a pattern of this test's own (every byte varies), the
// same for both techniques.
void fillTables() {
    std::mt19937 random(7u);
    for (uint32_t& t : SpotMap) t = static_cast<uint32_t>(random());
    for (uint32_t& t : StripeTexture) t = static_cast<uint32_t>(random());
    for (uint8_t& h : HeightMap) h = static_cast<uint8_t>(random());
}

struct Buffers {
    std::vector<uint32_t> colour;
    std::vector<int32_t> depth;
};
template <class Technique, class Pass = DrawPass>
Buffers drawAll(Mode mode, const std::vector<Face>& faces, Pass pass = {}) {
    clearBuffers(0x12345678u,
                 mode == Mode::FloatDepth ? static_cast<int32_t>(FloatDepthClearBits) : FixedDepthClear);
    for (const Face& f : faces) drawAs<Technique>(mode, f.a, f.b, f.c, f.colour, pass);
    return {{FrameBuffer, FrameBuffer + FramePixels}, {DepthBuffer, DepthBuffer + FramePixels}};
}

// The first pixel where two drawings differ, for the message.
std::string firstDifference(const Buffers& scanline, const Buffers& blocks) {
    for (int i = 0; i < FramePixels; ++i) {
        if (scanline.colour[i] != blocks.colour[i] || scanline.depth[i] != blocks.depth[i])
            return "pixel (" + std::to_string(i % FrameWidth) + ", " + std::to_string(i / FrameWidth) +
                   "): colour " + std::to_string(scanline.colour[i]) + " against " +
                   std::to_string(blocks.colour[i]) + ", depth " + std::to_string(scanline.depth[i]) +
                   " against " + std::to_string(blocks.depth[i]);
    }
    return "none";
}

const char* const FaceSets[] = {"small", "zoomed", "limits", "tall", "clipped rows"};

TEST(BlocksTechnique, DrawsTheScanlinePixelsAndDepths) {
    fillTables();
    for (const ModeCase& m : Modes) {
        for (const char* set : FaceSets) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << set);
            const std::vector<Face> faces = faceSet(set, 1000u + static_cast<uint32_t>(m.mode));
            const Buffers scanline = drawAll<ScanlineWalk>(m.mode, faces);
            const Buffers blocks = drawAll<BlockWalk>(m.mode, faces);
            EXPECT_TRUE(scanline.colour == blocks.colour && scanline.depth == blocks.depth)
                << "first difference: " << firstDifference(scanline, blocks);
        }
    }
}

// In bands of a few rows, each band's drawing (of every face) equals the scanline band's.
TEST(BlocksTechnique, DrawsTheScanlinePixelsInBands) {
    fillTables();
    const int bands[][2] = {{0, 1}, {0, 450}, {1, 7}, {17, 18}, {100, 163}, {440, 450}, {449, 450}};
    for (const ModeCase& m : Modes) {
        const std::vector<Face> faces = faceSet("small", 2000u + static_cast<uint32_t>(m.mode));
        for (const auto& band : bands) {
            SCOPED_TRACE(testing::Message() << m.name << ", rows " << band[0] << " to " << band[1] - 1);
            const BandPass pass{band[0], band[1]};
            const Buffers scanline = drawAll<ScanlineWalk>(m.mode, faces, pass);
            const Buffers blocks = drawAll<BlockWalk>(m.mode, faces, pass);
            EXPECT_TRUE(scanline.colour == blocks.colour && scanline.depth == blocks.depth)
                << "first difference: " << firstDifference(scanline, blocks);
        }
    }
}

// The counting pass counts the same faces, rows, spans and depth tests, and the blocks' lanes
// add up: every tested pixel is a used lane.
TEST(BlocksTechnique, CountsTheScanlineWorkload) {
    fillTables();
    for (const ModeCase& m : Modes) {
        SCOPED_TRACE(m.name);
        const std::vector<Face> faces = faceSet("small", 3000u + static_cast<uint32_t>(m.mode));
        FrameWorkload = {};
        drawAll<ScanlineWalk>(m.mode, faces, CountPass{});
        const Workload scanline = FrameWorkload;
        FrameWorkload = {};
        drawAll<BlockWalk>(m.mode, faces, CountPass{});
        const Workload blocks = FrameWorkload;
        EXPECT_EQ(blocks.faces, scanline.faces);
        EXPECT_EQ(blocks.rejectedOffScreen, scanline.rejectedOffScreen);
        EXPECT_EQ(blocks.rejectedByMode, scanline.rejectedByMode);
        EXPECT_EQ(blocks.clipped, scanline.clipped);
        EXPECT_EQ(blocks.rows, scanline.rows);
        EXPECT_EQ(blocks.spans, scanline.spans);
        for (int c = 0; c < SpanWidthClasses; ++c)
            EXPECT_EQ(blocks.spanWidths[c], scanline.spanWidths[c]) << c;
        EXPECT_EQ(blocks.pixelsTested, scanline.pixelsTested);
        EXPECT_EQ(blocks.pixelsWritten, scanline.pixelsWritten);
        EXPECT_EQ(blocks.pixelsGrouped, blocks.pixelsTested);
        EXPECT_EQ(blocks.blockLanesUsed, blocks.pixelsTested);
        EXPECT_EQ(blocks.blockLanesUsed + blocks.blockLanesEmpty, blocks.blocks * BlockLanes);
        EXPECT_GT(blocks.rowGroups, 0u);
        EXPECT_EQ(scanline.blocks, 0u);
    }
}

} // namespace
