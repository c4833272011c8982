// Extreme views of a real model: zoom factors from 1e-30 to 1e30, every mode, with and without
// the trail. Every depth a frame leaves is nearer than the clear value or the clear value itself
// (a depth that is written has passed the test against it), the banded frame and every
// technique's frame leave both buffers as the one-thread frame of the scanline walk does, and
// the two ends of the range draw nothing at all. Nothing may be read or written outside the
// arrays: the sanitized test programs check that.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "frame/bands.h"
#include "frame/frame.h"
#include "support/raster_buffers.h"
#include "support/sample_scene.h"

namespace {

struct ExtremeView : SampleScene {
    void SetUp() override {
        SampleScene::SetUp();
        RotationStep = 37;
    }
    static bool isFloatDepth(int mode) { return RenderModes[mode].depth == DepthFormat::Float; }
    static int32_t clearOf(int mode) {
        return isFloatDepth(mode) ? static_cast<int32_t>(FloatDepthClearBits) : FixedDepthClear;
    }
    // Whether no depth entry lies beyond the clear value: as 16.16 or 24.8 integers, or as floats
    // (a NaN is never written, since it passes no depth test).
    static bool depthsWithinTheClear(int mode) {
        if (!isFloatDepth(mode))
            return std::all_of(DepthBuffer, DepthBuffer + FramePixels,
                               [&](int32_t d) { return d <= FixedDepthClear; });
        const float clear = std::bit_cast<float>(FloatDepthClearBits);
        return std::all_of(DepthBuffer, DepthBuffer + FramePixels,
                           [&](int32_t d) { return std::bit_cast<float>(d) <= clear; });
    }
    static bool frameIsBackground(int mode) {
        return std::all_of(FrameBuffer, FrameBuffer + FramePixels, [](uint32_t p) { return p == 0; }) &&
               std::all_of(DepthBuffer, DepthBuffer + FramePixels,
                           [&](int32_t d) { return d == clearOf(mode); });
    }
};

TEST_F(ExtremeView, EveryZoomFromTinyToHugeInEveryModeKeepsItsDepthsAndItsBands) {
    std::vector<uint32_t> colour;
    std::vector<int32_t> depth;
    for (int exponent = -30; exponent <= 30; exponent += 3) {
        for (const uint8_t trail : {uint8_t{0}, uint8_t{0xFF}}) {
            for (int mode = 0; mode < RenderModeCount; ++mode) {
                SCOPED_TRACE(testing::Message()
                             << "zoom 1e" << exponent << " trail " << int(trail) << " mode " << mode);
                ZoomScale = static_cast<float>(std::pow(10.0, exponent));
                TrailEnabled = trail;
                RenderMode = static_cast<uint8_t>(mode);
                // Both frames from the same previous frame, which the trail reads.
                clearBuffers(0, 0);
                drawFrame();
                ASSERT_TRUE(depthsWithinTheClear(mode));
                colour.assign(FrameBuffer, FrameBuffer + FramePixels);
                depth.assign(DepthBuffer, DepthBuffer + FramePixels);
                for (int technique = 0; technique < TechniqueCount; ++technique) {
                    SCOPED_TRACE(TechniqueNames[technique]);
                    RenderTechnique = static_cast<uint8_t>(technique);
                    if (technique != DefaultTechniqueIndex) {
                        clearBuffers(0, 0);
                        drawFrame();
                        ASSERT_TRUE(std::equal(colour.begin(), colour.end(), FrameBuffer));
                        ASSERT_TRUE(std::equal(depth.begin(), depth.end(), DepthBuffer));
                    }
                    clearBuffers(0, 0);
                    drawFrameInBands(3);
                    ASSERT_TRUE(std::equal(colour.begin(), colour.end(), FrameBuffer));
                    ASSERT_TRUE(std::equal(depth.begin(), depth.end(), DepthBuffer));
                }
                RenderTechnique = DefaultTechniqueIndex;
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
            for (int technique = 0; technique < TechniqueCount; ++technique) {
                ZoomScale = zoom;
                RenderMode = static_cast<uint8_t>(mode);
                RenderTechnique = static_cast<uint8_t>(technique);
                drawFrame();
                EXPECT_TRUE(frameIsBackground(mode))
                    << "zoom " << zoom << " mode " << mode << " " << TechniqueNames[technique];
            }
        }
    }
}

} // namespace
