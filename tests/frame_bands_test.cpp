// Band-parallel frames: with any number of bands, from two to one row each (the program tests
// try more counts, models and views), both buffers end byte-identical to the one-thread frame of
// the scanline walk, by every technique, in every mode, with and without the trail, zoomed out,
// in and far in (corners clamped to the 16-bit range, edges starting far above the bands).
#include <gtest/gtest.h>

#include <vector>

#include "frame/bands.h"
#include "frame/frame.h"
#include "support/sample_scene.h"

namespace {

struct BandedFrames : SampleScene {};

// Two frames from black, so that the trail pass of the second reads a drawn frame.
template <class Draw>
void drawTwo(int step, Draw draw, std::vector<uint32_t>& colour, std::vector<int32_t>& depth) {
    std::fill_n(FrameBuffer, FramePixels, 0u);
    for (int k = 0; k < 2; ++k) {
        RotationStep = (step + k) & 255;
        draw();
    }
    colour.assign(FrameBuffer, FrameBuffer + FramePixels);
    depth.assign(DepthBuffer, DepthBuffer + FramePixels);
}

TEST_F(BandedFrames, EveryBandCountDrawsTheOneThreadFrame) {
    std::vector<uint32_t> oneColour, bandColour;
    std::vector<int32_t> oneDepth, bandDepth;
    for (const float zoom : {225.0f * 6.0f, 4.0e6f}) {
        for (const int step : {77}) {
            for (const uint8_t trail : {uint8_t{0}, uint8_t{0xFF}}) {
                for (int mode = 0; mode < RenderModeCount; ++mode) {
                    ZoomScale = zoom;
                    TrailEnabled = trail;
                    RenderMode = static_cast<uint8_t>(mode);
                    RenderTechnique = DefaultTechniqueIndex;
                    drawTwo(
                        step, [] { drawFrame(); }, oneColour, oneDepth);
                    for (int technique = 0; technique < TechniqueCount; ++technique) {
                        RenderTechnique = static_cast<uint8_t>(technique);
                        // One thread, then bands: each the scanline walk's one-thread frame.
                        for (const int threads : {1, 2, 7, 450}) {
                            SCOPED_TRACE(testing::Message()
                                         << "mode " << mode << " zoom " << zoom << " step " << step
                                         << " trail " << int(trail) << " " << TechniqueNames[technique]
                                         << " threads " << threads);
                            if (threads == 1 && technique == DefaultTechniqueIndex) continue;
                            drawTwo(
                                step,
                                [threads] {
                                    if (threads == 1)
                                        drawFrame();
                                    else
                                        drawFrameInBands(threads);
                                },
                                bandColour, bandDepth);
                            ASSERT_TRUE(bandColour == oneColour);
                            ASSERT_TRUE(bandDepth == oneDepth);
                        }
                    }
                }
            }
        }
    }
}

// The bands' figures: with one row per band (450 threads: 450 bands), a face is set up once for
// every row of it on the screen, which the counting pass of the one-thread frame counts as the
// rows its faces hand on, where no face is rejected; the faces with rows on the screen are the
// same however the rows are cut, and those set up in more than one band are among them.
TEST_F(BandedFrames, OneRowBandsSetUpEachFaceOncePerRowOnTheScreen) {
    for (const int mode : {0, 9}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        RenderMode = static_cast<uint8_t>(mode);
        RotationStep = 40;
        FrameWorkload = {};
        drawFrameAs<CountPass>();
        ASSERT_EQ(FrameWorkload.rejectedOffScreen + FrameWorkload.rejectedByMode, 0u);
        drawFrameInBands(450);
        const BandedFaceCounts rows = bandedFaceCounts();
        EXPECT_EQ(static_cast<uint64_t>(rows.setups), FrameWorkload.rows);
        EXPECT_GT(rows.straddling, 0);
        EXPECT_LE(rows.straddling, rows.faces);
        for (const int threads : {2, 7}) {
            drawFrameInBands(threads);
            const BandedFaceCounts cut = bandedFaceCounts();
            EXPECT_EQ(cut.faces, rows.faces) << threads << " threads";
            EXPECT_GE(cut.setups, cut.faces) << threads << " threads";
            EXPECT_LT(cut.setups, rows.setups) << threads << " threads";
        }
    }
}

} // namespace
