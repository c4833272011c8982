// The bench's passes: the counting pass draws exactly what the program draws, its counts match
// hand-counted fixtures, and each prefix pass stops after its stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/frame.h"
#include "frame/projection.h"
#include "lighting/tables.h"
#include "lighting/textures.h"
#include "raster/flat.h"
#include "raster/flat_float.h"
#include "raster/line.h"
#include "raster/texture.h"
#include "support/raster_buffers.h"
#include "support/sample_scene.h"

namespace {

// The counts of one call, from a zeroed FrameWorkload.
template <class Draw>
Workload counted(Draw draw) {
    FrameWorkload = {};
    draw();
    return FrameWorkload;
}

void expectWidths(const Workload& w, const std::vector<uint64_t>& widths) {
    EXPECT_EQ(std::vector<uint64_t>(std::begin(w.spanWidths), std::end(w.spanWidths)), widths);
}

struct CountedRaster : IntegerDepthTest {};

// (0, 0), (4, 0), (0, 4): rows 0..3 of widths 4, 3, 2, 1; the first is one group of four, the
// other six pixels are tested one by one, or (the AVX2 and AVX-512 programs) each span is one
// masked group.
TEST_F(CountedRaster, OneTriangleOfKnownRowsAndSpans) {
    const Workload w =
        counted([] { drawFlatTriangle<CountPass>(cornerAt(0, 0), cornerAt(4, 0), cornerAt(0, 4), 0); });
    EXPECT_EQ(w.faces, 1u);
    EXPECT_EQ(w.rejectedOffScreen + w.rejectedByMode + w.clipped, 0u);
    EXPECT_EQ(w.rows, 4u);
    EXPECT_EQ(w.spans, 4u);
    expectWidths(w, {1, 1, 1, 1, 0, 0, 0});
    EXPECT_EQ(w.pixelsTested, 10u);
    EXPECT_EQ(w.pixelsWritten, 10u);
    EXPECT_EQ(w.pixelsGrouped, UsesMaskedTail ? 10u : 4u);
    EXPECT_EQ(w.pixelsSingle, UsesMaskedTail ? 0u : 6u);

    // Drawn again at the same depths, every test fails.
    const Workload again =
        counted([] { drawFlatTriangle<CountPass>(cornerAt(0, 0), cornerAt(4, 0), cornerAt(0, 4), 0); });
    EXPECT_EQ(again.pixelsTested, 10u);
    EXPECT_EQ(again.pixelsWritten, 0u);
}

struct SpanCase {
    const char* name;
    int left, right; // the one row's columns, row 0 from (left, 0), (right, 0), (left, 1)
    uint64_t tested, grouped, single;
    int widthClass;
};

TEST_F(CountedRaster, SpansWiderThanAGroupAndClippedSpans) {
    const std::vector<SpanCase> cases = {
        {"ten pixels: two groups and two single", 0, 10, 10, 8, 2, 4},
        {"clipped on the left: -5..10 draws 0..9", -5, 10, 10, 8, 2, 4},
        {"clipped on the right: 790..900 draws 790..799", 790, 900, 10, 8, 2, 4},
        {"seventy pixels", 100, 170, 70, 68, 2, 6},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const Workload w = counted([&] {
            drawFlatTriangle<CountPass>(cornerAt(c.left, 0), cornerAt(c.right, 0), cornerAt(c.left, 1), 0);
        });
        EXPECT_EQ(w.rows, 1u);
        EXPECT_EQ(w.spans, 1u);
        EXPECT_EQ(w.spanWidths[c.widthClass], 1u);
        EXPECT_EQ(w.pixelsTested, c.tested);
        // The last group of a span is drawn through a mask where the program has one.
        EXPECT_EQ(w.pixelsGrouped, UsesMaskedTail ? c.tested : c.grouped);
        EXPECT_EQ(w.pixelsSingle, UsesMaskedTail ? 0u : c.single);
        EXPECT_EQ(w.clipped, 0u);
    }
}

// Mode 9 tests its groups eight wide in the AVX program: a span of 13 is one group of eight and
// five single pixels there, three groups of four and one single pixel in the four-lane programs;
// in the AVX2 and AVX-512 programs the last group is masked, so all 13 are tested in groups.
TEST(CountedFloatDepth, GroupsOfTheProgramsLaneWidth) {
    clearBuffers(0, static_cast<int32_t>(FloatDepthClearBits));
    const Workload w = counted(
        [] { drawFlatTriangleFloatDepth<CountPass>(cornerAt(0, 0), cornerAt(13, 0), cornerAt(0, 1), 0); });
    EXPECT_EQ(w.pixelsTested, 13u);
    EXPECT_EQ(w.pixelsWritten, 13u);
    EXPECT_EQ(w.pixelsGrouped, UsesMaskedTail ? 13u : FloatDepthLanes == 8 ? 8u : 12u);
    EXPECT_EQ(w.pixelsSingle, UsesMaskedTail ? 0u : FloatDepthLanes == 8 ? 5u : 1u);
}

TEST_F(CountedRaster, RejectedAndClippedFaces) {
    const Workload offScreen =
        counted([] { drawFlatTriangle<CountPass>(cornerAt(-1, 0), cornerAt(-2, 5), cornerAt(-3, 9), 0); });
    EXPECT_EQ(offScreen.faces, 1u);
    EXPECT_EQ(offScreen.rejectedOffScreen, 1u);
    EXPECT_EQ(offScreen.rows, 0u);

    // Right of the screen: not rejected, its ten rows walked, no span drawn.
    const Workload right = counted(
        [] { drawFlatTriangle<CountPass>(cornerAt(900, 0), cornerAt(950, 0), cornerAt(900, 10), 0); });
    EXPECT_EQ(right.rejectedOffScreen + right.rejectedByMode, 0u);
    EXPECT_EQ(right.rows, 10u);
    EXPECT_EQ(right.spans, 0u);
    EXPECT_EQ(right.clipped, 1u);

    // The texture modes refuse a coordinate outside 0..511.
    ScreenVertex outside = cornerAt(0, 0);
    outside.u = 512;
    const Workload texture = counted(
        [&] { drawTextureTriangle<CountPass>(outside, cornerAt(4, 0), cornerAt(0, 4), StripeTexture); });
    EXPECT_EQ(texture.rejectedByMode, 1u);
    EXPECT_EQ(texture.pixelsTested, 0u);
}

TEST_F(CountedRaster, Lines) {
    const auto endpoint = [](int x, int y) { return LineEndpoint{int16_t(x), int16_t(y), 0, 0, 0, 0}; };
    // (10, 20) to (13, 20): three pixels, Q not drawn.
    const Workload line = counted([&] { drawShadedLine<CountPass>(endpoint(10, 20), endpoint(13, 20)); });
    EXPECT_EQ(line.faces, 1u);
    EXPECT_EQ(line.lines, 1u);
    EXPECT_EQ(line.linePixels, 3u);
    EXPECT_EQ(line.pixelsTested, 3u);
    EXPECT_EQ(line.pixelsWritten, 3u);
    EXPECT_EQ(line.pixelsSingle, 3u);

    const Workload rejected = counted([&] { drawShadedLine<CountPass>(endpoint(-1, 20), endpoint(13, 20)); });
    EXPECT_EQ(rejected.rejectedByMode, 1u);
    EXPECT_EQ(rejected.lines, 0u);

    const Workload point = counted([&] { drawShadedLine<CountPass>(endpoint(5, 5), endpoint(5, 5)); });
    EXPECT_EQ(point.clipped, 1u);
    EXPECT_EQ(point.linePixels, 0u);
}

// Whole frames of the sample model.
struct FramePasses : SampleScene {};

// Two frames in a row, so that the trail pass starts from the previous frame of the same pass.
template <class Pass>
void drawTwoFrames(uint8_t mode, int step, uint8_t trail, std::vector<uint32_t>& colour,
                   std::vector<int32_t>& depth) {
    RenderMode = mode;
    TrailEnabled = trail;
    std::fill_n(FrameBuffer, FramePixels, 0u);
    for (int k = 0; k < 2; ++k) {
        RotationStep = step + k;
        drawFrameAs<Pass>();
    }
    colour.assign(FrameBuffer, FrameBuffer + FramePixels);
    depth.assign(DepthBuffer, DepthBuffer + FramePixels);
}

TEST_F(FramePasses, TheCountingPassDrawsTheSameFramesAsTheProgram) {
    std::vector<uint32_t> drawnColour, countedColour;
    std::vector<int32_t> drawnDepth, countedDepth;
    for (const float zoom : {225.0f, 225.0f * 6.0f}) {
        for (const uint8_t trail : {uint8_t{0}, uint8_t{0xFF}}) {
            for (int mode = 0; mode < RenderModeCount; ++mode) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << mode << " zoom " << zoom << " trail " << int(trail));
                ZoomScale = zoom;
                drawTwoFrames<DrawPass>(static_cast<uint8_t>(mode), 41, trail, drawnColour, drawnDepth);
                FrameWorkload = {};
                drawTwoFrames<CountPass>(static_cast<uint8_t>(mode), 41, trail, countedColour, countedDepth);
                EXPECT_TRUE(drawnColour == countedColour);
                EXPECT_TRUE(drawnDepth == countedDepth);
                EXPECT_EQ(FrameWorkload.faces, 2u * FaceCount);
                EXPECT_GT(FrameWorkload.pixelsWritten, 0u);
            }
        }
    }
}

// Every mode's span fill tests depth in groups as wide as --list-modes and the bench say for this
// program (groupWidth: the mode's line and the program's row), or pixel by pixel where they say
// 0: a frame of wide spans has full groups in every grouped mode, and the widest group counted
// is one of them.
TEST_F(FramePasses, EveryModeTestsDepthInGroupsOfTheWidthItsLineGives) {
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " " << ModeNames[mode]);
        ZoomScale = 225.0f * 6.0f;
        RenderMode = static_cast<uint8_t>(mode);
        RotationStep = 41;
        FrameWorkload = {};
        drawFrameAs<CountPass>();
        EXPECT_EQ(FrameWorkload.widestGroup, static_cast<uint64_t>(groupWidth(mode)));
        if (groupWidth(mode) == 0) {
            EXPECT_EQ(FrameWorkload.pixelsGrouped, 0u);
        }
    }
}

// A frame drawn through the start only leaves the rotated vertices alone; through the corners or
// the setup it leaves both buffers as cleared.
TEST_F(FramePasses, PrefixesStopAfterTheirStage) {
    RenderMode = 1;
    RotationStep = 64;
    const auto cleared = [] {
        return std::all_of(FrameBuffer, FrameBuffer + FramePixels, [](uint32_t p) { return p == 0; }) &&
               std::all_of(DepthBuffer, DepthBuffer + FramePixels,
                           [](int32_t d) { return d == FixedDepthClear; });
    };
    RotatedVertices[0] = {7.0f, 7.0f, 7.0f};
    drawFrameAs<PrefixPass<FrameStage::Start>>();
    EXPECT_TRUE(cleared());
    EXPECT_EQ(RotatedVertices[0].x, 7.0f);
    drawFrameAs<PrefixPass<FrameStage::Rotation>>();
    EXPECT_NE(RotatedVertices[0].x, 7.0f);
    EXPECT_TRUE(cleared());
    drawFrameAs<PrefixPass<FrameStage::Corners>>();
    EXPECT_TRUE(cleared());
    drawFrameAs<SetupPass>();
    EXPECT_TRUE(cleared());
    drawFrame();
    EXPECT_FALSE(cleared());
}

} // namespace
