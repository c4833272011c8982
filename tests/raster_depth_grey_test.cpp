// The example mode (built with -DFACETLAB_EXAMPLE_MODE=ON): depths drawn as grey levels, through
// the triangle routine and through the frame driver as the last mode of the list.
#if FACETLAB_EXAMPLE_MODE
#include <gtest/gtest.h>

#include "frame/frame.h"
#include "raster/depth_grey.h"
#include "support/raster_buffers.h"

namespace {

// Level 1127 - depth, clamped: depth 1000 is grey 127; 872 and nearer white; 1127 on black.
TEST_F(IntegerDepthTest, DepthGreyLevelFollowsTheDepth) {
    const struct {
        int depth;
        uint32_t colour;
    } cases[] = {{1000, 0xFF7F7F7Fu}, {872, 0xFFFFFFFFu},  {500, 0xFFFFFFFFu},
                 {1126, 0xFF010101u}, {1127, 0xFF000000u}, {4000, 0xFF000000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        clearBuffers(0, FixedDepthClear);
        // 40 pixels wide: grouped pixels and a remainder, at one depth.
        drawDepthGreyTriangle(cornerAt(0, 0, c.depth), cornerAt(43, 0, c.depth), cornerAt(0, 43, c.depth));
        for (int x : {0, 3, 4, 39, 41}) {
            EXPECT_EQ(pixelAt(x, 1), c.colour) << "x " << x;
            EXPECT_EQ(depthAt(x, 1), c.depth * 256) << "x " << x;
        }
    }
}

// Along a span the level follows each pixel's interpolated depth, in the groups and after them.
TEST_F(IntegerDepthTest, DepthGreyFollowsTheSpanDepth) {
    // Row 0 from depth 1000 at x 0 to 1050 at x 50: one depth step per column.
    drawDepthGreyTriangle(cornerAt(0, 0, 1000), cornerAt(50, 0, 1050), cornerAt(0, 50, 1000));
    for (int x = 0; x < 49; ++x) {
        const uint32_t level = 127u - static_cast<uint32_t>(x);
        EXPECT_EQ(pixelAt(x, 0), 0xFF000000u | level * 0x010101u) << "x " << x;
    }
}

// The mode is the last of the list, named, and the frame driver draws it with an integer depth.
TEST(DepthGreyMode, IsTheLastModeOfTheList) {
    EXPECT_STREQ(ModeNames[RenderModeCount - 1], "depth as grey");
    RenderMode = static_cast<uint8_t>(RenderModeCount - 1);
    EXPECT_EQ(depthClearValue(), FixedDepthClear);
    RenderMode = 0;
}

} // namespace
#endif
