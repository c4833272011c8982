#include <gtest/gtest.h>

#include <cstring>

#include "variants/variant.h"

// Each test program is built for one program of variants/programs.txt: the constants its paths
// are compiled by (from the definitions CMake makes of the program's row) must be the techniques
// that the same row gives the generated table of programs.
TEST(VariantPoints, ConstantsFollowTheProgramsRow) {
    EXPECT_EQ(UsesRotationFormA, ThisProgram.rotationForm == 'A');
    EXPECT_EQ(UsesBlendWrites, std::strcmp(ThisProgram.groupWrites, "blend") == 0);
    EXPECT_EQ(GroupLanes, ThisProgram.groupLanes);
    EXPECT_EQ(FloatDepthLanes, ThisProgram.floatDepthLanes);
    EXPECT_EQ(UsesVectorBumpIndices, ThisProgram.vectorBumpIndices);
}
