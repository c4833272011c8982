// The fast forms of the raster arithmetic give exactly the values of the plain forms: integer
// division on the floating-point divider, group lanes by transposition, and the lane 0 a narrow
// float-depth span starts its remainder from.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "raster/flat_float.h"
#include "support/raster_buffers.h"

namespace {

// Row y alone, from column xLong with depth depthLong to xShort with depthShort.
void drawRow(int y, int xLong, float depthLong, int xShort, float depthShort, uint32_t colour) {
    const RowTriangle row = floatDepthRow(y, xLong, depthLong, xShort, depthShort);
    drawFlatTriangleFloatDepth(row.a, row.b, row.c, colour);
}

constexpr int32_t Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Max = std::numeric_limits<int32_t>::max();

int32_t laneOf(__m128i v, int i) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[i];
}

struct DivisionCase {
    int32_t n, d, quotient;
};

// Truncation toward zero, exact at the ends of the range; INT32_MIN / -1 wraps to INT32_MIN.
const DivisionCase DivisionCases[] = {
    {7, 2, 3},
    {-7, 2, -3},
    {7, -2, -3},
    {-7, -2, 3},
    {0, 5, 0},
    {-1, 800, 0},
    {65535, 65536, 0},
    {Max, 1, Max},
    {Min, 1, Min},
    {Min, -1, Min},
    {Max, -1, -Max},
    {Min, 2, Min / 2},
    {Max, 3, 715827882},
    {Min, 3, -715827882},
    {Max, Max, 1},
    {Min, Max, -1},
    {Max - 1, Max, 0},
    {255 * 256, 4, 16320},
    {-255 * 256, 4, -16320},
    {100 * 255, 3, 8500},
    {1 << 30, 32767, 32769},
    {-(1 << 30), -32768, 32768},
};

TEST(ExactDivision, LanesGiveTheTruncatedQuotient) {
    for (const DivisionCase& c : DivisionCases) {
        SCOPED_TRACE(testing::Message() << c.n << " / " << c.d);
        EXPECT_EQ(divTrunc(c.n, c.d), c.quotient);
        const __m128i four = divTruncLanes(_mm_setr_epi32(c.n, 0, c.n, 0), c.d);
        EXPECT_EQ(laneOf(four, 0), c.quotient);
        EXPECT_EQ(laneOf(four, 1), 0);
        EXPECT_EQ(laneOf(four, 2), c.quotient);
        EXPECT_EQ(laneOf(four, 3), 0);
    }
}

// Every lane of many random numerators, against the integer division, for the divisors the
// spans and edges use (small widths and heights, negative 16-bit differences) and wide ones.
TEST(ExactDivision, LanesAgreeWithIntegerDivision) {
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int32_t> any(Min, Max);
    std::uniform_int_distribution<int32_t> small(-(1 << 24), 1 << 24);
    for (int32_t d :
         {1, 2, 3, 4, 5, 7, 8, 255, 449, 799, 800, 1023, 32767, -1, -2, -3, -32768, 65535, Max, Min}) {
        for (int k = 0; k < 2000; ++k) {
            const __m128i n = _mm_setr_epi32(any(random), small(random), any(random), small(random));
            const __m128i q = divTruncLanes(n, d);
            for (int i = 0; i < 4; ++i) {
                const int32_t ni = laneOf(n, i);
                ASSERT_EQ(laneOf(q, i), divTrunc(ni, d)) << ni << " / " << d;
            }
        }
    }
}

// The reciprocal table: each entry is the smallest double not below 1/d, and for every divisor
// 1..1023 the lanes give the truncating quotient of the numerators where a product could go
// wrong: the ends of the int32 range, multiples of d and their neighbours across the range.
TEST(ExactDivision, ReciprocalTableGivesEveryTruncatingQuotient) {
    std::mt19937 random(1023u);
    std::uniform_int_distribution<int32_t> any(Min, Max);
    for (int32_t d = 1; d < ReciprocalDivisors; ++d) {
        SCOPED_TRACE(d);
        const double r = Reciprocals.entries[d];
        // In 64-bit-mantissa long double a 53-bit value times a 10-bit divisor is exact.
        ASSERT_GE(static_cast<long double>(r) * d, 1.0L);
        ASSERT_LT(static_cast<long double>(std::nextafter(r, 0.0)) * d, 1.0L);
        std::vector<int64_t> numerators = {Min, Min + 1, Max, Max - 1, 0, 1, -1};
        const int64_t top = Max / d;
        for (int64_t k : {int64_t{1}, int64_t{2}, int64_t{3}, top - 1, top, int64_t{-top}, int64_t{-top - 1}})
            for (int64_t e = -1; e <= 1; ++e) numerators.push_back(k * d + e);
        for (int i = 0; i < 64; ++i) {
            const int64_t k = any(random) / d;
            for (int64_t e = -1; e <= 1; ++e) numerators.push_back(k * d + e);
            numerators.push_back(any(random));
        }
        for (size_t i = 0; i < numerators.size(); i += 4) {
            int32_t n[4];
            for (int j = 0; j < 4; ++j) {
                const int64_t value = numerators[std::min(i + j, numerators.size() - 1)];
                n[j] = static_cast<int32_t>(std::clamp<int64_t>(value, Min, Max));
            }
            const __m128i q = divTruncLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n)), d);
            for (int j = 0; j < 4; ++j) ASSERT_EQ(laneOf(q, j), n[j] / d) << n[j] << " / " << d;
        }
    }
}

// Lane i of attribute j is start_j + i * step_j, wrapping; four steps are 4 * step_j.
TEST(GroupLanes, TransposedLanesAreStartPlusLaneTimesStep) {
    const int32_t start[4] = {Max - 5, -100, 0, Min + 1};
    const int32_t step[4] = {3, -256, 1 << 30, -7};
    __m128i lanes[4], fourSteps[4];
    groupLanes4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(start)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(step)), lanes, fourSteps);
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(laneOf(lanes[j], i), wrapAdd(start[j], wrapMul(step[j], i)));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(laneOf(fourSteps[j], i), wrapMul(step[j], 4));
        const __m128i single = groupLanes(_mm_set1_epi32(start[j]), _mm_set1_epi32(step[j]));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(laneOf(single, i), wrapAdd(start[j], wrapMul(step[j], i)));
    }
    const __m128i first = firstLanes(lanes);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(laneOf(first, j), start[j]);
}

using FloatLaneZero = FloatDepthTest;

// Pixel 0 of a span takes lane 0, depth_left + step * 0: for a left end of -0 with a zero step
// that is +0, in the narrow spans too, where no group is formed.
TEST_F(FloatLaneZero, NegativeZeroLeftEndStoresPositiveZero) {
    for (int width : {1, 3, 5, 9}) {
        SCOPED_TRACE(width);
        drawRow(40 + width, 0, -0.0f, width, -0.0f, 0x00112233);
        for (int k = 0; k < width; ++k) EXPECT_EQ(floatDepthBitsAt(k, 40 + width), 0u) << "pixel " << k;
    }
}

// A NaN step makes every lane NaN, which no stored depth is greater than.
TEST_F(FloatLaneZero, NanStepDrawsNothing) {
    for (int width : {1, 3, 5, 9}) {
        SCOPED_TRACE(width);
        drawRow(60 + width, 0, 1.0f, width, std::nanf(""), 0x00112233);
        for (int k = 0; k < width; ++k) {
            EXPECT_EQ(pixelAt(k, 60 + width), 0u) << "pixel " << k;
            EXPECT_EQ(floatDepthBitsAt(k, 60 + width), FloatDepthClearBits) << "pixel " << k;
        }
    }
}

} // namespace
