// The scene of the whole-frame tests: the sample model, loaded and prepared once for a suite, and
// the view state as the program starts (mode 0, the default technique, trail off, step 0, the
// default zoom), set before
// and after each test so that no test starts from another's view.
#pragma once

#include <gtest/gtest.h>

#include "frame/frame.h"
#include "scene/model_file.h"
#include "scene/scene.h"

inline void resetView() {
    RenderMode = 0;
    RenderTechnique = DefaultTechniqueIndex;
    TrailEnabled = 0;
    RotationStep = 0;
    ZoomScale = DefaultZoomScale;
}

struct SampleScene : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_EQ(loadModelFromPath(FACETLAB_SAMPLE_MODEL), ModelLoadStatus::Ok);
        ASSERT_EQ(prepareModelAndTables().status, MeshStatus::Ok);
    }
    void SetUp() override { resetView(); }
    void TearDown() override { resetView(); }
};
