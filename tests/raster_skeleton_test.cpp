// The shared triangle skeleton: sort, rejection, the two-half row walk, span ordering, clipping
// and the grouped depth-tested fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/bump_env.h"
#include "raster/bump_env_texture.h"
#include "raster/env_texture.h"
#include "raster/flat.h"
#include "raster/flat_float.h"
#include "raster/gouraud.h"
#include "raster/texture.h"
#include "raster/textured_gouraud.h"
#include "support/extreme_corners.h"
#include "support/raster_buffers.h"

namespace {

struct SpanCall {
    int y, longColumn, shortColumn;
    bool operator==(const SpanCall&) const = default;
};
void PrintTo(const SpanCall& c, std::ostream* os) {
    *os << "{y " << c.y << ", long " << c.longColumn << ", short " << c.shortColumn << "}";
}

// An edge that steps one row at a time only, as a float edge does.
struct SingleStepEdge : FixedEdge<1> {
    void advance(const SingleStepEdge& step) { FixedEdge<1>::advance(step); }
};

// Records the rows and edge columns the walk hands to the span routine; it has no accept(), so
// it takes the protocol's default, and skips rows by multiplying the steps exactly when Skip.
template <bool Skip>
struct RecordingMode {
    using Edge = std::conditional_t<Skip, FixedEdge<1>, SingleStepEdge>;
    std::vector<SpanCall> calls;
    int edgeSetups = 0;

    Edge start(const ScreenVertex& c) {
        ++edgeSetups;
        Edge e{};
        e.v[0] = c.x * 256;
        return e;
    }
    Edge step(const ScreenVertex& from, const ScreenVertex& to, int32_t dy) {
        ++edgeSetups;
        Edge e{};
        e.v[0] = fixedStep(to.x, from.x, dy);
        return e;
    }
    void span(int y, const Edge& longEdge, const Edge& shortEdge) {
        calls.push_back({y, longEdge.x() >> 8, shortEdge.x() >> 8});
    }
};

struct WalkCase {
    const char* name;
    int x0, y0, x1, y1, x2, y2; // face order
    std::vector<SpanCall> calls;
};

TEST(SkeletonWalk, RowsAndEdgeColumns) {
    const WalkCase cases[] = {
        {"corners on one row", 10, 5, 20, 5, 15, 5, {}},
        // Flat top: no upper half; the bottom row 4 is not walked.
        {"flat top", 0, 0, 4, 0, 0, 4, {{0, 0, 4}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}}},
        // Long edge x step 128, short edge 512 then restarted at (8, 4) with -256.
        {"two halves",
         0,
         0,
         8,
         4,
         4,
         8,
         {{0, 0, 0}, {1, 0, 2}, {2, 1, 4}, {3, 1, 6}, {4, 2, 8}, {5, 2, 7}, {6, 3, 6}, {7, 3, 5}}},
        // Equal rows keep face order: (4, 0) stays corner 0, so the long edge starts there.
        {"equal rows keep face order", 4, 0, 0, 0, 2, 3, {{0, 4, 0}, {1, 3, 0}, {2, 2, 1}}},
        // Sorted from bottom-first face order: the same triangle as "two halves".
        {"unsorted corners",
         4,
         8,
         8,
         4,
         0,
         0,
         {{0, 0, 0}, {1, 0, 2}, {2, 1, 4}, {3, 1, 6}, {4, 2, 8}, {5, 2, 7}, {6, 3, 6}, {7, 3, 5}}},
        {"all x negative", -1, 0, -2, 5, -3, 9, {}},
        {"all y negative", 5, -1, 6, -2, 7, -3, {}},
        // Long edge to (3, 10): step 102; short edge to (-2, 10): step -25.
        {"two x negative",
         -1,
         0,
         -2,
         10,
         3,
         10,
         {{0, -1, -1},
          {1, -1, -2},
          {2, -1, -2},
          {3, 0, -2},
          {4, 0, -2},
          {5, 0, -2},
          {6, 1, -2},
          {7, 1, -2},
          {8, 2, -2},
          {9, 2, -2}}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMode<true> mode;
        walkTriangle(cornerAt(c.x0, c.y0), cornerAt(c.x1, c.y1), cornerAt(c.x2, c.y2), mode);
        EXPECT_EQ(mode.calls, c.calls);
        const bool rejected = (c.x0 < 0 && c.x1 < 0 && c.x2 < 0) || (c.y0 < 0 && c.y1 < 0 && c.y2 < 0);
        if (rejected) {
            EXPECT_EQ(mode.edgeSetups, 0) << "rejected before any arithmetic";
        }
    }
}

// Rows -100 to 599: only rows 0..449 are drawn, with the edges where 100 earlier rows of steps
// put them (long edge x step 128: column (y + 100) / 2).
template <bool Skip>
void expectRowsZeroTo449() {
    RecordingMode<Skip> mode;
    walkTriangle(cornerAt(0, -100), cornerAt(0, 600), cornerAt(350, 600), mode);
    std::vector<SpanCall> visible;
    for (const SpanCall& call : mode.calls)
        if (call.y >= 0 && call.y < FrameHeight) visible.push_back(call);
    ASSERT_EQ(visible.size(), 450u);
    for (int y = 0; y < FrameHeight; ++y) EXPECT_EQ(visible[y], (SpanCall{y, (y + 100) / 2, 0}));
}

static_assert(TriangleMode<RecordingMode<true>> && TriangleMode<RecordingMode<false>>);
static_assert(SkipsRowsByMultiply<RecordingMode<true>> && !SkipsRowsByMultiply<RecordingMode<false>>);

TEST(SkeletonWalk, RowsOffScreenAreSteppedNotDrawn) {
    expectRowsZeroTo449<true>();
    expectRowsZeroTo449<false>();
}

TEST_F(IntegerDepthTest, TallTriangleFillsOnlyScreenRows) {
    drawFlatTriangle(cornerAt(0, -100, 10), cornerAt(0, 600, 10), cornerAt(350, 600, 10), 0x123456);
    EXPECT_EQ(drawnRange(0), (DrawnRange{0, 49}));
    EXPECT_EQ(drawnRange(449), (DrawnRange{0, 273}));
}

TEST_F(IntegerDepthTest, FlatTopTriangleCoversRowsZeroToThree) {
    drawFlatTriangle(cornerAt(0, 0, 10), cornerAt(4, 0, 10), cornerAt(0, 4, 10), 0x123456);
    const DrawnRange rows[] = {{0, 3}, {0, 2}, {0, 1}, {0, 0}, {-1, -1}};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(drawnRange(y), rows[y]) << "row " << y;
}

int drawnPixels() {
    return static_cast<int>(
        std::count_if(FrameBuffer, FrameBuffer + FramePixels, [](uint32_t p) { return p != 0; }));
}

struct SpanCase {
    const char* name;
    int y, xLong, xShort;
    DrawnRange drawn;
};

TEST_F(IntegerDepthTest, SpanOrderingAndClipping) {
    const SpanCase cases[] = {
        {"equal columns", 10, 3, 3, {-1, -1}}, {"long end right", 10, 7, 3, {3, 6}},
        {"left clipped", 10, -5, 10, {0, 9}},  {"right clipped", 10, 790, 900, {790, 799}},
        {"row -1", -1, 0, 10, {-1, -1}},       {"row 450", 450, 0, 10, {-1, -1}},
        {"row 449", 449, 0, 10, {0, 9}},       {"left at 800", 10, 800, 900, {-1, -1}},
        {"right at 0", 10, -10, 0, {-1, -1}},  {"one pixel at 799", 10, 799, 800, {799, 799}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearBuffers(0, FixedDepthClear);
        const RowTriangle row =
            rowTriangle(c.y, c.xLong, cornerAt(0, 0, 1000), c.xShort, cornerAt(0, 0, 1000));
        drawFlatTriangle(row.a, row.b, row.c, 0x123456);
        const int count = c.drawn.first < 0 ? 0 : c.drawn.last - c.drawn.first + 1;
        EXPECT_EQ(drawnPixels(), count);
        if (count > 0) {
            EXPECT_EQ(drawnRange(c.y), c.drawn);
        }
    }
}

TEST_F(IntegerDepthTest, LeftClippedSpanKeepsUnclippedDepths) {
    // From -5 (1000.0) to 10 (1001.0) in 16.16: step 65536 / 15 = 4369.
    const RowTriangle row = rowTriangle(20, -5, cornerAt(0, 0, 1000), 10, cornerAt(0, 0, 1001));
    drawFlatTriangle(row.a, row.b, row.c, 0x123456);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(depthAt(x, 20), 65536000 + (x + 5) * 4369) << "column " << x;
}

// Each pixel's colour names its column in the span, so lanes and remainder can be told apart.
struct ColumnPixels {
    uint32_t k = 0;
    __m128i group(__m128i) const {
        return _mm_setr_epi32(static_cast<int>(k + 1), static_cast<int>(k + 2), static_cast<int>(k + 3),
                              static_cast<int>(k + 4));
    }
    uint32_t lane(int i) const { return k + static_cast<uint32_t>(i) + 1; }
    void advance() { k += 4; }
};

TEST_F(IntegerDepthTest, GroupsAndRemainderWriteExactlyThePassingPixels) {
    // Pixel k has depth 1000 + 7k; every third pixel (k = 1, 4, 7) meets a nearer stored depth.
    for (int width = 1; width <= 11; ++width) {
        SCOPED_TRACE(width);
        clearBuffers(0, FixedDepthClear);
        const int y = 30, left = 100;
        for (int k = 0; k < width; ++k) depthAt(left + k, y) = 1000 + 7 * k + (k % 3 == 1 ? -1 : 1);
        SpanExtent s;
        ASSERT_TRUE(spanColumns(left, left + width, s));
        ColumnPixels pixels;
        fillSpan4(y, s, 1000, 7, pixels);
        for (int k = 0; k < width; ++k) {
            const bool passes = k % 3 != 1;
            EXPECT_EQ(pixelAt(left + k, y), passes ? static_cast<uint32_t>(k + 1) : 0u) << "pixel " << k;
            EXPECT_EQ(depthAt(left + k, y), passes ? 1000 + 7 * k : 1000 + 7 * k - 1) << "pixel " << k;
        }
        EXPECT_EQ(pixelAt(left - 1, y), 0u);
        EXPECT_EQ(pixelAt(left + width, y), 0u);
    }
}

using TriangleDrawer = std::function<void(ScreenVertex, ScreenVertex, ScreenVertex, uint32_t)>;

struct ModeDrawer {
    const char* name;
    int32_t depthClear;
    TriangleDrawer draw;
};

// Every triangle rasterizer, each with the corner attributes its mode reads. The colour is the
// flat modes' face colour and the Gouraud corners' shade; the textured modes draw from the
// patterned tables of patternTables.
void shadeCorners(ScreenVertex& a, ScreenVertex& b, ScreenVertex& c, uint32_t colour) {
    for (ScreenVertex* v : {&a, &b, &c}) {
        v->blue = static_cast<int16_t>(colour & 0xFF);
        v->green = static_cast<int16_t>((colour >> 8) & 0xFF);
        v->red = static_cast<int16_t>((colour >> 16) & 0xFF);
    }
}
// Texture coordinates inside the table for every other face, so that the texture mode's
// rejection of coordinates outside it lets the walk be reached.
void keepInTable(ScreenVertex& a, ScreenVertex& b, ScreenVertex& c) {
    if ((a.x & 1) != 0) return;
    for (ScreenVertex* v : {&a, &b, &c}) {
        v->u = static_cast<int16_t>(v->u & 511);
        v->v = static_cast<int16_t>(v->v & 511);
    }
}
const ModeDrawer FillModes[] = {
    {"flat", FixedDepthClear,
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t colour) {
         drawFlatTriangle(a, b, c, colour);
     }},
    {"float depth", static_cast<int32_t>(FloatDepthClearBits),
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t colour) {
         drawFlatTriangleFloatDepth(a, b, c, colour);
     }},
    {"gouraud", FixedDepthClear,
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t colour) {
         shadeCorners(a, b, c, colour);
         drawGouraudTriangle(a, b, c);
     }},
    {"texture", FixedDepthClear,
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t colour) {
         keepInTable(a, b, c);
         drawTextureTriangle(a, b, c, (colour & 1) != 0 ? SpotMap : StripeTexture);
     }},
    {"textured gouraud", FixedDepthClear,
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t colour) {
         shadeCorners(a, b, c, colour);
         drawTexturedGouraudTriangle(a, b, c);
     }},
    {"environment x texture", FixedDepthClear,
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t) { drawEnvTextureTriangle(a, b, c); }},
    {"bump environment", FixedDepthClear,
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t) { drawBumpEnvTriangle(a, b, c); }},
    {"bump environment x texture", FixedDepthClear,
     [](ScreenVertex a, ScreenVertex b, ScreenVertex c, uint32_t) { drawBumpEnvTextureTriangle(a, b, c); }},
};

// Tables with no two neighbouring entries alike, so that every textured pixel shows.
void patternTables() {
    CornerRandom random{0x7AB1Eu};
    for (int i = 0; i < TableEntries; ++i) {
        SpotMap[i] = random.next() | 0x01010101u;
        StripeTexture[i] = random.next() | 0x01010101u;
        HeightMap[i] = static_cast<uint8_t>(random.next());
    }
}

// Each pixel is drawn once at its depth: a face drawn again at the same depths fails every test
// (an equal depth is not nearer) and changes neither buffer.
TEST(SkeletonDepthTest, DrawingTheSameFaceTwiceChangesNothing) {
    patternTables();
    for (const ModeDrawer& mode : FillModes) {
        SCOPED_TRACE(mode.name);
        clearBuffers(0, mode.depthClear);
        ScreenVertex a = cornerAt(10, 10, 100), b = cornerAt(300, 40, 900), c = cornerAt(50, 200, 2000);
        a.floatDepth = 100.0f;
        b.floatDepth = 900.0f;
        c.floatDepth = 2000.0f;
        for (ScreenVertex* v : {&a, &b, &c}) {
            v->u = static_cast<int16_t>(v->x + 20);
            v->v = static_cast<int16_t>(v->y + 30);
            v->envU = static_cast<int16_t>(v->x + 100);
            v->envV = static_cast<int16_t>(v->y + 50);
        }
        mode.draw(a, b, c, 0x112233);
        ASSERT_NE(depthAt(60, 60), mode.depthClear);
        if (std::string(mode.name) == "flat" || std::string(mode.name) == "float depth") {
            ASSERT_EQ(pixelAt(60, 60), 0xFF112233u);
        }
        // A second draw would restore bit 0 of any pixel it wrote.
        for (uint32_t& p : FrameBuffer) p ^= 1;
        const std::vector<uint32_t> colours(FrameBuffer, FrameBuffer + FramePixels);
        const std::vector<int32_t> depths(DepthBuffer, DepthBuffer + FramePixels);
        mode.draw(a, b, c, 0x445566);
        EXPECT_TRUE(std::equal(colours.begin(), colours.end(), FrameBuffer));
        EXPECT_TRUE(std::equal(depths.begin(), depths.end(), DepthBuffer));
    }
}

// Corners anywhere in the 16-bit range: nothing may be written outside rows y0 .. y2 - 1 (and,
// in the sanitized programs, nothing outside the buffers).
TEST(ExtremeTriangles, WriteOnlyTheirRows) {
    patternTables();
    CornerRandom random{20240611};
    for (const ModeDrawer& mode : FillModes) {
        SCOPED_TRACE(mode.name);
        clearBuffers(Untouched, mode.depthClear);
        for (int n = 0; n < 150; ++n) {
            const ScreenVertex a = random.corner(), b = random.corner(), c = random.corner();
            mode.draw(a, b, c, 0x00ABCDEF);
            const int top = std::clamp<int>(std::min({a.y, b.y, c.y}), 0, FrameHeight);
            const int bottom = std::clamp<int>(std::max({a.y, b.y, c.y}), 0, FrameHeight);
            for (int y = 0; y < FrameHeight; ++y) {
                if (y >= top && y < bottom) continue;
                const uint32_t* row = FrameBuffer + y * FrameWidth;
                const int32_t* depthRow = DepthBuffer + y * FrameWidth;
                ASSERT_TRUE(std::all_of(row, row + FrameWidth, [](uint32_t p) { return p == Untouched; }))
                    << "row " << y << " of corners (" << a.x << "," << a.y << ") (" << b.x << "," << b.y
                    << ") (" << c.x << "," << c.y << ")";
                ASSERT_TRUE(std::all_of(depthRow, depthRow + FrameWidth,
                                        [&](int32_t d) { return d == mode.depthClear; }));
            }
            std::fill(FrameBuffer + top * FrameWidth, FrameBuffer + bottom * FrameWidth, Untouched);
            std::fill(DepthBuffer + top * FrameWidth, DepthBuffer + bottom * FrameWidth, mode.depthClear);
        }
    }
}

} // namespace
