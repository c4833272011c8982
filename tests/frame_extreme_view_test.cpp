// Extreme views of a real model: zoom factors from 1e-30 to 1e30, every mode, with and without
// the trail. Nothing may be read or written outside the arrays (the sanitized test programs
// check that), and the two ends of the range draw nothing at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "frame/frame.h"
#include "scene/model_file.h"
#include "scene/scene.h"
#include "support/raster_buffers.h"

namespace {

struct ExtremeView : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_EQ(loadModelFromPath(FACETLAB_SAMPLE_MODEL), ModelLoadStatus::Ok);
        ASSERT_EQ(prepareModelAndTables().status, MeshStatus::Ok);
    }
    void SetUp() override {
        RotationStep = 37;
        TrailEnabled = 0;
        ZoomScale = 225.0f;
    }
    static bool frameIsBackground(int mode) {
        const int32_t clear = mode == 9 ? static_cast<int32_t>(FloatDepthClearBits) : FixedDepthClear;
        return std::all_of(FrameBuffer, FrameBuffer + FramePixels, [](uint32_t p) { return p == 0; }) &&
               std::all_of(DepthBuffer, DepthBuffer + FramePixels, [&](int32_t d) { return d == clear; });
    }
};

TEST_F(ExtremeView, EveryZoomFromTinyToHugeInEveryMode) {
    for (int exponent = -30; exponent <= 30; exponent += 3) {
        for (const uint8_t trail : {uint8_t{0}, uint8_t{0xFF}}) {
            for (int mode = 0; mode < RenderModeCount; ++mode) {
                ZoomScale = static_cast<float>(std::pow(10.0, exponent));
                TrailEnabled = trail;
                RenderMode = static_cast<uint8_t>(mode);
                drawFrame();
            }
        }
    }
}

// At 1e-30 every corner rounds to the screen centre: every face has all three corners on one
// row and every line has equal endpoints. At 1e30 every coordinate that is not exactly zero is
// outside the 16-bit range and becomes -32768, so every face lies left of or above the screen.
TEST_F(ExtremeView, TheEndsOfTheRangeDrawNothing) {
    for (const float zoom : {1e-30f, 1e30f}) {
        for (int mode = 0; mode < RenderModeCount; ++mode) {
            ZoomScale = zoom;
            RenderMode = static_cast<uint8_t>(mode);
            drawFrame();
            EXPECT_TRUE(frameIsBackground(mode)) << "zoom " << zoom << " mode " << mode;
        }
    }
}

} // namespace
