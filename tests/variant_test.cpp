#include <gtest/gtest.h>

#include <cstring>

#include "variants/variant.h"

// Each test program is built for one variant; its name must match the compiled paths.
TEST(Variant, ConstantsFollowTheVariant) {
    EXPECT_EQ(UsesRotationFormA, Variant != VariantId::Sse2);
    EXPECT_EQ(UsesBlendWrites, Variant == VariantId::Avx || Variant == VariantId::Sse41);
    const bool wide = Variant == VariantId::Avx512 || Variant == VariantId::Avx2;
    EXPECT_EQ(GroupWidth, Variant == VariantId::Avx512 ? 16 : Variant == VariantId::Avx2 ? 8 : 4);
    EXPECT_EQ(UsesMaskedTail, wide);
    EXPECT_EQ(FloatDepthLanes, wide ? GroupWidth : Variant == VariantId::Avx ? 8 : 4);
    EXPECT_EQ(UsesVectorBumpIndices, Variant == VariantId::Sse2);
}
