#include <gtest/gtest.h>

#include <cstring>

#include "variants/variant.h"

// Each test program is built for one row of variants/programs.txt: the constants its paths are
// compiled by must be that row's techniques.
TEST(Variant, ConstantsFollowTheRow) {
    EXPECT_EQ(UsesRotationFormA, ThisProgram.rotationForm == 'A');
    EXPECT_EQ(UsesBlendWrites, std::strcmp(ThisProgram.groupWrites, "blend") == 0);
    EXPECT_EQ(GroupLanes, ThisProgram.groupLanes);
    EXPECT_EQ(FloatDepthLanes, ThisProgram.floatDepthLanes);
    EXPECT_EQ(UsesVectorBumpIndices, ThisProgram.vectorBumpIndices);
    EXPECT_STREQ(VariantName, ThisProgram.name);
}

// The instruction sets the compiler was given include what the row's techniques need.
TEST(Variant, TechniquesLieWithinTheInstructionSets) {
    EXPECT_TRUE(!UsesRotationFormA || FACETLAB_HAS_SSE3);
    EXPECT_TRUE(!UsesBlendWrites || FACETLAB_HAS_SSE41);
    EXPECT_TRUE(FloatDepthLanes != 8 || FACETLAB_HAS_AVX);
}
