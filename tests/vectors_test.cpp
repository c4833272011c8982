// The conversions of the shared code's vector vocabulary (variants/vectors.h) give x86's results
// in every program: round to nearest with ties to even or truncate, and the integer indefinite
// 0x80000000 for NaN and for every result outside the int32 range. On ARM they are NEON code in
// place of SIMD Everywhere's, whose results differ there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "variants/vectors.h"

namespace {

constexpr int32_t Indefinite = std::numeric_limits<int32_t>::min();
const double NaN = std::nan("");

int32_t lane(__m128i v, int i) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[i];
}

struct DoubleCase {
    double value;
    int32_t rounded, truncated;
};

const DoubleCase DoubleCases[] = {
    {2.5, 2, 2},
    {3.5, 4, 3},
    {-2.5, -2, -2},
    {-2.7, -3, -2},
    {0.49999999999999994, 0, 0},
    {2147483647.0, 2147483647, 2147483647},
    {2147483647.4, 2147483647, 2147483647},
    {2147483647.5, Indefinite, 2147483647},
    {2147483648.0, Indefinite, Indefinite},
    {-2147483648.6, Indefinite, Indefinite}, // rounds below the range, truncates to its end
    {3e9, Indefinite, Indefinite},
    {-3e9, Indefinite, Indefinite},
    {NaN, Indefinite, Indefinite},
};

TEST(VectorConversions, DoublesRoundToNearestEvenOrTruncateAndGiveTheIndefiniteOutOfRange) {
    for (const DoubleCase& c : DoubleCases) {
        // The pair's upper result lanes are 0.
        const __m128d pair = _mm_setr_pd(c.value, -c.value);
        const __m128i rounded = _mm_cvtpd_epi32(pair);
        const __m128i truncated = _mm_cvttpd_epi32(pair);
        EXPECT_EQ(lane(rounded, 0), c.rounded) << c.value;
        EXPECT_EQ(lane(truncated, 0), c.truncated) << c.value;
        EXPECT_EQ(lane(rounded, 2), 0) << c.value;
        EXPECT_EQ(lane(truncated, 3), 0) << c.value;
        EXPECT_EQ(_mm_cvtsd_si32(_mm_set_sd(c.value)), c.rounded) << c.value;
    }
}

TEST(VectorConversions, FloatsRoundToNearestEvenAndGiveTheIndefiniteOutOfRange) {
    struct FloatCase {
        float value;
        int32_t rounded;
    };
    const FloatCase cases[] = {
        {2.5f, 2},
        {3.5f, 4},
        {-2.5f, -2},
        {-0.5f, 0},
        {2147483520.0f, 2147483520}, // the largest float below 2^31
        {-2147483648.0f, Indefinite},
        {2147483648.0f, Indefinite},
        {-3e9f, Indefinite},
        {std::numeric_limits<float>::infinity(), Indefinite},
        {std::nanf(""), Indefinite},
    };
    for (const FloatCase& c : cases) {
        const __m128i r = _mm_cvtps_epi32(_mm_setr_ps(c.value, 1.5f, c.value, -7.5f));
        EXPECT_EQ(lane(r, 0), c.rounded) << c.value;
        EXPECT_EQ(lane(r, 1), 2) << c.value;
        EXPECT_EQ(lane(r, 2), c.rounded) << c.value;
        EXPECT_EQ(lane(r, 3), -8) << c.value;
    }
}

} // namespace
